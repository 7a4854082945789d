/*
 * Builds script nodes and writes them out as a script folder. The public node makers all go
 * through node(), which puts their arguments into the header words, operands or trailer and fills
 * unused header words with kNone. write_script_folder then writes one shared variable file, and
 * for each script its compiled handlers and, if there are any, the formulas.
 */
#include "tests/support/mission_script_writer.hpp"

#include <bit>
#include <fstream>

namespace halvore::test::scripts {

namespace {

// An action of -1 becomes 0xFFFFFFFF, the same bits as kNone.
ScrFixtureNode node(std::uint32_t h0, std::uint32_t h1, std::uint32_t h2, std::int32_t action,
                    std::vector<std::uint32_t> operands = {}, std::uint32_t trailer = 0) {
    return {.head = {h0, h1, h2, static_cast<std::uint32_t>(action)}, .opcode = 0, .operands = std::move(operands),
            .trailer = trailer};
}

// Binary mode keeps the "\r\n" in the texts as they are; text mode on Windows would turn them into
// "\r\r\n".
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

ScrFixtureNode host(std::uint32_t function, std::vector<std::uint32_t> operands, std::uint32_t dest) {
    return node(function, dest, kNone, -1, std::move(operands));
}
// The constant travels as raw float bits, also for an Int variable: 1.0f is stored as 0x3F800000.
ScrFixtureNode set(std::uint32_t var, float value) { return node(kNone, var, std::bit_cast<std::uint32_t>(value), 6); }
// The formula index sits in the trailer, not in a header word; both function and action stay at
// "none".
ScrFixtureNode formula(std::uint32_t var, std::uint32_t index) { return node(kNone, var, kNone, -1, {}, index); }
ScrFixtureNode jump(std::uint32_t to) { return node(kNone, kNone, kNone, 3, {to}); }
ScrFixtureNode end() { return node(kNone, kNone, kNone, 5); }

void write_script_folder(const std::filesystem::path& folder, const std::vector<VarFixture>& vars,
                         const std::vector<ScriptFixture>& scripts, const std::vector<std::string>& formulas) {
    std::string varset = "// test variables\r\n";
    for (const auto& v : vars) varset += "VAR(" + v.type + ", " + v.name + ", " + v.value + ");\r\n";
    write_bytes(folder / "varset.var", varset);
    for (const auto& s : scripts) {
        const auto bytes = write_compiled_script(s.handlers);
        write_bytes(folder / (s.name + ".scr"), std::string(bytes.begin(), bytes.end()));
        if (formulas.empty()) continue;
        std::string fml = "// formulas\r\n";
        // The position in the list is both the formula's number and its name suffix: a first
        // formula "a+b" gives "FUNCTION(0, a+b, F0);". Every script gets the same list.
        for (std::size_t i = 0; i < formulas.size(); ++i)
            fml += "FUNCTION(" + std::to_string(i) + ", " + formulas[i] + ", F" + std::to_string(i) + ");\r\n";
        write_bytes(folder / (s.name + ".fml"), fml);
    }
}

}  // namespace halvore::test::scripts

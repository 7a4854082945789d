#pragma once
// Mission scripts for tests: nodes as the interpreter reads them, and a script folder (varset.var,
// the compiled scripts and their formulas) written into a game folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_writer.hpp"

namespace halvore::test::scripts {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Host function `function` with the operand variables; its answer goes to variable `dest`.
ScrFixtureNode host(std::uint32_t function, std::vector<std::uint32_t> operands, std::uint32_t dest = kNone);
// Variable `var` takes the constant (an Int variable the constant truncated, a Float its bits).
ScrFixtureNode set(std::uint32_t var, float value);
// Variable `var` takes formula `index`.
ScrFixtureNode formula(std::uint32_t var, std::uint32_t index);
ScrFixtureNode jump(std::uint32_t node);
ScrFixtureNode end();

struct ScriptFixture {
    std::string name;  // the file name without extension
    std::vector<ScrFixtureHandler> handlers;
};

// Writes `folder`/varset.var from (type, name, value) lines, `folder`/<name>.scr and, when
// `formulas` is not empty, `folder`/<name>.fml, each formula as one FUNCTION line.
struct VarFixture {
    std::string type;  // int, BOOL, float, DWORD
    std::string name;
    std::string value;
};
void write_script_folder(const std::filesystem::path& folder, const std::vector<VarFixture>& vars,
                         const std::vector<ScriptFixture>& scripts, const std::vector<std::string>& formulas);

}  // namespace halvore::test::scripts

#pragma once
// Mission scripts: the variable declarations (varset.var), the formula names (.fml) and the
// compiled handlers (.scr). The words of compiled nodes are kept as read; the interpreter gives
// them their meaning.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct ScriptDeclaration {
    std::string keyword;   // "VAR" or "STRING"
    std::string argument;  // never empty
    std::string name;      // an identifier
    std::optional<std::string> value;
};

FormatResult<std::vector<ScriptDeclaration>> read_declarations(Bytes bytes, std::string_view name);
std::optional<ScriptDeclaration> parse_declaration(std::string_view line);
FormatResult<std::vector<std::string>> read_formula_names(Bytes bytes, std::string_view name);

struct Node {
    std::array<std::uint32_t, 4> head{};
    std::uint32_t opcode = 0;  // 0 to 6
    std::vector<std::uint32_t> operands;
    std::uint32_t trailer = 0;
};

struct Handler {
    std::string name;
    std::int32_t index = 0;
    std::vector<Node> nodes;
};

struct CompiledScript {
    std::int32_t magic = 73;
    std::vector<Handler> handlers;
};

FormatResult<CompiledScript> read_compiled_script(Bytes bytes, std::string_view name);
// The first handler of exactly that name.
std::optional<std::size_t> find_handler(const CompiledScript& script, std::string_view name);

}  // namespace halvore::formats

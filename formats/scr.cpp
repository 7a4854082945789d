// Mission script files.
//   varset.var: text lines "VAR(argument, name[, value]);" or "STRING(...)"; "//" comments;
//     other lines are skipped.
//   .fml: text lines "FUNCTION(a, name, body);" and "//" comments; any other line is an error.
//   .scr: i32 magic 73, i32 handler count, then handlers of
//     u32 name length L (1-64), L bytes of name, a 0 byte, i32 index (its position), i32 node
//     count, and nodes of four head words, u32 opcode (0-6), i32 operand count K, K operand
//     words, one trailer word. Nothing may follow the last handler.
#include "formats/scr.hpp"

#include <fmt/format.h>

#include "platform/text.hpp"

namespace halvore::formats {

namespace {

// Latin-1 decoding with CR LF and lone CR turned into LF, split at LF.
std::vector<std::string> script_lines(Bytes bytes) {
    const std::string text = decode_latin1(bytes);
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool is_ident_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ident(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// White space, at most one ';', white space, and nothing else.
bool only_closing(std::string_view rest) {
    rest = trim_unicode_start(rest);
    if (!rest.empty() && rest.front() == ';') rest.remove_prefix(1);
    return trim_unicode_start(rest).empty();
}

// The name between the first and second comma of a FUNCTION line, or none when the line is no
// formula.
std::optional<std::string> formula_name(std::string_view t) {
    if (t.size() < 9 || !starts_with(t, "FUNCTION(")) return std::nullopt;
    const std::string_view args = t.substr(9);
    const auto first = args.find(',');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = args.find(',', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view tail = trim_unicode_end(args.substr(second + 1));
    if (!tail.empty() && tail.back() == ';') tail = trim_unicode_end(tail.substr(0, tail.size() - 1));
    if (tail.empty() || tail.back() != ')') return std::nullopt;
    return std::string(trim_unicode(args.substr(first + 1, second - first - 1)));
}

}  // namespace

std::optional<ScriptDeclaration> parse_declaration(std::string_view line) {
    if (starts_with(trim_unicode_start(line), "//")) return std::nullopt;
    std::string_view s = trim_unicode_start(line.substr(0, line.find("//")));
    ScriptDeclaration out;
    if (s.size() < 3) return std::nullopt;
    if (starts_with(s, "VAR")) {
        if (s == "VAR") return std::nullopt;
        out.keyword = "VAR";
        s.remove_prefix(3);
    } else if (starts_with(s, "STRING") && s.size() > 6) {
        out.keyword = "STRING";
        s.remove_prefix(6);
    } else {
        return std::nullopt;
    }
    if (s.empty() || s.front() != '(') return std::nullopt;
    s.remove_prefix(1);
    const auto stop = s.find_first_of(",)");
    if (stop == std::string_view::npos || s[stop] == ')') return std::nullopt;
    out.argument = std::string(trim_unicode(s.substr(0, stop)));
    if (out.argument.empty()) return std::nullopt;
    s = trim_unicode_start(s.substr(stop + 1));
    if (s.empty() || !is_ident_start(s.front())) return std::nullopt;
    std::size_t len = 1;
    while (len < s.size() && is_ident(s[len])) ++len;
    out.name = std::string(s.substr(0, len));
    s = trim_unicode_start(s.substr(len));
    if (s.empty()) return std::nullopt;
    if (s.front() == ')') {
        if (!only_closing(s.substr(1))) return std::nullopt;
        return out;
    }
    if (s.front() != ',') return std::nullopt;
    s.remove_prefix(1);
    // Only the last ')' can be followed by nothing but the closing.
    const auto close = s.rfind(')');
    if (close == std::string_view::npos || !only_closing(s.substr(close + 1))) return std::nullopt;
    out.value = std::string(trim_unicode(s.substr(0, close)));
    return out;
}

FormatResult<std::vector<ScriptDeclaration>> read_declarations(Bytes bytes, std::string_view name) {
    std::vector<ScriptDeclaration> out;
    for (const auto& line : script_lines(bytes))
        if (auto declaration = parse_declaration(line)) out.push_back(std::move(*declaration));
    if (out.empty()) return format_fail(name, "no declarations");
    return out;
}

FormatResult<std::vector<std::string>> read_formula_names(Bytes bytes, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& line : script_lines(bytes)) {
        const std::string_view trimmed = trim_unicode(line);
        if (trimmed.empty()) continue;
        const std::string_view t = trim_unicode_start(line);
        if (t.size() >= 2 && starts_with(t, "//")) continue;
        auto formula = formula_name(t);
        if (!formula) return format_fail(name, fmt::format("not a formula: {}", platform::quote_text(trimmed)));
        out.push_back(std::move(*formula));
    }
    return out;
}

namespace {

FormatResult<Node> read_node(ByteCursor& c, std::string_view handler) {
    Node node;
    for (auto& word : node.head) {
        HV_TRY_ASSIGN(word, c.read_u32());
    }
    HV_TRY_ASSIGN(node.opcode, c.read_u32());
    HV_TRY_ASSIGN(const std::int32_t k, c.read_i32());
    if (node.opcode > 6)
        return std::unexpected(c.error(fmt::format("{} node opcode {}", handler, static_cast<std::int32_t>(node.opcode))));
    if (k < 0) return std::unexpected(c.error(fmt::format("{} node takes {} operands", handler, k)));
    // Sized only as the words turn out to be there: a huge count fails at its first missing word.
    for (std::int32_t i = 0; i < k; ++i) {
        HV_TRY_ASSIGN(const std::uint32_t operand, c.read_u32());
        node.operands.push_back(operand);
    }
    HV_TRY_ASSIGN(node.trailer, c.read_u32());
    return node;
}

FormatResult<Handler> read_handler(ByteCursor& c, std::int32_t position) {
    const std::uint64_t at = c.pos();
    HV_TRY_ASSIGN(const std::uint32_t length, c.read_u32());
    if (length == 0 || length > 64 || length > c.remaining())
        return std::unexpected(
            c.error(fmt::format("bad name length {} at {}", static_cast<std::int32_t>(length), at)));
    Handler handler;
    HV_TRY_ASSIGN(const Bytes name, c.read_bytes(length));
    handler.name = decode_latin1(name);
    HV_TRY_ASSIGN(const std::uint8_t padding, c.read_u8());
    if (padding != 0) return std::unexpected(c.error(fmt::format("{} padded with {}, not {}", handler.name, padding, 0)));
    HV_TRY_ASSIGN(handler.index, c.read_i32());
    if (handler.index != position)
        return std::unexpected(c.error(fmt::format("{} indexed {}, not {}", handler.name, handler.index, position)));
    HV_TRY_ASSIGN(const std::int32_t count, c.read_i32());
    if (count < 0) return std::unexpected(c.error(fmt::format("{} declares {} nodes", handler.name, count)));
    for (std::int32_t i = 0; i < count; ++i) {
        HV_TRY_ASSIGN(Node node, read_node(c, handler.name));
        handler.nodes.push_back(std::move(node));
    }
    return handler;
}

}  // namespace

FormatResult<CompiledScript> read_compiled_script(Bytes bytes, std::string_view name) {
    ByteCursor c(bytes, name);
    if (bytes.size() < 8) return std::unexpected(FormatError::past_end(name, bytes.size() < 4 ? 0 : 4));
    HV_TRY_ASSIGN(const std::int32_t magic, c.read_i32());
    HV_TRY_ASSIGN(const std::int32_t count, c.read_i32());
    if (magic != 73) return format_fail(name, fmt::format("magic {}, not {}", magic, 73));
    if (count < 0) return format_fail(name, fmt::format("handler count {}", count));
    CompiledScript script;
    for (std::int32_t j = 0; j < count; ++j) {
        HV_TRY_ASSIGN(Handler handler, read_handler(c, j));
        script.handlers.push_back(std::move(handler));
    }
    if (!c.at_end()) return format_fail(name, fmt::format("{} bytes left over after {} handlers", c.remaining(), count));
    script.magic = magic;
    return script;
}

std::optional<std::size_t> find_handler(const CompiledScript& script, std::string_view name) {
    for (std::size_t i = 0; i < script.handlers.size(); ++i)
        if (script.handlers[i].name == name) return i;
    return std::nullopt;
}

}  // namespace halvore::formats

/*
 * Checks the readers of script text and of compiled scripts. Declaration and formula lines are
 * given as literals, with the expected parts or the whole error text beside them. Compiled scripts
 * are built by write_compiled_script, read back and compared field by field. For many of the error
 * cases bytes are then overwritten at offsets summed from the layout, so those sums must follow
 * any change to the writer. Declarations skip lines that do not parse, while one bad formula line
 * fails its whole file.
 */
#include "formats/scr.hpp"

#include <gtest/gtest.h>

#include "tests/support/script_writer.hpp"

namespace halvore::formats {
namespace {

Bytes text_bytes(std::string_view s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

TEST(Declarations, ParseLine) {
    struct Case {
        const char* line;
        const char* keyword;  // nullptr: no declaration
        const char* argument;
        const char* name;
        const char* value;  // nullptr: none
    };
    // The keyword is matched in its exact case with the parenthesis right behind it. The value is
    // everything after the second comma up to the closing parenthesis, so "f(1), 2" stays one
    // value. One semicolon and a trailing comment may follow; a second semicolon or other text
    // refuses the line.
    const Case cases[] = {
        {"VAR(int, nLives, 3);", "VAR", "int", "nLives", "3"},
        {"VAR(int, nLives)", "VAR", "int", "nLives", nullptr},
        {"VAR(int, nLives);  // lives", "VAR", "int", "nLives", nullptr},
        {"  VAR( int , _x9 ,  7 ) ; ", "VAR", "int", "_x9", "7"},
        {"STRING(text, sTitle, \"a, (b)\");", "STRING", "text", "sTitle", "\"a, (b)\""},
        {"VAR(int, x, )", "VAR", "int", "x", ""},
        {"VAR(int, x, f(1), 2);", "VAR", "int", "x", "f(1), 2"},
        {"VAR (int, x)", nullptr, nullptr, nullptr, nullptr},
        {"var(int, x)", nullptr, nullptr, nullptr, nullptr},
        {"VAR(int)", nullptr, nullptr, nullptr, nullptr},
        {"VAR(, x)", nullptr, nullptr, nullptr, nullptr},
        {"VAR(int, 1x)", nullptr, nullptr, nullptr, nullptr},
        {"VAR(int, x y)", nullptr, nullptr, nullptr, nullptr},
        {"VAR(int, x, 1) extra", nullptr, nullptr, nullptr, nullptr},
        {"VAR(int, x);;", nullptr, nullptr, nullptr, nullptr},
        {"VARIABLE(int, x)", nullptr, nullptr, nullptr, nullptr},
        {"VAR", nullptr, nullptr, nullptr, nullptr},
        {"STRING", nullptr, nullptr, nullptr, nullptr},
        {"// VAR(int, x)", nullptr, nullptr, nullptr, nullptr},
        {"VAR(int, x", nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto d = parse_declaration(c.line);
        if (!c.keyword) {
            EXPECT_FALSE(d) << c.line;
            continue;
        }
        ASSERT_TRUE(d) << c.line;
        EXPECT_EQ(d->keyword, c.keyword) << c.line;
        EXPECT_EQ(d->argument, c.argument) << c.line;
        EXPECT_EQ(d->name, c.name) << c.line;
        // An empty value and a missing one differ: "VAR(int, x, )" gives "", while "VAR(int,
        // nLives)" gives nullopt.
        EXPECT_EQ(d->value, c.value ? std::optional<std::string>(c.value) : std::nullopt) << c.line;
    }
}

TEST(Declarations, FileReadsAndFails) {
    // The text mixes CRLF, a lone CR and LF as line ends. The comment and the junk line are passed
    // over, which leaves two declarations.
    const auto r = read_declarations(text_bytes("// vars\r\nVAR(int, a, 1);\rjunk\nSTRING(s, b);\r\n"), "varset.var");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[1].name, "b");
    EXPECT_EQ(read_declarations(text_bytes("VAR (int, x)\nvar(int, x)\n"), "varset.var").error().to_string(),
              "varset.var: no declarations");
}

TEST(Formulas, NamesAndErrors) {
    // Only the first two commas split a formula, so the comma inside (a, b) belongs to its body.
    // An empty name is kept, which holds the list in step with the formulas' numbers.
    const auto r = read_formula_names(
        text_bytes("FUNCTION(0, Alarm, x > 1);\r\n\r\n// note\rFUNCTION(1, Pair, (a, b))\n  FUNCTION(2, , y) ; \n"), "m.fml");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(*r, (std::vector<std::string>{"Alarm", "Pair", ""}));
    struct Case {
        const char* text;
        const char* error;
    };
    // The message quotes the trimmed line with quotes, backslashes and control characters escaped;
    // byte 0x85 is shown as code point 85.
    const Case cases[] = {
        {"FUNCTION (0, Alarm, x)", "m.fml: not a formula: \"FUNCTION (0, Alarm, x)\""},
        {"FUNCTION(0, Alarm)", "m.fml: not a formula: \"FUNCTION(0, Alarm)\""},
        {" x ", "m.fml: not a formula: \"x\""},
        {"FUNCTION(0, A, x", "m.fml: not a formula: \"FUNCTION(0, A, x\""},
        {"FUNCTION(0 \"q\\\t\x01\x85 z", "m.fml: not a formula: \"FUNCTION(0 \\\"q\\\\\\t\\u{1}\\u{85} z\""},
    };
    // Each bad line follows a good one, so the error also shows that no partial list is returned.
    for (const auto& c : cases)
        EXPECT_EQ(read_formula_names(text_bytes(std::string("FUNCTION(0, Ok, 1)\n") + c.text), "m.fml").error().to_string(),
                  c.error);
    EXPECT_TRUE(read_formula_names(text_bytes(""), "m.fml").value().empty());
}

// Covers a handler with two nodes, one with none, a node without operands, a trailer with all bits
// set, and a name holding a zero byte, which needs the explicit length 3.
std::vector<test::ScrFixtureHandler> sample_handlers() {
    return {
        {"Init", {{{1, 2, 3, 4}, 6, {10, 11, 12}, 99}, {{0, 0, 0, 0}, 0, {}, 0xFFFFFFFFu}}},
        {"Tick", {}},
        {std::string("A\0B", 3), {{{5, 6, 7, 8}, 2, {1}, 3}}},
    };
}

TEST(CompiledScript, HandlersAndNodesReadBackExactly) {
    const auto written = sample_handlers();
    const auto script = read_compiled_script(test::write_compiled_script(written), "m.scr");
    ASSERT_TRUE(script) << script.error().to_string();
    EXPECT_EQ(script->magic, 73);
    ASSERT_EQ(script->handlers.size(), written.size());
    for (std::size_t j = 0; j < written.size(); ++j) {
        const auto& h = script->handlers[j];
        EXPECT_EQ(h.name, written[j].name);
        EXPECT_EQ(h.index, static_cast<std::int32_t>(j));
        ASSERT_EQ(h.nodes.size(), written[j].nodes.size());
        for (std::size_t k = 0; k < h.nodes.size(); ++k) {
            EXPECT_EQ(h.nodes[k].head, written[j].nodes[k].head);
            EXPECT_EQ(h.nodes[k].opcode, written[j].nodes[k].opcode);
            EXPECT_EQ(h.nodes[k].operands, written[j].nodes[k].operands);
            EXPECT_EQ(h.nodes[k].trailer, written[j].nodes[k].trailer);
        }
    }
    EXPECT_EQ(script->handlers[2].name.size(), 3u);
    EXPECT_EQ(find_handler(*script, "Tick"), 1u);
    EXPECT_EQ(find_handler(*script, "tick"), std::nullopt);
    auto twice = written;
    // With a repeated name the first handler wins, hence position 0.
    twice[1].name = "Init";
    EXPECT_EQ(find_handler(read_compiled_script(test::write_compiled_script(twice), "m").value(), "Init"), 0u);
}

TEST(CompiledScript, Errors) {
    auto error = [](const std::vector<std::uint8_t>& b) { return read_compiled_script(b, "m.scr").error().to_string(); };
    EXPECT_TRUE(read_compiled_script(test::write_compiled_script({}), "m.scr").value().handlers.empty());
    auto extra = test::write_compiled_script({});
    extra.push_back(0);
    EXPECT_EQ(error(extra), "m.scr: 1 bytes left over after 0 handlers");
    EXPECT_EQ(error({1, 2, 3}), "m.scr: read past the end at offset 0");
    // These four leading bytes are not 73 either, yet the error is the short read at 4: both
    // header words are read before the magic is judged.
    EXPECT_EQ(error({1, 2, 3, 4, 5, 6}), "m.scr: read past the end at offset 4");
    EXPECT_EQ(error(test::write_compiled_script({}, 72)), "m.scr: magic 72, not 73");
    auto negative = test::write_compiled_script({});
    negative[4] = negative[5] = negative[6] = negative[7] = 0xFF;
    EXPECT_EQ(error(negative), "m.scr: handler count -1");

    // The name length is the little-endian word at offset 8, right after the header. Lengths run
    // from 1 to 64, and the message shows the word as signed, so 0xFFFFFFFF prints as -1.
    for (const auto& [length, shown] : {std::pair{65u, "65"}, {0u, "0"}, {0xFFFFFFFFu, "-1"}}) {
        auto bytes = test::write_compiled_script({{"Init", {}}});
        for (int b = 0; b < 4; ++b) bytes[8 + b] = static_cast<std::uint8_t>(length >> (8 * b));
        EXPECT_EQ(error(bytes), std::string("m.scr: bad name length ") + shown + " at 8");
    }
    EXPECT_TRUE(read_compiled_script(test::write_compiled_script({{std::string(64, 'n'), {}}}), "m"));
    auto tail = test::write_compiled_script({{"Init", {}}});
    // Fourteen bytes are the 8 of the header, the 4 of the length and two letters. A length of 9
    // is within the limit of 64, so only the check against the remaining bytes can refuse it.
    tail.resize(14);  // the name length promises more than the bytes left
    tail[8] = 9;
    EXPECT_EQ(error(tail), "m.scr: bad name length 9 at 8");

    test::ScrFixtureHandler padded{"Init", {}};
    padded.padding = 1;
    EXPECT_EQ(error(test::write_compiled_script({padded})), "m.scr: Init padded with 1, not 0");
    test::ScrFixtureHandler second{"Tick", {}};
    second.index = 0;
    EXPECT_EQ(error(test::write_compiled_script({{"Init", {}}, second})), "m.scr: Tick indexed 0, not 1");
    auto nodes = test::write_compiled_script({{"Init", {}}});
    // The node count starts at 8 + 4 + 4 + 1 + 4 = 21; setting its high byte, at 24, gives the
    // lowest 32-bit integer.
    nodes[8 + 4 + 4 + 1 + 4 + 3] = 0x80;
    EXPECT_EQ(error(nodes), "m.scr: Init declares -2147483648 nodes");
    // Opcode 6 reads in sample_handlers, and 7 is the first one refused above it.
    EXPECT_EQ(error(test::write_compiled_script({{"Init", {{{}, 7, {}, 0}}}})), "m.scr: Init node opcode 7");
    EXPECT_EQ(error(test::write_compiled_script({{"Init", {{{}, 0x80000000u, {}, 0}}}})),
              "m.scr: Init node opcode -2147483648");
    auto operands = test::write_compiled_script({{"Init", {{{}, 1, {}, 0}}}});
    // The operand count sits behind 25 bytes of header and handler head, the node's four head
    // words and its opcode: 25 + 16 + 4 = 45.
    const std::size_t k_at = 8 + 4 + 4 + 1 + 4 + 4 + 16 + 4;
    operands[k_at + 3] = 0xFF;
    EXPECT_EQ(error(operands), "m.scr: Init node takes -16777216 operands");
    // A huge operand count fails at the first missing word without reserving for it.
    operands[k_at + 3] = 0x7F;
    // The count is now 0x7F000000. The trailer at 49 is taken as the first operand, and the second
    // would start at 53, where the file ends.
    EXPECT_EQ(error(operands), "m.scr: read past the end at offset " + std::to_string(k_at + 8));
}

TEST(CompiledScript, NodeSizeAndEveryTruncation) {
    const auto empty_node = test::write_compiled_script({{"I", {{{}, 0, {}, 0}}}});
    // The last 28 bytes are the node: 16 of head, then opcode, operand count and trailer at 4
    // each.
    EXPECT_EQ(empty_node.size(), 8u + 4 + 1 + 1 + 4 + 4 + 28);
    const auto bytes = test::write_compiled_script(sample_handlers());
    // No proper prefix may read, because the header's handler count and the nodes' own counts
    // promise more than is left.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(read_compiled_script(cut, "m.scr")) << n;
    }
}

}  // namespace
}  // namespace halvore::formats

/*
 * Pins the exact results of scripts, from formula text up to whole handler runs. The formula tests
 * parse a text against a list of names and evaluate the tree over variables matched to those names
 * by position. The running tests assemble an interpreter from small node builders, run a handler
 * against a host that records its calls, and then read the variables, the condition stack and the
 * recorded calls. Where a formula could come out differently inside a handler than in the tree,
 * both are evaluated and their bits compared.
 */
#include "sim/script.hpp"

#include <bit>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

using formats::CompiledScript;
using formats::Handler;
using formats::Node;
using formats::ScriptDeclaration;

// Marks a head word as unused. It is -1 when read as signed, so as an index it names no variable.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
float as_float(const Var& v) { return std::bit_cast<float>(v.bits); }

Var int_var(std::int32_t v) { return {VarType::Int, static_cast<std::uint32_t>(v)}; }
Var float_var(float f) { return {VarType::Float, fbits(f)}; }

// ---- Formulas ----------------------------------------------------------------------------------

double eval_text(std::string_view text, const std::vector<std::string>& names = {}, const std::vector<Var>& vars = {}) {
    const auto e = parse_formula(text, names);
    EXPECT_TRUE(e.has_value()) << text;
    // NaN equals nothing, so a text that fails to parse also fails the caller's EXPECT_EQ instead
    // of dereferencing an empty result.
    return e ? eval_expr(*e, vars) : std::nan("");
}

// Powers group to the left, so 2^3^2 is 8^2 = 64 and not 2^9. Minus binds looser than ^ (-2^2 is
// -4) but tighter than + (-3+4 is 1). A letter operator takes only the next operand: A x+1 is
// 2.5+1, while A(x+1) is 1.5. Division by zero gives 0, not infinity or NaN.
TEST(Formula, PrecedenceAndGrouping) {
    const std::vector<std::string> names{"a", "b", "x"};
    const std::vector<Var> vars{int_var(3), int_var(4), float_var(-2.5f)};
    struct Case {
        const char* text;
        double value;
    };
    // The operands of & and | are cut to 32-bit integers and then tested as true or false. So 0.5
    // | 0 is 0, 4294967296 & 1 is 0 because 2^32 wraps to 0, and 2.5 & 1 is 1 where a bitwise 2 &
    // 1 would be 0. With a = 3 and b = 4, !a|b is 1, so ! binds tighter than | although it is
    // looser than &.
    const Case cases[] = {
        {"2^3^2", 64},        {"-2^2", -4},        {"-a*b", -12},      {"-a+b", 1},
        {"1+2*3", 7},         {"(1+2)*3", 9},      {"a--b", 7},        {"a*-b", -12},
        {"A x+1", 3.5},       {"A(x+1)", 1.5},     {".5", 0.5},        {"5.", 5},
        {"TRUE+1", 2},        {"FALSE", 0},        {"x/0", 0},         {"0/0", 0},
        {"4294967296 & 1", 0}, {"2.5 & 1", 1},     {"0.5 | 0", 0},     {"!0", 1},
        {"!a&b", 0},          {"!a|b", 1},         {"N 0", 0.5},       {"N 7", 1},
        {"N -3", 0},          {"N -1", 0},         {"N 1", 1},         {"B x", 0},
        {"S a", 3},           {"S x", 0},          {"10-4-3", 3},      {"8/4/2", 1},
        {" \t1 +\xC2\xA0" "1 ", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(eval_text(c.text, names, vars), c.value) << c.text;
    // !a&b groups as !(a&b): with a = 3, b = 0 it is 1, where (!a)&b would be 0.
    EXPECT_EQ(eval_text("!a&b", names, {int_var(3), int_var(0), float_var(0)}), 1.0);
}

TEST(Formula, TextsThatDoNotParse) {
    const std::vector<std::string> names{"a", "A"};
    // There is no unary plus and no exponent form, though parse_var_value does take 1e3. The bytes
    // C3 A9 are a letter in UTF-8; of the non-ASCII texts here, only the no-break space C2 A0 is
    // skipped as a blank.
    for (const char* text : {"", "1 2", "1e5", "1.2.3", "+1", ".", "a b", "(1", "1)", ")", "*2", "2*", "zz",
                             "1 # 2", "\xC3\xA9", "A", "!", "a^"})
        EXPECT_FALSE(parse_formula(text, names).has_value()) << text;
    // A variable named A cannot be used: the letter is the operator.
    const auto e = parse_formula("A a", names);
    ASSERT_TRUE(e);
    EXPECT_TRUE(std::holds_alternative<ExprUnary>(e->node));
}

// A float holds 24 significant bits, so 2^24 + 1 loses its last bit and 4294967295 rounds up to
// 2^32. A Bool reads as 1 for the stored bits 7, not as 7.
TEST(Formula, VariablesReadThroughTheirTypes) {
    const std::vector<std::string> names{"i", "d", "b", "f", "true"};
    const std::vector<Var> vars{int_var(16777217), {VarType::Dword, 0xFFFFFFFF}, {VarType::Bool, 7},
                                float_var(1.5f), int_var(9)};
    EXPECT_EQ(eval_text("i", names, vars), 16777216.0);  // through a single float
    EXPECT_EQ(eval_text("d", names, vars), 4294967296.0);
    EXPECT_EQ(eval_text("b", names, vars), 1.0);
    EXPECT_EQ(eval_text("f", names, vars), 1.5);
    EXPECT_EQ(eval_text("true", names, vars), 9.0);  // lower case is a name
    // An index past the variables reads 0.
    EXPECT_EQ(eval_expr(Expr(ExprVar{99}), vars), 0.0);
}

TEST(Formula, DepthIsBounded) {
    std::string deep(2000, '(');
    deep += "1" + std::string(2000, ')');
    EXPECT_FALSE(parse_formula(deep, {}).has_value());
    // Sums group to the left, so each +1 puts the tree one level deeper without any parenthesis.
    // Limiting only the nesting of parentheses would let this chain through, and a recursive walk
    // over it could exhaust the stack.
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i) chain += "+1";
    EXPECT_FALSE(parse_formula(chain, {}).has_value());
    // The limit must still leave room for 200 additions in one formula.
    std::string ok = "1";
    for (int i = 0; i < 200; ++i) ok += "+1";
    EXPECT_EQ(eval_text(ok), 201.0);
    std::string unary(5000, '-');
    EXPECT_FALSE(parse_formula(unary + "1", {}).has_value());
}

TEST(Formula, CopiesAreDeepAndEqual) {
    const std::vector<std::string> names{"a"};
    auto e = parse_formula("(a+1)*-2", names);
    ASSERT_TRUE(e);
    Expr copy = *e;
    EXPECT_EQ(copy, *e);
    // Replacing e destroys the tree the copy came from. If the two shared nodes, the evaluation
    // below would read the wrong tree or freed memory instead of giving (2+1)*-2 = -6.
    e = Expr(ExprNumber{1});
    EXPECT_EQ(eval_expr(copy, std::vector<Var>{int_var(2)}), -6.0);
}

// The fraction is dropped toward zero and the low 32 bits are kept: -2.9 becomes -2, stored as
// 0xFFFFFFFE, and 4294967297.5 becomes 2^32 + 1, stored as 1.
TEST(Formula, TruncateToInt) {
    EXPECT_EQ(truncate_to_int(2.9), 2u);
    EXPECT_EQ(truncate_to_int(-2.9), 0xFFFFFFFEu);
    EXPECT_EQ(truncate_to_int(4294967296.0), 0u);
    EXPECT_EQ(truncate_to_int(4294967297.5), 1u);
    EXPECT_EQ(truncate_to_int(std::nan("")), 0u);
    EXPECT_EQ(truncate_to_int(INFINITY), 0u);
    // 2^63 is the first double too large for a signed 64-bit integer, where a plain cast would be
    // undefined behaviour.
    EXPECT_EQ(truncate_to_int(9223372036854775808.0), 0u);
    EXPECT_EQ(truncate_to_int(-9223372036854775808.0), 0u);
}

// ---- Building ----------------------------------------------------------------------------------

TEST(Interpreter, ParseVarValue) {
    struct Case {
        VarType type;
        const char* text;
        std::uint32_t bits;
    };
    // Decimal text wraps at 32 bits, so 4294967301 gives 5, while hex text that needs more than 32
    // bits gives 0. A sign may follow the 0x prefix but may not be doubled. For a Bool, 0.5 counts
    // as true although it truncates to 0, 0x100 is true although its low byte is 0, and the word
    // true is not a number and gives 0.
    const Case cases[] = {
        {VarType::Int, " 0x1F ", 31},
        {VarType::Dword, "-5", 0xFFFFFFFB},
        {VarType::Int, "2.9", 2},
        {VarType::Bool, "true", 0},
        {VarType::Bool, "4294967296", 0},
        {VarType::Int, "0x", 0},
        {VarType::Int, "0X+ff", 255},
        {VarType::Int, "0x1FFFFFFFF", 0},
        {VarType::Int, "0xZZ", 0},
        {VarType::Int, "+7", 7},
        {VarType::Int, "+-7", 0},
        {VarType::Int, "4294967301", 5},
        {VarType::Bool, "0.5", 1},
        {VarType::Bool, "0x100", 1},
        {VarType::Int, "", 0},
        {VarType::Int, "1e3", 1000},
        {VarType::Float, "2.5", 0x40200000},
        {VarType::Float, "x", 0},
        {VarType::Dword, "0xFFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_var_value(c.type, c.text), c.bits) << c.text;
}

ScriptDeclaration decl(std::string type, std::string name, std::optional<std::string> value = std::nullopt) {
    return {"VAR", std::move(type), std::move(name), std::move(value)};
}

TEST(Interpreter, BuildErrors) {
    // Type names are matched by case: int is accepted and Int is refused. The message carries the
    // variable's name and its type as written.
    const std::vector<ScriptDeclaration> bad_type{decl("int", "n"), decl("Int", "speed", "1"), decl("x y", "z")};
    const auto r = new_interpreter({}, {}, bad_type);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "varset.var: speed has type \"Int\"");

    const std::vector<ScriptDeclaration> decls{decl("int", "a"), decl("float", "b", "1.5")};
    // Formulas are numbered from 0, so the second is reported as formula 1, with its quotes and
    // tab escaped in the message.
    const std::vector<std::string> formulas{"a+b", "a+\"c\"\t"};
    const auto f = new_interpreter({}, formulas, decls);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().to_string(), "fml: formula 1 does not parse: \"a+\\\"c\\\"\\t\"");

    const auto ok = new_interpreter({}, std::vector<std::string>{"a+b"}, decls);
    ASSERT_TRUE(ok);
    // names and vars run in parallel: a variable's position in the declarations is the index that
    // nodes and parsed formulas use for it.
    EXPECT_EQ(ok->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ok->vars[1].ty, VarType::Float);
    EXPECT_EQ(as_float(ok->vars[1]), 1.5f);
    EXPECT_EQ(ok->formulas.size(), 1u);
    EXPECT_EQ(ok->running, 0);
    EXPECT_TRUE(ok->conditions.empty());
}

// ---- Running -----------------------------------------------------------------------------------

// Node words: h0 host (kNone: copy or formula), h1 destination, h2 source or constant, opcode,
// t0 comparison kind, t1 formula.
Node node(std::int32_t opcode, std::vector<std::uint32_t> operands = {}, std::uint32_t h0 = kNone,
          std::uint32_t h1 = kNone, std::uint32_t h2 = kNone, std::uint32_t t0 = 0, std::uint32_t t1 = 0) {
    Node n;
    // The fourth head word is what holds the opcode; the field called opcode takes the comparison
    // kind instead. The cast keeps the bits of a negative opcode such as -1.
    n.head = {h0, h1, h2, static_cast<std::uint32_t>(opcode)};
    n.opcode = t0;
    n.operands = std::move(operands);
    n.trailer = t1;
    return n;
}
// Kind 0 is less, 1 equal, 2 greater and 5 unequal. The result is pushed on the condition stack
// and holds until a pop.
Node compare(std::uint32_t a, std::uint32_t b, std::uint32_t kind) { return node(0, {a, b}, kNone, kNone, kNone, kind); }
Node pop() { return node(1); }
// The target is a node index counted from 0 within the same handler.
Node jump(std::uint32_t to) { return node(3, {to}); }
Node switch_to(std::uint32_t to) { return node(4, {to}); }
Node ret() { return node(5); }
// The bits are those of a float whatever type the destination has: 0x40A00000 is 5.0f and leaves 5
// in an Int.
Node constant(std::uint32_t var, std::uint32_t bits) { return node(6, {}, kNone, var, bits); }
// With the default opcode of -1 the call is skipped under a false condition; with another opcode,
// such as 9, it is made regardless. A dest of kNone drops the answer.
Node host(std::uint32_t fn, std::vector<std::uint32_t> args, std::uint32_t dest = kNone, std::int32_t opcode = -1) {
    return node(opcode, std::move(args), fn, dest);
}
// The parameters are in reading order, but the destination is stored ahead of the source in the
// head.
Node copy(std::uint32_t from, std::uint32_t to) { return node(-1, {}, kNone, to, from); }
// Leaving the source word at kNone is what sets a formula node apart from a copy; the formula's
// index goes in the trailer.
Node formula(std::uint32_t index, std::uint32_t to) { return node(-1, {}, kNone, to, kNone, 0, index); }

// Functions with no entry in answers return 0. The call list is not cleared between runs, so a
// host used for several runs accumulates.
class RecordingHost : public ScriptHost {
public:
    struct Call {
        std::uint32_t function;
        std::vector<std::int32_t> args;
    };
    std::vector<Call> calls;
    std::map<std::uint32_t, std::int32_t> answers;

    std::int32_t call_host(std::uint32_t function, HostArgs& args) override {
        Call c{function, {}};
        // Arguments are recorded before function 50 overwrites its first one, so the list shows
        // the values the script passed in.
        for (std::size_t i = 0; i < args.count(); ++i) c.args.push_back(args.arg_int(i));
        calls.push_back(c);
        if (function == 50) args.set_arg(0, 77);  // writes its first argument
        const auto it = answers.find(function);
        return it == answers.end() ? 0 : it->second;
    }
};

// Fills the interpreter directly instead of going through new_interpreter, so a test can give
// variables exact types and bits. Variables are named v0, v1 and so on by index.
Interpreter make(std::vector<std::vector<Node>> handlers, std::vector<Var> vars,
                 std::vector<std::string> formulas = {}) {
    Interpreter in;
    for (std::size_t i = 0; i < handlers.size(); ++i)
        in.script.handlers.push_back(Handler{"h" + std::to_string(i), static_cast<std::int32_t>(i), handlers[i]});
    for (std::size_t i = 0; i < vars.size(); ++i) in.names.push_back("v" + std::to_string(i));
    in.vars = std::move(vars);
    // The names must already be filled in, since parsing resolves variables against them. Each
    // formula has to parse, because the result is dereferenced without a check.
    for (const auto& f : formulas) in.formulas.push_back(*parse_formula(f, in.names));
    return in;
}

TEST(Interpreter, ConditionsGuardActions) {
    // v0 = 1, v1 = 2: "if v0 < v1 call 10; if v0 > v1 call 11; pop; pop; call 12".
    auto in = make({{compare(0, 1, 0), host(10, {0}), compare(0, 1, 2), host(11, {1}), pop(), pop(), host(12, {})}},
                   {int_var(1), int_var(2)});
    RecordingHost h;
    run_handler(in, 0, h);
    // Call 11 is skipped because 1 > 2 is false. The pops have to work under that false condition,
    // or call 12 would never be reached.
    ASSERT_EQ(h.calls.size(), 2u);
    EXPECT_EQ(h.calls[0].function, 10u);
    EXPECT_EQ(h.calls[0].args, std::vector<std::int32_t>{1});
    EXPECT_EQ(h.calls[1].function, 12u);
    EXPECT_TRUE(in.conditions.empty());
}

TEST(Interpreter, CompareInsideAFalseConditionPushesZero) {
    auto in = make({{compare(0, 1, 2), compare(0, 1, 0)}, {compare(0, 1, 0)}}, {int_var(1), int_var(2)});
    RecordingHost h;
    run_handler(in, 0, h);
    // The second comparison, 1 < 2, would be true on its own, but it lies inside a false one. It
    // still pushes an entry, which keeps each comparison matched with one pop.
    EXPECT_EQ(in.conditions, (std::vector<std::uint8_t>{0, 0}));
    // Each run starts with an empty condition stack; the two zeros left by the first run would
    // otherwise hold this comparison at 0.
    run_handler(in, 1, h);
    EXPECT_EQ(in.conditions, (std::vector<std::uint8_t>{1}));
}

TEST(Interpreter, Comparisons) {
    const float nan = std::nanf("");
    struct Case {
        Var a, b;
        std::uint32_t kind;
        bool result;
    };
    // The left operand's type matters, so swapping sides can change the result. A Dword on the
    // left turns the right side into an integer: 3.7 becomes 3 and -1 becomes 0xFFFFFFFF, and both
    // compare equal. With the Int -1 on the left, 0xFFFFFFFF is a different number. NaN satisfies
    // kinds 0, 1 and 3 and fails 2, 4 and 5, unlike the C++ operators. Kind 6 is unknown and gives
    // false.
    const Case cases[] = {
        {{VarType::Dword, 0xFFFFFFFF}, int_var(-1), 1, true},
        {int_var(-1), {VarType::Dword, 0xFFFFFFFF}, 1, false},
        {float_var(nan), int_var(0), 0, true},
        {float_var(nan), int_var(0), 1, true},
        {float_var(nan), int_var(0), 3, true},
        {float_var(nan), int_var(0), 2, false},
        {float_var(nan), int_var(0), 4, false},
        {float_var(nan), int_var(0), 5, false},
        {int_var(3), float_var(3.0f), 1, true},
        {{VarType::Bool, 5}, int_var(1), 1, true},
        {{VarType::Dword, 3}, float_var(3.7f), 1, true},
        {{VarType::Dword, 1}, {VarType::Bool, 9}, 1, true},
        {int_var(1), int_var(2), 6, false},
        {int_var(2), int_var(2), 4, true},
        {int_var(2), int_var(3), 5, true},
    };
    for (const auto& c : cases) {
        auto in = make({{compare(0, 1, c.kind)}}, {c.a, c.b});
        RecordingHost h;
        run_handler(in, 0, h);
        ASSERT_EQ(in.conditions.size(), 1u);
        EXPECT_EQ(in.conditions[0], c.result ? 1 : 0) << "kind " << c.kind;
    }
    // Fewer than two operands, or one naming no variable: false.
    auto in = make({{node(0, {0}), node(0, {0, 9}, kNone, kNone, kNone, 1)}}, {int_var(0)});
    RecordingHost h;
    run_handler(in, 0, h);
    EXPECT_EQ(in.conditions, (std::vector<std::uint8_t>{0, 0}));
}

TEST(Interpreter, ConstantsCopiesAndFormulas) {
    auto in = make({{constant(0, 0x40A00000), constant(1, 0x40A00000), constant(2, 0x40A00000),
                     constant(3, 0x40A00000), copy(2, 4), formula(0, 5), formula(0, 6), formula(7, 0),
                     copy(9, 0), constant(99, 1)}},
                   {int_var(0), {VarType::Bool, 0}, float_var(0), {VarType::Dword, 0}, int_var(0), int_var(0),
                    {VarType::Bool, 0}},
                   {"v2*2+0.5"});
    RecordingHost h;
    run_handler(in, 0, h);
    // The same 5.0f is converted for Int, Bool and Float, but a Dword keeps the raw float bits.
    // The last three nodes name a missing formula, source and destination and change nothing, so
    // v0 is still 5 here.
    EXPECT_EQ(in.vars[0].bits, 5u);
    EXPECT_EQ(in.vars[1].bits, 1u);
    EXPECT_EQ(as_float(in.vars[2]), 5.0f);
    EXPECT_EQ(in.vars[3].bits, 0x40A00000u);
    EXPECT_EQ(in.vars[4].ty, VarType::Float);  // a copy takes the type too
    EXPECT_EQ(as_float(in.vars[4]), 5.0f);
    // v2 is 5, so the formula gives 5*2+0.5 = 10.5. Unlike a copy, a formula converts its result
    // to the destination's type, and in the Bool v6 it becomes 1.
    EXPECT_EQ(in.vars[5].bits, 10u);  // 10.5 truncated
    EXPECT_EQ(in.vars[6].bits, 1u);
}

TEST(Interpreter, HostResultsAndArguments) {
    auto in = make({{host(7, {0, 1, 5}, 2), host(7, {}, 3), host(7, {}, 4), host(50, {1}, 99), host(8, {}, 0, 9)}},
                   {int_var(-4), int_var(5), {VarType::Bool, 0}, float_var(0), {VarType::Dword, 0}});
    RecordingHost h;
    h.answers[7] = -3;
    h.answers[8] = 11;
    // A false condition does not stop an action of another opcode.
    in.script.handlers[0].nodes.insert(in.script.handlers[0].nodes.begin() + 4, compare(0, 1, 2));
    run_handler(in, 0, h);
    ASSERT_EQ(h.calls.size(), 5u);
    EXPECT_EQ(h.calls[0].args, (std::vector<std::int32_t>{-4, 5, 0}));  // operand 5 names no variable
    EXPECT_EQ(in.vars[2].bits, 1u);
    EXPECT_EQ(in.vars[3].bits, 0xFFFFFFFDu);  // a Float keeps the answer's bits: hosts answer floats so
    EXPECT_EQ(in.vars[4].bits, 0xFFFFFFFDu);
    EXPECT_EQ(in.vars[1].bits, 77u);  // the host wrote its argument
    EXPECT_EQ(in.vars[0].bits, 11u);
}

TEST(Interpreter, HostArgumentConversions) {
    std::vector<Var> vars{int_var(-2), {VarType::Dword, 0xFFFFFFFF}, {VarType::Bool, 3}, float_var(-2.75f)};
    const std::vector<std::string> names{"a", "b", "c", "d"};
    const std::vector<std::uint32_t> operands{0, 1, 2, 3, 0xFFFFFFFF, 4};
    // Operands are indices into vars, so a write through args changes the script's own variable.
    // Slot 4 holds -1 and slot 5 holds 4, one past the last variable.
    HostArgs args(operands, vars, names);
    EXPECT_EQ(args.arg_int(0), -2);
    EXPECT_EQ(args.arg_int(1), -1);
    EXPECT_EQ(args.arg_int(2), 1);
    EXPECT_EQ(args.arg_int(3), -2);
    EXPECT_EQ(args.arg_float(1), 4294967296.0f);
    EXPECT_EQ(args.arg_float(2), 1.0f);
    EXPECT_EQ(args.arg_int(4), 0);  // negative operand
    EXPECT_EQ(args.arg_int(5), 0);  // past the variables
    EXPECT_EQ(args.arg_float(9), 0.0f);  // past the operands
    // set_arg converts the value to the variable's type, so a Float receives 4294967295 rounded to
    // 2^32. A host's return value differs: its bits go into a Float unchanged.
    args.set_arg(3, 0xFFFFFFFF);
    EXPECT_EQ(as_float(vars[3]), 4294967296.0f);
    args.set_arg(2, 0);
    EXPECT_EQ(vars[2].bits, 0u);
    args.set_arg_float(2, std::nanf(""));
    EXPECT_EQ(vars[2].bits, 0u);
    args.set_arg_float(0, -7.9f);
    EXPECT_EQ(vars[0].bits, static_cast<std::uint32_t>(-7));
    args.set_arg_float(5, 1.0f);  // nothing to write
}

TEST(Interpreter, JumpsSwitchesAndReturns) {
    // h0: v0 = 1; jump to 3; (skipped) v0 = 2; switch to h1.  h1: return under a false
    // condition does nothing; pop; return; v1 = 9 never runs.
    auto in = make({{constant(0, 0x3F800000), jump(3), constant(0, 0x40000000), switch_to(1)},
                    {compare(0, 0, 5), ret(), pop(), ret(), constant(1, 0x41100000)}},
                   {int_var(0), int_var(0)});
    RecordingHost h;
    run_handler(in, 0, h);
    EXPECT_EQ(in.vars[0].bits, 1u);
    EXPECT_EQ(in.vars[1].bits, 0u);
    // A switch moves running to the handler it enters, and it stays there after the run.
    EXPECT_EQ(in.running, 1);
    // A jump past the end, or to a negative index, ends the run; so does a switch to nothing.
    for (std::uint32_t target : {7u, 0xFFFFFFFFu}) {
        auto j = make({{jump(target), constant(0, 0x3F800000)}}, {int_var(0)});
        run_handler(j, 0, h);
        EXPECT_EQ(j.vars[0].bits, 0u);
    }
    auto s = make({{switch_to(5), constant(0, 0x3F800000)}}, {int_var(0)});
    run_handler(s, 0, h);
    EXPECT_EQ(s.vars[0].bits, 0u);
    // running takes the target even though no handler has that index.
    EXPECT_EQ(s.running, 5);
}

TEST(Interpreter, NodeLimitEndsALoop) {
    // Counts host calls: node 0 calls, node 1 jumps back to 0.
    auto in = make({{host(1, {}), jump(0)}}, {});
    RecordingHost h;
    run_handler(in, 0, h);
    // One lap is two nodes, the call and the jump, so half of the entered nodes are calls.
    EXPECT_EQ(h.calls.size(), kMaxNodesPerRun / 2);
    // Switches share the counter: h0 -> h1 -> h0 ...
    auto ping = make({{host(1, {}), switch_to(1)}, {switch_to(0)}}, {});
    RecordingHost p;
    run_handler(ping, 0, p);
    // One cycle is three nodes and the first of them calls, so the count is a third rounded up: a
    // limit of 4 would give (4+2)/3 = 2 calls.
    EXPECT_EQ(p.calls.size(), (kMaxNodesPerRun + 2) / 3);
}

TEST(Interpreter, NodeLimitFallsInsideAStraightLine) {
    // Five nodes in a line, then a jump back: the limit stops the run on the node it falls on,
    // and every node entered before it ran.
    auto looping = [] {
        return make({{host(1, {}), host(2, {}), compare(0, 0, 0), pop(), host(3, {}), jump(0)}}, {int_var(0)});
    };
    struct Case {
        std::uint32_t limit;
        std::size_t calls;
    };
    // One lap is six nodes, with calls at the first, second and fifth. A limit of 11 is a full lap
    // with 3 calls plus five more nodes with another 3, making 6.
    for (const Case c : {Case{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 5}, {11, 6}, {13, 7}}) {
        auto in = looping();
        RecordingHost h;
        EXPECT_EQ(run_handler(in, 0, h, c.limit), c.limit) << c.limit;
        EXPECT_EQ(h.calls.size(), c.calls) << c.limit;
    }
    // A run that ends before the limit counts what it entered, not the exit.
    auto once = make({{host(1, {}), compare(0, 0, 5), ret(), pop(), host(2, {})}}, {int_var(0)});
    RecordingHost h;
    // The condition 0 != 0 is false, so the return does not act, yet it is still counted among the
    // five nodes entered.
    EXPECT_EQ(run_handler(once, 0, h, 100), 5u);
    EXPECT_EQ(h.calls.size(), 2u);
}

TEST(Interpreter, OfTwoNaNsASumOrProductKeepsTheLeftOnesBits) {
    // The result of two NaNs is not up to the order the compiler gives the operands.
    const Var left{VarType::Float, 0xFFC00001};
    const Var right{VarType::Float, 0x7FC00002};
    const std::vector<std::string> names{"v0", "v1", "v2"};
    struct Case {
        const char* text;
        std::uint32_t bits;
    };
    for (const Case c : {Case{"v0+v1", 0xFFC00001}, {"v1+v0", 0x7FC00002}, {"v0*v1", 0xFFC00001}, {"v1*v0", 0x7FC00002},
                         {"(v0*1)+(v1*1)", 0xFFC00001}, {"(v1+0)*(v0+0)", 0x7FC00002}, {"v0-v1", 0xFFC00001}}) {
        auto in = make({{formula(0, 2)}}, {left, right, float_var(0)}, {c.text});
        RecordingHost h;
        run_handler(in, 0, h);
        EXPECT_EQ(in.vars[2].bits, c.bits) << c.text;
        // The tree has to pick the same NaN as the handler. The comparison is on bits, since NaN
        // never compares equal as a float.
        const double tree = eval_text(c.text, names, {left, right, float_var(0)});
        EXPECT_EQ(fbits(static_cast<float>(tree)), c.bits) << c.text;
    }
}

TEST(Interpreter, SquaresAgreeWithThePower) {
    // A power of 2 takes a shortcut where its base is a float's value; every base, float or not,
    // must come out as the tree's pow gives it.
    const std::vector<std::string> names{"v0"};
    // The bases cover inexact squares, negative zero, infinities, a subnormal and a NaN. Squaring
    // 1e20f gives about 1e40, which fits a double but not a float, and 16777217 changes when read
    // through a float.
    const Var bases[] = {float_var(3), float_var(-3), float_var(0.1f), float_var(-0.0f), float_var(1e20f),
                         float_var(-1e-40f), float_var(INFINITY), float_var(-INFINITY), {VarType::Float, 0xFFC00001},
                         int_var(16777217), {VarType::Dword, 0xFFFFFFFF}, {VarType::Bool, 1}};
    // In v0^2^2 and the parenthesised texts the base is a computed double, and in v0^2.5 the
    // exponent is not 2, so a shortcut applied too widely would show up here.
    for (const char* text : {"v0^2", "-v0^2", "v0^2^2", "(v0/3)^2", "(v0+0.1)^2", "(v0*100000000)^2", "2^2", "v0^2.5"}) {
        for (const Var& base : bases) {
            auto in = make({{formula(0, 1)}}, {base, float_var(0)}, {text});
            RecordingHost h;
            run_handler(in, 0, h);
            const double tree = eval_text(text, names, {base});
            EXPECT_EQ(in.vars[1].bits, fbits(static_cast<float>(tree))) << text << " of " << base.bits;
        }
    }
}

TEST(Interpreter, HandlersByNameAndVariables) {
    auto in = make({{constant(0, 0x40400000)}, {constant(1, 0x3F800000)}}, {int_var(0), float_var(0)});
    in.script.handlers[1].name = "Init";
    RecordingHost h;
    // Handler names are matched by case, and a name that is not found returns false.
    EXPECT_FALSE(run_handler_by_name(in, "init", h));
    EXPECT_TRUE(run_handler_by_name(in, "Init", h));
    EXPECT_EQ(in.running, 1);
    EXPECT_EQ(handler_index(in, "h0"), std::optional<std::size_t>(0));
    // Init left 1.0f in v1, and the getter returns its value as an integer, not the bits
    // 0x3F800000.
    EXPECT_EQ(get_script_var(in, "v1"), 1);
    EXPECT_EQ(get_script_var(in, "V1"), std::nullopt);
    set_script_var(in, "v0", 0xFFFFFFFF);
    EXPECT_EQ(get_script_var(in, "v0"), -1);
    set_script_var_float(in, "v1", 2.5f);
    EXPECT_EQ(as_float(in.vars[1]), 2.5f);
    // Setting a name that no variable has is ignored.
    set_script_var(in, "nobody", 1);
    // An index above 2^31 - 1 does nothing and leaves `running` as it was.
    run_handler(in, 0x80000000u, h);
    EXPECT_EQ(in.running, 1);
    // A handler without nodes, or a negative `running`, runs nothing.
    auto empty = make({{}}, {});
    run_handler(empty, 0, h);
    run_handler(empty, 3, h);
    // Index 3 fits a signed 32-bit integer, so it is stored even though no handler has it, unlike
    // 0x80000000 above.
    EXPECT_EQ(empty.running, 3);
}

}  // namespace
}  // namespace halvore::sim

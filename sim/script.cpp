#include "sim/script.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "platform/math.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

// The interpreter's dispatch switches end in an unreachable default, which spares them a range check
// but would silence -Wswitch: every enumerator must still have its case.
#pragma GCC diagnostic error "-Wswitch-enum"

namespace halvore::sim {

namespace {

float bits_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }
bool nonzero(float x) { return x != 0.0f && !std::isnan(x); }

// ---- Text --------------------------------------------------------------------------------------

// The encodings of the Unicode White_Space characters beyond ASCII.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// The length of the white-space character at the start of `text`, or 0.
std::size_t space_at(std::string_view text) {
    if (text.empty()) return 0;
    const char c = text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const std::string_view s : kWideSpaces)
        if (text.starts_with(s)) return s.size();
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t n = space_at(text)) text.remove_prefix(n);
    // From the end: every wide space ends in a continuation byte, so test each suffix.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        const char c = text.back();
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            text.remove_suffix(1);
            trimmed = true;
            continue;
        }
        for (const std::string_view s : kWideSpaces)
            if (text.ends_with(s)) {
                text.remove_suffix(s.size());
                trimmed = true;
                break;
            }
    }
    return text;
}

// ---- Formula tokens ----------------------------------------------------------------------------

struct Token {
    enum class Kind { Number, Name, Op, Open, Close } kind;
    double number = 0;
    std::string_view text;  // the name
    char op = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// Digits with at most one point, a leading or trailing point allowed; no sign, no exponent.
std::optional<double> read_number(std::string_view run) {
    std::size_t points = 0;
    for (const char c : run) points += c == '.';
    if (points > 1 || run == ".") return std::nullopt;
    std::string text(run);
    if (text.front() == '.') text.insert(text.begin(), '0');
    if (text.back() == '.') text.push_back('0');
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<Token>> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t n = space_at(text.substr(i))) {
            i += n;
            continue;
        }
        const char c = text[i];
        if (is_digit(c) || c == '.') {
            std::size_t j = i;
            while (j < text.size() && (is_digit(text[j]) || text[j] == '.')) ++j;
            const auto value = read_number(text.substr(i, j - i));
            if (!value) return std::nullopt;
            tokens.push_back({Token::Kind::Number, *value, {}, 0});
            i = j;
        } else if (is_name_start(c)) {
            std::size_t j = i;
            while (j < text.size() && is_name_char(text[j])) ++j;
            tokens.push_back({Token::Kind::Name, 0, text.substr(i, j - i), 0});
            i = j;
        } else if (c == '(') {
            tokens.push_back({Token::Kind::Open, 0, {}, 0});
            ++i;
        } else if (c == ')') {
            tokens.push_back({Token::Kind::Close, 0, {}, 0});
            ++i;
        } else if (std::string_view("+-*/^&|!").find(c) != std::string_view::npos) {
            tokens.push_back({Token::Kind::Op, 0, {}, c});
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// ---- Formula grammar ---------------------------------------------------------------------------

int binary_level(char op) {
    switch (op) {
        case '|': case '+': case '-': return 1;
        case '&': case '*': case '/': return 2;
        case '^': return 3;
        default: return -1;
    }
}

struct Built {
    Expr expr;
    int depth = 1;
};

class FormulaParser {
public:
    FormulaParser(std::span<const Token> tokens, std::span<const std::string> names)
        : tokens_(tokens), names_(names) {}

    std::optional<Expr> parse() {
        auto e = parse_expr(0, 0);
        if (!e || pos_ != tokens_.size()) return std::nullopt;
        return std::move(e->expr);
    }

private:
    std::optional<Built> parse_expr(int min_level, int nesting) {
        if (nesting > kMaxFormulaDepth) return std::nullopt;
        auto left = parse_operand(nesting);
        if (!left) return std::nullopt;
        while (pos_ < tokens_.size() && tokens_[pos_].kind == Token::Kind::Op) {
            const char op = tokens_[pos_].op;
            const int level = binary_level(op);
            if (level < 0 || level < min_level) break;
            ++pos_;
            auto right = parse_expr(level + 1, nesting + 1);
            if (!right) return std::nullopt;
            const int depth = 1 + std::max(left->depth, right->depth);
            if (depth > kMaxFormulaDepth) return std::nullopt;
            left = Built{Expr(ExprBinary{op, std::make_unique<Expr>(std::move(left->expr)),
                                         std::make_unique<Expr>(std::move(right->expr))}),
                         depth};
        }
        return left;
    }

    std::optional<Built> unary(char op, int level, int nesting) {
        auto operand = parse_expr(level, nesting + 1);
        if (!operand || operand->depth + 1 > kMaxFormulaDepth) return std::nullopt;
        return Built{Expr(ExprUnary{op, std::make_unique<Expr>(std::move(operand->expr))}), operand->depth + 1};
    }

    std::optional<Built> parse_operand(int nesting) {
        if (pos_ >= tokens_.size()) return std::nullopt;
        const Token& t = tokens_[pos_++];
        switch (t.kind) {
            case Token::Kind::Number: return Built{Expr(ExprNumber{t.number}), 1};
            case Token::Kind::Op:
                if (t.op == '-' || t.op == '!') return unary(t.op, 2, nesting);
                return std::nullopt;
            case Token::Kind::Name: {
                if (t.text.size() == 1 && std::string_view("ABNS").find(t.text[0]) != std::string_view::npos)
                    return unary(t.text[0], 101, nesting);
                if (t.text == "TRUE") return Built{Expr(ExprNumber{1.0}), 1};
                if (t.text == "FALSE") return Built{Expr(ExprNumber{0.0}), 1};
                for (std::size_t i = 0; i < names_.size(); ++i)
                    if (names_[i] == t.text) return Built{Expr(ExprVar{i}), 1};
                return std::nullopt;
            }
            case Token::Kind::Open: {
                auto inner = parse_expr(0, nesting + 1);
                if (!inner || pos_ >= tokens_.size() || tokens_[pos_].kind != Token::Kind::Close)
                    return std::nullopt;
                ++pos_;
                return inner;
            }
            case Token::Kind::Close: return std::nullopt;
        }
        return std::nullopt;
    }

    std::span<const Token> tokens_;
    std::span<const std::string> names_;
    std::size_t pos_ = 0;
};

double truth(bool b) { return b ? 1.0 : 0.0; }

}  // namespace

// ---- Expr --------------------------------------------------------------------------------------

namespace {

Expr copy_expr(const Expr& e) {
    return std::visit(
        [](const auto& n) -> Expr {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, ExprNumber> || std::is_same_v<N, ExprVar>) {
                return Expr(n);
            } else if constexpr (std::is_same_v<N, ExprUnary>) {
                return Expr(ExprUnary{n.op, n.operand ? std::make_unique<Expr>(copy_expr(*n.operand)) : nullptr});
            } else {
                return Expr(ExprBinary{n.op, n.left ? std::make_unique<Expr>(copy_expr(*n.left)) : nullptr,
                                       n.right ? std::make_unique<Expr>(copy_expr(*n.right)) : nullptr});
            }
        },
        e.node);
}

bool same_child(const std::unique_ptr<Expr>& a, const std::unique_ptr<Expr>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

}  // namespace

Expr::Expr(const Expr& other) : Expr(copy_expr(other)) {}
Expr& Expr::operator=(const Expr& other) {
    if (this != &other) *this = copy_expr(other);
    return *this;
}
Expr::~Expr() = default;

bool operator==(const Expr& a, const Expr& b) {
    if (a.node.index() != b.node.index()) return false;
    return std::visit(
        [&](const auto& x) -> bool {
            using N = std::decay_t<decltype(x)>;
            const auto& y = std::get<N>(b.node);
            if constexpr (std::is_same_v<N, ExprNumber>) {
                return std::bit_cast<std::uint64_t>(x.value) == std::bit_cast<std::uint64_t>(y.value);
            } else if constexpr (std::is_same_v<N, ExprVar>) {
                return x.index == y.index;
            } else if constexpr (std::is_same_v<N, ExprUnary>) {
                return x.op == y.op && same_child(x.operand, y.operand);
            } else {
                return x.op == y.op && same_child(x.left, y.left) && same_child(x.right, y.right);
            }
        },
        a.node);
}

std::optional<Expr> parse_formula(std::string_view text, std::span<const std::string> names) {
    const auto tokens = tokenize(text);
    if (!tokens) return std::nullopt;
    return FormulaParser(*tokens, names).parse();
}

namespace {

// The operators' meanings, shared by the tree's evaluation and the interpreter's formula code.
bool truncates_to_zero(double x) { return truncate_to_int(x) == 0; }
double logical_not(double x) { return truth(truncates_to_zero(x)); }
double positive(double x) { return truth(x > 0); }
double unit_range(double x) {
    if (x > 1) return 1.0;
    if (x < -1 || std::isnan(x)) return 0.0;
    return (x + 1) * 0.5;
}
double clip(double x) { return x > 0 ? x : 0.0; }
// Of two NaNs the left one's bits, as the processor gives them when the left is the destination:
// written out, so that the compiler's free choice of a sum's or product's operand order cannot
// change a variable's bits.
double left_nan(double result, double a, double b) {
    if (!std::isnan(result)) return result;
    return std::isnan(a) ? a : std::isnan(b) ? b : result;
}
double add(double a, double b) { return left_nan(a + b, a, b); }
double multiply(double a, double b) { return left_nan(a * b, a, b); }
double divide(double a, double b) { return (b == 0 || std::isnan(b)) ? 0.0 : a / b; }
double logical_and(double a, double b) { return truth(!truncates_to_zero(a) && !truncates_to_zero(b)); }
double logical_or(double a, double b) { return truth(!truncates_to_zero(a) || !truncates_to_zero(b)); }

double unary(char op, double x) {
    switch (op) {
        case '-': return -x;
        case '!': return logical_not(x);
        case 'B': return positive(x);
        case 'N': return unit_range(x);
        case 'S': return clip(x);
        default: return std::fabs(x);
    }
}

double binary(char op, double a, double b) {
    switch (op) {
        case '+': return add(a, b);
        case '-': return a - b;
        case '*': return multiply(a, b);
        case '/': return divide(a, b);
        case '^': return platform::math::pow(a, b);
        case '&': return logical_and(a, b);
        default: return logical_or(a, b);
    }
}

}  // namespace

double eval_expr(const Expr& expr, std::span<const Var> vars) {
    return std::visit(
        [&](const auto& n) -> double {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, ExprNumber>) {
                return n.value;
            } else if constexpr (std::is_same_v<N, ExprVar>) {
                if (n.index >= vars.size()) return 0.0;
                return static_cast<double>(var_as_float(vars[n.index]));
            } else if constexpr (std::is_same_v<N, ExprUnary>) {
                return unary(n.op, n.operand ? eval_expr(*n.operand, vars) : 0.0);
            } else {
                const double a = n.left ? eval_expr(*n.left, vars) : 0.0;
                const double b = n.right ? eval_expr(*n.right, vars) : 0.0;
                return binary(n.op, a, b);
            }
        },
        expr.node);
}

// ---- Building ----------------------------------------------------------------------------------

namespace {

std::optional<VarType> var_type(std::string_view word) {
    if (word == "int") return VarType::Int;
    if (word == "BOOL") return VarType::Bool;
    if (word == "float") return VarType::Float;
    if (word == "DWORD") return VarType::Dword;
    return std::nullopt;
}

std::optional<std::uint32_t> parse_hex(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::uint32_t parse_var_value(VarType type, std::string_view text) {
    text = trim_white_space(text);
    if (type == VarType::Float) {
        const auto f = platform::parse_f32(text);
        return std::bit_cast<std::uint32_t>(f ? *f : 0.0f);
    }
    const auto as_type = [&](std::uint32_t bits) { return type == VarType::Bool ? (bits != 0 ? 1u : 0u) : bits; };
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return as_type(parse_hex(text.substr(2)).value_or(0));
    if (const auto i = platform::parse_i64(text)) return as_type(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*i)));
    const auto f = platform::parse_f32(text);
    const float x = f ? *f : 0.0f;
    if (type == VarType::Bool) return x != 0.0f ? 1 : 0;
    return truncate_to_int(x);
}

formats::FormatResult<Interpreter> new_interpreter(formats::CompiledScript script,
                                                   std::span<const std::string> formulas,
                                                   std::span<const formats::ScriptDeclaration> declarations) {
    Interpreter in;
    in.names.reserve(declarations.size());
    for (const auto& d : declarations) in.names.push_back(d.name);
    in.vars.reserve(declarations.size());
    for (const auto& d : declarations) {
        const auto type = var_type(d.argument);
        if (!type) return formats::format_fail("varset.var", d.name + " has type " + platform::quote_text(d.argument));
        in.vars.push_back(Var{*type, parse_var_value(*type, d.value.value_or(""))});
    }
    in.formulas.reserve(formulas.size());
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        auto e = parse_formula(formulas[i], in.names);
        if (!e) return formats::format_fail("fml", fmt::format("formula {} does not parse: {}", i, platform::quote_text(formulas[i])));
        in.formulas.push_back(std::move(*e));
    }
    in.script = std::move(script);
    return in;
}

// ---- Running -----------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kNoHost = 0xFFFFFFFF;

// ---- Pre-decoded nodes --------------------------------------------------------------------------

// A formula as postfix code over an accumulator and a stack of doubles: the same operations in the
// same order as the tree's evaluation, without its recursion. A binary operator whose right operand
// is a number or a variable takes it in place; a variable that names none reads as the number 0.
// The codes in order, as one list, so that the enumeration and the run's table of places stay in
// step: First and FirstVariable put the formula's first operand into the accumulator; Number and
// Variable put the accumulator onto the stack and the operand into it; the seven binary operators
// take their left operand from the stack, their Number and Variable forms (at the same distances)
// the right one in place; Zero is a division by the number 0 or NaN, Square a power of the number 2,
// SquareOfFloat one whose base is a variable.
#define HALVORE_FORMULA_CODES(X)                                                                     \
    X(First) X(FirstVariable) X(Number) X(Variable)                                                 \
    X(Negate) X(Not) X(Positive) X(Unit) X(Clip) X(Abs)                                             \
    X(Add) X(Subtract) X(Multiply) X(Divide) X(Power) X(And) X(Or)                                  \
    X(AddNumber) X(SubtractNumber) X(MultiplyNumber) X(DivideNumber) X(PowerNumber) X(AndNumber)    \
    X(OrNumber)                                                                                     \
    X(AddVariable) X(SubtractVariable) X(MultiplyVariable) X(DivideVariable) X(PowerVariable)       \
    X(AndVariable) X(OrVariable)                                                                    \
    X(Zero) X(Square) X(SquareOfFloat) X(End)

#define HALVORE_ENUMERATOR(name) name,
#define HALVORE_PLACE(name) &&at_##name,

enum class Fx : std::uint8_t { HALVORE_FORMULA_CODES(HALVORE_ENUMERATOR) };

struct Code {
    Fx kind = Fx::Number;
    const Var* var = nullptr;  // a variable
    double value = 0;          // a number
};

Fx unary_kind(char op) {
    switch (op) {
        case '-': return Fx::Negate;
        case '!': return Fx::Not;
        case 'B': return Fx::Positive;
        case 'N': return Fx::Unit;
        case 'S': return Fx::Clip;
        default: return Fx::Abs;
    }
}

// The stack form; the number and variable forms follow it at the same distances.
Fx binary_kind(char op) {
    switch (op) {
        case '+': return Fx::Add;
        case '-': return Fx::Subtract;
        case '*': return Fx::Multiply;
        case '/': return Fx::Divide;
        case '^': return Fx::Power;
        case '&': return Fx::And;
        default: return Fx::Or;
    }
}

constexpr int kBinaryForms = static_cast<int>(Fx::AddNumber) - static_cast<int>(Fx::Add);

Fx binary_form(Fx stack_form, int form) {
    return static_cast<Fx>(static_cast<int>(stack_form) + form * kBinaryForms);
}

class FormulaCompiler {
public:
    FormulaCompiler(std::vector<Code>& code, std::span<const Var> vars) : code_(code), vars_(vars) {}

    // Appends the formula's code and answers the stack depth it needs.
    std::size_t compile(const Expr* e) {
        if (const auto leaf = operand(e)) {
            code_.push_back(*leaf);
            return 1;
        }
        if (const auto* u = std::get_if<ExprUnary>(&e->node)) {
            const std::size_t depth = compile(u->operand.get());
            code_.push_back({unary_kind(u->op), nullptr, 0.0});
            return depth;
        }
        const auto& b = std::get<ExprBinary>(e->node);
        const std::size_t left = compile(b.left.get());
        const Fx kind = binary_kind(b.op);
        if (const auto right = operand(b.right.get())) {
            if (kind == Fx::Divide && right->kind == Fx::Number && (right->value == 0 || std::isnan(right->value)))
                code_.push_back({Fx::Zero, nullptr, 0.0});
            else if (kind == Fx::Power && right->kind == Fx::Number && right->value == 2.0)
                code_.push_back({float_valued(b.left.get()) ? Fx::SquareOfFloat : Fx::Square, nullptr, 2.0});
            else
                code_.push_back({binary_form(kind, right->kind == Fx::Number ? 1 : 2), right->var, right->value});
            return left;
        }
        const std::size_t right = compile(b.right.get());
        code_.push_back({kind, nullptr, 0.0});
        return std::max(left, right + 1);
    }

private:
    // A variable reads as a float's value; so does a missing child or one that names none, as 0.
    static bool float_valued(const Expr* e) { return !e || std::holds_alternative<ExprVar>(e->node); }

    // A missing child, a number or a variable: an operand taken in place (kind Number or Variable).
    std::optional<Code> operand(const Expr* e) const {
        if (!e) return Code{Fx::Number, nullptr, 0.0};
        if (const auto* n = std::get_if<ExprNumber>(&e->node)) return Code{Fx::Number, nullptr, n->value};
        if (const auto* v = std::get_if<ExprVar>(&e->node)) {
            if (v->index >= vars_.size()) return Code{Fx::Number, nullptr, 0.0};
            return Code{Fx::Variable, &vars_[static_cast<std::size_t>(v->index)], 0.0};
        }
        return std::nullopt;
    }

    std::vector<Code>& code_;
    std::span<const Var> vars_;
};

double as_double(const Var& v) { return static_cast<double>(var_as_float(v)); }

// The square of a float's value is exact in a double, and the library's pow, well within an ulp,
// returns exact results exactly (checked over every float): there the product is the same bits at
// a fraction of the cost. Other doubles keep pow's own rounding.
double square(double x) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (std::fabs(x) <= kFloatMax && static_cast<double>(static_cast<float>(x)) == x) return x * x;
    return platform::math::pow(x, 2.0);
}

// Runs one formula's code; `stack` holds at least its depth plus one. The switch enters, and each
// code goes on to the next through the table: a jump of its own, which the processor predicts by
// where it stands.
double run_formula(const Code* c, double* stack) {
    static const void* const places[] = {HALVORE_FORMULA_CODES(HALVORE_PLACE)};
    static_assert(std::size(places) == static_cast<std::size_t>(Fx::End) + 1);
#define HALVORE_NEXT goto* places[static_cast<std::size_t>((++c)->kind)]
    double acc = 0.0;
    double* top = stack;
    switch (c->kind) {
        case Fx::First: at_First: acc = c->value; HALVORE_NEXT;
        case Fx::FirstVariable: at_FirstVariable: acc = as_double(*c->var); HALVORE_NEXT;
        case Fx::Number: at_Number: *top++ = acc; acc = c->value; HALVORE_NEXT;
        case Fx::Variable: at_Variable: *top++ = acc; acc = as_double(*c->var); HALVORE_NEXT;
        case Fx::Negate: at_Negate: acc = -acc; HALVORE_NEXT;
        case Fx::Not: at_Not: acc = logical_not(acc); HALVORE_NEXT;
        case Fx::Positive: at_Positive: acc = positive(acc); HALVORE_NEXT;
        case Fx::Unit: at_Unit: acc = unit_range(acc); HALVORE_NEXT;
        case Fx::Clip: at_Clip: acc = clip(acc); HALVORE_NEXT;
        case Fx::Abs: at_Abs: acc = std::fabs(acc); HALVORE_NEXT;
        case Fx::Add: at_Add: --top; acc = add(*top, acc); HALVORE_NEXT;
        case Fx::Subtract: at_Subtract: acc = *--top - acc; HALVORE_NEXT;
        case Fx::Multiply: at_Multiply: --top; acc = multiply(*top, acc); HALVORE_NEXT;
        case Fx::Divide: at_Divide: --top; acc = divide(*top, acc); HALVORE_NEXT;
        case Fx::Power: at_Power: --top; acc = platform::math::pow(*top, acc); HALVORE_NEXT;
        case Fx::And: at_And: --top; acc = logical_and(*top, acc); HALVORE_NEXT;
        case Fx::Or: at_Or: --top; acc = logical_or(*top, acc); HALVORE_NEXT;
        case Fx::AddNumber: at_AddNumber: acc = add(acc, c->value); HALVORE_NEXT;
        case Fx::SubtractNumber: at_SubtractNumber: acc = acc - c->value; HALVORE_NEXT;
        case Fx::MultiplyNumber: at_MultiplyNumber: acc = multiply(acc, c->value); HALVORE_NEXT;
        case Fx::DivideNumber: at_DivideNumber: acc = acc / c->value; HALVORE_NEXT;
        case Fx::PowerNumber: at_PowerNumber: acc = platform::math::pow(acc, c->value); HALVORE_NEXT;
        case Fx::AndNumber: at_AndNumber: acc = logical_and(acc, c->value); HALVORE_NEXT;
        case Fx::OrNumber: at_OrNumber: acc = logical_or(acc, c->value); HALVORE_NEXT;
        case Fx::AddVariable: at_AddVariable: acc = add(acc, as_double(*c->var)); HALVORE_NEXT;
        case Fx::SubtractVariable: at_SubtractVariable: acc = acc - as_double(*c->var); HALVORE_NEXT;
        case Fx::MultiplyVariable: at_MultiplyVariable: acc = multiply(acc, as_double(*c->var)); HALVORE_NEXT;
        case Fx::DivideVariable: at_DivideVariable: acc = divide(acc, as_double(*c->var)); HALVORE_NEXT;
        case Fx::PowerVariable: at_PowerVariable: acc = platform::math::pow(acc, as_double(*c->var)); HALVORE_NEXT;
        case Fx::AndVariable: at_AndVariable: acc = logical_and(acc, as_double(*c->var)); HALVORE_NEXT;
        case Fx::OrVariable: at_OrVariable: acc = logical_or(acc, as_double(*c->var)); HALVORE_NEXT;
        case Fx::Zero: at_Zero: acc = 0.0; HALVORE_NEXT;
        case Fx::Square: at_Square: acc = square(acc); HALVORE_NEXT;
        case Fx::SquareOfFloat: at_SquareOfFloat: acc *= acc; HALVORE_NEXT;
        case Fx::End: at_End: return acc;
        default: std::unreachable();  // spares the dispatch its range check
    }
#undef HALVORE_NEXT
}

// A node as the loop runs it: what it does decided once, its variables checked once. The variables
// keep their number during a run (hosts see them through a span), though not their types.
// Undecoded until first met; Exit is one past the last node, Stop the node the run's node limit
// falls on; then the comparison kinds 0 to 5 in order, and the actions, whose "If" forms run only
// while the conditions hold.
#define HALVORE_NODE_KINDS(X)                                                                        \
    X(Undecoded) X(Exit) X(Stop)                                                                    \
    X(Less) X(Equal) X(Greater) X(LessOrEqual) X(GreaterOrEqual) X(NotEqual)                        \
    X(PushFalse) X(Pop) X(Nop) X(Jump) X(Switch) X(End) X(Constant)                                 \
    X(Host) X(HostIf) X(HostStore) X(HostStoreIf) X(Copy) X(CopyIf) X(Formula) X(FormulaIf)

enum class Do : std::uint8_t { HALVORE_NODE_KINDS(HALVORE_ENUMERATOR) };

struct Op {
    Do kind = Do::Undecoded;
    std::uint8_t truth = 0;  // a constant's value in a Bool
    std::uint32_t a = 0, b = 0, c = 0;
    // The nodes from this one to the next that may leave the straight line (a jump, switch or
    // end), both included: entered from here they all run unless the limit falls among them.
    std::uint32_t straight = 0;
    Var* x = nullptr;  // the variables, checked: a comparison's two, a copy's source and
    Var* y = nullptr;  // destination, or the one an action stores into
    const Op* to = nullptr;                   // a jump's
    std::span<const std::uint32_t> operands;  // a host call's
};

// The decoded nodes of one handler in this run, each decoded when first met, and an exit after them.
struct DecodedHandler {
    std::int32_t handler = -1;
    std::vector<Op> ops;
};

// The nodes that decode to a jump, a switch or an end.
bool may_leave(const formats::Node& node) {
    const auto opcode = static_cast<std::int32_t>(node.head[3]);
    return opcode == 5 || ((opcode == 3 || opcode == 4) && !node.operands.empty());
}

template <int Kind, typename T>
bool ordered(T a, T b) {
    if constexpr (Kind == 0) return a < b;
    else if constexpr (Kind == 1) return a == b;
    else if constexpr (Kind == 2) return a > b;
    else if constexpr (Kind == 3) return a <= b;
    else if constexpr (Kind == 4) return a >= b;
    else return a != b;
}

inline std::uint32_t as_unsigned(const Var& v) {
    switch (v.ty) {
        case VarType::Int:
        case VarType::Dword: return v.bits;
        case VarType::Bool: return v.bits != 0 ? 1 : 0;
        case VarType::Float: return truncate_to_int(bits_float(v.bits));
    }
    return 0;
}

// Floats where a NaN makes <, == and <= hold and the others fail, each in one comparison.
template <int Kind>
bool ordered_or_nan(float x, float y) {
    if constexpr (Kind == 0) return !(x >= y);
    else if constexpr (Kind == 1) return !(x < y || x > y);
    else if constexpr (Kind == 2) return x > y;
    else if constexpr (Kind == 3) return !(x > y);
    else if constexpr (Kind == 4) return x >= y;
    else return x < y || x > y;
}

template <int Kind>
bool compare(const Var& a, const Var& b) {
    if (a.ty == VarType::Dword) return ordered<Kind>(a.bits, as_unsigned(b));
    return ordered_or_nan<Kind>(var_as_float(a), var_as_float(b));
}

void assign_constant(const Op& op, Var& v) {
    switch (v.ty) {
        case VarType::Dword:
        case VarType::Float: v.bits = op.b; return;
        case VarType::Bool: v.bits = op.truth; return;
        case VarType::Int: v.bits = op.c; return;
    }
}

void store_host_result(Var& v, std::int32_t r) {
    // Hosts that answer with a float return its bits, so every type but Bool keeps them.
    v.bits = v.ty == VarType::Bool ? (r != 0 ? 1u : 0u) : static_cast<std::uint32_t>(r);
}

struct Decoder {
    const Interpreter& in;
    Var* vars;
    const Op* ops;  // the handler's
    std::size_t size;  // the handler's nodes
    std::vector<Code>& code;
    std::size_t& stack;

    bool is_var(std::uint32_t word) const {
        const auto index = static_cast<std::int32_t>(word);
        return index >= 0 && static_cast<std::size_t>(index) < in.vars.size();
    }
    Var* var(std::uint32_t word) const { return vars + word; }

    Op decode(const formats::Node& node) const {
        Op op;
        const auto opcode = static_cast<std::int32_t>(node.head[3]);
        switch (opcode) {
            case 0:
                op.kind = Do::PushFalse;
                if (node.operands.size() >= 2 && node.opcode <= 5 && is_var(node.operands[0]) &&
                    is_var(node.operands[1])) {
                    op.kind = static_cast<Do>(static_cast<int>(Do::Less) + static_cast<int>(node.opcode));
                    op.x = var(node.operands[0]);
                    op.y = var(node.operands[1]);
                }
                return op;
            case 1: op.kind = Do::Pop; return op;
            case 2: op.kind = Do::Nop; return op;
            case 3: return jump(node);
            case 4:
                op.kind = node.operands.empty() ? Do::Nop : Do::Switch;
                if (!node.operands.empty()) op.a = node.operands[0];
                return op;
            case 5: op.kind = Do::End; return op;
            case 6: return constant(node);
            default: return action(node, opcode == -1);
        }
    }

    // A jump past the nodes, or to a negative one, ends the run: it goes to the exit.
    Op jump(const formats::Node& node) const {
        Op op;
        if (node.operands.empty()) {
            op.kind = Do::Nop;
            return op;
        }
        op.kind = Do::Jump;
        const auto target = static_cast<std::int32_t>(node.operands[0]);
        op.to = ops + (target < 0 || static_cast<std::size_t>(target) >= size ? size : static_cast<std::size_t>(target));
        return op;
    }

    Op constant(const formats::Node& node) const {
        Op op;
        if (!is_var(node.head[1])) {
            op.kind = Do::Nop;
            return op;
        }
        const std::uint32_t bits = node.head[2];
        op.kind = Do::Constant;
        op.x = var(node.head[1]);
        op.b = bits;
        op.c = truncate_to_int(bits_float(bits));
        op.truth = nonzero(bits_float(bits)) ? 1 : 0;
        return op;
    }

    Op action(const formats::Node& node, bool conditional) const {
        Op op;
        if (node.head[0] != kNoHost) {
            const bool store = is_var(node.head[1]);
            op.kind = store ? (conditional ? Do::HostStoreIf : Do::HostStore) : (conditional ? Do::HostIf : Do::Host);
            op.a = node.head[0];
            op.operands = node.operands;
            if (store) op.x = var(node.head[1]);
        } else if (node.head[2] != kNoHost) {
            // A copy from or to no variable does nothing.
            op.kind = !is_var(node.head[2]) || !is_var(node.head[1]) ? Do::Nop : conditional ? Do::CopyIf : Do::Copy;
            if (op.kind != Do::Nop) {
                op.x = var(node.head[2]);
                op.y = var(node.head[1]);
            }
        } else if (node.trailer >= in.formulas.size() || !is_var(node.head[1])) {
            // A formula whose value goes nowhere has nothing to show.
            op.kind = Do::Nop;
        } else {
            op.kind = conditional ? Do::FormulaIf : Do::Formula;
            op.x = var(node.head[1]);
            op.c = static_cast<std::uint32_t>(code.size());
            stack = std::max(stack, FormulaCompiler(code, in.vars).compile(&in.formulas[node.trailer]) + 1);
            // Nothing is on the stack before the first operand.
            Code& first = code[op.c];
            first.kind = first.kind == Fx::Number ? Fx::First : Fx::FirstVariable;
            code.push_back({Fx::End, nullptr, 0.0});
        }
        return op;
    }
};

class Run {
public:
    Run(Interpreter& in, ScriptHost& host, std::uint32_t max_nodes)
        : in_(in), host_(host), vars_(in.vars), names_(in.names), max_nodes_(max_nodes), left_(max_nodes) {}

    std::uint32_t go(std::uint32_t handler) {
        if (handler > 2147483647u) return 0;
        in_.running = static_cast<std::int32_t>(handler);
        while (start_handler()) {
            if (!run_nodes(decoded(in_.running))) break;
        }
        return max_nodes_ - left_;
    }

private:
    // Step into `running`, or say that the run ends.
    bool start_handler() {
        in_.conditions.clear();
        return in_.running >= 0 && static_cast<std::size_t>(in_.running) < in_.script.handlers.size();
    }

    const std::vector<formats::Node>& nodes() const {
        return in_.script.handlers[static_cast<std::size_t>(in_.running)].nodes;
    }

    // The handler's decoded nodes; a run mostly stays in one or two handlers.
    DecodedHandler& decoded(std::int32_t handler) {
        for (DecodedHandler& d : decoded_)
            if (d.handler == handler) return d;
        const std::vector<formats::Node>& list = nodes();
        DecodedHandler& d = decoded_.emplace_back(DecodedHandler{handler, std::vector<Op>(list.size() + 1)});
        d.ops.back().kind = Do::Exit;
        for (std::size_t i = list.size(); i-- > 0;)
            d.ops[i].straight = may_leave(list[i]) || i + 1 == list.size() ? 1 : d.ops[i + 1].straight + 1;
        return d;
    }

    // Runs the current handler from node 0; true when a switch asks for another handler. Every
    // node entered counts, the exit does not: each straight line is counted as it is entered,
    // and where the limit falls inside one, its node is marked to end the run.
    //
    // A comparison under a failed condition pushes a failure, so the conditions are always some
    // that hold under some that failed: the run keeps the two counts and writes the list out as
    // it leaves.
    bool run_nodes(DecodedHandler& d) {
        const std::vector<formats::Node>& list = nodes();
        Op* const ops = d.ops.data();
        std::uint32_t left = left_;
        std::uint32_t held = 0, failed = 0;  // the conditions start empty
        bool holds = true;  // no condition failed
        const Code* code = code_.data();
        double* stack = stack_.data();
        const auto leave = [&](bool switched) {
            left_ = left;
            std::vector<std::uint8_t>& conditions = in_.conditions;
            conditions.assign(held, 1);
            conditions.resize(std::size_t{held} + failed, 0);
            return switched;
        };
        const auto push = [&](bool pushed) {
            held += pushed;
            failed += !pushed;
            holds = pushed;
        };
        const Op* op = ops;
        const auto enter = [&](const Op* at) {
            op = at;
            if (at->straight <= left) {
                left -= at->straight;
                return;
            }
            ops[static_cast<std::size_t>(at - ops) + left].kind = Do::Stop;
            left = 0;
        };
        // As in a formula's run, each node goes on through the table, not back to the switch.
        static const void* const places[] = {HALVORE_NODE_KINDS(HALVORE_PLACE)};
        static_assert(std::size(places) == static_cast<std::size_t>(Do::FormulaIf) + 1);
#define HALVORE_AGAIN goto* places[static_cast<std::size_t>(op->kind)]
#define HALVORE_NEXT   \
    do {               \
        ++op;          \
        HALVORE_AGAIN; \
    } while (false)
        enter(ops);
        switch (op->kind) {
            case Do::Undecoded: at_Undecoded:
                decode_at(ops, static_cast<std::size_t>(op - ops), list);
                code = code_.data();
                stack = stack_.data();
                HALVORE_AGAIN;
            case Do::Exit: at_Exit: return leave(false);
            case Do::Stop: at_Stop: return leave(false);
            case Do::Less: at_Less: push(holds && compare<0>(*op->x, *op->y)); HALVORE_NEXT;
            case Do::Equal: at_Equal: push(holds && compare<1>(*op->x, *op->y)); HALVORE_NEXT;
            case Do::Greater: at_Greater: push(holds && compare<2>(*op->x, *op->y)); HALVORE_NEXT;
            case Do::LessOrEqual: at_LessOrEqual: push(holds && compare<3>(*op->x, *op->y)); HALVORE_NEXT;
            case Do::GreaterOrEqual: at_GreaterOrEqual: push(holds && compare<4>(*op->x, *op->y)); HALVORE_NEXT;
            case Do::NotEqual: at_NotEqual: push(holds && compare<5>(*op->x, *op->y)); HALVORE_NEXT;
            case Do::PushFalse: at_PushFalse: push(false); HALVORE_NEXT;
            case Do::Pop: at_Pop:
                if (failed > 0) {
                    holds = --failed == 0;
                } else if (held > 0) {
                    --held;
                }
                HALVORE_NEXT;
            case Do::Nop: at_Nop: HALVORE_NEXT;
            case Do::Jump: at_Jump:
                if (holds) held = 0;  // and the conditions, now none, hold
                enter(holds ? op->to : op + 1);
                HALVORE_AGAIN;
            case Do::Switch: at_Switch:
                if (holds) {
                    in_.running = static_cast<std::int32_t>(op->a);
                    return leave(true);
                }
                enter(op + 1);
                HALVORE_AGAIN;
            case Do::End: at_End:
                if (holds) return leave(false);
                enter(op + 1);
                HALVORE_AGAIN;
            case Do::Constant: at_Constant: assign_constant(*op, *op->x); HALVORE_NEXT;
            case Do::HostIf: at_HostIf: if (!holds) HALVORE_NEXT; [[fallthrough]];
            case Do::Host: at_Host: call_host(*op); HALVORE_NEXT;
            case Do::HostStoreIf: at_HostStoreIf: if (!holds) HALVORE_NEXT; [[fallthrough]];
            case Do::HostStore: at_HostStore: store_host_result(*op->x, call_host(*op)); HALVORE_NEXT;
            case Do::CopyIf: at_CopyIf: if (!holds) HALVORE_NEXT; [[fallthrough]];
            case Do::Copy: at_Copy: *op->y = *op->x; HALVORE_NEXT;
            case Do::FormulaIf: at_FormulaIf: if (!holds) HALVORE_NEXT; [[fallthrough]];
            case Do::Formula: at_Formula:
                store_float(*op->x, static_cast<float>(run_formula(code + op->c, stack)));
                HALVORE_NEXT;
            default: std::unreachable();  // spares the dispatch its range check
        }
#undef HALVORE_NEXT
#undef HALVORE_AGAIN
    }

    // Decodes node `at` in place, keeping its straight line.
    void decode_at(Op* ops, std::size_t at, const std::vector<formats::Node>& list) {
        const std::uint32_t straight = ops[at].straight;
        ops[at] = Decoder{in_, in_.vars.data(), ops, list.size(), code_, stack_size_}.decode(list[at]);
        ops[at].straight = straight;
        if (stack_.size() < stack_size_) stack_.resize(stack_size_);
    }

    std::int32_t call_host(const Op& op) {
        HostArgs args(op.operands, vars_, names_);
        return host_.call_host(op.a, args);
    }

    Interpreter& in_;
    ScriptHost& host_;
    std::span<Var> vars_;  // a host call's variables; their number is fixed for the run
    std::span<const std::string> names_;
    std::uint32_t max_nodes_;
    std::uint32_t left_;  // nodes the run may still enter
    std::vector<DecodedHandler> decoded_;
    std::vector<Code> code_;
    std::vector<double> stack_;
    std::size_t stack_size_ = 0;
};

#undef HALVORE_PLACE
#undef HALVORE_ENUMERATOR
#undef HALVORE_NODE_KINDS
#undef HALVORE_FORMULA_CODES

}  // namespace

std::uint32_t run_handler(Interpreter& in, std::uint32_t handler, ScriptHost& host, std::uint32_t max_nodes) {
    return Run(in, host, max_nodes).go(handler);
}

std::optional<std::size_t> handler_index(const Interpreter& in, std::string_view name) {
    return formats::find_handler(in.script, name);
}

bool run_handler_by_name(Interpreter& in, std::string_view name, ScriptHost& host) {
    const auto index = handler_index(in, name);
    if (!index) return false;
    run_handler(in, static_cast<std::uint32_t>(std::min<std::size_t>(*index, 0xFFFFFFFFu)), host);
    return true;
}

namespace {

template <typename In>
auto* find_var(In& in, std::string_view name) {
    for (std::size_t i = 0; i < in.names.size() && i < in.vars.size(); ++i)
        if (in.names[i] == name) return &in.vars[i];
    return static_cast<decltype(&in.vars[0])>(nullptr);
}

}  // namespace

std::optional<std::int32_t> get_script_var(const Interpreter& in, std::string_view name) {
    const Var* v = find_var(in, name);
    if (!v) return std::nullopt;
    return var_as_int(*v);
}

void set_script_var(Interpreter& in, std::string_view name, std::uint32_t value) {
    if (Var* v = find_var(in, name)) store_unsigned(*v, value);
}

void set_script_var_float(Interpreter& in, std::string_view name, float value) {
    if (Var* v = find_var(in, name)) store_float(*v, value);
}

}  // namespace halvore::sim

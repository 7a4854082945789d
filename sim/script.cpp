#include "sim/script.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/math.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace halvore::sim {

std::uint32_t truncate_to_int(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 9223372036854775808.0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(x));
}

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

double unary(char op, double x) {
    switch (op) {
        case '-': return -x;
        case '!': return truth(truncate_to_int(x) == 0);
        case 'B': return truth(x > 0);
        case 'N':
            if (x > 1) return 1.0;
            if (x < -1 || std::isnan(x)) return 0.0;
            return (x + 1) * 0.5;
        case 'S': return x > 0 ? x : 0.0;
        default: return std::fabs(x);
    }
}

double binary(char op, double a, double b) {
    switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        case '/': return (b == 0 || std::isnan(b)) ? 0.0 : a / b;
        case '^': return platform::math::pow(a, b);
        case '&': return truth(truncate_to_int(a) != 0 && truncate_to_int(b) != 0);
        default: return truth(truncate_to_int(a) != 0 || truncate_to_int(b) != 0);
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

// ---- Variables ---------------------------------------------------------------------------------

std::int32_t var_as_int(const Var& v) {
    switch (v.ty) {
        case VarType::Int:
        case VarType::Dword: return static_cast<std::int32_t>(v.bits);
        case VarType::Bool: return v.bits != 0 ? 1 : 0;
        case VarType::Float: return static_cast<std::int32_t>(truncate_to_int(bits_float(v.bits)));
    }
    return 0;
}

float var_as_float(const Var& v) {
    switch (v.ty) {
        case VarType::Int: return static_cast<float>(static_cast<std::int32_t>(v.bits));
        case VarType::Dword: return static_cast<float>(v.bits);
        case VarType::Bool: return v.bits != 0 ? 1.0f : 0.0f;
        case VarType::Float: return bits_float(v.bits);
    }
    return 0.0f;
}

void store_unsigned(Var& v, std::uint32_t value) {
    switch (v.ty) {
        case VarType::Int:
        case VarType::Dword: v.bits = value; return;
        case VarType::Bool: v.bits = value != 0 ? 1 : 0; return;
        case VarType::Float: v.bits = std::bit_cast<std::uint32_t>(static_cast<float>(value)); return;
    }
}

void store_float(Var& v, float x) {
    switch (v.ty) {
        case VarType::Float: v.bits = std::bit_cast<std::uint32_t>(x); return;
        case VarType::Bool: v.bits = nonzero(x) ? 1 : 0; return;
        case VarType::Int:
        case VarType::Dword: v.bits = truncate_to_int(x); return;
    }
}

Var* HostArgs::var(std::size_t i) const {
    if (i >= operands_.size()) return nullptr;
    const auto index = static_cast<std::int32_t>(operands_[i]);
    if (index < 0 || static_cast<std::size_t>(index) >= vars_.size()) return nullptr;
    return &vars_[static_cast<std::size_t>(index)];
}

std::int32_t HostArgs::arg_int(std::size_t i) const {
    const Var* v = var(i);
    return v ? var_as_int(*v) : 0;
}

float HostArgs::arg_float(std::size_t i) const {
    const Var* v = var(i);
    return v ? var_as_float(*v) : 0.0f;
}

void HostArgs::set_arg(std::size_t i, std::uint32_t value) {
    if (Var* v = var(i)) store_unsigned(*v, value);
}

void HostArgs::set_arg_float(std::size_t i, float x) {
    if (Var* v = var(i)) store_float(*v, x);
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

template <typename T>
bool ordered(std::uint32_t kind, T a, T b) {
    switch (kind) {
        case 0: return a < b;
        case 1: return a == b;
        case 2: return a > b;
        case 3: return a <= b;
        case 4: return a >= b;
        case 5: return a != b;
        default: return false;
    }
}

std::uint32_t as_unsigned(const Var& v) {
    switch (v.ty) {
        case VarType::Int:
        case VarType::Dword: return v.bits;
        case VarType::Bool: return v.bits != 0 ? 1 : 0;
        case VarType::Float: return truncate_to_int(bits_float(v.bits));
    }
    return 0;
}

// ---- Pre-decoded nodes --------------------------------------------------------------------------

// One formula as postfix code over a stack of doubles: the same operations in the same order as
// the tree's evaluation, without its recursion.
struct Code {
    enum class Kind : std::uint8_t {
        Number, Variable, Negate, Not, Positive, Unit, Clip, Abs, Add, Subtract, Multiply, Divide, Power, And, Or, End
    } kind = Kind::Number;
    char op = 0;
    std::uint32_t index = 0;  // the variable, clamped: a larger one names none
    double value = 0;
};

// Each operator its own kind, so that the loop dispatches once per step; unknown ones act as the
// tree's evaluation lets them (its last case).
Code::Kind unary_kind(char op) {
    switch (op) {
        case '-': return Code::Kind::Negate;
        case '!': return Code::Kind::Not;
        case 'B': return Code::Kind::Positive;
        case 'N': return Code::Kind::Unit;
        case 'S': return Code::Kind::Clip;
        default: return Code::Kind::Abs;
    }
}

Code::Kind binary_kind(char op) {
    switch (op) {
        case '+': return Code::Kind::Add;
        case '-': return Code::Kind::Subtract;
        case '*': return Code::Kind::Multiply;
        case '/': return Code::Kind::Divide;
        case '^': return Code::Kind::Power;
        case '&': return Code::Kind::And;
        default: return Code::Kind::Or;
    }
}

// Appends the formula's code and answers the stack depth it needs.
std::size_t compile_formula(const Expr* e, std::vector<Code>& code) {
    if (!e) {
        code.push_back({Code::Kind::Number, 0, 0, 0.0});
        return 1;
    }
    return std::visit(
        [&](const auto& n) -> std::size_t {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, ExprNumber>) {
                code.push_back({Code::Kind::Number, 0, 0, n.value});
                return 1;
            } else if constexpr (std::is_same_v<N, ExprVar>) {
                const auto index = static_cast<std::uint32_t>(std::min<std::uint64_t>(n.index, 0xFFFFFFFFu));
                code.push_back({Code::Kind::Variable, 0, index, 0.0});
                return 1;
            } else if constexpr (std::is_same_v<N, ExprUnary>) {
                const std::size_t depth = compile_formula(n.operand.get(), code);
                code.push_back({unary_kind(n.op), n.op, 0, 0.0});
                return depth;
            } else {
                const std::size_t left = compile_formula(n.left.get(), code);
                const std::size_t right = compile_formula(n.right.get(), code);
                code.push_back({binary_kind(n.op), n.op, 0, 0.0});
                return std::max(left, right + 1);
            }
        },
        e->node);
}

// A node as the loop runs it: its kind decided once, its words in place.
struct Op {
    enum class Kind : std::uint8_t {
        Undecoded, Compare, Push0, Pop, Nop, Jump, Switch, End, Constant, Host, Copy, Formula
    } kind = Kind::Undecoded;
    std::uint8_t compare = 0;
    bool conditional = false;  // an action that runs only while the conditions hold
    std::uint32_t a = 0, b = 0, c = 0;
    const formats::Node* node = nullptr;  // a host call's operands
};

// The decoded nodes of one handler in this run, each decoded when first met.
struct DecodedHandler {
    std::int32_t handler = -1;
    std::vector<Op> ops;
};

Op decode(const formats::Node& node, const Interpreter& in, std::vector<Code>& code, std::size_t& stack) {
    Op op;
    const auto opcode = static_cast<std::int32_t>(node.head[3]);
    switch (opcode) {
        case 0:
            op.kind = node.operands.size() < 2 || node.opcode > 5 ? Op::Kind::Push0 : Op::Kind::Compare;
            if (op.kind == Op::Kind::Compare) {
                op.compare = static_cast<std::uint8_t>(node.opcode);
                op.a = node.operands[0];
                op.b = node.operands[1];
            }
            return op;
        case 1: op.kind = Op::Kind::Pop; return op;
        case 2: op.kind = Op::Kind::Nop; return op;
        case 3:
        case 4:
            op.kind = node.operands.empty() ? Op::Kind::Nop : opcode == 3 ? Op::Kind::Jump : Op::Kind::Switch;
            if (!node.operands.empty()) op.a = node.operands[0];
            return op;
        case 5: op.kind = Op::Kind::End; return op;
        case 6:
            op.kind = Op::Kind::Constant;
            op.a = node.head[1];
            op.b = node.head[2];
            return op;
        default: break;
    }
    op.conditional = opcode == -1;
    if (node.head[0] != kNoHost) {
        op.kind = Op::Kind::Host;
        op.a = node.head[0];
        op.b = node.head[1];
        op.node = &node;
    } else if (node.head[2] != kNoHost) {
        op.kind = Op::Kind::Copy;
        op.a = node.head[2];
        op.b = node.head[1];
    } else if (node.trailer >= in.formulas.size()) {
        op.kind = Op::Kind::Nop;
    } else {
        op.kind = Op::Kind::Formula;
        op.b = node.head[1];
        op.c = static_cast<std::uint32_t>(code.size());
        stack = std::max(stack, compile_formula(&in.formulas[node.trailer], code));
        code.push_back({Code::Kind::End, 0, 0, 0.0});
    }
    return op;
}

class Run {
public:
    Run(Interpreter& in, ScriptHost& host, std::uint32_t max_nodes) : in_(in), host_(host), max_nodes_(max_nodes) {}

    std::uint32_t go(std::uint32_t handler) {
        if (handler > 2147483647u) return 0;
        in_.running = static_cast<std::int32_t>(handler);
        while (start_handler()) {
            if (!run_nodes(decoded(in_.running))) break;
        }
        return counter_;
    }

private:
    // Step into node 0 of `running`, or say that the run ends.
    bool start_handler() {
        in_.conditions.clear();
        holds_ = true;
        if (in_.running < 0 || static_cast<std::size_t>(in_.running) >= in_.script.handlers.size()) return false;
        if (nodes().empty() || counter_ >= max_nodes_) return false;
        ++counter_;
        return true;
    }

    const std::vector<formats::Node>& nodes() const {
        return in_.script.handlers[static_cast<std::size_t>(in_.running)].nodes;
    }

    // The handler's decoded nodes; a run mostly stays in one or two handlers.
    DecodedHandler& decoded(std::int32_t handler) {
        for (DecodedHandler& d : decoded_)
            if (d.handler == handler) return d;
        decoded_.push_back({handler, std::vector<Op>(nodes().size())});
        return decoded_.back();
    }

    // Runs the current handler from node 0; true when a switch asks for another handler.
    bool run_nodes(DecodedHandler& d) {
        const std::vector<formats::Node>& list = nodes();
        Op* const ops = d.ops.data();
        const std::size_t size = d.ops.size();
        std::size_t index = 0;
        for (;;) {
            Op& op = ops[index];
            if (op.kind == Op::Kind::Undecoded) {
                op = decode(list[index], in_, code_, stack_size_);
                if (stack_.size() < stack_size_) stack_.resize(stack_size_);
            }
            std::size_t next = index + 1;
            switch (op.kind) {
                case Op::Kind::Compare: push(compare(op) && holds_); break;
                case Op::Kind::Push0: push(false); break;
                case Op::Kind::Pop:
                    if (!in_.conditions.empty()) {
                        in_.conditions.pop_back();
                        holds_ = in_.conditions.empty() || in_.conditions.back() != 0;
                    }
                    break;
                case Op::Kind::Jump: {
                    if (!holds_) break;
                    in_.conditions.clear();
                    holds_ = true;
                    const auto target = static_cast<std::int32_t>(op.a);
                    if (target < 0) return false;
                    next = static_cast<std::size_t>(target);
                    break;
                }
                case Op::Kind::Switch:
                    if (!holds_) break;
                    in_.running = static_cast<std::int32_t>(op.a);
                    return true;
                case Op::Kind::End:
                    if (holds_) return false;
                    break;
                case Op::Kind::Constant: assign_constant(op); break;
                case Op::Kind::Host:
                    if (holds_ || !op.conditional) call_host(op);
                    break;
                case Op::Kind::Copy:
                    if (holds_ || !op.conditional) {
                        const Var* from = var(op.a);
                        Var* to = var(op.b);
                        if (from && to) *to = *from;
                    }
                    break;
                case Op::Kind::Formula:
                    if (holds_ || !op.conditional) {
                        const auto x = static_cast<float>(evaluate(op.c));
                        if (Var* v = var(op.b)) store_float(*v, x);
                    }
                    break;
                case Op::Kind::Nop:
                case Op::Kind::Undecoded: break;
            }
            if (next >= size) return false;
            if (counter_ + 1 > max_nodes_) return false;
            ++counter_;
            index = next;
        }
    }

    // A condition goes on the stack as it holds under the enclosing ones.
    void push(bool pushed) {
        in_.conditions.push_back(pushed ? 1 : 0);
        holds_ = pushed;
    }

    Var* var(std::uint32_t word) {
        const auto index = static_cast<std::int32_t>(word);
        if (index < 0 || static_cast<std::size_t>(index) >= in_.vars.size()) return nullptr;
        return &in_.vars[static_cast<std::size_t>(index)];
    }

    bool compare(const Op& op) {
        const Var* a = var(op.a);
        const Var* b = var(op.b);
        if (!a || !b) return false;
        const std::uint32_t kind = op.compare;
        if (a->ty == VarType::Dword) return ordered(kind, a->bits, as_unsigned(*b));
        const float x = var_as_float(*a);
        const float y = var_as_float(*b);
        if (std::isnan(x) || std::isnan(y)) return kind == 0 || kind == 1 || kind == 3;
        return ordered(kind, x, y);
    }

    void assign_constant(const Op& op) {
        Var* v = var(op.a);
        if (!v) return;
        const std::uint32_t bits = op.b;
        switch (v->ty) {
            case VarType::Dword:
            case VarType::Float: v->bits = bits; return;
            case VarType::Bool: v->bits = nonzero(bits_float(bits)) ? 1 : 0; return;
            case VarType::Int: v->bits = truncate_to_int(bits_float(bits)); return;
        }
    }

    void call_host(const Op& op) {
        const std::size_t count_before = in_.vars.size();
        HostArgs args(op.node->operands, in_.vars, in_.names);
        const std::int32_t r = host_.call_host(op.a, args);
        const auto dest = static_cast<std::int32_t>(op.b);
        if (dest < 0 || static_cast<std::size_t>(dest) >= count_before) return;
        Var* v = var(op.b);
        if (!v) return;
        switch (v->ty) {
            case VarType::Bool: v->bits = r != 0 ? 1 : 0; return;
            // Hosts that answer with a float return its bits, so every type but Bool keeps them.
            case VarType::Int:
            case VarType::Dword:
            case VarType::Float: v->bits = static_cast<std::uint32_t>(r); return;
        }
    }

    // The same operations as unary() and binary(), one kind at a time.
    double evaluate(std::uint32_t at) {
        double* top = stack_.data();  // one past the last value
        const Var* const vars = in_.vars.data();
        const std::size_t var_count = in_.vars.size();
        for (const Code* c = code_.data() + at;; ++c) {
            switch (c->kind) {
                case Code::Kind::Number: *top++ = c->value; break;
                case Code::Kind::Variable:
                    *top++ = c->index < var_count ? static_cast<double>(var_as_float(vars[c->index])) : 0.0;
                    break;
                case Code::Kind::Negate: top[-1] = -top[-1]; break;
                case Code::Kind::Not:
                case Code::Kind::Positive:
                case Code::Kind::Unit:
                case Code::Kind::Clip:
                case Code::Kind::Abs: top[-1] = unary(c->op, top[-1]); break;
                case Code::Kind::Add: --top; top[-1] = top[-1] + top[0]; break;
                case Code::Kind::Subtract: --top; top[-1] = top[-1] - top[0]; break;
                case Code::Kind::Multiply: --top; top[-1] = top[-1] * top[0]; break;
                case Code::Kind::Divide:
                    --top;
                    top[-1] = (top[0] == 0 || std::isnan(top[0])) ? 0.0 : top[-1] / top[0];
                    break;
                case Code::Kind::Power: --top; top[-1] = platform::math::pow(top[-1], top[0]); break;
                case Code::Kind::And:
                case Code::Kind::Or: --top; top[-1] = binary(c->op, top[-1], top[0]); break;
                case Code::Kind::End: return stack_[0];
            }
        }
    }

    Interpreter& in_;
    ScriptHost& host_;
    std::uint32_t max_nodes_;
    std::uint32_t counter_ = 0;
    bool holds_ = true;  // the conditions are empty or the last one holds
    std::vector<DecodedHandler> decoded_;
    std::vector<Code> code_;
    std::vector<double> stack_;
    std::size_t stack_size_ = 0;
};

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

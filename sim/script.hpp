#pragma once
// Mission scripts: typed 32-bit variables, the formula language over them, and the interpreter
// that runs compiled handlers against the world's host. The interpreter knows nothing of the
// world: every effect on it goes through `ScriptHost`, one function number at a time.
//
// Node words, as the compiled-script reader keeps them: head[0..2] are h0 (host function, or -1
// for a copy or formula), h1 (destination variable) and h2 (source variable, constant bits, or -1
// for a formula); head[3] is the opcode (signed); the reader's 0..6 word is the comparison kind t0;
// the trailer is the formula index t1.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/reader.hpp"
#include "formats/scr.hpp"

namespace halvore::sim {

enum class VarType : std::uint8_t { Int = 0, Bool = 1, Float = 2, Dword = 3 };

struct Var {
    VarType ty = VarType::Int;
    std::uint32_t bits = 0;
};

// The low 32 bits of x truncated toward zero; 0 for NaN, infinities and |x| >= 2^63.
inline std::uint32_t truncate_to_int(double x) {
    if (!(std::fabs(x) < 9223372036854775808.0)) return 0;  // also NaN and the infinities
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(x));
}

// ---- Formulas ----------------------------------------------------------------------------------

struct Expr;

struct ExprNumber {
    double value = 0;
};
struct ExprVar {
    std::uint64_t index = 0;
};
struct ExprUnary {
    char op = '-';  // one of - ! A B N S
    std::unique_ptr<Expr> operand;
};
struct ExprBinary {
    char op = '+';  // one of + - * / ^ & |
    std::unique_ptr<Expr> left;
    std::unique_ptr<Expr> right;
};

// A formula tree. Copies are deep: interpreters are values that saves copy whole.
struct Expr {
    std::variant<ExprNumber, ExprVar, ExprUnary, ExprBinary> node;

    Expr() = default;
    Expr(ExprNumber n) : node(n) {}
    Expr(ExprVar v) : node(v) {}
    Expr(ExprUnary u) : node(std::move(u)) {}
    Expr(ExprBinary b) : node(std::move(b)) {}
    Expr(const Expr& other);
    Expr& operator=(const Expr& other);
    Expr(Expr&&) noexcept = default;
    Expr& operator=(Expr&&) noexcept = default;
    ~Expr();
};

bool operator==(const Expr& a, const Expr& b);

// Deeper formulas do not parse: evaluation and destruction recurse over the tree.
inline constexpr int kMaxFormulaDepth = 256;

std::optional<Expr> parse_formula(std::string_view text, std::span<const std::string> names);
double eval_expr(const Expr& expr, std::span<const Var> vars);

// Conversions shared by the interpreter, the host's argument access and the by-name setters;
// inline, since a script's every host call and formula goes through them.
inline std::int32_t var_as_int(const Var& v) {
    switch (v.ty) {
        case VarType::Int:
        case VarType::Dword: return static_cast<std::int32_t>(v.bits);
        case VarType::Bool: return v.bits != 0 ? 1 : 0;
        case VarType::Float: return static_cast<std::int32_t>(truncate_to_int(std::bit_cast<float>(v.bits)));
    }
    return 0;
}

inline float var_as_float(const Var& v) {
    switch (v.ty) {
        case VarType::Int: return static_cast<float>(static_cast<std::int32_t>(v.bits));
        case VarType::Dword: return static_cast<float>(v.bits);
        case VarType::Bool: return v.bits != 0 ? 1.0f : 0.0f;
        case VarType::Float: return std::bit_cast<float>(v.bits);
    }
    return 0.0f;
}

inline void store_unsigned(Var& v, std::uint32_t value) {
    switch (v.ty) {
        case VarType::Int:
        case VarType::Dword: v.bits = value; return;
        case VarType::Bool: v.bits = value != 0 ? 1 : 0; return;
        case VarType::Float: v.bits = std::bit_cast<std::uint32_t>(static_cast<float>(value)); return;
    }
}

inline void store_float(Var& v, float x) {
    switch (v.ty) {
        case VarType::Float: v.bits = std::bit_cast<std::uint32_t>(x); return;
        case VarType::Bool: v.bits = x != 0.0f && !std::isnan(x) ? 1 : 0; return;
        case VarType::Int:
        case VarType::Dword: v.bits = truncate_to_int(x); return;
    }
}

// ---- The host ----------------------------------------------------------------------------------

// What a host call sees: its operands (variable indices) over the interpreter's variables. An
// operand that names no variable reads as 0 and takes no store.
class HostArgs {
public:
    HostArgs(std::span<const std::uint32_t> operands, std::span<Var> vars, std::span<const std::string> names)
        : operands_(operands), vars_(vars), names_(names) {}

    std::int32_t arg_int(std::size_t i) const {
        const Var* v = var(i);
        return v ? var_as_int(*v) : 0;
    }
    float arg_float(std::size_t i) const {
        const Var* v = var(i);
        return v ? var_as_float(*v) : 0.0f;
    }
    void set_arg(std::size_t i, std::uint32_t value) {
        if (Var* v = var(i)) store_unsigned(*v, value);
    }
    void set_arg_float(std::size_t i, float x) {
        if (Var* v = var(i)) store_float(*v, x);
    }

    std::size_t count() const { return operands_.size(); }
    std::span<const std::uint32_t> operands() const { return operands_; }
    std::span<Var> vars() const { return vars_; }
    std::span<const std::string> names() const { return names_; }

private:
    Var* var(std::size_t i) const {
        if (i >= operands_.size()) return nullptr;
        const auto index = static_cast<std::int32_t>(operands_[i]);
        if (index < 0 || static_cast<std::size_t>(index) >= vars_.size()) return nullptr;
        return &vars_[static_cast<std::size_t>(index)];
    }

    std::span<const std::uint32_t> operands_;  // signed indices, kept as the file's words
    std::span<Var> vars_;
    std::span<const std::string> names_;
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual std::int32_t call_host(std::uint32_t function, HostArgs& args) = 0;
};


// ---- The interpreter ---------------------------------------------------------------------------

// Executed nodes per run, switches included: a looping script cannot stall the world step.
inline constexpr std::uint32_t kMaxNodesPerRun = 1'000'000;

struct Interpreter {
    formats::CompiledScript script;
    std::vector<std::string> names;
    std::vector<Var> vars;
    std::vector<Expr> formulas;
    std::vector<std::uint8_t> conditions;
    std::int32_t running = 0;
};

// Initial bits of a declared variable from its value text.
std::uint32_t parse_var_value(VarType type, std::string_view text);

// Declarations are those of varset.var: the argument is the type word, the value the value text
// (none reads as empty).
formats::FormatResult<Interpreter> new_interpreter(formats::CompiledScript script,
                                                   std::span<const std::string> formulas,
                                                   std::span<const formats::ScriptDeclaration> declarations);

// `max_nodes` is the node limit of the run; tools that run scripts by the thousand may lower it.
// Returns the nodes the run executed, so that a caller can share one budget among several runs.
std::uint32_t run_handler(Interpreter& in, std::uint32_t handler, ScriptHost& host, std::uint32_t max_nodes = kMaxNodesPerRun);
bool run_handler_by_name(Interpreter& in, std::string_view name, ScriptHost& host);
std::optional<std::size_t> handler_index(const Interpreter& in, std::string_view name);
std::optional<std::int32_t> get_script_var(const Interpreter& in, std::string_view name);
void set_script_var(Interpreter& in, std::string_view name, std::uint32_t value);
void set_script_var_float(Interpreter& in, std::string_view name, float value);

}  // namespace halvore::sim

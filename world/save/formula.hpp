#pragma once
// Saved form of the script interpreter's formulas.
//
// Layout: Expr a one-entry map from the variant's name to its payload: Number an f64, Var a u64
// (a variable's index), Unary an array [op: char, operand: Expr], Binary [op: char, left: Expr,
// right: Expr]. Each level of a tree takes two levels of the reader's nesting budget (the value
// and its array), so the budget bounds the depth of a tree a save can hold.
#include "sim/script.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

// An operator: one of the formula parser's ASCII characters, saved as a one-character text.
template <>
struct SavedAs<char32_t, char> {
    static char32_t to(char c) { return static_cast<char32_t>(static_cast<unsigned char>(c)); }
    static DecodeStatus from(char32_t c, char& out);
};

constexpr auto describe_enum(Of<sim::Expr>) {
    using Op = As<char32_t>;
    return enumeration_in(&sim::Expr::node, "Expr", newtype<sim::ExprNumber>("Number", &sim::ExprNumber::value),
                          newtype<sim::ExprVar>("Var", &sim::ExprVar::index),
                          tuple_variant<sim::ExprUnary>("Unary", field_with<Op>("op", &sim::ExprUnary::op),
                                                        field("operand", &sim::ExprUnary::operand)),
                          tuple_variant<sim::ExprBinary>("Binary", field_with<Op>("op", &sim::ExprBinary::op),
                                                         field("left", &sim::ExprBinary::left),
                                                         field("right", &sim::ExprBinary::right)));
}

EncodeStatus write_expr(Encoder& e, const sim::Expr& expr);
DecodeResult<sim::Expr> read_expr(Decoder& d);

}  // namespace halvore::world::save

#include "world/save/formula.hpp"

namespace halvore::world::save {

DecodeStatus SavedAs<char32_t, char>::from(char32_t c, char& out) {
    // No formula the parser reads holds another operator; the evaluator is never handed one.
    if (c > 0x7F)
        return decode_fail(invalid_value("character U+" + std::to_string(static_cast<std::uint32_t>(c)),
                                         "an ASCII operator"));
    out = static_cast<char>(c);
    return {};
}

EncodeStatus write_expr(Encoder& e, const sim::Expr& expr) { return write_value(e, expr); }
DecodeResult<sim::Expr> read_expr(Decoder& d) { return read_value<sim::Expr>(d); }

}  // namespace halvore::world::save

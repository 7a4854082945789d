/*
 * Appends Windows-1251 text to a string as UTF-8, one byte at a time.
 */
#include "world/shell/text.hpp"

#include <cstdint>

#include "platform/text.hpp"

namespace halvore::world {

void decode_cp1251(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    for (const char b : bytes) {
        // Plain char may be signed, which would make high bytes negative.
        const auto u = static_cast<std::uint8_t>(b);
        platform::append_utf8(out, u < 0x80 ? char32_t{u} : platform::cp1251_high_char(u));
    }
}

}  // namespace halvore::world

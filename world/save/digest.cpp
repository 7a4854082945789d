#include "world/save/digest.hpp"

namespace halvore::world::save {

// Eight bytes a word, little-endian, the last word padded with zeros; the length first, so two
// texts side by side cannot fold as one.
void DigestFold::bytes(std::span<const std::uint8_t> data) {
    word(data.size());
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; k < 8; ++k) w |= static_cast<std::uint64_t>(data[i + k]) << (8 * k);
        word(w);
    }
    if (i < data.size()) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; i + k < data.size(); ++k) w |= static_cast<std::uint64_t>(data[i + k]) << (8 * k);
        word(w);
    }
}

}  // namespace halvore::world::save

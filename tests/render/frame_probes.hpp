#pragma once
// Probes of a captured frame for the picture tests: a pixel's colour, and whether a box holds ink
// of a colour.
#include <array>
#include <cstddef>
#include <cstdint>

#include "render/renderer.hpp"

namespace halvore::render::test {

using Pixel = std::array<int, 3>;

inline Pixel at(const CapturedFrame& f, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &f.rgba[(std::size_t{y} * f.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Whether some pixel of the box is ink of that colour: above 150 in the channels where the colour
// is bright, below `dark` in the others.
inline bool inked(const CapturedFrame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                  const Pixel& colour, int dark = 120) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const Pixel p = at(f, x, y);
            bool same = true;
            for (int k = 0; k < 3; ++k) same = same && (colour[k] > 128 ? p[k] > 150 : p[k] < dark);
            if (same) return true;
        }
    return false;
}

}  // namespace halvore::render::test

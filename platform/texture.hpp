#pragma once
// A decoded texture of the world as the world's loaders keep it and the renderer uploads it: RGBA
// mip levels, largest first, and the page rectangles some textures carry. Its position in the
// world's texture list is its texture index. Beside it the skin of an effect sprite, which the
// world's effects make from their materials and the renderer draws with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvore::platform {

// A rectangle of a texture in pixels.
struct TexturePage {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t w = 0;
    std::int16_t h = 0;
    bool operator==(const TexturePage&) const = default;
};

struct WorldTexture {
    std::string name;  // the archive entry's own name
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::vector<std::uint8_t>> levels;  // R, G, B, A per pixel, rows from the top
    std::vector<TexturePage> pages;
};

// One effect-sprite material.
struct SpriteSkin {
    std::optional<std::size_t> skin;  // texture index; none or beyond the set: white
    std::array<float, 2> uv_origin{0, 0};
    std::array<float, 2> uv_size{1, 1};
    std::array<float, 3> ambient{0, 0, 0};  // display space
    std::uint8_t blend = 0;                 // 0..5; larger counts as 5
    bool operator==(const SpriteSkin&) const = default;  // the floats as numbers: a NaN matches nothing
};

}  // namespace halvore::platform

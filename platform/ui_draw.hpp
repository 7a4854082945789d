#pragma once
// The interface's draw lists as the painters build them and the renderer draws them: triangles in
// window pixels over interface pages (or in flat colour) grouped into batches, and flat quads in
// normalised device coordinates. Plain records shared by the world's drawers and the renderer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halvore::platform {

struct UiVertex {
    std::uint16_t textured = 0;  // non-zero: samples page `page`
    std::uint16_t page = 0;
    float x = 0.0f;  // window pixels, origin top left, y down
    float y = 0.0f;
    float u = 0.0f;  // page pixels, origin top left of the page
    float v = 0.0f;
    std::array<float, 4> colour{};  // RGBA tint, 0 to 1
    bool operator==(const UiVertex&) const = default;
};

// Triangles (three vertices each) drawn with one blend in one layer.
struct UiBatch {
    std::vector<UiVertex> vertices;
    std::uint8_t blend = 0;  // 0 alpha, 1 add
    std::uint8_t layer = 0;  // 0..3
    bool operator==(const UiBatch&) const = default;
};

struct HudQuad {
    std::array<float, 4> colour{};
    std::array<float, 2> corner_a{};  // two opposite corners, normalised device coordinates
    std::array<float, 2> corner_b{};
    bool operator==(const HudQuad&) const = default;
};

}  // namespace halvore::platform

namespace halvore::platform {

// One interface page as the renderer takes it: RGBA pixels, rows from the top.
struct UiPage {
    std::string name;
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace halvore::platform

#pragma once
// The robot designer's screen, drawn each frame from the designer's state over the whole window in
// the 640 x 480 interface space (centre anchor): the candidate list on the left and the slot list
// on the right, each with six tabs, rows, scroll buttons, a part preview and its information
// lines; the whole design's preview in the middle; a bottom panel with the statistics, the load
// list or the name entry; and the five buttons. Quads go to layer 0, the scan bands to layer 1.
// Textured quads name an interface page ("page1", "page3", "page4", "page5", "page7", "icons"); a
// quad whose page is missing is left out. Only the spin and the last frame time change in the state.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/pe.hpp"
#include "sim/combat.hpp"
#include "world/cockpit/hud.hpp"
#include "world/units/designer.hpp"

namespace halvore::world {

using UiPageTable = std::map<std::string, std::uint16_t, std::less<>>;

// A 3-D preview the screen asks for. The camera is made for `sphere` turned by `spin`.
struct DesignerPreview {
    UiBox viewport;                  // interface units
    std::array<float, 4> pixels{};   // the same box in window pixels: x, y, width, height
    sim::Sphere sphere;
    float spin = 0;
    std::array<std::array<float, 3>, 2> lights{{{-0.70710677f, 0, -0.70710677f}, {0.70710677f, 0, -0.70710677f}}};
    std::string model;               // a unit-definition name (kind 1) or a part name (kind 3)
    std::uint64_t revision = 0;
    std::uint32_t kind = 0;
};

struct DesignerScreenInput {
    const UiPageTable& pages;
    const formats::StringTable& strings;
    UiPoint pointer;  // interface units
};

struct DesignerScreen {
    std::vector<DesignerPreview> previews;
    std::optional<std::uint32_t> hot_spot;  // the tooltip text id under the pointer
};

DesignerScreen designer_frame(const DesignerScreenInput& input, UiPainter& painter, DesignerState& state,
                              double now_ms);

// The spin after `dt` milliseconds, in [0, 2 pi).
float advance_spin(float spin, double dt_ms);
// The scan band of a region at time t (0 <= t < 1): top and bottom, none when empty.
std::optional<std::array<float, 2>> scan_band(float y0, float y1, float t);
float scan_brightness(float t);

}  // namespace halvore::world

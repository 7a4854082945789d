#pragma once
// The strips the building pages share (the clan's ore and power levels at the top right, a page's
// title bar with its close button) and the factory page's buttons under a point.
#include <cstdint>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

// Moves the shown levels toward the clan's at 20 units a second and draws the two bars; leaves the
// anchor at (1, 0).
void draw_top_bar(Cockpit& cockpit, UiPainter& painter, const Play& play, double now_ms);
// Leaves the anchor at (0, 0).
void draw_page_title_bar(Cockpit& cockpit, UiPainter& painter, std::uint32_t title);

// The project area of the factory with that object id: the shown project with its lines and a
// turning preview, the project slots, the running build's button, the robot counts and the bottom
// row with the build buttons. Nothing and no request for an id no factory has. Leaves the anchor
// at (0, 0).
std::vector<PreviewRequest> factory_pages(Cockpit& cockpit, UiPainter& painter, const Play& play, std::uint64_t factory,
                                          double now_ms);

// -1 nothing, 0 constructor, 1 build or stop, 2 batch build or stop, 3 project `value`, 4 the
// running build's project, 5 close.
struct FactoryHit {
    std::int64_t action = -1;
    std::uint64_t value = 0;
    bool operator==(const FactoryHit&) const = default;
};
// Closed intervals; the first button that holds the point wins, enabled or not.
FactoryHit factory_page_hit(const Play& play, std::uint64_t factory, UiPoint point);

}  // namespace halvore::world

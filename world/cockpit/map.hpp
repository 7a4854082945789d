#pragma once
// The satellite map: the mission's minimap picture with marks for the buildings and robots the
// player may see, the routes of the selected robots, the hero and, framed in the command modes,
// the command camera and an object bar. Marks are projected from the ground's (x, y) with the
// picture's bottom-left corner at the world origin; the projection's integer arithmetic is wide and
// clamped, so that no point of a large map overflows it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

void satellite_map(Cockpit& cockpit, UiPainter& painter, const Play& play, double now_ms, UiRect rect, bool framed);

struct MapHeading {
    float dx = 0.0f;
    float dy = 0.0f;
    std::uint32_t argb = 0;
};
void draw_map_marker(UiPainter& painter, UiPoint centre, bool large, Rgba colour, std::optional<MapHeading> heading);
void draw_hero_map_marker(UiPainter& painter, const Play& play, UiPoint origin, float extent);
// A world ground point on the map whose rectangle starts at `origin`, for a map of that extent.
UiPoint project_map_point(glm::vec3 point, UiPoint origin, float extent);
std::vector<UiPoint> project_route_points(std::span<const glm::vec3> points, UiPoint origin, float extent);
void draw_icon_button(const Cockpit& cockpit, UiPainter& painter, float x, std::string_view page, UiBox cell,
                      std::uint32_t tint, float top, float bottom, std::uint32_t background);

// The larger of the ground's extents, at least 1.
float map_extent(const Play& play);
// One byte per unit: 1 when the player may see it.
std::vector<std::uint8_t> player_visible_objects(const Play& play);

}  // namespace halvore::world

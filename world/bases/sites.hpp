#pragma once
// Where a building may stand: the base outline and hallway exits of a building definition (read
// once per lower-cased path and kept in the construction caches), the circle a placed building
// occupies, outline points laid on the ground, and the site test the placing ghost asks every
// frame: a lode for a mine, a clear circle inside the map, a route for the builder, open ground at
// the exits and level ground under the base.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/ground.hpp"
#include "world/bases/construction.hpp"

namespace halvore::world {

struct Play;

// Margins of a footprint circle: a placed building's, and the one a tested site keeps.
inline constexpr float kPlacedMargin = 5.0f;
inline constexpr float kSiteMargin = 10.0f;

struct FootCircle {
    glm::vec3 centre{0.0f};
    float radius = 0;
};

// The outline's circle at (position, yaw) with the margin; none for an outline without points.
// The outer ring is used when it has points, the inner one otherwise.
std::optional<FootCircle> footprint_circle(const PlanOutline& outline, glm::vec3 position, float yaw, float margin);

// Inner and outer rings of the definition's base; both empty when anything is missing.
PlanOutline base_outline_for_type(Play& play, std::string_view path);
// The definition's hallway exits in its own frame; none without a usable hallway.
std::optional<std::vector<glm::vec3>> building_exits(Play& play, std::string_view path);
// The circle of a placed building with the placed margin, at its placement's height.
std::optional<FootCircle> placed_building_circle(Play& play, std::uint64_t id);
// Points turned by the yaw, moved by the offset and dropped on the ground; a point over no ground
// is left out.
std::vector<glm::vec3> place_points_on_ground(std::span<const glm::vec3> points, glm::vec2 offset, float yaw,
                                              const sim::Ground& ground);

// Whether a building of the kind may stand at `at` facing `yaw`, built by `builder`; with_route 1
// also asks for a route for the builder and a stricter level.
bool check_building_site(Play& play, std::uint64_t with_route, std::uint64_t builder, std::uint32_t type_word,
                         glm::vec3 at, float yaw);

}  // namespace halvore::world

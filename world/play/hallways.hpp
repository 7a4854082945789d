#pragma once
// What walkers ask of the buildings they pass: a building's hallway with its points placed in
// the world, the ends of the link between two points, and the floors that standing solids give.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/hallway.hpp"
#include "sim/combat.hpp"
#include "sim/ground.hpp"
#include "sim/solid.hpp"

namespace halvore::world {

struct Play;
struct Unit;

// A point of a part: its place in the part's model and the mesh node it moves with.
struct PartPoint {
    glm::vec3 position{0.0f};
    std::uint32_t word = 0;
    std::uint32_t node = 0;
};
struct PosedPoint {
    bool present = false;  // the point is meaningful only when set
    glm::vec3 point{0.0f};
};
// Each point scaled by the part's scale and moved by its node's pose; a point on a node the part
// does not have is not present.
std::vector<PosedPoint> apply_pose_to_points(std::span<const PartPoint> points, const sim::Part& part);

struct PlacedHallway {
    std::shared_ptr<const formats::HallWay> hallway;
    std::vector<PosedPoint> vertices;  // each at its joint node of the object's first part
};
// The hallway of the object's type, read once per lower-cased type and kept in the world's
// cache; none when the type has none or the object has no parts.
std::optional<PlacedHallway> hallway_of_object(Play& play, std::uint64_t id);
// The ends of the first link joining a and b either way.
std::optional<std::pair<formats::LinkEnd, formats::LinkEnd>> hallway_link_between(Play& play, std::uint64_t id,
                                                                                 std::uint32_t a, std::uint32_t b);

// The part and node of standing solid `object` whose faces hold `face`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> standing_node_at(const Play& play, std::uint64_t object,
                                                                        std::size_t face);

// The height of a face over (x, y): only faces that may be stood on (upward, or two-sided, and
// not marked off), with the point inside up to a small tolerance.
std::optional<float> triangle_height_at(const sim::SolidFace& face, float x, float y);
// The highest floor of the present standing solids of buildings and placed objects over (x, y).
std::optional<float> floor_height_at(std::span<const sim::Solid> standing, std::span<const Unit> units, float x,
                                     float y);
// The same over the ground's standing solids, asking only those its index cannot keep apart from
// the point.
std::optional<float> floor_height_at(const sim::Ground& ground, std::span<const Unit> units, float x, float y);

}  // namespace halvore::world

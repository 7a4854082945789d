/*
 * Answers one robot's planner from the live play state, with no caching, so an answer holds only
 * until the play changes. Hallway links are looked up as a pair of ends, and the ends' node
 * numbers are matched against the building's doors. The passage test reads door phases, while
 * working a passage sets doors to opening; nothing here sets them open, so a blocked link stays
 * blocked until that happens elsewhere.
 */
#include "world/step/walker_host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "sim/ground.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

Building* building_of(Play& play, std::uint64_t target) {
    for (Building& b : play.buildings)
        if (b.target == target) return &b;
    return nullptr;
}

// Hallway indices wider than 32 bits name no vertex.
std::optional<std::uint32_t> vertex_index(std::uint64_t v) {
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// The sign test must come first, because the cast would turn -1 into 4294967295.
bool holds(const Door& door, std::int32_t node) {
    return node >= 0 && std::find(door.nodes.begin(), door.nodes.end(), static_cast<std::uint32_t>(node)) != door.nodes.end();
}

// Only shut or closing doors are touched, so repeating the call while a door is opening or open
// changes nothing.
void open_doors_on(Building& building, std::int32_t node) {
    for (Door& door : building.doors)
        if (holds(door, node) && (door.phase == kShut || door.phase == kClosing)) {
            door.item.state = 1;
            door.phase = kOpening;
        }
}

}  // namespace

PlayWalkerHost PlayWalkerHost::for_robot(Play& play, std::uint64_t robot) {
    const Robot* r = find_robot(play, robot);
    const bool air = robot < play.units.size() && (play.units[robot].type_word & kTypeAir) != 0;
    return PlayWalkerHost(play, robot, r && r->flyer, air);
}

float PlayWalkerHost::foot_height(glm::vec3 point) const {
    const sim::Ground& ground = play_.ground;
    // An air unit is lifted to 15 above the ground contact but not pulled down: over ground at 40,
    // a point at 30 gives 55 and a point at 70 stays at 70. With no contact the point itself is
    // raised by 15.
    if (air_type_) {
        const auto contact = sim::ground_contact(ground, point.x, point.y, 10000.0f);
        const float h = contact ? contact->point.z : point.z;
        const float lifted = h + 15.0f;
        return std::isnan(lifted) ? point.z : std::max(point.z, lifted);
    }
    // The floor is asked before the ground probes and wins over them; a floor at 20 gives 135.
    if (const auto floor = floor_height_at(ground, play_.units, point.x, point.y)) return *floor + 100.0f + 15.0f;
    // The point itself is tried first, then two spots 0.1 aside, in case the ground lookup finds
    // nothing there. If the three miss, the height is 15.
    constexpr std::array<std::array<float, 2>, 3> kProbes{{{0.0f, 0.0f}, {0.1f, 0.0f}, {0.1f, 0.1f}}};
    for (const auto& [dx, dy] : kProbes)
        if (const auto h = sim::foot_height(ground, point.x + dx, point.y + dy)) return *h + 15.0f;
    return 15.0f;
}

// The order of the cases matters. A link whose first end is None passes at once, then an open door
// at the first end lets any robot through, and only flyers go on to the tests of the second end. A
// door that is still opening blocks.
std::pair<std::uint8_t, std::uint32_t> PlayWalkerHost::link_passable(std::uint64_t building, std::uint32_t a,
                                                                     std::uint32_t b) {
    const auto ends = hallway_link_between(play_, building, a, b);
    if (!ends) return {2, 0};
    const auto [first, second] = *ends;
    if (first.kind == formats::EndKind::None && second.kind == formats::EndKind::None) return {2, 0};
    const Building* record = building_of(play_, building);
    if (first.kind == formats::EndKind::None) return {1, 0};
    const auto value = static_cast<std::uint32_t>(second.index);
    if (first.kind != formats::EndKind::OneSided && record &&
        std::any_of(record->doors.begin(), record->doors.end(),
                    [&](const Door& d) { return d.phase == kOpen && holds(d, first.index); }))
        return {1, value};
    if (!flyer_) return {0, value};
    if (second.kind == formats::EndKind::None) return {1, value};
    if (second.kind == formats::EndKind::TwoSided && record && second.index >= 0 &&
        door_node_open(*record, static_cast<std::uint32_t>(second.index)))
        return {1, value};
    return {0, value};
}

void PlayWalkerHost::open_link_doors(std::uint64_t building, std::uint32_t a, std::uint32_t b) {
    const auto ends = hallway_link_between(play_, building, a, b);
    Building* record = building_of(play_, building);
    if (!ends || !record) return;
    if (ends->first.kind == formats::EndKind::TwoSided) open_doors_on(*record, ends->first.index);
    if (ends->second.kind == formats::EndKind::TwoSided) open_doors_on(*record, ends->second.index);
}

// Claims count only while this robot's last task is Leave. Dead robots and ids beyond the target
// list claim nothing, and two units without a clan compare as the same clan.
bool PlayWalkerHost::point_claimed(std::uint64_t hallway, std::uint64_t vertex) const {
    const auto own = std::find_if(play_.robots.begin(), play_.robots.end(), [&](const auto& r) { return r.first == robot_; });
    if (own == play_.robots.end()) return false;
    const auto& tasks = own->second.behaviour.tasks;
    if (tasks.empty() || !std::holds_alternative<sim::task::Leave>(tasks.back())) return false;
    const auto clan_of = [&](std::uint64_t id) -> std::optional<std::int64_t> {
        return id < play_.units.size() ? play_.units[id].clan : std::nullopt;
    };
    const auto own_clan = clan_of(robot_);
    const auto& targets = play_.battle.combat.targets;
    for (const auto& [id, robot] : play_.robots) {
        if (&robot == &own->second || clan_of(id) != own_clan) continue;
        if (id >= targets.size() || !targets[id].alive) continue;
        if (sim::trail_uses(robot.trail, hallway, vertex)) return true;
    }
    return false;
}

std::optional<glm::vec3> PlayWalkerHost::hallway_vertex(std::uint64_t building, std::uint64_t vertex) {
    const auto placed = hallway_of_object(play_, building);
    if (!placed || vertex >= placed->vertices.size() || !placed->vertices[vertex].present) return std::nullopt;
    return placed->vertices[vertex].point;
}

std::uint8_t PlayWalkerHost::passage_state(std::uint64_t building, std::uint64_t from, std::uint64_t to) {
    const auto a = vertex_index(from), b = vertex_index(to);
    if (!a || !b) return 2;
    return link_passable(building, *a, *b).first;
}

void PlayWalkerHost::work_passage(std::uint64_t building, std::uint64_t from, std::uint64_t to) {
    const auto a = vertex_index(from), b = vertex_index(to);
    if (a && b) open_link_doors(building, *a, *b);
}

}  // namespace halvore::world

/*
 * Answers questions about single machines from the play state, mostly by following indices from
 * one list into another and checking the bounds on the way. Units are indexed directly by object
 * id, and standing solids and combat targets share one index, while robots and emplacements are
 * lists of id and machine pairs that have to be searched. The per-id tables spare passes over many
 * ids that search, but they are snapshots and do not follow later changes to the lists. A few
 * functions do change the play: they refresh a radar, queue a self-destruction, spawn a unit or
 * clear transient state.
 */
#include "world/play/readings.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/ground.hpp"
#include "sim/solid.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

float battery_reading(const Power& power) {
    const auto& batteries = power.batteries;
    if (batteries.empty()) return 0.0f;
    // This must come before the sums, because a negative capacity would distort both the total and
    // the weighting.
    if (std::any_of(batteries.begin(), batteries.end(), [](const auto& b) { return b.first.capacity < 0; })) return 1.0f;
    float sum = 0, weighted = 0;
    for (const auto& [battery, node] : batteries) {
        sum += battery.capacity;
        weighted += battery.capacity * battery.charge;
    }
    // Capacities 100 at charge 0.5 and 300 at charge 1.0 give 350 / 400 = 0.875; batteries whose
    // capacities are all zero read 0 instead of dividing by zero.
    return sum > 0 ? weighted / sum : 0.0f;
}

std::optional<float> battery_level(const Play& play, std::uint32_t kind, std::uint64_t id) {
    if (kind != 1) return play.hero.robot.power ? std::optional(battery_reading(*play.hero.robot.power)) : std::nullopt;
    for (const auto& [object, robot] : play.robots)
        if (object == id) {
            // Only the first robot with the id counts; if it has no power record, the search stops
            // and the economy sites are tried instead.
            if (robot.power) return battery_reading(*robot.power);
            break;
        }
    for (const Site& site : play.economy.sites)
        if (site.target == id) return site.battery.charge;
    return std::nullopt;
}

bool infrared_on(const Play& play) {
    return play.driving ? play.driving->pilot.switches.infrared : play.hero.pilot.switches.infrared;
}

// A result of 0 is ambiguous: it is a real clan index as well as the answer for an unknown id, a
// kind above 1 or a missing or negative clan.
std::int64_t unit_clan_index(const Play& play, std::uint64_t id) {
    if (id >= play.units.size()) return 0;
    const Unit& unit = play.units[id];
    if (unit.kind > 1 || !unit.clan || *unit.clan < 0) return 0;
    return *unit.clan;
}

namespace {

// Within the solid's bounding sphere, with an odd number of its faces (open nodes left out)
// straight above the point. The point is moved off round coordinates first, so that it does not
// fall on the diagonal two faces of a flat roof share and count twice.
bool inside_solid(const sim::Solid& solid, glm::vec3 at) {
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(glm::length(at - solid.centre) <= solid.radius)) return false;
    const glm::vec3 point = at + glm::vec3(1.37e-3f, 0.71e-3f, 0.0f);
    unsigned above = 0;
    for (const sim::SolidNode& node : solid.nodes) {
        if (node.open || !sim::node_faces_valid(solid, node)) continue;
        sim::place_corners(solid, node);
        for (std::size_t i = node.faces.first; i < node.faces.second; ++i) {
            const sim::SolidFace& f = solid.faces[i];
            const glm::vec3 p0 = f.a, p1 = f.b, p2 = f.c;
            // Twice the signed area of the face seen from above; a vertical face gives about zero
            // and would make the divisions below blow up.
            const float d = (p0.y - p2.y) * (p2.x - p1.x) + (p0.x - p2.x) * (p1.y - p2.y);
            if (!(std::fabs(d) >= 1e-9f)) continue;  // standing on its edge, or a NaN corner
            // u, v and w are the barycentric weights of the corners in plan view. All three are
            // non-negative exactly when the point lies over or under the face, and they then
            // interpolate the face's height there.
            const float u = ((p2.x - p1.x) * (point.y - p2.y) + (p1.y - p2.y) * (point.x - p2.x)) / d;
            const float v = ((p0.x - p2.x) * (point.y - p2.y) + (p2.y - p0.y) * (point.x - p2.x)) / d;
            const float w = 1.0f - u - v;
            if (!(u >= 0 && v >= 0 && w >= 0)) continue;
            if (u * p0.z + v * p1.z + w * p2.z > point.z) ++above;
        }
    }
    // In a closed box, a point in the room has only the roof above it (1, inside), a point below
    // the floor has floor and roof (2, outside), and a point over the roof has none.
    return above % 2 == 1;
}

}  // namespace

bool point_in_solid(const Play& play, glm::vec3 point) {
    const sim::Ground& ground = play.ground;
    const auto inside = [&](std::size_t i) {
        const sim::Solid& solid = ground.standing[i];
        return solid.ground && solid.present && inside_solid(solid, point);
    };
    std::vector<std::uint32_t> near;
    // The rectangle is shrunk to the point itself. When the lookup returns false its list is not
    // used, and the scan below asks every standing solid.
    if (sim::standing_in_rect(ground, {point.x, point.y}, {point.x, point.y}, near))
        return std::any_of(near.begin(), near.end(), [&](std::uint32_t i) { return i < ground.standing.size() && inside(i); });
    for (std::size_t i = 0; i < ground.standing.size(); ++i)
        if (inside(i)) return true;
    return false;
}

bool stands_on_interior(const Play& play, std::uint32_t kind, std::uint64_t id) {
    const Robot* machine = kind == 1 ? find_robot(play, id) : &play.hero.robot;
    return machine && stands_on_interior(play, *machine);
}

std::vector<std::uint32_t> first_robot_indices(const Play& play) {
    std::vector<std::uint32_t> out(play.units.size(), kNoRobot);
    // Walking backwards makes the lowest index the last one written: if robots 2 and 5 share an
    // id, 5 is stored first and then replaced by 2.
    for (std::size_t k = play.robots.size(); k-- > 0;)
        if (play.robots[k].first < out.size()) out[play.robots[k].first] = static_cast<std::uint32_t>(k);
    return out;
}

RobotIds::RobotIds(const Play& play) : marked_(play.units.size(), false), listed_(play.robots.size()) {
    for (const auto& [id, robot] : play.robots) {
        if (id < marked_.size()) marked_[id] = true;
        else beyond_.push_back(id);
    }
    std::sort(beyond_.begin(), beyond_.end());
}

bool RobotIds::holds(const Play& play, std::uint64_t id) const {
    const auto& robots = play.robots;
    const auto walk = [&](std::size_t from) {
        return std::any_of(robots.begin() + static_cast<std::ptrdiff_t>(from), robots.end(),
                           [&](const auto& entry) { return entry.first == id; });
    };
    // Once the list has shrunk, the marks may name robots that are gone, so they are not
    // consulted.
    if (robots.size() < listed_) return walk(0);
    if (id < marked_.size() ? marked_[id] : std::binary_search(beyond_.begin(), beyond_.end(), id)) return true;
    // A missing mark proves nothing about robots appended later. With 10 listed at construction
    // and 12 now, only entries 10 and 11 are compared here.
    return walk(listed_);
}

std::vector<const Robot*> machines_by_object(const Play& play) {
    std::vector<const Robot*> out(play.units.size(), nullptr);
    // Robots go first and a filled slot is never overwritten, which gives them precedence over
    // emplacements. The stored pointers refer to entries inside these lists, so they must not be
    // kept across a change to them.
    for (const auto* list : {&play.robots, &play.emplacements})
        for (const auto& [id, robot] : *list)
            if (id < out.size() && !out[id]) out[id] = &robot;
    return out;
}

bool stands_on_interior(const Play& play, const Robot& machine) {
    if (!machine.walker.ground || !machine.walker.ground->solid) return false;
    // The pair is a standing solid's index and a face index within that solid.
    const auto [b, c] = *machine.walker.ground->solid;
    const auto& standing = play.ground.standing;
    if (b >= standing.size()) return false;
    const auto& nodes = standing[b].nodes;
    // Face ranges are half-open, so a face equal to a range's end belongs to another node, and an
    // empty range matches nothing.
    const auto node = std::find_if(nodes.begin(), nodes.end(),
                                   [&](const sim::SolidNode& n) { return n.faces.first <= c && c < n.faces.second; });
    if (node == nodes.end()) return false;
    const auto& targets = play.battle.combat.targets;
    if (b >= targets.size() || node->part >= targets[b].parts.size()) return false;
    const auto& mesh = targets[b].parts[node->part].mesh;
    if (!mesh || node->node >= mesh->nodes.size()) return false;
    return (mesh->nodes[node->node].flags & 1u) != 0;
}

std::span<const std::uint64_t> refresh_machine_radar(Play& play, std::size_t index, bool emplacement,
                                                     std::span<const sim::TargetCandidate> candidates) {
    auto& list = emplacement ? play.emplacements : play.robots;
    if (index >= list.size()) return {};
    Robot& robot = list[index].second;
    sim::refresh_radar(robot.radar, robot.time_ms, robot.walker.body.position, candidates, std::nullopt);
    // The returned span views the robot's own contact list, so use it before the next refresh or
    // any change to the machine lists.
    return robot.radar.contacts;
}

std::vector<std::int32_t> nearby_units_of_robot(Play& play, std::size_t index, bool emplacement,
                                                std::span<const sim::TargetCandidate> candidates) {
    std::vector<std::int32_t> out;
    for (const std::uint64_t contact : refresh_machine_radar(play, index, emplacement, candidates)) {
        // The index just past the units stands for the hero: with 40 units, contact 40 yields the
        // hero's id, and 41 or more is skipped.
        if (contact < play.units.size()) out.push_back(play.units[contact].logical_id);
        else if (contact == play.units.size()) out.push_back(play.hero_id);
    }
    return out;
}

bool order_self_destruct(Play& play, std::uint64_t id) {
    if (std::any_of(play.exploding.begin(), play.exploding.end(), [&](const auto& e) { return e.first == id; }))
        return false;
    // The time stored is the hero's clock, even when the id belongs to another machine.
    play.exploding.emplace_back(id, play.hero.robot.time_ms);
    return true;
}

bool spawn_unit_from_record(Play& play, const SpawnRecord& record, std::int64_t clan, glm::vec3 position, float yaw) {
    // The view borrows the record's string, so the record has to stay alive through the spawn
    // call.
    const std::optional<std::string_view> pattern =
        record.name_pattern ? std::optional<std::string_view>(*record.name_pattern) : std::nullopt;
    return spawn_unit(play, record.type_path, pattern, position, yaw, clan, record.type_word, std::nullopt);
}

void reset_transient_state(Play& play) {
    // Each pool is emptied in place, so the number of pools and their positions stay the same.
    for (auto& pool : play.battle.pools) pool.clear();
    play.fx.skin_cache.clear();
    play.fx.skins.clear();
    play.fx.light_skin.reset();
    // The weather itself is kept; only its two skins are dropped.
    if (play.weather) {
        play.weather->snow_skin.reset();
        play.weather->rain_skin.reset();
    }
    play.added.clear();
    play.reskinned.clear();
    play.killed.clear();
}

}  // namespace halvore::world

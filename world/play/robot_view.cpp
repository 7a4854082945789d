/*
 * Measures a unit's life, energy and ammunition from the play state, and finds and prices the
 * places that can serve it. service_places_for gives at most one candidate per place record.
 * service_offers turns candidates into dock offers one for one, and resolve_building_targets fills
 * in their route and cost by index, so the order of candidates must hold all the way through.
 * FirstSites is a table the energy reading asks before it falls back to a scan of the economy's
 * sites.
 */
#include "world/play/robot_view.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/math.hpp"
#include "sim/ground.hpp"
#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/play/walk.hpp"

namespace halvore::world {

namespace {

// A linear search; the pointer goes into the list's own storage, so it must not be kept across a
// change to the list.
const Robot* robot_in(const std::vector<std::pair<std::uint64_t, Robot>>& list, std::uint64_t id) {
    for (const auto& [rid, robot] : list)
        if (rid == id) return &robot;
    return nullptr;
}

// With a power system the result is the mean charge weighted by capacity: capacities 100 and 300
// at charges 1.0 and 0.5 give (100 + 150) / 400 = 0.625. No batteries, or no capacity in total,
// count as empty, while one negative capacity makes the whole unit full. Without a power system
// the first site of the object answers, and an object without a site reads as full.
float energy_ratio(const Play& play, std::uint64_t id, const Robot* robot, const FirstSites* sites) {
    if (robot && robot->power) {
        const auto& batteries = robot->power->batteries;
        if (batteries.empty()) return 0;
        float sum = 0, weighted = 0;
        for (const auto& [battery, node] : batteries) {
            if (battery.capacity < 0) return 1;
            sum += battery.capacity;
            weighted += battery.capacity * battery.charge;
        }
        return sum > 0 ? weighted / sum : 0;
    }
    if (const auto known = sites ? sites->of(play, id) : std::nullopt) return *known ? (*known)->battery.charge : 1;
    for (const Site& site : play.economy.sites)
        if (site.target == id) return site.battery.charge;
    return 1;
}

// Marks an object without a site. The table is not made for this many sites, so no real index can
// equal the mark.
constexpr std::uint32_t kNoSite = 0xFFFFFFFF;

// Route states of an offer; 0 stays free for an offer whose route nobody looked for.
constexpr std::uint32_t kRouteFound = 1, kRouteFailed = 2;

bool is_service_type(std::uint32_t type_word) {
    return type_word == 0x80000002 || type_word == 0x80000010 || type_word == 0x80000040;
}

}  // namespace

Condition unit_life_and_energy(const Play& play, std::uint64_t id) {
    return unit_life_and_energy(play, id, robot_in(play.robots, id));
}

FirstSites::FirstSites(const Play& play) : data_(play.economy.sites.data()), count_(play.economy.sites.size()) {
    // Site targets are objects; a damaged one beyond them leaves the table unmade.
    const auto& sites = play.economy.sites;
    const std::size_t objects = play.units.size();
    if (sites.size() >= kNoSite) return;
    for (const Site& site : sites)
        if (site.target >= objects) return;
    first_.assign(objects, kNoSite);
    // Runs from the last site to the first, so the lowest index is written last and stays: with
    // sites 2 and 5 on one object, 2 is kept, the one a forward scan would find.
    for (std::size_t k = sites.size(); k-- > 0;) first_[sites[k].target] = static_cast<std::uint32_t>(k);
    made_ = true;
}

// Two kinds of nothing come back, and callers must keep them apart: no value means the table
// cannot tell and the sites must be scanned, a null pointer means the object surely has no site.
std::optional<const Site*> FirstSites::of(const Play& play, std::uint64_t id) const {
    const auto& sites = play.economy.sites;
    if (!made_ || sites.data() != data_ || sites.size() != count_ || id >= first_.size()) return std::nullopt;
    const std::uint32_t k = first_[id];
    return k == kNoSite ? nullptr : &sites[k];
}

// Ratios that cannot be measured keep their default of 1. Emplacements are searched only for the
// guns; the energy reading gets `first` alone, so an emplacement's energy comes from its site.
Condition unit_life_and_energy(const Play& play, std::uint64_t id, const Robot* first, const FirstSites* sites) {
    Condition out;
    if (const sim::Target* target = sim::target_at(play.battle.combat, id); target && id < play.battle.combat.targets.size()) {
        const auto [life, max] = sim::target_life_totals(*target);
        if (max > 0) out.life = life / max;
    }
    out.energy = energy_ratio(play, id, first, sites);
    const Robot* robot = first ? first : robot_in(play.emplacements, id);
    if (robot) {
        std::int64_t rounds = 0, magazine = 0;
        std::size_t guns = 0, short_ = 0;
        for (const sim::Gun& gun : robot->guns) {
            // Guns without a magazine count neither in the ammunition ratio nor among the guns of
            // the low test.
            if (gun.magazine <= 0) continue;
            ++guns;
            rounds += gun.rounds;
            magazine += gun.magazine;
            if (static_cast<float>(gun.rounds) < 0.2f * static_cast<float>(gun.magazine)) ++short_;
        }
        if (magazine != 0) out.ammo = static_cast<float>(rounds) / static_cast<float>(magazine);
        // More than four fifths of the counted guns must be under a fifth of their magazine: of 10
        // guns, 8 are not enough and 9 are. With no counted guns 0 > 0 fails, so the unit is not
        // low.
        out.low = static_cast<double>(short_) > 0.8 * static_cast<double>(guns);
    }
    return out;
}

// A viewer without a clan gets no places. An object id indexes the units and the combat targets
// alike, so it is checked against both before use.
std::vector<ServiceCandidate> service_places_for(const Play& play, std::uint64_t id) {
    std::vector<ServiceCandidate> out;
    const std::optional<std::int64_t> viewer = id < play.units.size() ? play.units[id].clan : std::nullopt;
    if (!viewer) return out;
    out.reserve(play.places.size());  // at most one a record: a robot in want of service asks each step
    const auto& targets = play.battle.combat.targets;
    for (const Places& record : play.places) {
        const std::uint64_t b = record.target;
        if (b >= targets.size() || b >= play.units.size() || !targets[b].alive) continue;
        if (std::any_of(play.construction.spheres.begin(), play.construction.spheres.end(),
                        [&](const ConstructionSphere& s) { return s.target == b; }))
            continue;
        const Unit& unit = play.units[b];
        if (!is_service_type(unit.type_word) || !unit.clan) continue;
        const std::int64_t owner = *unit.clan;
        bool own = owner == *viewer, allied = false;
        // Negative clan ids must be kept out before the casts to an index. The viewer's row of the
        // relations is the one read, and a clan missing from the table is no ally.
        if (!own && owner >= 0 && *viewer >= 0) {
            const auto r = static_cast<std::size_t>(*viewer), c = static_cast<std::size_t>(owner);
            allied = r < play.relations.size() && c < play.relations[r].size() && play.relations[r][c] == 2;
        }
        if (!own && !allied) continue;
        if (record.part >= targets[b].parts.size()) continue;
        const sim::Part& part = targets[b].parts[record.part];
        for (std::size_t k = 0; k < record.places.size(); ++k) {
            const formats::Vertex& v = record.places[k].vertex;
            // The entry needs at least one bit of the first mask, the bit of the second, and a
            // joint that the part has a pose for. The first entry that passes stands for the whole
            // record.
            if (!(v.flags & 0x620) || !(v.flags & 0x10000000) || v.joint >= part.nodes.size()) continue;
            ServiceCandidate c;
            c.place = k;
            c.building = unit.logical_id;
            c.position = glm::vec3(formats::apply_pose(part.nodes[v.joint], glm::dvec3(v.position * part.scale)));
            c.weight = (v.flags & 0x4040) ? 12.0f : 12.0f * 0.7f;
            c.own_clan = own;
            if (part.life && v.joint < part.life->nodes.size()) {
                const sim::NodeLife& n = part.life->nodes[v.joint];
                // Holds the stage within the node's count, which is taken as at least 1: stage 3
                // of 3 becomes 2, and a count of 0 gives stage 0. A place without a life record
                // also keeps stage 0.
                c.stage = std::min<std::uint8_t>(n.stage, static_cast<std::uint8_t>(std::max(n.stages, std::uint8_t{1}) - 1));
            }
            out.push_back(c);
            break;
        }
    }
    return out;
}

Eye point_above_ground(const Play& play) {
    const sim::Walker& walker = play.hero.robot.walker;
    const auto [position, heading] = sim::walker_position_at(walker, play.hero.robot.time_ms);
    float height = position.z;
    // The ray starts far above the walker, not at his feet, so whatever stands over him can set
    // the height too.
    const glm::vec3 top{position.x, position.y, position.z + 10000.0f};
    const glm::vec3 bottom{position.x, position.y, position.z - 10000.0f};
    const sim::RayHit hit = sim::ray_hit_world(play.battle.combat, play.ground, std::nullopt, top, bottom, 0.0f);
    if (hit.kind != sim::kRayHitNothing) height = hit.point.z;
    else if (const auto contact = sim::ground_contact(play.ground, position.x, position.y, 10000.0f))
        height = contact->point.z;
    Eye eye;
    eye.position = {position.x, position.y, height + 16.0f};
    eye.forward = {platform::math::cos(heading), platform::math::sin(heading), 0.0f};
    eye.up = {0.0f, 0.0f, 1.0f};
    eye.fov_x = 1.04f;
    eye.near = 3.0f;
    eye.far = 700.0f;
    return eye;
}

std::vector<sim::DockOffer> service_offers(const std::vector<ServiceCandidate>& candidates) {
    std::vector<sim::DockOffer> out;
    out.reserve(candidates.size());
    for (const ServiceCandidate& c : candidates) {
        sim::DockOffer offer;
        offer.key = c.place;
        offer.building = c.building;
        offer.entry_point = c.position;
        // Any damage stage above 0 on the place's node makes the offer unusable, though it stays
        // in the list.
        offer.usable = c.stage == 0;
        out.push_back(offer);
    }
    return out;
}

std::vector<sim::DockOffer> resolve_building_targets(Play& play, std::uint64_t id,
                                                     const std::vector<ServiceCandidate>& candidates, WalkGraphs* graphs) {
    const Robot* robot = robot_in(play.robots, id);
    if (!robot) return {};
    std::vector<sim::DockOffer> out = service_offers(candidates);
    const glm::vec3 at = robot->walker.body.position;
    // The candidates' buildings in their order, each the first building with the candidate's
    // logical id, their routes searched together below.
    WalkGraphs own;
    WalkGraphs& tables = graphs ? *graphs : own;
    std::vector<std::optional<std::uint64_t>> building_of;
    std::vector<BuildingGoal> goals;
    building_of.reserve(candidates.size());
    for (const ServiceCandidate& c : candidates) {
        building_of.push_back(tables.first_building(play, c.building));
        // Only candidates whose building was found become goals, so goals can be shorter than
        // candidates.
        if (play.navigation && building_of.back()) goals.push_back({*building_of.back(), c.position});
    }
    const auto costs = route_costs_into_buildings(play, id, goals, graphs);
    std::size_t next = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const ServiceCandidate& c = candidates[k];
        sim::DockOffer& offer = out[k];
        if (!play.navigation) {
            offer.route = kRouteFound;
            offer.cost = platform::math::hypot(c.position.x - at.x, c.position.y - at.y);
        } else if (building_of[k]) {
            // Costs run parallel to the goals, so `next` moves only for candidates that made one:
            // if the second of three has no building, the third reads costs[1].
            const auto [reachable, cost] = costs[next++];
            offer.route = reachable ? kRouteFound : kRouteFailed;
            offer.cost = cost;
        } else {
            offer.route = kRouteFailed;
        }
    }
    return out;
}

}  // namespace halvore::world

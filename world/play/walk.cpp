/*
 * Turns a robot's walking goal into places on its trail and keeps that trail going tick by tick.
 * walk_toward_goal asks for a route through the navigation and the building interiors, then writes
 * the places, the speed and a fresh stuck count to the trail. A search that fails for reason 1 or
 * 2 goes to walk_out, which sends the robot to a reachable point while the goal waits parked.
 * walk_unit then watches progress, plans again for a stuck robot and takes the parked goal up once
 * the walk-out ends. Interiors come from a pass's WalkGraphs, which reuse what the world kept, or
 * are built for one call.
 */
#include "world/play/walk.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <expected>

#include <glm/geometric.hpp>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/math.hpp"
#include "sim/path.hpp"
#include "sim/wizard.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/play/capture.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"
#include "world/play/readings.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kRangerBit = 0x20000000;
constexpr std::uint32_t kNoApproach = 0x80001000;  // a building whose floor a stuck robot is not put on
constexpr std::int32_t kLeaveBuilding = 20;       // the order that walks a robot out of a building

// An id beyond the units gives 0, so every bit test on the result fails and the robot is treated
// as an ordinary one.
std::uint32_t robot_type_word(const Play& play, std::uint64_t id) {
    return id < play.units.size() ? play.units[id].type_word : 0;
}

// Height is left out: from (0, 0, 0) to (3, 4, 50) is 5, so a robot counts as near a place
// directly above or below it.
float planar_distance(glm::vec3 a, glm::vec3 b) { return platform::math::hypot(a.x - b.x, a.y - b.y); }

// Replaces the places alone. The records, the speed, the stuck count and the due time still belong
// to the old trail, so callers reset them afterwards.
void single_place(sim::Trail& trail, glm::vec3 point, bool level) {
    trail.places.clear();
    trail.places.push_back(sim::TrailPlace{point, level, false, std::nullopt});
}

// The table is asked first; when it cannot tell, the scan over the robots decides, so a miss in
// the table never means by itself that the robot does not exist.
const Robot* robot_by_id(const Play& play, std::uint64_t id, WalkGraphs* graphs) {
    if (graphs)
        if (const Robot* robot = graphs->first_robot(play, id)) return robot;
    for (const auto& [rid, robot] : play.robots)
        if (rid == id) return &robot;
    return nullptr;
}

PlannedRoute route_places(const std::expected<std::vector<sim::Waypoint>, sim::RouteFailure>& route,
                          std::span<const std::uint64_t> buildings) {
    // Exactly one of the two members is set on return: the failure for a failed search, else the
    // places, which may be an empty list. Callers tell the cases apart by whether places is set,
    // not by its size.
    PlannedRoute out;
    if (!route) {
        out.failure = route.error();
        return out;
    }
    std::vector<sim::TrailPlace> places;
    places.reserve(route->size());
    for (const sim::Waypoint& w : *route) {
        sim::TrailPlace place{w.position, false, false, std::nullopt};
        // The search names a hallway by its position in this route's interiors, which shifts when
        // buildings come or go. The trail outlives the route, so the position is turned into the
        // building's object id here.
        if (const auto* hall = std::get_if<sim::NavNode::Hall>(&w.place); hall && hall->hallway < buildings.size())
            place.on = sim::HallwaySpot{buildings[hall->hallway], hall->point};
        places.push_back(place);
    }
    out.places = std::move(places);
    return out;
}

// Declared ahead because interior_target uses it before its definition below.
std::optional<std::size_t> nearest_vertex(std::span<const sim::HallwayGraph> hallways, std::size_t building, glm::vec3 point);

// The building's place among the interiors (their ids ascending, each once) and the interior
// vertex for `to`; none when either is missing.
std::optional<std::pair<std::size_t, std::size_t>> interior_target(std::span<const std::uint64_t> buildings,
                                                                   std::span<const sim::HallwayGraph> hallways,
                                                                   std::uint64_t building, glm::vec3 to) {
    // The binary search needs ascending ids. With buildings 3, 7 and 12, asking for 7 gives
    // position 1, while asking for 8 lands on 12 and is turned down by the equality test.
    const auto k = std::lower_bound(buildings.begin(), buildings.end(), building);
    if (k == buildings.end() || *k != building) return std::nullopt;
    const auto index = static_cast<std::size_t>(k - buildings.begin());
    const auto vertex = nearest_vertex(hallways, index, to);
    if (!vertex) return std::nullopt;
    return std::pair{index, *vertex};
}

// A robot stuck on (or let go on) a building's floor: the building and the node of its standing
// solid under the walker's face, when the walker stands on one.
struct FloorUnder {
    std::uint64_t building = 0;
    NodeAt node{};
};
std::optional<FloorUnder> floor_under(const Play& play, const Robot& robot) {
    const auto& ground = robot.walker.ground;
    if (!ground || !ground->solid) return std::nullopt;
    const auto [b, face] = *ground->solid;
    // Ground that belongs to a unit of another kind, or to an id outside the units, is no building
    // floor and gives none.
    if (b >= play.units.size() || play.units[b].kind != 0) return std::nullopt;
    const auto node = standing_node_at(play, b, face);
    if (!node) return std::nullopt;
    return FloorUnder{b, *node};
}

}  // namespace

sim::RandomSource world_draws(Play& play) { return sim::RandomSource(play.walk_seed); }

namespace {

// The id must already be below the units' count, as it indexes them unchecked. The targets are
// checked apart, so an id without a target counts as no candidate.
bool capture_candidate(const Play& play, std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    return play.units[id].kind == 0 && id < targets.size() && targets[id].alive;
}

void passable_links_into(std::span<const formats::Link> links, bool flyer,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    // Clearing keeps the storage, which lets remake_interiors fill the same scratch graph again
    // without allocating. A link with tail[1] zero and tail[5] set is passed to flyers and left
    // out for walkers.
    out.clear();
    for (const formats::Link& link : links)
        if (link.tail[1] != 0 || (link.tail[5] != 0 && flyer)) out.emplace_back(link.start, link.end);
}

// Whether the hallway vertex on `joint` stands on a node past its first damage stage.
bool vertex_damaged(const sim::Life* life, std::uint32_t joint) {
    // A vertex whose joint has no life entry, or a building with no life at all, counts as
    // undamaged.
    if (!life || joint >= life->nodes.size()) return false;
    const sim::NodeLife& n = life->nodes[joint];
    // The stage is held to the last one the node has before the test. With 3 stages a stage of 5
    // becomes 2 and counts as damaged; with 1 stage or none it becomes 0, so such a node never
    // does.
    return std::min<int>(n.stage, n.stages == 0 ? 0 : n.stages - 1) != 0;
}

// The pointer leads into the target's own part, so it holds only while the combat targets stay in
// place.
const sim::Life* first_part_life(const Play& play, std::uint64_t building) {
    const sim::Target* target = sim::target_at(play.battle.combat, building);
    return target && !target->parts.empty() && target->parts.front().life ? &*target->parts.front().life : nullptr;
}

// building_walk_graph into `graph`, whose storage is reused, with the hallway it was made from;
// false, with `graph` and `source` left in any state, where there is none.
bool fill_walk_graph(Play& play, std::uint64_t building, bool flyer, sim::HallwayGraph& graph,
                     std::shared_ptr<const formats::HallWay>* source = nullptr) {
    const auto placed = hallway_of_object(play, building);
    if (!placed || !placed->hallway) return false;
    const auto& vertices = placed->hallway->vertices;
    const sim::Life* life = first_part_life(play, building);
    graph.points.clear();
    graph.flags.clear();
    graph.joints.clear();
    graph.occupied.clear();
    graph.points.reserve(vertices.size());
    graph.flags.reserve(vertices.size());
    graph.joints.reserve(vertices.size());
    graph.occupied.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // One vertex that is not placed rejects the whole building. Skipping just that vertex
        // would shift the later ones, and the graph's arrays run in step with the hallway's
        // vertices by index.
        if (i >= placed->vertices.size() || !placed->vertices[i].present) return false;
        graph.points.push_back(placed->vertices[i].point);
        graph.flags.push_back(vertices[i].flags);
        graph.joints.emplace_back(vertices[i].joint);
        // Damage reaches the route search through the occupied flags, 1 for a damaged vertex. This
        // is why a change of damage alone makes a kept graph out of date.
        graph.occupied.push_back(vertex_damaged(life, vertices[i].joint) ? 1 : 0);
    }
    passable_links_into(placed->hallway->links, flyer, graph.links);
    graph.size_limit = building_level(play, building);
    if (source) *source = placed->hallway;
    return true;
}

}  // namespace

std::vector<std::uint64_t> collect_capture_candidates(const Play& play) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t id = 0; id < play.units.size(); ++id)
        if (capture_candidate(play, id)) out.push_back(id);
    return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_passable_links(std::span<const formats::Link> links, bool flyer) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    passable_links_into(links, flyer, out);
    return out;
}

std::optional<sim::HallwayGraph> building_walk_graph(Play& play, std::uint64_t building, bool flyer) {
    sim::HallwayGraph graph;
    if (!fill_walk_graph(play, building, flyer, graph)) return std::nullopt;
    return graph;
}

namespace {

// Ids and graphs are pushed together, so position k in one list belongs to position k in the
// other, and the ids come out ascending as interior_target needs. A candidate without a graph
// appears in neither list.
Interiors make_interiors(Play& play, bool flyer) {
    Interiors out;
    for (std::uint64_t id = 0; id < play.units.size(); ++id)
        if (capture_candidate(play, id))
            if (auto graph = building_walk_graph(play, id, flyer)) {
                out.buildings.push_back(id);
                out.hallways.push_back(std::move(*graph));
            }
    return out;
}

// Gives the search a starting node inside a building when the trail says the robot is on a
// hallway. If that building is no longer among the interiors, for instance because it was
// destroyed, there is no hint.
std::optional<sim::NavNode> hint_in(std::span<const std::uint64_t> buildings, const Robot& robot) {
    const auto& on = robot.trail.on;
    if (!on) return std::nullopt;
    const auto k = std::find(buildings.begin(), buildings.end(), on->first);
    if (k == buildings.end()) return std::nullopt;
    return sim::NavNode{sim::NavNode::Hall{static_cast<std::size_t>(k - buildings.begin()), on->second}};
}

// A robot's interiors for one route: the pass's graphs when there are any, else its own.
class Reach {
public:
    // With a pass's graphs this borrows interiors the world keeps, so the object must not be used
    // across a call that remakes them. Without graphs it owns a set that lives as long as it does.
    Reach(Play& play, const Robot& robot, WalkGraphs* graphs) {
        if (graphs) {
            interiors_ = &graphs->of(play, robot.flyer);
        } else {
            own_ = make_interiors(play, robot.flyer);
            interiors_ = &own_;
        }
        hint_ = hint_in(interiors_->buildings, robot);
    }
    Reach(const Reach&) = delete;  // it may point into itself
    Reach& operator=(const Reach&) = delete;
    const std::vector<std::uint64_t>& buildings() const { return interiors_->buildings; }
    const std::vector<sim::HallwayGraph>& hallways() const { return interiors_->hallways; }
    // Null for interiors made for a single route, since only WalkGraphs::of builds an index.
    const sim::RouteIndex* index() const { return interiors_->index ? &*interiors_->index : nullptr; }
    std::optional<sim::NavNode> hint() const { return hint_; }

private:
    Interiors own_;
    const Interiors* interiors_ = nullptr;
    std::optional<sim::NavNode> hint_;
};

// Measures in all three axes, so a vertex on the right floor beats one straight below it that is
// farther away. On equal distance the lower index wins, and a building without points gives none.
std::optional<std::size_t> nearest_vertex(std::span<const sim::HallwayGraph> hallways, std::size_t building, glm::vec3 point) {
    if (building >= hallways.size()) return std::nullopt;
    const auto& points = hallways[building].points;
    std::optional<std::size_t> best;
    float best_d = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float d = glm::length(points[i] - point);
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

bool same_graph(const sim::HallwayGraph& a, const sim::HallwayGraph& b) {
    // The places bit for bit: a zero's sign or a NaN's bits may reach a route.
    return a.points.size() == b.points.size() &&
           (a.points.empty() || std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(glm::vec3)) == 0) &&
           a.flags == b.flags && a.links == b.links && a.joints == b.joints && a.occupied == b.occupied &&
           a.size_limit == b.size_limit;
}

// The hallway and level of each building type met in one making of the interiors: both follow
// from the type's path alone while nothing else changes, and a world holds many of a type.
class TypeTable {
public:
    // The path is a view into the commander's own strings, so a table must not outlive a change to
    // them. Each table serves a single run of remake_interiors.
    struct Type {
        std::string_view path;
        const formats::HallWay* hallway = nullptr;
        std::uint8_t level = 0;
    };
    // None where the building has no placed hallway.
    const Type* of(Play& play, std::uint64_t id) {
        const auto& paths = play.commander.paths;
        if (id >= paths.size() || paths[id].empty()) return nullptr;
        const std::string_view path = paths[id];
        // Tries the type found last before scanning, which pays off when neighbouring ids share a
        // type.
        if (last_ < types_.size() && types_[last_].path == path) return &types_[last_];
        for (std::size_t k = 0; k < types_.size(); ++k)
            if (types_[k].path == path) return &types_[last_ = k];
        const auto placed = hallway_of_object(play, id);
        if (!placed || !placed->hallway) return nullptr;
        last_ = types_.size();
        // Adding a type may move the earlier ones, so a returned pointer is good only until the
        // next call.
        return &types_.emplace_back(Type{path, placed->hallway.get(), building_level(play, id)});
    }

private:
    std::vector<Type> types_;
    std::size_t last_ = 0;
};

// Whether the kept graph of the building is the one fill_walk_graph would make now: the same
// hallway and level, the same part scale and node poses bit for bit, and the same damage.
bool kept_graph_holds(Play& play, std::uint64_t id, const sim::HallwayGraph& graph, const InteriorSource& source,
                      TypeTable& types) {
    const TypeTable::Type* type = types.of(play, id);
    // Comparing hallways by address is sound because the source holds a shared pointer: the old
    // hallway stays alive, so a new one cannot turn up at the same address.
    if (!type || type->hallway != source.hallway.get() || type->level != graph.size_limit) return false;
    // The target is indexed without a check, so the caller must have passed the id through
    // capture_candidate first.
    const auto& parts = play.battle.combat.targets[id].parts;
    if (parts.empty()) return false;
    const sim::Part& part = parts.front();
    const auto& vertices = type->hallway->vertices;
    // Comparing bits lets an unchanged NaN count as equal and tells 0 from -0. The two size tests
    // keep the loop below within the stored poses and the occupied flags.
    if (std::memcmp(&part.scale, &source.scale, sizeof(float)) != 0 || vertices.size() != source.poses.size() ||
        vertices.size() != graph.occupied.size())
        return false;
    const sim::Life* life = part.life ? &*part.life : nullptr;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::uint32_t joint = vertices[i].joint;
        // The joint's range is tested first, since the pose lookup after it relies on that.
        if (joint >= part.nodes.size() || std::memcmp(&part.nodes[joint], &source.poses[i], sizeof(formats::Pose)) != 0 ||
            (vertex_damaged(life, joint) ? 1 : 0) != graph.occupied[i])
            return false;
    }
    return true;
}

// Records what the graph was made from, for kept_graph_holds to compare later. Call it only after
// fill_walk_graph has succeeded for the same id.
void note_source(const Play& play, std::uint64_t id, std::shared_ptr<const formats::HallWay> hallway, InteriorSource& source) {
    const sim::Part& part = play.battle.combat.targets[id].parts.front();
    source.hallway = std::move(hallway);
    source.scale = part.scale;
    source.poses.clear();
    // Poses are stored by hallway vertex, not by node: two vertices on one joint store its pose
    // twice, and index i matches vertex i in the later comparison.
    for (const formats::Vertex& v : source.hallway->vertices) source.poses.push_back(part.nodes[v.joint]);
}

// Makes the interiors over the kept ones, so that they end as make_interiors gives them: a graph
// whose inputs stand still is kept as it is, any other is made into a scratch kept by the thread
// and swapped in only where it differs, so that nothing is allocated while the buildings stand
// still; true when any graph differed.
bool remake_interiors(Play& play, bool flyer, KeptInteriors::Kept& kept) {
    // The poses are compared with memcmp, which is meaningful only without padding bytes; a Pose
    // must be exactly seven doubles.
    static_assert(std::is_trivially_copyable_v<formats::Pose> && sizeof(formats::Pose) == 7 * sizeof(double));
    thread_local sim::HallwayGraph scratch;
    Interiors& interiors = kept.interiors;
    kept.sources.resize(interiors.buildings.size());
    TypeTable types;
    std::shared_ptr<const formats::HallWay> hallway;
    bool changed = false;
    // Slots below n are settled for this run. A candidate advances n only once it has a graph, so
    // a building without one leaves its slot to the next.
    std::size_t n = 0;
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        if (!capture_candidate(play, id)) continue;
        if (n < interiors.buildings.size() && interiors.buildings[n] == id && kept.sources[n].hallway &&
            kept_graph_holds(play, id, interiors.hallways[n], kept.sources[n], types)) {
            ++n;
            continue;
        }
        if (!fill_walk_graph(play, id, flyer, scratch, &hallway)) continue;
        if (n == interiors.buildings.size()) {
            interiors.buildings.push_back(id);
            interiors.hallways.push_back(std::move(scratch));
            kept.sources.emplace_back();
            // A moved-from graph has no promised contents, so the scratch starts again from an
            // empty one.
            scratch = {};
            changed = true;
        } else if (interiors.buildings[n] != id || !same_graph(interiors.hallways[n], scratch)) {
            // A slot may still hold a building that is gone. With 3, 7 and 12 kept and 7
            // destroyed, 12 overwrites the slot of 7, and the leftover third slot is trimmed after
            // the loop.
            interiors.buildings[n] = id;
            // Swapping hands the old graph's storage to the scratch for the next fill.
            std::swap(interiors.hallways[n], scratch);
            changed = true;
        }
        // Noted even when the new graph equals the kept one: the inputs did change, and with the
        // old source the same building would be made again on every run.
        note_source(play, id, std::move(hallway), kept.sources[n]);
        ++n;
    }
    if (n != interiors.buildings.size()) {
        interiors.buildings.resize(n);
        interiors.hallways.resize(n);
        kept.sources.resize(n);
        changed = true;
    }
    return changed;
}

}  // namespace

// The first call after a clear brings the kept interiors up to date; later calls return them
// without looking at the world. Walkers and flyers have separate sets because their passable links
// differ.
const WalkGraphs::Interiors& WalkGraphs::of(Play& play, bool flyer) {
    auto& built = built_[flyer ? 1 : 0];
    if (!built) {
        // same_graph compares points with memcmp, so a vec3 must be three floats with no padding.
        static_assert(std::is_trivially_copyable_v<glm::vec3> && sizeof(glm::vec3) == 3 * sizeof(float));
        auto& kept = play.walk_interiors.kept[flyer ? 1 : 0];
        if (!kept) kept = std::make_unique<KeptInteriors::Kept>();
        // The index names the graphs by their address, so any change under it makes it again.
        if (remake_interiors(play, flyer, *kept) || kept->navigation != play.navigation) {
            kept->interiors.index.reset();
            if (play.navigation) kept->interiors.index = sim::index_routes(*play.navigation, kept->interiors.hallways);
            kept->navigation = play.navigation;
        }
        built = &kept->interiors;
    }
    return *built;
}

std::optional<std::uint64_t> WalkGraphs::first_building(const Play& play, std::int32_t logical) {
    // The count starts unset, so the first call builds the table even in a world without units.
    if (units_ != play.units.size()) {
        first_building_.clear();
        for (std::uint64_t b = 0; b < play.units.size(); ++b)
            if (play.units[b].kind == 0) first_building_.emplace_back(play.units[b].logical_id, b);
        // By logical id, the first object of each id kept.
        std::stable_sort(first_building_.begin(), first_building_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Entries go in by ascending object id and the sort is stable. From (5, 2), (3, 4), (5, 9)
        // it makes (3, 4), (5, 2), (5, 9), and dropping repeats removes (5, 9), so logical id 5
        // gives object 2.
        first_building_.erase(std::unique(first_building_.begin(), first_building_.end(),
                                          [](const auto& a, const auto& b) { return a.first == b.first; }),
                              first_building_.end());
        units_ = play.units.size();
    }
    const auto it = std::lower_bound(first_building_.begin(), first_building_.end(), logical,
                                     [](const auto& entry, std::int32_t id) { return entry.first < id; });
    if (it == first_building_.end() || it->first != logical) return std::nullopt;
    return it->second;
}

std::span<const sim::OutlineRows> WalkGraphs::outline_rows(const sim::Navigation& nav) {
    if (!outline_rows_ || outline_rows_->size() != nav.outlines.size()) outline_rows_ = sim::outline_rows(nav);
    return *outline_rows_;
}

const Robot* WalkGraphs::first_robot(const Play& play, std::uint64_t id) {
    // clear empties the table but leaves the stored count, so the test for an empty table is what
    // forces a new one after a clear.
    if (first_robot_.empty() || robots_ != play.robots.size()) {
        first_robot_ = first_robot_indices(play);
        robots_ = play.robots.size();
    }
    const std::uint32_t k = id < first_robot_.size() ? first_robot_[id] : kNoRobot;
    // The slot is checked against the id it should hold, so a table that fell out of step gives
    // none rather than another robot.
    return k < play.robots.size() && play.robots[k].first == id ? &play.robots[k].second : nullptr;
}

std::optional<WalkContext> walk_context(Play& play, const Robot& robot) {
    if (!play.navigation) return std::nullopt;
    Interiors interiors = make_interiors(play, robot.flyer);
    WalkContext context;
    // The hint is looked up in the building list, so it must be found before the list is moved out
    // below.
    context.hint = hint_in(interiors.buildings, robot);
    context.buildings = std::move(interiors.buildings);
    context.hallways = std::move(interiors.hallways);
    return context;
}

std::optional<std::size_t> interior_vertex_for_point(const WalkContext& context, std::size_t building, glm::vec3 point) {
    return nearest_vertex(context.hallways, building, point);
}

std::optional<PlannedRoute> planned_route_of(Play& play, std::uint64_t id, glm::vec3 from, glm::vec3 to,
                                             WalkGraphs* graphs) {
    const Robot* robot = robot_by_id(play, id, graphs);
    // None differs from a failed route: walk_toward_goal answers none with a single straight
    // place, but a failure with a walk-out or a refusal.
    if (!robot || !play.navigation || (robot->flyer && !robot->trail.on)) return std::nullopt;
    const Reach reach(play, *robot, graphs);
    const sim::RandomSource random = world_draws(play);
    return route_places(sim::route_from_point(*play.navigation, from, to, reach.hallways(), reach.hint(),
                                              sim::kRouteClearance, robot->size_class, random, reach.index()),
                        reach.buildings());
}

std::optional<PlannedRoute> route_into_building(Play& play, std::uint64_t id, std::uint64_t building, glm::vec3 from,
                                                glm::vec3 to, WalkGraphs* graphs) {
    const Robot* robot = robot_by_id(play, id, graphs);
    if (!robot || !play.navigation) return std::nullopt;
    const Reach reach(play, *robot, graphs);
    const auto target = interior_target(reach.buildings(), reach.hallways(), building, to);
    // Reason 0 is not one that walk_toward_goal answers with a walk-out, so the goal is refused at
    // once.
    if (!target) return PlannedRoute{std::nullopt, sim::RouteFailure{0}};
    const sim::RandomSource random = world_draws(play);
    return route_places(sim::route_to_hallway_point(*play.navigation, from, target->first, target->second,
                                                    reach.hallways(), reach.hint(), sim::kRouteClearance,
                                                    robot->size_class, random, reach.index()),
                        reach.buildings());
}

std::pair<bool, float> route_cost_into_building(Play& play, std::uint64_t id, std::uint64_t building, glm::vec3 to,
                                                WalkGraphs* graphs) {
    const BuildingGoal goal{building, to};
    // The answers have one entry for each goal, so with one goal the front entry exists even when
    // the robot is not found.
    return route_costs_into_buildings(play, id, std::span(&goal, 1), graphs).front();
}

std::vector<std::pair<bool, float>> route_costs_into_buildings(Play& play, std::uint64_t id,
                                                               std::span<const BuildingGoal> goals, WalkGraphs* graphs) {
    // Answers stay in step with the goals. A goal whose building or route is missing keeps (false,
    // 0) and does not stop the later ones.
    std::vector<std::pair<bool, float>> out(goals.size(), {false, 0.0f});
    const Robot* robot = robot_by_id(play, id, graphs);
    if (!robot || !play.navigation) return out;
    // Nothing below changes the robot, its interiors or the navigation: only the walk state moves.
    const Reach reach(play, *robot, graphs);
    const sim::RandomSource random = world_draws(play);
    const glm::vec3 from = robot->walker.body.position;
    const auto start = sim::locate_nav_node(*play.navigation, from.x, from.y, reach.hallways(), reach.hint());
    for (std::size_t k = 0; k < goals.size(); ++k) {
        const auto target = interior_target(reach.buildings(), reach.hallways(), goals[k].building, goals[k].to);
        if (!target) continue;
        const auto cost = sim::route_cost_from(*play.navigation, start, target->first, target->second, reach.hallways(),
                                               robot->size_class, random, reach.index());
        if (cost) out[k] = {true, *cost};
    }
    return out;
}

void walk_toward_goal(Play& play, std::size_t index, const sim::Walk& goal, WalkGraphs* graphs) {
    if (index >= play.robots.size()) return;
    if (std::holds_alternative<sim::walk::Keep>(goal) || std::holds_alternative<sim::walk::Clear>(goal)) return;
    glm::vec3 point{0.0f};
    float factor = 1;
    bool level = false;
    std::optional<PlannedRoute> planned;
    if (const auto* to = std::get_if<sim::walk::To>(&goal)) {
        point = to->point;
        factor = to->speed;
    } else if (const auto* lv = std::get_if<sim::walk::Level>(&goal)) {
        point = lv->point;
        factor = lv->speed;
        level = true;
    } else if (const auto* inside = std::get_if<sim::walk::Inside>(&goal)) {
        point = inside->point;
        factor = inside->speed;
        level = true;
    }
    const std::uint64_t id = play.robots[index].first;
    const glm::vec3 from = play.robots[index].second.walker.body.position;
    if (const auto* inside = std::get_if<sim::walk::Inside>(&goal)) {
        // The first building with the logical id is taken. If none carries it, no route is planned
        // and the robot gets the goal point itself as a single level place.
        for (std::uint64_t b = 0; b < play.units.size(); ++b)
            if (play.units[b].kind == 0 && play.units[b].logical_id == inside->building) {
                planned = route_into_building(play, id, b, from, point, graphs);
                break;
            }
    } else {
        planned = planned_route_of(play, id, from, point, graphs);
    }
    Robot& robot = play.robots[index].second;
    // Cleared for the new goal, so that marks left by an earlier one are not taken for its
    // outcome.
    robot.walk_done = false;
    robot.walk_refused = false;
    sim::Trail& trail = robot.trail;
    if (planned && !planned->places) {
        sim::clear_trail(trail);
        const std::uint8_t reason = planned->failure.value_or(0);
        // The goal is parked only when a walk-out really began, as walk_unit picks it up at that
        // walk-out's end. In every other failure the robot is marked as refused and its trail
        // stays empty.
        if ((reason == 1 || reason == 2) && walk_out(play, index, reason, graphs)) play.robots[index].second.walk_parked = goal;
        else play.robots[index].second.walk_refused = true;
        return;
    }
    if (planned) trail.places.assign(planned->places->begin(), planned->places->end());
    else single_place(trail, point, level);
    trail.records.clear();
    trail.due[0] = 0;
    trail.off = 0;
    trail.emptied = true;
    const float v = std::fabs(robot.walker.limits.top_speed[1]);
    const float a = std::fabs(robot.walker.controller.triples[1][1]);
    // The wanted speed is held to the top speed and 600, then raised to at least a and 2. With v
    // 15 and a 1, a factor of 0.5 gives 7.5 and a factor of 2 gives 15; with v and a both 0 the
    // result is 2.
    trail.speed = std::max({a, std::min({factor * v, v, 600.0f}), 2.0f});
}

// Sends the robot to a point outside the trouble, leaving the choice of point to the reason. False
// means that no walk-out trail was laid, and the caller must deal with the goal itself.
bool walk_out(Play& play, std::size_t index, std::uint8_t reason, WalkGraphs* graphs) {
    if (index >= play.robots.size()) return false;
    auto& [id, robot] = play.robots[index];
    const std::uint32_t type_word = robot_type_word(play, id);
    if (reason == 1 && robot.flyer) {
        // A flyer gets an order instead of a trail, and only when it has no tasks or its last one
        // is a Stop, so queued work is not disturbed. The result is false either way, so
        // walk_toward_goal refuses the goal.
        const bool stopped = robot.behaviour.tasks.empty() || std::holds_alternative<sim::task::Stop>(robot.behaviour.tasks.back());
        if (!(type_word & kRangerBit) && stopped)
            sim::queue_task(robot.behaviour, sim::Order{20, 0, sim::order_target::NotDefined{}}, 2);
        return false;
    }
    if (!play.navigation) return false;
    std::optional<glm::vec3> point;
    float speed = 7.0f;
    if (reason == 2) {
        const sim::Navigation& nav = *play.navigation;
        // The outline rows come from the pass when there is one; an empty span is handed over
        // otherwise.
        point = sim::nearest_point_outside(nav, robot.walker.body.position,
                                           graphs ? graphs->outline_rows(nav) : std::span<const sim::OutlineRows>());
    } else {
        const sim::RandomSource random = world_draws(play);
        point = sim::random_destination(*play.navigation, robot.walker.body.position, (type_word & kRangerBit) != 0, random);
        speed = (type_word & kRangerBit) ? 20.0f : 12.0f;
    }
    // Leaves before the trail is touched, so a failed search for a point changes nothing on the
    // robot.
    if (!point) return false;
    sim::Trail& trail = robot.trail;
    single_place(trail, *point, false);
    trail.records.clear();
    trail.speed = speed;
    trail.emptied = true;
    trail.off = 0;
    trail.due[0] = 0;
    // While this is set, walk_unit does not plan again for lack of progress, and it watches for
    // the trail to run empty.
    robot.walking_out = true;
    return true;
}

// The stuck check runs first, then the end of a walk-out. Both may replace the trail through
// walk_toward_goal.
void walk_unit(Play& play, std::size_t index, WalkGraphs* graphs) {
    if (index >= play.robots.size()) return;
    {
        auto& [id, robot] = play.robots[index];
        if (const auto step = sim::rewind_trail(robot.trail, robot.wizard)) {
            // How near counts as progress depends on the step's flag. With it set, a pair radius
            // of 1.2 is raised to 2.5 and one of 4 stays 4; without it the distance is 10.
            const float radius = step->second ? std::max(robot.pair.radius, 2.5f) : 10.0f;
            if (planar_distance(step->first, robot.walker.body.position) <= radius ||
                (robot_type_word(play, id) & kRangerBit)) {
                robot.trail.off = 0;
            } else if (++robot.trail.off >= 2 && !robot.walking_out) {
                // Reached on the second miss in a row. A robot on a building floor is put onto the
                // hallway before planning, so that the new route can start from inside. The miss
                // count also grows during a walk-out, without effect until that ends.
                if (const auto floor = floor_under(play, robot); floor && play.units[floor->building].type_word != kNoApproach)
                    capture_approach(play, index, floor->building, floor->node.first, static_cast<std::uint32_t>(floor->node.second));
                if (const auto walk = play.robots[index].second.walk) walk_toward_goal(play, index, *walk, graphs);
            }
        }
    }
    Robot& robot = play.robots[index].second;
    // Both lists must be empty: places still ahead or records still held mean the walk-out is not
    // over.
    if (robot.walking_out && robot.trail.places.empty() && robot.trail.records.empty()) {
        // Reset before the parked goal is planned, because that planning may start another
        // walk-out and set it again.
        robot.walking_out = false;
        // The parked goal is taken out before planning. walk_toward_goal may park the goal anew,
        // and clearing it afterwards would lose it.
        if (auto parked = std::exchange(robot.walk_parked, std::nullopt)) walk_toward_goal(play, index, *parked, graphs);
    }
}

// An id that matches no robot is ignored. The building case needs the approach to succeed before
// anything is queued or counted.
void settle_robot_walk(Play& play, std::uint64_t id) {
    const auto it = std::find_if(play.robots.begin(), play.robots.end(), [&](const auto& r) { return r.first == id; });
    if (it == play.robots.end()) return;
    const auto index = static_cast<std::size_t>(it - play.robots.begin());
    if (const auto floor = floor_under(play, it->second)) {
        // When the robot cannot be put onto the hallway, nothing more happens: no order is queued,
        // it is not counted as leaving, and its route is left as it is.
        if (!capture_approach(play, index, floor->building, floor->node.first, static_cast<std::uint32_t>(floor->node.second))) return;
        Robot& robot = play.robots[index].second;
        const std::int32_t logical = play.units[floor->building].logical_id;
        // The order names the building by its logical id, while the floor lookup works with the
        // object id, hence the conversion above.
        sim::queue_task(robot.behaviour, sim::Order{kLeaveBuilding, 0, sim::order_target::LogicId{logical}}, 2);
        play.construction.ways.leaving[id] = std::nullopt;
        return;
    }
    sim::set_walk_goal(it->second.trail, std::nullopt);
}

}  // namespace halvore::world

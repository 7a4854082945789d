#include "world/step/robot_conduct.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "platform/math.hpp"
#include "sim/navigation.hpp"
#include "sim/ops.hpp"
#include "sim/path.hpp"
#include "sim/wizard.hpp"
#include "world/bases/construction.hpp"
#include "world/play/capture.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"
#include "world/play/robot_view.hpp"
#include "world/play/walk.hpp"
#include "world/step/step.hpp"
#include "world/step/walker_host.hpp"

namespace halvore::world {

namespace {

constexpr double kTimerJitterMs = 448.0;
constexpr double kDepartureWatchMs = 20000.0;
constexpr std::uint32_t kNoLeaveBuilding = 0x80002000;
constexpr std::uint32_t kRangerBit = 0x20000000;

const sim::Task& current_task(const Robot& robot) {
    static const sim::Task stop = sim::task::Stop{};
    return robot.behaviour.tasks.empty() ? stop : robot.behaviour.tasks.back();
}

template <class T>
bool task_is(const Robot& robot) {
    return std::holds_alternative<T>(current_task(robot));
}

bool trail_idle(const sim::Trail& trail) { return trail.places.empty() && trail.records.empty(); }

// The building (object id, part, node) whose standing face the walker stands on.
struct OnBuilding {
    std::uint64_t object = 0;
    NodeAt node{};
};
std::optional<OnBuilding> standing_on_building(const Play& play, const Robot& robot) {
    const auto& ground = robot.walker.ground;
    if (!ground || !ground->solid) return std::nullopt;
    const auto [b, f] = *ground->solid;
    if (b >= play.units.size() || play.units[b].kind != 0) return std::nullopt;
    const auto node = standing_node_at(play, b, f);
    if (!node) return std::nullopt;
    return OnBuilding{b, *node};
}

// The node's damage stage, counting a missing part, life or node as the first.
std::uint8_t node_stage(const Play& play, std::uint64_t object, NodeAt at) {
    const sim::Target* target = sim::target_at(play.battle.combat, object);
    if (!target || at.first >= target->parts.size() || !target->parts[at.first].life) return 0;
    const auto& nodes = target->parts[at.first].life->nodes;
    if (at.second >= nodes.size()) return 0;
    const sim::NodeLife& n = nodes[at.second];
    return std::min<std::uint8_t>(n.stage, n.stages == 0 ? 0 : static_cast<std::uint8_t>(n.stages - 1));
}

bool target_alive(const Play& play, std::uint64_t id) {
    return id < play.battle.combat.targets.size() && play.battle.combat.targets[id].alive;
}

// Step 1: an idle robot on an intact building face is told to leave it.
void leave_building_when_idle(Play& play, Robot& robot) {
    const auto on = standing_on_building(play, robot);
    if (!on || !task_is<sim::task::Stop>(robot)) return;
    if (play.units[on->object].type_word == kNoLeaveBuilding || !target_alive(play, on->object)) return;
    if (node_stage(play, on->object, on->node) != 0) return;
    robot.order = sim::Order{20, 0, sim::order_target::NotDefined{}};
    sim::assign_task(robot.behaviour, *robot.order);
}

// Step 2: a departure that makes no progress for too long is started again.
void watch_departure(Play& play, std::size_t index, double now) {
    const std::uint64_t id = play.robots[index].first;
    Robot& robot = play.robots[index].second;
    auto& leaving = play.construction.ways.leaving;
    if (!task_is<sim::task::Leave>(robot)) {
        leaving.erase(id);
        return;
    }
    auto entry = leaving.try_emplace(id, now).first;
    if (trail_idle(robot.trail)) return;
    const std::optional<double> since = entry->second;
    if (!since || now - *since <= kDepartureWatchMs) return;  // a time that is not a number fires
    const auto on = standing_on_building(play, robot);
    if (!on) return;
    capture_approach(play, index, on->object, on->node.first, static_cast<std::uint32_t>(on->node.second));
    entry->second = now;
    sim::clear_trail(robot.trail);
    robot.behaviour.tasks.back() = sim::task::Leave{};
}

bool nav_triangle_at(const sim::Navigation& nav, float x, float y) {
    return sim::areal_open_at(nav, x, y) && !sim::nav_gap_at(nav, x, y);
}

// Step 4: an idle robot left where it may not stand walks out.
void check_arrival(Play& play, std::size_t index, WalkGraphs* graphs) {
    Robot& robot = play.robots[index].second;
    const sim::Walker& walker = robot.walker;
    if (!trail_idle(robot.trail) || robot.trail.on || robot.walking_out || task_is<sim::task::Shutdown>(robot)) return;
    const float speed = std::fabs(walker.limits.top_speed[1]);
    if (!(speed > std::fabs(walker.controller.triples[1][1])) || !(speed > 0.5f) || !play.navigation) return;
    const glm::vec3 p = walker.body.position;
    if (nav_triangle_at(*play.navigation, p.x, p.y))
        walk_out(play, index, 2, graphs);
    else if (sim::areal_index_at(*play.navigation, p.x, p.y) && !sim::areal_open_at(*play.navigation, p.x, p.y))
        walk_out(play, index, 1, graphs);
}

// Every standing building as a capture search sees it: where it may be entered (its capture
// point) and the points around it, and whether it is finished and so may be taken.
std::vector<sim::CaptureSite> capture_sites(Play& play) {
    const std::vector<std::uint64_t> buildings = collect_capture_candidates(play);
    std::vector<sim::CaptureSite> sites;
    sites.reserve(buildings.size());
    for (CaptureArea& area : capture_areas(play, buildings)) {
        sim::CaptureSite& site = sites.emplace_back();
        site.points = std::move(area.points);
        site.has_entry = area.capture_point.has_value();
        site.entry_point = area.capture_point.value_or(glm::vec3(0.0f));
        site.building = area.logical_id;
        site.capturable = area.finished;
    }
    return sites;
}

// A clan's grazing zone, kept for a while and then drawn afresh from the clan's zones with the
// world's grazing generator; none for a clan without zones.
std::optional<sim::Pasture> clan_pasture(Play& play, std::int64_t clan, double now) {
    if (clan < 0 || static_cast<std::uint64_t>(clan) >= play.clans.size()) return std::nullopt;
    const auto& zones = play.clans[static_cast<std::size_t>(clan)].zones;
    if (zones.empty()) return std::nullopt;
    auto& slots = play.grazing.clans;
    if (slots.size() <= static_cast<std::size_t>(clan)) slots.resize(static_cast<std::size_t>(clan) + 1);
    ClanPasture& slot = slots[static_cast<std::size_t>(clan)];
    if (!slot.current || now >= slot.until_ms || *slot.current >= zones.size()) {
        const float u = sim::walk_random(play.grazing.seed);
        const float pick = sim::walk_random(play.grazing.seed);
        slot.until_ms = now + 59968.0 + static_cast<double>(u) * 120000.0;
        const auto n = static_cast<float>(zones.size());
        slot.current = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(pick * n)), zones.size() - 1);
    }
    const formats::Zone& zone = zones[*slot.current];
    return sim::Pasture{zone.position, zone.inner, zone.outer};
}

// Whether a building still keeps the robots that leave it: while it is being put up or upgraded,
// the robots sent off its site wait outside.
bool building_busy(const Play& play, std::int32_t logical) {
    for (const ConstructionSphere& sphere : play.construction.spheres)
        if (sphere.target < play.units.size() && play.units[sphere.target].kind == 0 &&
            play.units[sphere.target].logical_id == logical)
            return sphere.phases == PhaseList::NewBuilding || sphere.phases == PhaseList::Upgrade;
    return false;
}

// A level look along the heading, as sim::look_direction gives it. Most robots keep their
// heading from one step to the next: the last answers are kept by the heading's bits.
glm::vec3 level_facing(float yaw) {
    struct Kept {
        std::uint32_t bits = 0;
        bool set = false;
        glm::vec3 facing{0.0f};
    };
    thread_local std::array<Kept, 1024> kept{};
    const auto bits = std::bit_cast<std::uint32_t>(yaw);
    Kept& k = kept[(bits * 0x9E3779B1u) >> 22];
    if (!k.set || k.bits != bits) k = {bits, true, sim::look_direction(glm::vec2(0.0f), yaw)};
    return k.facing;
}

// Plans the robot's steps on its trail while the world sees the robot's record as a trail moved
// out of it would leave it (no places, no records, the rest as it was), which the host reads
// among the other robots'. The trail is planned in a scratch of the thread's whose lists trade
// places with the robot's, so that no list is made each time; the wizard is planned in place,
// as the host reads no robot's.
void plan_steps(Robot& robot, const sim::WalkerUnit& unit, bool guided, sim::WalkerHost& host) {
    thread_local sim::Trail planned;
    // Each member is carried over: one more fails to bind here.
    auto& [places, records, on, speed, emptied, off, due] = robot.trail;
    planned.places.swap(places);
    planned.records.swap(records);
    planned.on = on;
    planned.speed = speed;
    planned.emptied = emptied;
    planned.off = off;
    planned.due = due;
    sim::plan_walker_steps(planned, robot.wizard, unit, robot.flyer, guided, host);
    places.swap(planned.places);
    records.swap(planned.records);
    on = planned.on;
    speed = planned.speed;
    emptied = planned.emptied;
    off = planned.off;
    due = planned.due;
    planned.places.clear();
    planned.records.clear();
}

// The unpriced offers of the service places open to the robot's clan (service_offers of
// service_places_for, which reads the robot only for its clan), kept by the pass's graphs.
const std::vector<sim::DockOffer>& clan_service_offers(const Play& play, std::uint64_t id, WalkGraphs& graphs) {
    const std::optional<std::int64_t> clan = id < play.units.size() ? play.units[id].clan : std::nullopt;
    std::vector<WalkGraphs::ClanOffers>& kept = graphs.clan_offers();
    for (const WalkGraphs::ClanOffers& k : kept)
        if (k.clan == clan) return k.offers;
    kept.push_back({clan, service_offers(service_places_for(play, id))});
    return kept.back().offers;
}

// Fills `v` as a view made afresh would be. The hooks over the ground and the buildings read only
// the world and its navigation, which `hooks` names: a view kept over the pass keeps those made
// for the same ones.
void task_view_into(Play& play, std::size_t index, MachineStepLists& lists, sim::TaskView& v, ViewHooks& hooks) {
    const auto& [id, robot] = play.robots[index];
    const Unit* unit = id < play.units.size() ? &play.units[id] : nullptr;
    v.inside.reset();
    if (const auto on = standing_on_building(play, robot)) v.inside = play.units[on->object].logical_id;
    // The robot's record is the first with its id (the step's table says which): no search.
    const Robot* first = first_robot_of(play, lists, id);
    const Condition c = first ? unit_life_and_energy(play, id, first, &lists.first_sites) : unit_life_and_energy(play, id);
    v.life = c.life;
    v.charge = c.energy;
    v.ammo = c.ammo;
    v.guns_low = c.low;
    v.seen = machine_contacts(play, index, false, lists, unit ? unit->logical_id : -1, unit ? unit->clan : std::nullopt);
    const sim::Task& current = current_task(robot);
    v.capture_sites.clear();
    if (const auto* s = std::get_if<sim::task::Search>(&current); s && !std::holds_alternative<sim::search::Enemies>(s->search))
        v.capture_sites = capture_sites(play);
    v.now_ms = robot.time_ms;
    v.grazer = unit && (unit->type_word & kRangerBit) != 0;
    v.emplacement = false;
    v.docks.clear();
    const bool service = std::holds_alternative<sim::task::Reload>(current) || c.life < 0.5f || c.energy < 0.5f || c.low;
    if (service) {
        // Routes are searched only for a choice that compares them; the other offers go unpriced.
        if (sim::docks_priced(robot.behaviour, v)) {
            const std::vector<ServiceCandidate> places = service_places_for(play, id);
            if (!places.empty()) v.docks = resolve_building_targets(play, id, places, &lists.walk_graphs);
        } else {
            v.docks = clan_service_offers(play, id, lists.walk_graphs);
        }
    }
    const sim::Navigation* nav = play.navigation ? &*play.navigation : nullptr;
    const Play* world = &play;
    if (hooks != ViewHooks{world, nav}) {
        hooks = {world, nav};
        v.walkable = [nav](float x, float y) { return !nav || sim::areal_open_at(*nav, x, y); };
        v.building_sphere = [world](std::int32_t logical) -> std::optional<sim::BuildingSphere> {
            for (std::uint64_t b = 0; b < world->units.size(); ++b)
                if (world->units[b].kind == 0 && world->units[b].logical_id == logical) {
                    const sim::Target* t = sim::target_at(world->battle.combat, b);
                    if (!t || b >= world->battle.combat.targets.size()) return std::nullopt;
                    return sim::BuildingSphere{t->centre, t->radius};
                }
            return std::nullopt;
        };
        v.holds_unit = [world](std::int32_t logical) { return building_busy(*world, logical); };
    }
    v.current_pasture = nullptr;
    if (unit && unit->clan && (unit->type_word & kRangerBit) != 0) {
        Play* grazing = &play;
        const std::int64_t clan = *unit->clan;
        const double now = robot.time_ms;
        v.current_pasture = [grazing, clan, now] { return clan_pasture(*grazing, clan, now); };
    }
    v.bounds = {play.ground.bounds_min.x, play.ground.bounds_min.y, play.ground.bounds_max.x, play.ground.bounds_max.y};
    v.position = robot.walker.body.position;
    v.flyer = robot.flyer;
    v.armed = !robot.guns.empty();
    v.walk_done = robot.walk_done;
    v.walk_refused = robot.walk_refused;
    v.trail_on = robot.flyer && !robot.trail.on;
    v.size_class = robot.size_class;
}

}  // namespace

sim::TaskView task_view(Play& play, std::size_t index, MachineStepLists& lists) {
    sim::TaskView v;
    ViewHooks hooks{};
    task_view_into(play, index, lists, v, hooks);
    return v;
}

double next_walk_due(std::uint32_t& walk_seed, double now_ms) {
    const float u = sim::walk_random(walk_seed);
    return now_ms + kTimerJitterMs + static_cast<double>(u) * kTimerJitterMs;
}

void robot_conduct(Play& play, std::size_t index, std::uint8_t driver_mode, const StepState& state,
                   MachineStepLists& lists) {
    const std::uint64_t id = play.robots[index].first;
    Robot& robot = play.robots[index].second;
    const double now = robot.time_ms;
    const bool repair_before = robot.behaviour.repair;
    const std::uint32_t type_word = id < play.units.size() ? play.units[id].type_word : 0;

    leave_building_when_idle(play, robot);
    watch_departure(play, index, now);

    // Step 3: one of the two walking timers.
    auto& due = robot.trail.due;
    int timer = -1;
    if (now > due[0] || due[0] == 0) timer = 0;
    else if (due[1] == 0 || now > due[1]) timer = 1;
    if (timer >= 0) {
        due[static_cast<std::size_t>(timer)] = next_walk_due(play.walk_seed, now);
        if (timer == 0) walk_unit(play, index, &lists.walk_graphs);
        check_arrival(play, index, &lists.walk_graphs);
        if (timer == 0) robot.walk_done = trail_idle(robot.trail);
    }

    // The service offers reach the task through its view, which chooses one and walks there.
    // One view for the pass's robots, filled for each: its lists and hooks are not made again.
    sim::TaskView& view = lists.conduct_view.view;
    task_view_into(play, index, lists, view, lists.conduct_view.hooks);
    const sim::TaskStep step = sim::step_task(robot.behaviour, view);

    // Step 9: the walk request.
    bool changed = false;
    if (!std::holds_alternative<sim::walk::Keep>(step.walk)) {
        if (robot.walking_out) {
            if (!std::holds_alternative<sim::walk::Clear>(step.walk)) {
                robot.walk = step.walk;
                robot.walk_parked = step.walk;
            }
        } else if (std::holds_alternative<sim::walk::Clear>(step.walk)) {
            robot.walk.reset();
            if (!trail_idle(robot.trail)) {
                sim::clear_trail(robot.trail);
                changed = true;
            }
        } else {
            robot.walk = step.walk;
            walk_toward_goal(play, index, step.walk, &lists.walk_graphs);
            changed = true;
        }
    }
    if (timer >= 0 && !changed && robot.trail.off != 0 && !robot.walking_out) {
        if (!robot.walk) robot.trail.off = 0;
        else walk_toward_goal(play, index, *robot.walk, &lists.walk_graphs);
    }
    if (timer == 1) walk_unit(play, index, &lists.walk_graphs);

    // Steps 10 and 11: footsteps and the wizard's point.
    const float yaw = robot.walker.body.yaw;
    const glm::vec3 facing = level_facing(yaw);
    if (timer >= 0 || changed) {
        const glm::vec3 right{platform::math::cos(yaw), platform::math::sin(yaw), 0.0f};
        const glm::vec3 v = robot.walker.body.velocity;
        const sim::WalkerUnit unit{now, robot.walker.body.position, right * v.x + facing * v.y + glm::vec3(0, 0, v.z),
                                   facing, std::fabs(robot.walker.limits.turn.z)};
        // The host reads the other robots' trails: this one's are out of the record while it plans.
        PlayWalkerHost host(play, id, robot.flyer, (type_word & kRangerBit) != 0);
        plan_steps(robot, unit, (type_word & kRangerBit) != 0, host);
    }
    robot.walker.drive = sim::step_wizard(robot.wizard, now, robot.walker.body.position, facing, state.step_ms);

    if (driver_mode >= 2) {
        const bool guided = (type_word & kRangerBit) != 0;
        choose_robot_target(robot, id, type_word, TargetRequest{step.fire, false}, lists.agents, play.battle,
                            play.hero.lives, play.ground, guided, false);
    }
    if (play.driving && play.driving->target == id && robot.behaviour.repair != repair_before)
        play.driving->pilot.switches.repair = robot.behaviour.repair;
}

}  // namespace halvore::world

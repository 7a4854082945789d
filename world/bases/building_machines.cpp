/*
 * Runs each building's controller as a small state machine with its own clock. share_controller
 * makes the machine; run_building_machine looks it up by building id, lets
 * route_through_controller bring it up to now, and then carries out the components of the states
 * it entered. Movement and effect are kept apart: the walk touches the machine alone and returns
 * time-stamped steps, and the world changes while those steps are played in order. The goal is
 * read from the machine's code at each step, so a change of code turns the walk at the next idle
 * state.
 */
#include "world/bases/building_machines.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "platform/arith.hpp"
#include "sim/explosion.hpp"
#include "sim/machine.hpp"
#include "world/bases/building_creation.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_fx.hpp"
#include "world/step/effect_lists.hpp"

namespace halvore::world {

namespace {

// Milliseconds. The lower bound also makes the clock advance on each state entered, so the walk
// reaches now in a bounded number of steps.
constexpr double kShortestState = 10;
constexpr double kLongestState = 5000;
// A quarter of the largest finite float: whatever it hits dies.
constexpr float kBlastDamage = std::bit_cast<float>(0x7E7FFFFFu);

// A path may end in an idle state, and a machine standing in one may choose a new path.
bool destination(const formats::State& state) { return (state.mode & sim::kModeIdle) != 0; }

bool applies(const formats::State& state, std::int32_t code) {
    return formats::state_applies(state, {}, {}, code);
}

// Leaves the queue alone while the machine is between idle states, so a path once begun runs on to
// the next of them. A machine without a current state searches from state 0.
void choose_path(BuildingMachine& m) {
    const auto& states = m.controller.states;
    if (m.current && (*m.current >= states.size() || !destination(states[*m.current]))) return;
    const auto from = static_cast<std::int32_t>(m.current.value_or(0));
    // An idle state that already fits the code is kept by a path from it to itself, before other
    // goals are weighed.
    if (m.current && applies(states[*m.current], m.code))
        if (auto self = formats::state_path(m.controller, *m.costs, from, from)) {
            m.queue.assign(self->first.begin(), self->first.end());
            return;
        }
    // Otherwise the cheapest path to another fitting idle state wins; with equal costs the lower
    // state index stays. If none is found the queue is left as it was.
    std::optional<std::pair<std::vector<std::int32_t>, float>> best;
    for (std::size_t j = 0; j < states.size(); ++j) {
        if (static_cast<std::int32_t>(j) == from || !destination(states[j]) || !applies(states[j], m.code)) continue;
        auto path = formats::state_path(m.controller, *m.costs, from, static_cast<std::int32_t>(j));
        if (path && (!best || platform::total_order_less(path->second, best->second))) best = std::move(path);
    }
    if (best) m.queue.assign(best->first.begin(), best->first.end());
}

std::vector<ComponentEvent> state_components(const formats::Controller& controller, const formats::State& state) {
    std::vector<ComponentEvent> out;
    const std::vector<formats::Reference> active =
        formats::active_references(formats::group_references(controller, state.actions), formats::Switches{});
    for (const auto& [kind, value, second] : collect_component_words(active))
        out.push_back({static_cast<std::uint32_t>(kind), value, second});
    return out;
}

// A varied state differs by up to an eighth either way: a length of 1000 gives 875 to just under
// 1125. The first draw from share_controller's seeds is about 0.870, which makes it about 1092.5.
// Each call for a varied state advances the jitter, so the order of calls decides the lengths.
double state_length(BuildingMachine& m, const formats::State& state) {
    double u = state.length;
    if (state.mode & sim::kModeVaried) {
        Stride& j = m.jitter;
        j.a = static_cast<std::uint16_t>((2u * j.a) ^ j.b);
        j.b = static_cast<std::uint16_t>(j.a ^ (j.b >> 1));
        u += (j.b / 65536.0 - 0.5) * 62.5 * u / 250.0;
    }
    // A NaN length runs as the shortest state.
    if (!(u >= kShortestState)) u = kShortestState;
    return std::min(kLongestState, u);
}

// The last task in the list alone counts; an upgrade further down does not shield the robot.
bool working_inside(const Robot& robot) {
    if (robot.behaviour.tasks.empty()) return false;
    const auto* upgrade = std::get_if<sim::task::Upgrade>(&robot.behaviour.tasks.back());
    return upgrade && upgrade->state == sim::UpgradeState::Working;
}

bool in_reach(const sim::Target& target, glm::vec3 centre, float radius) {
    return target.alive && glm::length(target.centre - centre) <= target.radius + radius;
}

// Robots first, then placed objects, then the hero; the building itself is spared, and so are
// robots at work inside a building.
std::vector<sim::Event> blast(Play& play, std::uint64_t id, std::pair<glm::vec3, float> sphere) {
    // The hits are gathered before any damage is dealt, so the damage to one target cannot change
    // who else is in reach. Ids index the combat targets, and those past its end are skipped.
    auto& combat = play.battle.combat;
    std::vector<std::uint64_t> hit;
    for (const auto& [other, robot] : play.robots)
        if (other != id && other < combat.targets.size() && !working_inside(robot) &&
            in_reach(combat.targets[other], sphere.first, sphere.second))
            hit.push_back(other);
    for (std::uint64_t other = 0; other < play.units.size(); ++other)
        if (other != id && (play.units[other].kind == 2 || play.units[other].kind == 3) &&
            other < combat.targets.size() && in_reach(combat.targets[other], sphere.first, sphere.second))
            hit.push_back(other);
    std::vector<sim::Event> events;
    for (const std::uint64_t other : hit) {
        auto more = sim::damage_target(combat, other, kBlastDamage);
        events.insert(events.end(), more.begin(), more.end());
    }
    // The hero on foot takes it over his own part lives, which he holds outside the combat record
    // until its phase lends them.
    const sim::Target* hero = combat.hero ? &*combat.hero : nullptr;
    if (hero && !hero_down(play) && !hero_aboard(play) &&
        glm::length(hero->centre - sphere.first) <= hero->radius + sphere.second)
        (void)sim::split_over_lives(hero_node_lives(play), kBlastDamage);
    return events;
}

}  // namespace

BuildingMachine share_controller(const formats::Controller& controller, double clock_ms,
                                 std::pair<glm::vec3, float> sphere) {
    BuildingMachine m;
    m.controller = controller;
    m.costs = std::make_shared<const std::vector<float>>(formats::state_transition_costs(controller));
    m.clock_ms = clock_ms;
    m.sphere = sphere;
    // The seeds must not both be zero: the draw would then stay at zero and each varied state
    // would run at its shortest. They are the same for each machine, so equal walks get equal
    // lengths.
    m.jitter = {0xF491, 0x2545};
    return m;
}

// The clock holds the time at which the next state is entered. With the clock at 0, now at 250 and
// states of 100, steps are stamped 0, 100 and 200, and the clock is left at 300.
std::vector<MachineStep> route_through_controller(BuildingMachine& m, double now_ms) {
    std::vector<MachineStep> steps;
    if (!m.costs) m.costs = std::make_shared<const std::vector<float>>(formats::state_transition_costs(m.controller));
    int taken = 0;
    while (now_ms >= m.clock_ms && taken < kMaxMachineSteps) {
        choose_path(m);
        // With nothing queued the machine enters its current state again, and that state's
        // components are returned once more.
        if (!m.queue.empty()) {
            m.current = m.queue.front();
            m.queue.pop_front();
        } else if (!m.current) {
            break;
        }
        if (*m.current >= m.controller.states.size()) {
            // A path into no state: the machine stays where it is.
            m.current.reset();
            break;
        }
        const formats::State& state = m.controller.states[*m.current];
        steps.push_back({m.clock_ms, state_components(m.controller, state)});
        m.clock_ms += state_length(m, state);
        ++taken;
    }
    // At the cap the remaining backlog is dropped. With states of 10 ms, 4000 steps cover 40
    // seconds; a machine 60 seconds behind skips the other 20.
    if (taken == kMaxMachineSteps) m.clock_ms = now_ms;
    return steps;
}

std::vector<sim::Event> run_building_machine(Play& play, std::uint64_t id, double now_ms) {
    const auto found = play.construction.machines.find(id);
    if (found == play.construction.machines.end()) return {};
    const std::vector<MachineStep> steps = route_through_controller(found->second, now_ms);
    // Copied, so that the steps below need nothing more from the map entry while their actions
    // change the world.
    const std::pair<glm::vec3, float> sphere = found->second.sphere;
    std::vector<sim::Event> events;
    for (const MachineStep& step : steps)
        for (const ComponentEvent& e : step.events) {
            const owner::Building owner{id, static_cast<std::uint32_t>(e.value)};
            switch (e.kind) {
                case kHideComponent: play.construction.hidden.insert(id); break;
                case kShowComponent: play.construction.hidden.erase(id); break;
                case kRestartEffectsComponent:
                    // The effects restart at the step's own time, not at now, so a late run keeps
                    // their timing. A negative second value passes false and 0; 500 passes true
                    // and 500.
                    restart_effects_of_owner(play.fx, owner, step.time_ms, e.second >= 0,
                                             static_cast<std::uint32_t>(std::max(e.second, 0)));
                    break;
                case kEffectsOnComponent: switch_effects_of_owner(play.fx, owner, true); break;
                case kEffectsOffComponent: switch_effects_of_owner(play.fx, owner, false); break;
                case kPlaceComponent: place_unplaced_building(play, id, step.time_ms); break;
                case kBlastComponent: {
                    auto more = blast(play, id, sphere);
                    events.insert(events.end(), more.begin(), more.end());
                    break;
                }
                default: break;
            }
        }
    return events;
}

std::optional<formats::Controller> root_part_controller(Assembly& assembly, std::string_view path) {
    const auto rows = shared_parts(assembly, kBuildingKind, path);
    if (!rows) return std::nullopt;
    const auto root = std::find_if(rows->begin(), rows->end(), [](const PartRow& r) { return r.parent == -1; });
    if (root == rows->end()) return std::nullopt;
    // Two failures are told apart by the result, no answer and a null controller; both end as none
    // here. The caller gets its own copy.
    auto controller = part_controller(assembly, root->name);
    if (!controller || !*controller) return std::nullopt;
    return **controller;
}

std::vector<sim::Event> collect_machine_events(Play& play, std::span<const std::uint64_t> ids, double now_ms) {
    std::vector<sim::Event> events;
    for (const std::uint64_t id : ids) {
        auto more = run_building_machine(play, id, now_ms);
        events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return events;
}

glm::vec3 box_corner(glm::vec3 minimum, glm::vec3 maximum, const sim::Part& part, std::size_t node,
                     std::array<std::uint8_t, 3> corner) {
    // The scale is applied before the pose. With minimum (-1, -2, 0), maximum (1, 2, 3), scale 2
    // and corner {1, 0, 1}, the point (1, -2, 3) becomes (2, -4, 6) and is then posed.
    const glm::vec3 p{corner[0] ? maximum.x : minimum.x, corner[1] ? maximum.y : minimum.y,
                      corner[2] ? maximum.z : minimum.z};
    return glm::vec3(formats::apply_pose(part.nodes[node], glm::dvec3(p * part.scale)));
}

}  // namespace halvore::world

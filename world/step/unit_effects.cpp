/*
 * Brings the effect instances in the Play's Fx into line with the units that own them. Instances
 * are found by comparing owners, so the numbers built into an owner here must match those used
 * when the effect was made. Building states, speed, spin and life ratios are written first, then
 * the switches from critical turns, and the guns come last. Whether a gun's effects exist is
 * remembered in its part's running flag, and one flag on the Play tells the first gun pass from
 * later ones. Building and robot values are looked up through an index of robots built once per
 * phase.
 */
#include "world/step/unit_effects.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <glm/geometric.hpp>

#include "sim/damage.hpp"
#include "sim/guns.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/step/controller_effects.hpp"
#include "world/step/effect_lists.hpp"

namespace halvore::world {

namespace {

constexpr std::int32_t kGunComponent = 2;
// Covers bits 5 to 7 of a node's status, and one of them is enough: status 0x20 hides the effect,
// 0x1F does not.
constexpr std::uint32_t kDamagedStatus = 0xE0;
constexpr std::size_t kRecoveredSwitch = 14;
constexpr std::int32_t kCriticalSlot = 6;
constexpr std::int32_t kRecoveredSlot = 7;
constexpr double kFirstGunEffectsLeadMs = 1000.0;

const Building* building_of(const Play& play, std::uint64_t target) {
    for (const Building& b : play.buildings)
        if (b.target == target) return &b;
    return nullptr;
}

// The node a placed effect reads: its own, or that of the first of its control points.
std::optional<std::uint64_t> placed_node(const BuildingEffects& entry, const EffectAnchor& anchor) {
    // An effect tied to control points takes its node from the first point alone; an index past
    // the entry's points or a negative node gives none, and the caller then skips the effect.
    if (const auto* node = std::get_if<GunEffect::Node>(&anchor)) return node->node;
    const auto& points = std::get<GunEffect::Points>(anchor).points;
    if (points[0] >= entry.points.size()) return std::nullopt;
    const auto node = static_cast<std::int32_t>(entry.points[points[0]].a[1]);
    if (node < 0) return std::nullopt;
    return static_cast<std::uint64_t>(node);
}

// The building's own channel is asked first and the robot's device only when that gives nothing. A
// found value is clamped to 0 to 1, so 1.7 becomes 1; a missing one stays missing, which is not
// the same as 0.
std::optional<float> placed_value(const Building* building, const RobotIndex& robots, const BuildingEffects& entry,
                                  std::uint64_t node) {
    std::optional<float> value;
    if (building) value = building_channel_value(*building, entry.part, static_cast<std::int32_t>(node));
    if (!value)
        if (const Robot* robot = robots.find(entry.target)) value = device_value(*robot, entry.part, node);
    if (value) value = std::clamp(*value, 0.0f, 1.0f);
    return value;
}

// Parts without life add nothing to either sum, so the current total and the maximum cover the
// same parts.
float sum_lives(const sim::Target& target, bool max) {
    float total = 0;
    for (const sim::Part& part : target.parts)
        if (part.life) total += max ? sim::life_max_total(*part.life) : sim::life_total(*part.life);
    return total;
}

// The flag of the last turn of `id`, when it has one.
std::optional<bool> turn_of(std::span<const std::pair<std::uint64_t, bool>> turns, std::uint64_t id) {
    // The scan runs to the end, so the latest turn wins: critical followed by recovered for the
    // same id gives false.
    std::optional<bool> flag;
    for (const auto& [object, critical] : turns)
        if (object == id) flag = critical;
    return flag;
}

void set_life(Fx& fx, const Owner& owner, float ratio) {
    for (FxEntry& entry : fx.instances)
        if (entry.owner == owner) entry.instance.life = ratio;
}

// Owners of other kinds, such as the chassis, give none, and speed and spin then leave their
// instances alone.
std::optional<std::uint64_t> unit_of(const Owner& owner) {
    if (const auto* o = std::get_if<owner::Building>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Gun>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Shot>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Shield>(&owner)) return o->first;
    return std::nullopt;
}

// Emplacements are not in the index, so their effects are left as they are. Speed counts only
// under a command: a robot still sliding with no command set shows speed 0, and spin follows the
// same rule with its own setting.
void apply_speed_and_spin(Play& play, const RobotIndex& robots) {
    for (FxEntry& entry : play.fx.instances) {
        const auto unit = unit_of(entry.owner);
        if (!unit) continue;
        const Robot* robot = robots.find(*unit);
        if (!robot) continue;
        const sim::WalkerBody& body = robot->walker.body;
        entry.instance.speed = body.command != glm::vec3(0.0f) ? glm::length(body.velocity) : 0.0f;
        entry.instance.spin = body.spin_set != glm::vec3(0.0f) ? glm::length(body.spin) : 0.0f;
    }
}

struct SwitchItem {
    Owner owner;
    bool on = false;
};

// Refreshes the life ratio of every building entry that has life, but collects switch items only
// for those that turned in this step.
void building_turns(Play& play, std::span<const std::pair<std::uint64_t, bool>> turns, std::vector<SwitchItem>& items) {
    const auto& targets = play.battle.combat.targets;
    for (const BuildingEffects& entry : play.building_effects) {
        if (entry.target >= targets.size()) continue;
        const float max = sum_lives(targets[entry.target], true);
        // The negated test skips a zero maximum and one that is not a number, so the division
        // below is always by a positive sum.
        if (!(max > 0)) continue;
        const float ratio = sum_lives(targets[entry.target], false) / max;
        for (const Placed& placed : entry.effects)
            set_life(play.fx, owner::Building{entry.target, static_cast<std::uint32_t>(placed.id)}, ratio);
        const auto critical = turn_of(turns, entry.target);
        if (!critical) continue;
        formats::Switches switches{};
        switches[kRecoveredSwitch] = *critical ? 0 : 1;
        // The part sits in the upper 16 bits of the effect number: part 2 with number 5 gives
        // 0x20005.
        const auto part_base = static_cast<std::uint32_t>(entry.part) << 16;
        for (const auto& [number, on] : collect_controller_links(*critical ? entry.critical : entry.recovered, switches))
            items.push_back({owner::Building{entry.target, part_base + static_cast<std::uint32_t>(number)}, on});
    }
}

void chassis_turns(Play& play, std::span<const std::pair<std::uint64_t, bool>> turns, std::vector<SwitchItem>& items) {
    float life = 0, max = 0;
    for (const auto& l : play.hero.lives)
        if (l) {
            life += sim::life_total(*l);
            max += sim::life_max_total(*l);
        }
    if (!(max > 0)) return;
    for (const NodeEffect& entry : play.chassis_effects) set_life(play.fx, owner::Chassis{entry.id}, life / max);
    // The hero is not among the targets; its turns carry the id one past the last target, so with
    // 40 targets it is 40.
    const auto critical = turn_of(turns, play.battle.combat.targets.size());
    if (!critical) return;
    const sim::Walker& walker = play.hero.robot.walker;
    // The chassis starts from the switches of the surface under the walker, so its links can
    // depend on the ground; the recovered switch is added on top.
    formats::Switches switches = walker_surface_switches(play, walker);
    if (!*critical) switches[kRecoveredSwitch] = 1;
    const auto slot = formats::controller_slot_references(walker.controller, *critical ? kCriticalSlot : kRecoveredSlot);
    for (const auto& [number, on] : collect_controller_links(slot, switches)) items.push_back({owner::Chassis{number}, on});
}

}  // namespace

// Stores pointers into the caller's records, so the index must not outlive them or a change that
// moves them. With ids 3 and 9000 for two robots the bound is 4104: the table gets 4 slots, and
// 9000 goes to the list.
RobotIndex::RobotIndex(std::span<const std::pair<std::uint64_t, Robot>> robots) {
    // Robots are objects, so their ids stay below the objects' count; a table by id up to a few
    // times the robots' count (or a floor) holds them, and a damaged id goes to the short list.
    const std::uint64_t bound = std::uint64_t{4} * robots.size() + 4096;
    std::uint64_t below = 0;
    for (const auto& [id, robot] : robots)
        if (id < bound) below = std::max(below, id + 1);
    by_id_.assign(below, nullptr);
    for (const auto& [id, robot] : robots) {
        if (id < bound) by_id_[id] = &robot;
        else beyond_.emplace_back(id, &robot);
    }
}

// A slot no robot filled gives null. The list is scanned to its end because a later duplicate must
// win there as well, just as it overwrites the slot in the table.
const Robot* RobotIndex::find(std::uint64_t id) const {
    if (id < by_id_.size()) return by_id_[id];
    const Robot* found = nullptr;
    for (const auto& [other, robot] : beyond_)
        if (other == id) found = robot;
    return found;
}

RobotIndex index_robot_records(std::span<const std::pair<std::uint64_t, Robot>> robots) { return RobotIndex(robots); }

std::vector<std::pair<std::int32_t, bool>> collect_controller_links(const std::vector<formats::Reference>& references,
                                                                    const formats::Switches& switches) {
    std::vector<std::pair<std::int32_t, bool>> links;
    const std::vector<formats::Reference> active = formats::active_references(references, switches);
    for (const SwitchLink& link : collect_switch_links(active)) links.emplace_back(link.effect, link.on);
    return links;
}

// Gathers a state for each effect under its target and effect id, then hands them to the Fx in one
// call. An entry whose target or part is out of range, or an effect without a position or node,
// contributes no state.
void apply_building_point_states(Play& play, const RobotIndex& robots) {
    const auto& targets = play.battle.combat.targets;
    PartStates states;
    for (const BuildingEffects& entry : play.building_effects) {
        if (entry.target >= targets.size() || entry.part >= targets[entry.target].parts.size()) continue;
        const sim::Part& part = targets[entry.target].parts[entry.part];
        const Building* building = building_of(play, entry.target);
        for (const Placed& placed : entry.effects) {
            const auto frame = effect_point_position(entry, part, placed.on);
            if (!frame) continue;
            const auto node = placed_node(entry, placed.on);
            if (!node) continue;
            PartState state;
            state.frame = *frame;
            // The value may come from another node through timed_by, while the damage below is
            // read from the node the effect hangs on.
            state.level = placed_value(building, robots, entry, placed.timed_by.value_or(*node));
            if (part.life && *node < part.life->nodes.size()) {
                const sim::NodeLife& life = part.life->nodes[*node];
                // The stage is capped at the last one: with 3 stages, stage 5 counts as 2. With 0
                // or 1 stages it counts as 0 and the flag stays false; without the test for 0 the
                // subtraction would wrap to 255.
                const std::uint8_t last = life.stages == 0 ? 0 : static_cast<std::uint8_t>(life.stages - 1);
                state.hidden = (life.status & kDamagedStatus) != 0;
                state.hidden_unless_flagged = std::min(life.stage, last) != 0;
            }
            states[{entry.target, static_cast<std::uint32_t>(placed.id)}] = state;
        }
    }
    apply_building_part_states(play.fx, states);
}

void apply_life_and_critical_turns(Play& play) {
    // The turns are taken out before use, so each is handled in one step only, and buildings and
    // chassis both read this same copy.
    const auto turns = std::exchange(play.critical_turns, {});
    std::vector<SwitchItem> items;
    building_turns(play, turns, items);
    chassis_turns(play, turns, items);
    // Switches run only after both passes have written their life ratios, with the building items
    // ahead of the chassis items.
    for (const SwitchItem& item : items) switch_effects_of_owner(play.fx, item.owner, item.on);
}

namespace {

struct GunContext {
    Play& play;
    std::uint64_t object;
    const Robot& robot;
    double now;
};

// Spawns the effect at its anchor on gun g; nothing without an anchor or a template.
void spawn_gun_effect(const GunContext& c, std::uint64_t g, const GunEffect& effect, const Owner& owner, double start) {
    const auto pose = anchor_pose(c.robot, g, effect.on);
    if (!pose) return;
    spawn_effect(c.play.fx, owner, effect.name, *pose, 1.0f, start, false, 0);
}

// Whether a mode was given is passed apart from its value, so an explicit mode 0 stays different
// from no mode.
void restart_gun_effects(const GunContext& c, std::uint64_t g, std::uint32_t number, std::optional<std::int32_t> mode) {
    restart_effects_of_owner(c.play.fx, owner::Gun{c.object, g, number}, c.now, mode.has_value(),
                             static_cast<std::uint32_t>(mode.value_or(0)));
}

// The first barrel whose channel drives the effect's node supplies the value; a barrel with a
// channel outside the part's list is passed over, and no match gives 0. The caller must keep g
// below the gun count.
float gun_effect_value(const Robot& robot, std::uint64_t g, const GunPart& part, const GunEffect& effect) {
    for (const sim::Barrel& barrel : robot.guns[g].barrels)
        if (barrel.channel < part.channels.size() && part.channels[barrel.channel].node == effect.node)
            return sim::ramp_value_at(barrel, robot.time_ms);
    return 0.0f;
}

// Creation happens only while the part is not running; after that the same instances are moved.
// The starts come after the spawns because they restart effects that must already exist.
void step_gun_part(const GunContext& c, std::uint64_t g, GunPart& part, std::size_t shots) {
    if (!part.running) {
        // In the first gun pass the effects are dated 1000 ms back: at time 5000 they start at
        // 4000. Guns that begin running in a later pass start at the present time.
        const double start = c.play.gun_effects_made ? c.now : c.now - kFirstGunEffectsLeadMs;
        for (const GunEffect& effect : part.effects)
            spawn_gun_effect(c, g, effect, owner::Gun{c.object, g, static_cast<std::uint32_t>(effect.id)}, start);
        for (const auto& [number, mode] : part.starts) restart_gun_effects(c, g, number, mode);
    }
    for (const GunEffect& effect : part.effects) {
        const float value = gun_effect_value(c.robot, g, part, effect);
        const auto pose = anchor_pose(c.robot, g, effect.on);
        // When the anchor gives no pose, the instances keep the frame and value they had.
        if (!pose) continue;
        const Owner owner = owner::Gun{c.object, g, static_cast<std::uint32_t>(effect.id)};
        for (FxEntry& entry : c.play.fx.instances) {
            if (entry.owner != owner) continue;
            entry.instance.frame = *pose;
            entry.instance.value = value;
        }
    }
    // The whole list of acts runs once per shot, so 2 shots with 3 acts make 6. Created effects
    // belong to the shot owner, so the loop above does not move them with the gun.
    for (std::size_t s = 0; s < shots; ++s)
        for (const ShotAct& act : part.shot) {
            if (const auto* start = std::get_if<ShotStart>(&act)) restart_gun_effects(c, g, start->start, start->value);
            else spawn_gun_effect(c, g, std::get<ShotCreate>(act).effect, owner::Shot{c.object, g}, c.now);
        }
    part.running = true;
}

// The turret's effect actions of gun g's barrel group, for a gun without a part of its own.
void turret_gun_actions(const GunContext& c, std::uint64_t g, std::vector<ControllerEffectAction>& actions) {
    const formats::Controller& turret = c.robot.turret_controller;
    std::uint64_t seen = 0;
    for (const formats::Component& component : turret.components) {
        if (component.type_id != kGunComponent) continue;
        // Counts gun components only: with types 2, 5, 2 and g = 1 the third component is chosen.
        if (seen++ != g) continue;
        // A gun outside any group has no actions, and the search ends here, as its component was
        // already found.
        if (component.group < 0) return;
        const auto base = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.robot.turret_part) << 16);
        append_effect_actions(actions, c.object, formats::group_references(turret, component.group), formats::Switches{}, base);
        return;
    }
}

using ShotCounts = std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>;

void step_record_guns(const GunContext& c, Robot& robot, const ShotCounts& counts,
                      std::vector<ControllerEffectAction>& actions) {
    for (std::uint64_t g = 0; g < robot.guns.size(); ++g) {
        const auto it = counts.find({c.object, g});
        const std::size_t shots = it == counts.end() ? 0 : it->second;
        // A gun with its own part is stepped even without shots, since its effects must follow it;
        // a gun without one matters only when it fired.
        if (g < robot.gun_parts.size() && robot.gun_parts[g]) step_gun_part(c, g, *robot.gun_parts[g], shots);
        else if (shots > 0) turret_gun_actions(c, g, actions);
    }
}

// Clearing the flags makes later calls for the same unit return early, and would let the effects
// be made afresh if the unit were stepped again.
void stop_record_guns(Play& play, std::uint64_t id, Robot& robot) {
    const bool running = std::any_of(robot.gun_parts.begin(), robot.gun_parts.end(),
                                     [](const std::optional<GunPart>& p) { return p && p->running; });
    if (!running) return;
    drop_gun_effects_of_unit(play.fx, id);
    for (auto& part : robot.gun_parts)
        if (part) part->running = false;
}

}  // namespace

void step_gun_effects(Play& play, std::span<const FiredGun> fired) {
    ShotCounts counts;
    // Equal entries add up: three for object 4, gun 1 make a count of 3.
    for (const FiredGun& f : fired) ++counts[{f.object, f.gun}];
    const double now = play.hero.robot.time_ms;
    const auto& targets = play.battle.combat.targets;
    std::vector<ControllerEffectAction> actions;
    for (auto* list : {&play.robots, &play.emplacements})
        for (auto& [id, robot] : *list) {
            const bool gone = id >= targets.size() || (id < play.deleted.size() && play.deleted[id]);
            if (gone) {
                stop_record_guns(play, id, robot);
                continue;
            }
            step_record_guns(GunContext{play, id, robot, now}, robot, counts, actions);
        }
    // Set only after both lists are done, so that every gun started in the first pass gets the
    // same early start.
    play.gun_effects_made = true;
    carry_out_effect_actions(play.fx, actions, now);
}

// The robot index points into play.robots, so no step here may add or remove robots. Gun effects
// spawned at the end receive their speed and spin in the next run.
void unit_effects_phase(Play& play, std::span<const FiredGun> fired) {
    const RobotIndex robots = index_robot_records(play.robots);
    apply_building_point_states(play, robots);
    apply_speed_and_spin(play, robots);
    apply_life_and_critical_turns(play);
    step_gun_effects(play, fired);
}

}  // namespace halvore::world

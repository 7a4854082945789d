/*
 * Once a step, the phase moves running effects to the things they belong to, then queues their
 * sounds and removes the finished ones. The effect instances in play.fx are the shared state, and
 * the hero robot's clock serves as the time for effects, spent rounds and lightning. Placement and
 * the new lightning flash come before the final walk, so that walk handles this step's flash as
 * well. Effects of rounds are found through a lookup of instance indices, which is built after
 * expired rounds are removed and used before any effect is dropped.
 */
#include "world/step/effect_upkeep.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <tuple>
#include <variant>
#include <vector>

#include <glm/geometric.hpp>

#include "formats/pose.hpp"
#include "sim/ground.hpp"
#include "sim/progression.hpp"
#include "sim/weather.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/selection.hpp"
#include "world/step/step.hpp"

namespace halvore::world {

namespace {

// Only shield effects with a slot number of 0, 1 or 2 follow their object; higher ones stay where
// they are.
constexpr std::uint64_t kFlashSlots = 3;
constexpr float kZoomedField = 0.2f;
constexpr float kZoomRate = 0.1f;
constexpr double kOuterBlendS = 0.4;
constexpr double kOuterHomeBlendS = 0.24;
constexpr std::uint32_t kFxFollowsAnchor = 0x1000;

// The hero has no place in the target list; the index one past its end stands for it. Any other id
// beyond the list gives null.
const sim::Target* target_or_hero(const sim::Combat& combat, std::uint64_t id) {
    if (id < combat.targets.size()) return &combat.targets[id];
    if (id == combat.targets.size() && combat.hero) return &*combat.hero;
    return nullptr;
}

// The pair holds the current field and the full one to return to, both taken from the camera on
// first use. The change is a fixed amount per call, not per second. As the limit is tested before
// the move, the field can end up to one rate beyond it on either side.
void zoom_machine(Robot& machine) {
    const float base = machine.rig.camera_values[2];
    auto [current, full] = machine.zoom.field.value_or(std::pair{base, base});
    if (machine.zoom.on) {
        if (current > kZoomedField) current -= kZoomRate;
    } else if (full > current) {
        current += kZoomRate;
    }
    machine.zoom.field = std::pair{current, full};
}

// A unit without a clan belongs to nobody, so it is not the player's.
bool players(const Play& play, std::uint64_t id) {
    return id < play.units.size() && play.units[id].clan && *play.units[id].clan == play.player_clan;
}

// Relies on the order of the ModeTag values: a tag placed between Driving and Manual counts as
// carrying an object.
bool mode_carries_object(ModeTag tag) { return tag >= ModeTag::Driving && tag <= ModeTag::Manual; }

// What each round looks up, found once for all of them: the entries of the rounds' effects by
// owner, and (once a round is anchored) the first robot with each object id.
struct RoundLookup {
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> entries;  // (round, part, entry), sorted
    std::vector<const Robot*> robots;

    // The stored indices hold only while no instance is added or removed, so the lookup must be
    // built after such changes and given up at the next one.
    explicit RoundLookup(const Play& play) {
        const auto& instances = play.fx.instances;
        for (std::size_t k = 0; k < instances.size(); ++k)
            if (const auto* r = std::get_if<owner::Round>(&instances[k].owner))
                entries.emplace_back(r->round, r->part, static_cast<std::uint32_t>(k));
        // Both the binary search in place_round and the skipping of repeated ids in outlived
        // depend on this order.
        std::sort(entries.begin(), entries.end());
    }

    // The robots' table, made for the first anchored round.
    const std::vector<const Robot*>& robots_of(const Play& play) {
        // Emptiness marks the table as not yet made. The extra place keeps it from being empty
        // once made, even with no units.
        if (robots.empty()) {
            robots.assign(play.units.size() + 1, nullptr);
            // Walked backwards so that, of several robots with one id, the first in the list
            // writes last and wins.
            for (auto it = play.robots.rbegin(); it != play.robots.rend(); ++it)
                if (it->first < robots.size()) robots[it->first] = &it->second;
        }
        return robots;
    }

    // Whether some round's effect has a round outside `rounds`, so that there are effects to drop.
    bool outlived(std::span<const sim::Round> rounds) const {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::uint64_t id = std::get<0>(entries[k]);
            // Entries of one round lie next to each other, so each id is searched for once.
            if (k > 0 && std::get<0>(entries[k - 1]) == id) continue;
            const auto same = [&](const sim::Round& r) { return r.id == id; };
            if (std::none_of(rounds.begin(), rounds.end(), same)) return true;
        }
        return false;
    }
};

// Gives the world position of the spot a round left from, following the body as it moves now. The
// anchor keeps a unit and an offset in the frame of that body's node 0. No anchor, or no body for
// the unit, gives nothing.
std::optional<glm::vec3> anchor_point(const Play& play, RoundLookup& lookup, std::uint64_t round) {
    const auto anchor = play.anchors.find(round);
    if (anchor == play.anchors.end()) return std::nullopt;
    const auto& [unit, offset] = anchor->second;
    const Robot* body = nullptr;
    // The hero is tested first, as its robot is kept apart from the list. Ids too large for the
    // table are looked for in the robot list itself.
    if (unit == sim::hero_index(play.battle.combat)) body = &play.hero.robot;
    else if (const auto& robots = lookup.robots_of(play); unit < robots.size()) body = robots[unit];
    else if (const auto it = std::find_if(play.robots.begin(), play.robots.end(), [&](const auto& r) { return r.first == unit; });
             it != play.robots.end())
        body = &it->second;
    if (!body) return std::nullopt;
    const formats::Pose frame = formats::compose_poses(robot_pose(*body), robot_node_pose(*body, 0));
    return glm::vec3(formats::apply_pose(frame, glm::dvec3(offset[0], offset[1], offset[2])));
}

// The position of an effect in its kind's list is the part number its instances carry, so effect n
// moves exactly the instances of part n. A round of an unknown kind moves nothing.
void place_round(Play& play, RoundLookup& lookup, const sim::Round& round, float speed) {
    if (round.kind >= play.battle.kinds.size()) return;
    const Loaded& kind = play.battle.kinds[round.kind];
    const auto anchor = anchor_point(play, lookup, round.id);
    for (std::size_t n = 0; n < kind.effects.size(); ++n) {
        const sim::Placement placement =
            kind_triangle_placement(kind, kind.effects[n].values, round.position, round.forward);
        const auto part = static_cast<std::uint32_t>(n);
        // Zero is the smallest index, so the search lands on the first instance of this round and
        // part. Among (7,0,4), (7,1,2) and (7,1,9), looking for (7,1,0) finds (7,1,2), and the
        // loop then takes both instances of part 1.
        auto it = std::lower_bound(lookup.entries.begin(), lookup.entries.end(), std::tuple{round.id, part, std::uint32_t{0}});
        for (; it != lookup.entries.end() && std::get<0>(*it) == round.id && std::get<1>(*it) == part; ++it) {
            FxEntry& entry = play.fx.instances[std::get<2>(*it)];
            entry.instance.frame = placement;
            entry.instance.speed = speed;
            if (anchor && (sim::effect_template(entry.instance).flags & kFxFollowsAnchor)) entry.instance.start_point = *anchor;
        }
    }
}

}  // namespace

// For a shield the unit is the first of its two numbers; the second is the slot. The remaining
// owners give nothing.
std::optional<std::uint64_t> owner_unit(const Owner& owner) {
    if (const auto* o = std::get_if<owner::Building>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Gun>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Shot>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Shield>(&owner)) return o->first;
    return std::nullopt;
}

void follow_shield_flashes(Play& play) {
    const sim::Combat& combat = play.battle.combat;
    for (const auto& [id, counter] : play.shield_flashes) {
        const sim::Target* target = target_or_hero(combat, id);
        if (!target) continue;
        // A target with a construction uses the construction's centre; the others use their agent
        // sphere.
        const glm::vec3 centre = target->construction ? target->construction->centre : target->agent_sphere.centre;
        for (FxEntry& entry : play.fx.instances) {
            const auto* shield = std::get_if<owner::Shield>(&entry.owner);
            if (shield && shield->first == id && shield->second < kFlashSlots) entry.instance.frame.position = centre;
        }
    }
}

void step_zoom(Play& play) {
    zoom_machine(play.hero.robot);
    for (auto* list : {&play.robots, &play.emplacements})
        for (auto& [id, machine] : *list)
            if (players(play, id)) zoom_machine(machine);
}

// The view is checked against the current mode before it blends, so a dropped view does not move
// again.
void step_outer_view(Play& play) {
    if (!play.outer) return;
    OuterCamera& outer = *play.outer;
    const auto& targets = play.battle.combat.targets;
    const bool lost = outer.unit && (*outer.unit >= targets.size() || !targets[*outer.unit].alive);
    // With no mode on the stack a default Mode is compared instead.
    const Mode top = play.modes.empty() ? Mode{} : play.modes.back();
    const Mode& chosen = play.outer_mode;
    // The object is compared only for modes that carry one; in the others a differing object does
    // not end the view.
    const bool dropped = top.tag != chosen.tag || lost || (mode_carries_object(top.tag) && top.object != chosen.object);
    if (dropped) {
        play.outer.reset();
        return;
    }
    if (!outer.moving) return;
    const double t = (play.hero.robot.time_ms - outer.since_ms) / 1000.0;
    const double length = outer.step == 0 ? kOuterHomeBlendS : kOuterBlendS;
    if (t >= length) {
        outer.now = outer.goal;
        outer.moving = false;
        // Step 0 is the way home, so reaching its goal ends the view. This destroys what outer
        // refers to, and nothing may use it afterwards.
        if (outer.step == 0) play.outer.reset();
        return;
    }
    // Blends from the present place, not from the starting one, so the steps add up and the path
    // depends on the step length. The weight is 0.25 at 0.2 s and stays below 0.5 up to 0.4 s,
    // where the goal is set outright.
    const float a = 1.25f * static_cast<float>(t);
    outer.now = a * outer.goal + (1.0f - a) * outer.now;
}

void place_round_effects(Play& play) {
    const double now = play.hero.robot.time_ms;
    std::vector<std::pair<sim::Round, double>> kept;
    kept.reserve(play.spent.size());
    for (auto& spent : play.spent) {
        // A spent round whose time equals now is already over. Its anchor goes with it; the
        // anchors of kept rounds are still needed for the placing below.
        if (spent.second > now) kept.push_back(std::move(spent));
        else play.anchors.erase(spent.first.id);
    }
    play.spent = std::move(kept);

    const sim::Combat& combat = play.battle.combat;
    RoundLookup lookup(play);
    std::vector<sim::Round> items;
    items.reserve(combat.rounds.size() + play.spent.size());
    for (const sim::Round& round : combat.rounds) {
        // An unknown kind, or a top speed of zero, gives speed 0 instead of a division by zero. A
        // round flying at 30 with a top speed of 60 gives 0.5.
        const float top = round.kind < combat.kinds.size() ? combat.kinds[round.kind].top_speed : 0.0f;
        place_round(play, lookup, round, top > 0 ? glm::length(round.velocity) / top : 0.0f);
        items.push_back(round);
    }
    for (const auto& [round, until] : play.spent) {
        // Spent rounds stand still but join the list, which keeps their effects from being dropped
        // as those of gone rounds.
        place_round(play, lookup, round, 0.0f);
        items.push_back(round);
    }
    // Placing moves no effect: most steps every round effect's round is still listed, and none goes.
    if (lookup.outlived(items)) drop_effects_of_gone_rounds(play.fx, items);
}

namespace {

// Empties the effects' list of stops as it moves them, so each stop is queued once. The returned
// queue is the play's own, and the callers append the running effects' cues behind the stops.
std::vector<sim::Cue>& queue_stops(Play& play) {
    std::vector<sim::Cue>& queue = play.sound_cues;
    std::vector<sim::Cue> stops = std::exchange(play.fx.stops, {});
    queue.insert(queue.end(), std::make_move_iterator(stops.begin()), std::make_move_iterator(stops.end()));
    return queue;
}

void queue_sounds_of(std::vector<sim::Cue>& queue, sim::Instance& instance, double now) {
    sim::effect_sound_cues_into(instance, now, queue);
}

// With 4100 cues queued, the four at the front are removed.
void trim_sound_queue(std::vector<sim::Cue>& queue) {
    if (queue.size() > kMaxSoundCues)
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - kMaxSoundCues));
}

// Set anew on each call: true for an owner whose unit is in the list and of kind 0, false for the
// rest.
void tell_arm(const Play& play, FxEntry& entry) {
    const auto unit = owner_unit(entry.owner);
    entry.instance.arm = unit && *unit < play.units.size() && play.units[*unit].kind == 0;
}

}  // namespace

void queue_effect_sounds(Play& play) {
    const double now = play.hero.robot.time_ms;
    std::vector<sim::Cue>& queue = queue_stops(play);
    for (FxEntry& entry : play.fx.instances) queue_sounds_of(queue, entry.instance, now);
    trim_sound_queue(queue);
}

void tell_effect_arms(Play& play) {
    for (FxEntry& entry : play.fx.instances) tell_arm(play, entry);
}

// A strike of the storm replaces the last one's effect: a tall flash standing 300 above the
// ground under it.
void strike_lightning(Play& play) {
    if (!play.weather) return;
    const double now = play.hero.robot.time_ms;
    const sim::Ground& ground = play.ground;
    const auto strike = sim::roll_lightning(*play.weather, now, glm::vec2(ground.bounds_min), glm::vec2(ground.bounds_max));
    if (!strike) return;
    // A point without ground stands over level 0.
    const float h = sim::ground_levels_at(ground, strike->point.x, strike->point.y).value_or(0.0f);
    sim::Placement at;
    at.position = {strike->point.x, strike->point.y, h + 300.0f};
    at.axes = {glm::vec3(40, 0, 0), glm::vec3(0, strike->mirrored ? -40.0f : 40.0f, 0), glm::vec3(0, 0, 600)};
    // Reached only when a strike falls. The drop has to precede the spawn, since both flashes
    // carry the same owner and the new one would be removed too.
    drop_effects_of_owner(play.fx, owner::Lightning{});
    spawn_effect(play.fx, owner::Lightning{}, strike->effect, at, 1.0f, now, false, 0);
}

void effect_upkeep_phase(Play& play, std::span<const sim::Event> events) {
    follow_shield_flashes(play);
    step_zoom(play);
    step_outer_view(play);
    place_round_effects(play);
    update_lode_markers(play, play.hero.robot.time_ms);
    strike_lightning(play);
    // The arms, the sounds and the finish in one walk of the instances: each reads and sets only
    // its own instance, the finish comes last for each and weighs the phase the sounds took, and
    // the stops of the dropped ones wait in the effects' own list for the next step's queue.
    {
        const double now = play.hero.robot.time_ms;
        std::vector<sim::Cue>& queue = queue_stops(play);
        keep_effects(play.fx, [&](FxEntry& entry) {
            tell_arm(play, entry);
            return sim::effect_sounds_and_end(entry.instance, now, queue);
        });
        // Trimmed after the walk, so the limit covers the stops and the new cues together.
        trim_sound_queue(queue);
    }
    if (!play.progression) return;
    // Events name units by their index, while the progress lists use the logical id; ids outside
    // the unit list are skipped.
    for (const std::uint64_t id : killed_targets(events))
        if (id < play.units.size()) sim::mark_listed_dead(play.progression->progress, play.units[id].logical_id);
}

}  // namespace halvore::world

/*
 * Turns controller records into actions on running effects and carries them out. The phase first
 * moves the hero's turret effects to their mounts, then gathers the robots' actions into one list,
 * and only then applies that list, timed by the hero's clock. The switches of the ground under a
 * walker decide which references count. The surface a robot last stood on stays in
 * play.unit_surfaces between steps, so its surface group is raised on a change rather than on
 * every step.
 */
#include "world/step/controller_effects.hpp"

#include <utility>

#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/units/part_effects.hpp"

namespace halvore::world {

void append_effect_actions(std::vector<ControllerEffectAction>& out, std::uint64_t object,
                           const std::vector<formats::Reference>& references, const formats::Switches& switches,
                           std::int32_t index_base) {
    for (const formats::Reference& r : formats::active_references(references, switches)) {
        const auto word = [&](std::size_t i) { return static_cast<std::int32_t>(r.values[i]); };
        // Wrap-around: an index base near the top of the range never traps.
        const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(index_base) +
                                                     static_cast<std::uint32_t>(word(4)));
        // The code is word 3. With an index base of 2 and a word 4 of -1, the unsigned sum wraps
        // round to 1, as signed addition would give.
        out.push_back({object, word(3), index, word(5)});
    }
}

void carry_out_effect_actions(Fx& fx, std::span<const ControllerEffectAction> actions, double now_ms) {
    for (const ControllerEffectAction& a : actions) {
        const Owner owner = owner::Building{a.object, static_cast<std::uint32_t>(a.index)};
        switch (a.code) {
            case kRestartEffects:
                // An argument of 0 or more is passed on as the mode. With -1 the flag is false,
                // and the cast number beside it is not a mode.
                restart_effects_of_owner(fx, owner, now_ms, a.argument >= 0, static_cast<std::uint32_t>(a.argument));
                break;
            case kEffectsBackToOwn: mark_effects_back_to_own(fx, owner); break;
            case kEffectsOn: switch_effects_of_owner(fx, owner, true); break;
            case kEffectsOff: switch_effects_of_owner(fx, owner, false); break;
            default: break;
        }
    }
}

// The LayerMaterials made here lasts for this one call; a loop over robots shares one through the
// overload below.
formats::Switches walker_surface_switches(const Play& play, const sim::Walker& walker) {
    LayerMaterials materials(play);
    return walker_surface_switches(play, walker, materials);
}

formats::Switches walker_surface_switches(const Play& play, const sim::Walker& walker, LayerMaterials& materials) {
    formats::Switches switches{};
    if (!walker.ground) return switches;
    const SurfaceSet set = object_surface_material(play, *walker.ground, materials);
    for (std::size_t i = 0; i < switches.size(); ++i) switches[i] = set[i] ? 1 : 0;
    return switches;
}

namespace {

// The first channel on the node decides. If that channel has no value the result is 0, and later
// channels on the same node are not tried.
float driving_value(const sim::Rig& rig, std::optional<std::int32_t> driven_by) {
    if (!driven_by) return 0.0f;
    for (std::size_t i = 0; i < rig.channels.size(); ++i)
        if (rig.channels[i].node == *driven_by) return i < rig.values.size() ? rig.values[i] : 0.0f;
    return 0.0f;
}

// Reduces the switches to one kind that can be compared between steps: the lowest index wins when
// several are on.
std::optional<std::uint64_t> lowest_surface(const formats::Switches& switches) {
    for (std::size_t i = 0; i < kSurfaceKinds; ++i)
        if (switches[i]) return i;
    return std::nullopt;
}

}  // namespace

void follow_turret_effects(Play& play) {
    const Robot& body = play.hero.robot;
    for (const TurretEffect& entry : play.turret_effects) {
        const sim::Placement pose = turret_effect_frame(body, entry);
        const float value = driving_value(body.rig, entry.driven_by);
        const Owner owner = owner::Turret{entry.id};
        // The scan does not stop at the first match, so each running instance of this owner gets
        // the same frame and value.
        for (FxEntry& running : play.fx.instances) {
            if (running.owner != owner) continue;
            running.instance.frame = pose;
            running.instance.value = value;
        }
    }
}

std::vector<ControllerEffectAction> controller_event_actions(Play& play) {
    std::vector<ControllerEffectAction> actions;
    const auto& targets = play.battle.combat.targets;
    LayerMaterials materials(play);
    for (auto& [id, robot] : play.robots) {
        sim::Walker& walker = robot.walker;
        // Taken before the alive check, so that a dead robot's list is emptied too and cannot be
        // acted on in a later step.
        const std::vector<std::uint64_t> events = std::exchange(walker.landed, {});
        if (id >= targets.size() || !targets[id].alive) continue;
        const formats::Switches switches = walker_surface_switches(play, walker, materials);
        const auto surface = lowest_surface(switches);
        const formats::Controller& controller = walker.controller;
        std::vector<std::vector<formats::Reference>> groups;
        // The state only where contacts landed: the controller's records stay unread for most robots.
        if (!events.empty() && walker.machine.current < controller.states.size()) {
            const formats::State& state = controller.states[walker.machine.current];
            // A footfall is an index into the contacts of the state the machine is in now; one out
            // of range, or whose group is negative, adds nothing.
            for (const std::uint64_t e : events)
                if (e < state.contacts.size() && state.contacts[e].group >= 0)
                    groups.push_back(formats::group_references(controller, state.contacts[e].group));
        }
        // With no surface under the walker the remembered kind is kept, so coming down again on
        // the same kind raises no group.
        if (surface) {
            // A robot not yet remembered counts as changed. Kind k is looked up in controller slot
            // k + 10, so kind 2 asks for slot 12.
            const auto last = play.unit_surfaces.find(id);
            if (last == play.unit_surfaces.end() || last->second != *surface)
                groups.push_back(formats::controller_slot_references(controller, static_cast<std::int32_t>(*surface + 10)));
            if (last == play.unit_surfaces.end()) play.unit_surfaces.try_emplace(id, *surface);
            else last->second = *surface;
        }
        // Footfall groups come before the surface group, and carry_out_effect_actions keeps this
        // order. Both are filtered by the switches of the present ground.
        for (const auto& group : groups) append_effect_actions(actions, id, group, switches);
    }
    return actions;
}

void controller_effects_phase(Play& play) {
    follow_turret_effects(play);
    const std::vector<ControllerEffectAction> actions = controller_event_actions(play);
    carry_out_effect_actions(play.fx, actions, play.hero.robot.time_ms);
}

}  // namespace halvore::world

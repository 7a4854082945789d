#pragma once
// Phase 21's effect work, after the deaths: the hero's turret effects follow his turret with the
// value of the rig channel that drives them, and each robot's walker controller restarts, switches
// or sends back its effects from the footfalls of the step and the ground it stands on. A gun
// without a gun part acts on its turret's effects through the same actions (phase 23).
#include <cstdint>
#include <span>
#include <vector>

#include "formats/control.hpp"
#include "sim/machine.hpp"
#include "world/play/play_fx.hpp"

namespace halvore::world {

struct Play;
class LayerMaterials;

// One action word triple of a controller reference, on the effects owned by Building(index, object).
struct ControllerEffectAction {
    std::uint64_t object = 0;
    std::int32_t code = 0;
    std::int32_t index = 0;
    std::int32_t argument = 0;
    bool operator==(const ControllerEffectAction&) const = default;
};

inline constexpr std::int32_t kRestartEffects = 10;
inline constexpr std::int32_t kEffectsBackToOwn = 11;
inline constexpr std::int32_t kEffectsOn = 18;
inline constexpr std::int32_t kEffectsOff = 19;

// The references active under the switches, each one action (kind, word 4, word 5) on `object`;
// the index is `index_base` plus word 4.
void append_effect_actions(std::vector<ControllerEffectAction>& out, std::uint64_t object,
                           const std::vector<formats::Reference>& references, const formats::Switches& switches,
                           std::int32_t index_base = 0);

// 10 restarts (the argument as the mode when it is 0 or more, else the template's), 11 sends the
// effects back to their own mode, 18 and 19 switch them on and off; other codes do nothing.
void carry_out_effect_actions(Fx& fx, std::span<const ControllerEffectAction> actions, double now_ms);

// The 16 switches of the surface under the walker (object_surface_material of its ground contact);
// all off without a contact.
formats::Switches walker_surface_switches(const Play& play, const sim::Walker& walker);
formats::Switches walker_surface_switches(const Play& play, const sim::Walker& walker, LayerMaterials& materials);

// Every turret effect at its mount on the hero's body, valued by the first rig channel driving
// the node it names (0 without one).
void follow_turret_effects(Play& play);

// Each living robot's footfalls of the step (taken from its walker; a dead robot's are dropped)
// and, when the ground under it changed kind, its surface group, as actions.
std::vector<ControllerEffectAction> controller_event_actions(Play& play);

void controller_effects_phase(Play& play);

}  // namespace halvore::world

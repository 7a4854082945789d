#pragma once
// Play as the world the step frame drives, through every phase of the step in its order: pilot
// controls (1), targeting (2), contacts (3), the robots (4, 5), the emplacements (6, 7), the mode
// stack check (8), the hero (9), relations (10), buildings (11, 12), owner changes (13), places
// (14), the economy (15), walk surfaces and due kills (16), construction (17), the hero's firing
// and the power step (18), combat (19), the event dispatch (20), shells, flights, deaths and the
// effects after them (21), daylight (22), building, chassis and gun effects (23), the effect upkeep
// (24) and the mission reporting (25).
// A phase runs only when both kPlayPhases and run_play_phase name it.
#include <array>
#include <functional>
#include <vector>

#include "sim/combat.hpp"
#include "world/step/hero_step.hpp"
#include "world/step/machine_lists.hpp"
#include "world/step/step.hpp"

namespace halvore::world {

struct Play;

inline constexpr std::array<StepPhase, 25> kPlayPhases{
    StepPhase::PilotControls,   StepPhase::Targeting,         StepPhase::Contacts,  StepPhase::RobotPass,
    StepPhase::RobotFiring,     StepPhase::EmplacementPass,   StepPhase::EmplacementFiring,
    StepPhase::ModeCheck,       StepPhase::Hero,              StepPhase::Relations,
    StepPhase::BuildingMechanisms, StepPhase::ObjectSolids, StepPhase::OwnerChanges, StepPhase::Places,
    StepPhase::Economy,         StepPhase::WalkAndKills,      StepPhase::Construction, StepPhase::ThirdFiring,
    StepPhase::Combat,
    StepPhase::Dispatch,
    StepPhase::ShellsAndDeaths, StepPhase::Daylight,          StepPhase::BuildingEffects,
    StepPhase::EffectsAndSounds, StepPhase::MissionReporting};

bool play_has_phase(StepPhase phase);
// Runs one of kPlayPhases; the events it reports. The machine lists are the step's own, shared by
// the robot and emplacement phases; without them a phase works with lists of its own.
std::vector<sim::Event> run_play_phase(Play& play, StepPhase phase, StepState& state, MachineStepLists& lists);
std::vector<sim::Event> run_play_phase(Play& play, StepPhase phase, StepState& state);

// Told of each phase just before it runs.
using PhaseTrace = std::function<void(StepPhase, const StepState&)>;

class SteppedPlay {
public:
    explicit SteppedPlay(Play& play, const PhaseTrace* trace = nullptr) : play_(play), trace_(trace) {}
    bool game_menu_on_top() const;
    bool paused() const;
    std::vector<sim::Event>& pending_events();
    bool has_phase(StepPhase phase) const { return play_has_phase(phase); }
    std::vector<sim::Event> run_phase(StepPhase phase, StepState& state);

private:
    Play& play_;
    const PhaseTrace* trace_;
    MachineStepLists lists_;
};
static_assert(SteppedWorld<SteppedPlay>);

// One step of the world; the step's events.
std::vector<sim::Event> play_step(Play& play, double step_ms, StepLook look);
// The same into `list`, whose storage serves the next step again.
void play_step_into(Play& play, double step_ms, StepLook look, std::vector<sim::Event>& list,
                    const PhaseTrace* trace = nullptr);

// Phase 18, its firing half, also while paused: the hero's guns that asked to fire in phase 9 fire.
void hero_firing(Play& play, MachineStepLists& lists);
// Phase 10: the attitudes step on the world clock; when one changed, the world's relation rows
// and the progression's table are rebuilt from them.
void refresh_relations(Play& play);
// Phase 19: shield levels from the economy's sites, the hero's part lives lent to his combat
// entry, then ground damage (paused told), rounds and hits, target lives; the lives come back.
std::vector<sim::Event> combat_phase(Play& play, float step_s, bool paused);
// Phase 22, with weather only: it is day while the sampled sun colour is longer than 1.1; at each
// change of day (or the first decision) the daylit set is refilled with every building and robot
// by day and emptied by night; every running effect owned by a unit learns whether that unit is
// daylit, every other effect that it is not.
void daylight_phase(Play& play);

}  // namespace halvore::world

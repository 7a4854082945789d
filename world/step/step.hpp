#pragma once
// The frame of the world step. One step of 1000/60 ms:
//   - nothing at all while the game menu is on top of the mode stack (no clock, cue or key moves);
//   - otherwise the 25 phases, each once, in the order of kStepPhases; each reads what the phases
//     before it left in the same step;
//   - while paused, relations (10), construction (17) and mission reporting (25) are left out;
//     the robot pass (4), the economy phase (15) and the third firing pass (18) run and leave out
//     their own paused parts (automatic conduct, factories and research, the power step);
//   - the event list opens at phase 16 with the events the world held over, which it gives up;
//     phases 16, 17 and 19 append theirs; the events the dispatch (20) raises are held over for
//     the next step, never added to the list it walks; the step returns the list.
// The world supplies the phases through the SteppedWorld interface; a phase it does not have is
// left out of the step, never stood in for.
#include <array>
#include <concepts>
#include <iterator>
#include <cstdint>
#include <span>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/panic.hpp"
#include "sim/combat.hpp"
#include "world/step/filters.hpp"

namespace halvore::world {

inline constexpr double kStepMs = 16.666666666666668;

enum class StepPhase : std::uint8_t {
    PilotControls = 1,
    Targeting,
    Contacts,
    RobotPass,
    RobotFiring,
    EmplacementPass,
    EmplacementFiring,
    ModeCheck,
    Hero,
    Relations,
    BuildingMechanisms,
    ObjectSolids,
    OwnerChanges,
    Places,
    Economy,
    WalkAndKills,
    Construction,
    ThirdFiring,
    Combat,
    Dispatch,
    ShellsAndDeaths,
    Daylight,
    BuildingEffects,
    EffectsAndSounds,
    MissionReporting,
};

// How a phase stands while the world is paused.
enum class WhilePaused : std::uint8_t { Runs, RunsInPart, LeftOut };
// Where the events a phase returns go.
enum class PhaseEvents : std::uint8_t { None, ToList, HeldOver };

struct StepPhaseRule {
    StepPhase phase;
    std::string_view name;
    WhilePaused paused;
    PhaseEvents events;
};

inline constexpr std::array<StepPhaseRule, 25> kStepPhases{{
    {StepPhase::PilotControls, "pilot controls", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Targeting, "targeting", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Contacts, "contacts and outlines", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::RobotPass, "robot pass", WhilePaused::RunsInPart, PhaseEvents::None},
    {StepPhase::RobotFiring, "robot firing", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::EmplacementPass, "emplacement pass", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::EmplacementFiring, "emplacement firing", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::ModeCheck, "mode stack check", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Hero, "hero", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Relations, "relations", WhilePaused::LeftOut, PhaseEvents::None},
    {StepPhase::BuildingMechanisms, "building mechanisms", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::ObjectSolids, "object solids", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::OwnerChanges, "owner changes", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Places, "places", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Economy, "economy, factories and research", WhilePaused::RunsInPart, PhaseEvents::None},
    {StepPhase::WalkAndKills, "walk surfaces and due kills", WhilePaused::Runs, PhaseEvents::ToList},
    {StepPhase::Construction, "construction", WhilePaused::LeftOut, PhaseEvents::ToList},
    {StepPhase::ThirdFiring, "third firing pass and power", WhilePaused::RunsInPart, PhaseEvents::None},
    {StepPhase::Combat, "combat", WhilePaused::Runs, PhaseEvents::ToList},
    {StepPhase::Dispatch, "event dispatch", WhilePaused::Runs, PhaseEvents::HeldOver},
    {StepPhase::ShellsAndDeaths, "shells, flying parts and due deaths", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::Daylight, "daylight", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::BuildingEffects, "building, chassis and gun effects", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::EffectsAndSounds, "shield flashes, views, rounds and effects", WhilePaused::Runs, PhaseEvents::None},
    {StepPhase::MissionReporting, "mission reporting", WhilePaused::LeftOut, PhaseEvents::None},
}};

constexpr const StepPhaseRule& step_phase_rule(StepPhase phase) {
    return kStepPhases[static_cast<std::size_t>(phase) - 1];
}

// The phases of one step in their order, without those left out while paused.
std::vector<StepPhase> step_phases(bool paused);

// The look delta of the step: horizontal, vertical.
struct StepLook {
    float horizontal = 0;
    float vertical = 0;
};

// What the phases of one step share besides the world.
struct StepState {
    double step_ms = kStepMs;
    float step_s = static_cast<float>(kStepMs / 1000.0);
    StepLook look;
    bool paused = false;               // as the world stood when this phase began
    std::vector<sim::Event> events;    // the step's list, opened by phase 16
    std::vector<TargetEntry> entries_with_hero;  // from phase 3, for the robot pass
    // Phase 2's target candidates, for phase 3: what phase 2 changes after making them, and phase 3
    // before taking them, is nothing they read.
    std::optional<std::vector<TargetEntry>> candidates;
};

// The world's whole pending list taken for the step's list (phase 16); the world keeps none.
std::vector<sim::Event> take_held_over_events(std::vector<sim::Event>& pending);
// The targets of the Killed events, in list order.
std::vector<std::uint64_t> killed_targets(std::span<const sim::Event> events);

// What the frame needs of the world. `run_phase` returns the events the phase reports; a phase
// that reports none returning some is a fault of the program.
template <class W>
concept SteppedWorld = requires(W& w, StepPhase phase, StepState& state) {
    { w.game_menu_on_top() } -> std::same_as<bool>;
    { w.paused() } -> std::same_as<bool>;
    { w.pending_events() } -> std::same_as<std::vector<sim::Event>&>;
    { w.has_phase(phase) } -> std::same_as<bool>;
    { w.run_phase(phase, state) } -> std::same_as<std::vector<sim::Event>>;
};

// Appends to a list whose storage is reused: it takes the other's storage only when its own is
// too small for both.
inline void append_keeping_storage(std::vector<sim::Event>& list, std::vector<sim::Event>&& more) {
    if (list.capacity() < list.size() + more.size()) sim::append_events(list, std::move(more));
    else list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The step with its list in `list`, whose storage is kept from step to step: what the list held
// is dropped first; after the step it holds the step's events.
template <SteppedWorld W>
void run_step_into(W& world, double step_ms, StepLook look, std::vector<sim::Event>& list) {
    list.clear();
    if (world.game_menu_on_top()) return;
    StepState state;
    state.step_ms = step_ms;
    state.step_s = static_cast<float>(step_ms / 1000.0);
    state.look = look;
    state.events.swap(list);
    for (const StepPhaseRule& rule : kStepPhases) {
        state.paused = world.paused();
        if (state.paused && rule.paused == WhilePaused::LeftOut) continue;
        // The held-over events become the list; the world keeps the list's empty storage.
        if (rule.phase == StepPhase::WalkAndKills) state.events.swap(world.pending_events());
        if (!world.has_phase(rule.phase)) continue;
        std::vector<sim::Event> made = world.run_phase(rule.phase, state);
        switch (rule.events) {
            case PhaseEvents::None:
                if (!made.empty()) platform::panic("a phase of the world step that reports no events returned some");
                break;
            case PhaseEvents::ToList: append_keeping_storage(state.events, std::move(made)); break;
            case PhaseEvents::HeldOver: append_keeping_storage(world.pending_events(), std::move(made)); break;
        }
    }
    list.swap(state.events);
}

template <SteppedWorld W>
std::vector<sim::Event> run_step(W& world, double step_ms, StepLook look) {
    std::vector<sim::Event> list;
    run_step_into(world, step_ms, look, list);
    return list;
}

}  // namespace halvore::world

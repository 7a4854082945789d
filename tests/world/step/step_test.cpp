#include "world/step/step.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

using sim::Event;
namespace ev = sim::event;

TEST(WorldStep, PhaseTableInOrderAndThePausedOnes) {
    // Phases are numbered from 1 in table order, so entry 0 holds phase 1. Comparing addresses
    // shows that the lookup returns the table's own entry, not a copy.
    for (std::size_t i = 0; i < kStepPhases.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kStepPhases[i].phase), i + 1);
        EXPECT_EQ(&step_phase_rule(kStepPhases[i].phase), &kStepPhases[i]);
    }
    const auto running = step_phases(false);
    ASSERT_EQ(running.size(), 25u);
    const auto paused = step_phases(true);
    std::vector<StepPhase> left_out;
    // set_difference needs both lists in ascending order, which phases listed in table order
    // satisfy.
    std::set_difference(running.begin(), running.end(), paused.begin(), paused.end(), std::back_inserter(left_out));
    EXPECT_EQ(left_out, (std::vector<StepPhase>{StepPhase::Relations, StepPhase::Construction, StepPhase::MissionReporting}));
    // The phases that run in part while paused leave out their own pieces inside.
    EXPECT_EQ(step_phase_rule(StepPhase::RobotPass).paused, WhilePaused::RunsInPart);
    EXPECT_EQ(step_phase_rule(StepPhase::Economy).paused, WhilePaused::RunsInPart);
    EXPECT_EQ(step_phase_rule(StepPhase::ThirdFiring).paused, WhilePaused::RunsInPart);
}

// A world that has some of the phases and writes down what ran.
struct TraceWorld {
    bool menu = false;
    bool is_paused = false;
    std::vector<Event> pending;
    // Phases this world lacks: the step must pass over them, and expected_trace leaves out the
    // same ones.
    std::set<StepPhase> missing{StepPhase::Daylight, StepPhase::ObjectSolids};
    std::uint64_t step = 0;
    std::vector<StepPhase> trace;
    std::vector<std::uint64_t> killed_seen;  // by the effects phase
    // Overwritten by each phase, so after a step it holds what the last phase was given.
    StepState last_state;
    bool pause_at_hero = false;
    bool faulty_targeting = false;

    bool game_menu_on_top() const { return menu; }
    bool paused() const { return is_paused; }
    std::vector<Event>& pending_events() { return pending; }
    bool has_phase(StepPhase p) const { return !missing.contains(p); }
    std::vector<Event> run_phase(StepPhase p, StepState& state) {
        // Recorded before the switch, so a phase that returns no events still shows in the trace.
        trace.push_back(p);
        last_state = state;
        switch (p) {
            case StepPhase::Targeting:
                if (faulty_targeting) return {ev::Burnt{999}};
                return {};
            case StepPhase::Hero:
                // Changes the flag in the middle of a step, to show that later phases go by the
                // new value.
                if (pause_at_hero) is_paused = true;
                return {};
            case StepPhase::WalkAndKills: return {ev::Burnt{step}};
            case StepPhase::Construction: return {ev::Hurt{step, std::nullopt}};
            case StepPhase::Combat: return {ev::Staged{step, 0, 0}};
            case StepPhase::Dispatch:
                // The blasts it starts: held over, never in the list it walks.
                EXPECT_TRUE(std::none_of(state.events.begin(), state.events.end(),
                                         [&](const Event& e) { return std::holds_alternative<ev::Killed>(e) &&
                                                                      std::get<ev::Killed>(e).target == step; }));
                return {ev::Killed{step}};
            case StepPhase::EffectsAndSounds: {
                const auto k = killed_targets(state.events);
                killed_seen.insert(killed_seen.end(), k.begin(), k.end());
                return {};
            }
            default: return {};
        }
    }
};
// Checks at compile time that this world meets what the step demands, so a mismatch is reported
// here.
static_assert(SteppedWorld<TraceWorld>);

std::vector<StepPhase> expected_trace(bool paused, const std::set<StepPhase>& missing) {
    std::vector<StepPhase> out;
    for (const StepPhase p : step_phases(paused))
        if (!missing.contains(p)) out.push_back(p);
    return out;
}

TEST(WorldStep, SixHundredStepsWithAPhaseTrace) {
    TraceWorld world;
    std::uint64_t last_dispatched = 0;
    bool any_held = false;
    for (std::uint64_t s = 1; s <= 600; ++s) {
        world.step = s;
        // Steps 100 to 199 are paused and 300 to 349 have the menu open; the ranges don't overlap,
        // so each effect is seen alone.
        world.is_paused = s >= 100 && s < 200;
        world.menu = s >= 300 && s < 350;
        world.trace.clear();
        const auto before = world.pending.size();
        const std::vector<Event> events = run_step(world, kStepMs, {});
        if (world.menu) {
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(world.trace.empty());
            EXPECT_EQ(world.pending.size(), before);
            // Skips the bookkeeping below, so the kill dispatched in step 299 stays the expected
            // one until step 350 delivers it.
            continue;
        }
        EXPECT_EQ(world.trace, expected_trace(world.is_paused, world.missing)) << s;
        // The held-over blast first, then phases 16, 17 (not while paused) and 19.
        std::vector<Event> expected;
        if (any_held) expected.push_back(ev::Killed{last_dispatched});
        expected.push_back(ev::Burnt{s});
        if (!world.is_paused) expected.push_back(ev::Hurt{s, std::nullopt});
        expected.push_back(ev::Staged{s, 0, 0});
        ASSERT_EQ(events.size(), expected.size()) << s;
        // Only the kinds of event are compared here; the target of the held-over kill is checked
        // separately below.
        for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].index(), expected[i].index()) << s;
        if (any_held) {
            EXPECT_EQ(std::get<ev::Killed>(events[0]).target, last_dispatched);
        }
        EXPECT_EQ(killed_targets(events), any_held ? std::vector<std::uint64_t>{last_dispatched} : std::vector<std::uint64_t>{});
        // Exactly one event waits: this step's own blast. Two would mean that the earlier one had
        // not been taken out.
        ASSERT_EQ(world.pending.size(), 1u);
        last_dispatched = s;
        any_held = true;
    }
    // The effects phase saw every held-over kill once.
    EXPECT_EQ(world.killed_seen.size(), 600u - 50u - 1u);
}

TEST(WorldStep, GameMenuOnTopChangesNothing) {
    TraceWorld world;
    world.pending = {ev::Killed{4}};
    world.menu = true;
    EXPECT_TRUE(run_step(world, kStepMs, {1, 1}).empty());
    EXPECT_TRUE(world.trace.empty());
    ASSERT_EQ(world.pending.size(), 1u);
    world.menu = false;
    const auto events = run_step(world, kStepMs, {1, 1});
    // The kill left waiting under the menu now comes first, ahead of the burn from this step; the
    // one pending event is the new kill from dispatch.
    EXPECT_TRUE(world.pending.size() == 1 && std::holds_alternative<ev::Killed>(events.front()));
}

TEST(WorldStep, PhasesShareTheStepLengthLookAndPause) {
    TraceWorld world;
    world.pause_at_hero = true;
    run_step(world, kStepMs, {0.25f, -0.5f});
    EXPECT_EQ(world.last_state.step_ms, kStepMs);
    // Divided as a double and only then narrowed, since the comparison is exact.
    EXPECT_EQ(world.last_state.step_s, static_cast<float>(kStepMs / 1000.0));
    EXPECT_EQ(world.last_state.look.horizontal, 0.25f);
    EXPECT_EQ(world.last_state.look.vertical, -0.5f);
    // The step began unpaused, so this holds only if the shared state picks up the pause set by
    // the hero phase.
    EXPECT_TRUE(world.last_state.paused);
    // Paused from the hero on: relations, construction and the reporting are left out at once.
    EXPECT_EQ(std::count(world.trace.begin(), world.trace.end(), StepPhase::Relations), 0);
    EXPECT_EQ(std::count(world.trace.begin(), world.trace.end(), StepPhase::Construction), 0);
    // The robot pass runs in part while paused, so it is still called.
    EXPECT_EQ(std::count(world.trace.begin(), world.trace.end(), StepPhase::RobotPass), 1);
}

TEST(WorldStep, EventsFromAPhaseThatReportsNoneAreAFault) {
    TraceWorld world;
    world.faulty_targeting = true;
    // The targeting phase hands back an event here, and the step must panic rather than pass it
    // on.
    EXPECT_THROW(run_step(world, kStepMs, {}), platform::Panic);
}

TEST(WorldStep, AQuietStepReturnsAnEmptyList) {
    struct Quiet {
        std::vector<Event> pending;
        bool game_menu_on_top() const { return false; }
        bool paused() const { return false; }
        std::vector<Event>& pending_events() { return pending; }
        // Claims every phase, so the empty result comes from phases that report nothing, not from
        // phases passed over.
        bool has_phase(StepPhase) const { return true; }
        std::vector<Event> run_phase(StepPhase, StepState&) { return {}; }
    } world;
    EXPECT_TRUE(run_step(world, kStepMs, {}).empty());
    EXPECT_TRUE(world.pending.empty());
}

TEST(WorldStep, HeldOverEventsAreTakenWhole) {
    std::vector<Event> pending{ev::Killed{1}, ev::Burnt{2}, ev::Killed{3}};
    const auto taken = take_held_over_events(pending);
    EXPECT_TRUE(pending.empty());
    // The kills keep their order and the burn between them is passed over: 1, 3.
    EXPECT_EQ(killed_targets(taken), (std::vector<std::uint64_t>{1, 3}));
}

}  // namespace
}  // namespace halvore::world

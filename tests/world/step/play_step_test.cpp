// The world built from the synthetic install, stepped: the phases Play runs, in order, with the
// pause and the game menu; the digest of the whole world, step by step over two runs; the filters
// asked of a whole world.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/mission.hpp"
#include "sim/relations.hpp"
#include "sim/walker.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/play_orders.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

// Gives the tests fresh worlds built from the synthetic mission. Several tests build more than one
// and rely on the builds being identical, so anything random or left over from an earlier build
// would break them.
class SteppedPlayTest : public test_game::SyntheticMission {
protected:
    static Play build() { return build_play(); }
};

// The places among Play's members of the fields whose digests differ.
std::string differing_fields(const Play& a, const Play& b) {
    // The digests come as pairs of a member's place and its value, compared position by position.
    // The result, such as "3 17 ", goes into failure messages to show which member to look at
    // first.
    const auto x = play_field_digests(a);
    const auto y = play_field_digests(b);
    std::string out;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i].second != y[i].second) out += std::to_string(x[i].first) + " ";
    return out;
}

// What a run does before step s, the same in every run: a pause from 100 to 199, a round in
// flight from step 20, an event held over at 400.
void before_step(Play& play, int s) {
    play.paused = s >= 100 && s < 200;
    sim::Combat& combat = play.battle.combat;
    // A world without round kinds gets no round. Runs that are compared still agree, since their
    // worlds come from the same build.
    if (s == 20 && !combat.kinds.empty()) {
        sim::Round round;
        round.id = 7;
        round.position = {40.0f, 40.0f, 30.0f};
        // The previous position starts equal to the current one, so the round has no path behind
        // it before its first move.
        round.previous = round.position;
        round.velocity = {3.0f, 1.0f, 0.5f};
        round.remaining = 1000.0f;
        combat.rounds.push_back(round);
    }
    // Two events with different targets, so that a test can check their order as well as their
    // arrival.
    if (s == 400) play.pending_events = {sim::event::Killed{12345}, sim::event::Killed{12346}};
}

TEST_F(SteppedPlayTest, SixHundredStepsWithAPhaseTrace) {
    Play play = build();
    std::vector<StepPhase> trace;
    std::vector<bool> paused_seen;
    // The tracer records the phase and the pause flag at each call. Both lists are cleared before
    // every step, so they describe a single step.
    const PhaseTrace tracer = [&](StepPhase phase, const StepState& state) {
        trace.push_back(phase);
        paused_seen.push_back(state.paused);
        // The entries the contacts phase took over from the targeting phase are the world's now.
        if (phase == StepPhase::RobotPass) {
            EXPECT_TRUE(state.entries_with_hero == target_entries_with_hero(play));
        }
    };
    std::vector<sim::Event> list;
    for (int s = 0; s < 600; ++s) {
        before_step(play, s);
        // The game menu stops the step when it is the top mode, as in steps 300 to 309. At step
        // 320 it lies below another mode, and there the full list of phases is still expected.
        const bool menu = s >= 300 && s < 310;
        const bool menu_below = s == 320;
        if (menu) play.modes.push_back(Mode{ModeTag::GameMenu, 0});
        if (menu_below) play.modes = {Mode{}, Mode{ModeTag::GameMenu, 0}, Mode{ModeTag::OnFoot, 0}};
        // Taken after the menu mode has been pushed, so the push itself does not count as a change
        // when the digests are compared.
        const std::uint64_t before = digest_play(play);
        trace.clear();
        paused_seen.clear();
        list.push_back(sim::event::Killed{99});  // what a list held before is never carried over
        play_step_into(play, kStepMs, {}, list, &tracer);
        // Under the menu no phase runs and no member changes, yet the caller's list is still
        // emptied. The mode is popped again because the next step pushes its own.
        if (menu) {
            EXPECT_TRUE(trace.empty()) << s;
            EXPECT_TRUE(list.empty()) << s;
            EXPECT_EQ(digest_play(play), before) << s;
            play.modes.pop_back();
            continue;
        }
        if (menu_below) play.modes = {Mode{}};
        // The phases in their required order, 25 in a running step. Adding or moving a phase in
        // the step means changing this list too.
        std::vector<StepPhase> expected{StepPhase::PilotControls,   StepPhase::Targeting, StepPhase::Contacts,
                                        StepPhase::RobotPass,       StepPhase::RobotFiring,
                                        StepPhase::EmplacementPass, StepPhase::EmplacementFiring,
                                        StepPhase::ModeCheck,       StepPhase::Hero,      StepPhase::Relations,
                                        StepPhase::BuildingMechanisms, StepPhase::ObjectSolids,
                                        StepPhase::OwnerChanges,    StepPhase::Places,    StepPhase::Economy,
                                        StepPhase::WalkAndKills,    StepPhase::Construction,
                                        StepPhase::ThirdFiring,     StepPhase::Combat,          StepPhase::Dispatch,  StepPhase::ShellsAndDeaths,
                                        StepPhase::Daylight,        StepPhase::BuildingEffects,
                                        StepPhase::EffectsAndSounds, StepPhase::MissionReporting};
        // A pause leaves out just these three phases, so 22 remain; the others still run and see
        // the pause flag in their state.
        if (play.paused) {
            std::erase(expected, StepPhase::Relations);
            std::erase(expected, StepPhase::Construction);
            std::erase(expected, StepPhase::MissionReporting);
        }
        ASSERT_EQ(trace, expected) << s;
        EXPECT_TRUE(std::all_of(paused_seen.begin(), paused_seen.end(), [&](bool p) { return p == play.paused; }));
        // Held-over events come first in the list, in the order they were held, ahead of whatever
        // the step itself raised. Taking them also empties the queue, or they would be delivered
        // again on the next step.
        if (s == 400) {
            ASSERT_GE(list.size(), 2u);
            EXPECT_EQ(std::get<sim::event::Killed>(list[0]).target, 12345u);
            EXPECT_EQ(std::get<sim::event::Killed>(list[1]).target, 12346u);
            EXPECT_TRUE(play.pending_events.empty());
        } else {
            for (const sim::Event& e : list)
                if (const auto* k = std::get_if<sim::event::Killed>(&e)) {
                    EXPECT_NE(k->target, 99u) << s;
                }
        }
    }
}

TEST_F(SteppedPlayTest, TwoRunsGiveEqualDigestsAtEveryStep) {
    Play a = build();
    Play b = build();
    // Compared before the first step, so that a difference in the build is not mistaken for one
    // made by stepping.
    ASSERT_EQ(digest_play(a), digest_play(b)) << differing_fields(a, b);
    std::set<std::uint64_t> seen;
    std::vector<sim::Event> list_a, list_b;
    for (int s = 0; s < 600; ++s) {
        before_step(a, s);
        before_step(b, s);
        play_step_into(a, kStepMs, {}, list_a);
        play_step_into(b, kStepMs, {}, list_b);
        // The events are handed to the caller and are not part of the world's digest, so at least
        // their number is compared separately.
        ASSERT_EQ(list_a.size(), list_b.size()) << s;
        const std::uint64_t d = digest_play(a);
        ASSERT_EQ(d, digest_play(b)) << "step " << s << ": " << differing_fields(a, b);
        seen.insert(d);
    }
    // Equality alone would also hold for a digest that never changes. Over 600 steps more than 500
    // different values must appear, the paused steps included.
    EXPECT_GT(seen.size(), 500u);
}

TEST_F(SteppedPlayTest, TheDigestFoldsEverySavedFieldAndNoOther) {
    const Play base = build();
    const std::uint64_t d = digest_play(base);
    ASSERT_FALSE(base.robots.empty());
    ASSERT_FALSE(base.units.empty());
    // The changes are lambdas without captures, which convert to plain function pointers. The flag
    // seen tells whether the digest has to notice the change.
    struct Case {
        const char* what;
        void (*change)(Play&);
        bool seen;
    };
    const Case cases[] = {
        {"paused", [](Play& p) { p.paused = !p.paused; }, true},
        {"hero fire mode", [](Play& p) { p.hero.fire_held ^= 1; }, true},
        {"hero clock", [](Play& p) { p.hero.robot.time_ms += 1; }, true},
        {"a robot's walker", [](Play& p) { p.robots.front().second.walker.from_heading += 0.5f; }, true},
        {"a unit's clan", [](Play& p) { p.units.back().clan = 77; }, true},
        {"a held-over event", [](Play& p) { p.pending_events.push_back(sim::event::Killed{1}); }, true},
        {"a relation", [](Play& p) { p.relations.push_back({}); }, true},
        {"a reserved slot", [](Play& p) { p.reserved[3] = 1; }, true},
        {"the grazing seed", [](Play& p) { p.grazing.seed += 1; }, true},
        {"the command camera", [](Play& p) { p.command.keys[2] = true; }, true},
        {"a combat round", [](Play& p) { p.battle.combat.rounds.emplace_back(); }, true},
        {"an effect", [](Play& p) { p.fx.next_id += 1; }, true},
        {"sound cues", [](Play& p) { p.sound_cues.emplace_back(); }, false},
        {"voice cues", [](Play& p) { p.voice_cues.emplace_back(); }, false},
        {"the effect templates", [](Play& p) { p.fx.templates["x"] = nullptr; }, false},
        {"the materials", [](Play& p) { p.materials = {}; }, false},
        {"the navigation", [](Play& p) { p.navigation.reset(); }, false},
        {"the ground", [](Play& p) { p.ground.standing.clear(); }, false},
        {"the scenery", [](Play& p) { p.statics.scenery.clear(); }, false},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps one change from hiding or causing the next. The
        // comparison with the digest of base works because equal builds give equal digests.
        Play p = build();
        c.change(p);
        EXPECT_EQ(digest_play(p) != d, c.seen) << c.what;
    }
    // Every member but the ground, the assembly, the materials, both cue queues and the navigation.
    const auto fields = play_field_digests(base);
    // A member added to Play and folded into the digest raises this count. The places checked
    // below are 0 and then 2, so place 1 belongs to a member that is left out.
    ASSERT_EQ(fields.size(), 71u);
    EXPECT_EQ(fields.front().first, 0u);
    EXPECT_EQ(fields[1].first, 2u);
}

// The hero's phase moves the world clock on foot, aboard, down and paused alike; aboard his pose
// holds still, and his target is alive exactly while he is not down.
TEST_F(SteppedPlayTest, TheHerosPhaseCarriesTheWorldClock) {
    Play play = build();
    // The hero's own target is read without a further check below, so the test stops here if the
    // world has none.
    ASSERT_TRUE(play.battle.combat.hero);
    const auto step = [&] { (void)play_step(play, kStepMs, {}); };
    const auto clock = [&] { return play.hero.robot.time_ms; };
    // The position is asked for at the current clock, so a walk still under way would show up as a
    // changed pose.
    const auto pose = [&] { return sim::walker_position_at(play.hero.robot.walker, clock()); };

    const double t0 = clock();
    step();
    EXPECT_DOUBLE_EQ(clock(), t0 + kStepMs);
    EXPECT_TRUE(play.battle.combat.hero->alive);
    play.paused = true;
    step();
    EXPECT_DOUBLE_EQ(clock(), t0 + 2 * kStepMs);
    play.paused = false;

    play.modes = {Mode{}, Mode{ModeTag::Driving, 0}};
    const auto aboard = pose();
    for (int i = 0; i < 30; ++i) step();
    // Two steps were taken before boarding and 30 aboard, which makes 32. The step after he goes
    // down makes 33.
    EXPECT_DOUBLE_EQ(clock(), t0 + 32 * kStepMs);
    EXPECT_EQ(pose().first, aboard.first);
    EXPECT_EQ(pose().second, aboard.second);

    play.modes = {Mode{}};
    const std::size_t chassis = play.hero.robot.chassis_part;
    ASSERT_LT(chassis, play.hero.lives.size());
    ASSERT_TRUE(play.hero.lives[chassis]);
    // The hero counts as down when the life of his chassis part is dead; no other part is touched
    // here.
    play.hero.lives[chassis]->dead = true;
    const auto down = pose();
    step();
    EXPECT_DOUBLE_EQ(clock(), t0 + 33 * kStepMs);
    EXPECT_FALSE(play.battle.combat.hero->alive);
    EXPECT_EQ(pose().first, down.first);
}

TEST_F(SteppedPlayTest, RelationsStandStillWhilePausedAndFollowTheAttitudes) {
    Play play = build();
    ASSERT_GE(play.attitudes.pairs.size(), 2u);
    play.hero.robot.time_ms = 1.0e7;  // every clan due
    play.paused = true;
    // The digests of all folded members are compared, so a paused refresh may not even move a
    // timer.
    const auto before = play_field_digests(play);
    refresh_relations(play);
    EXPECT_EQ(play_field_digests(play), before);

    // A step in which no band changes leaves both tables as they are, even when they are wrong.
    play.paused = false;
    play.relations.clear();
    if (play.progression) play.progression->relations = {};
    refresh_relations(play);
    EXPECT_TRUE(play.relations.empty());

    // The refresh above has used up the time at which the clans were due, so the clock is doubled
    // to make them due again.
    play.hero.robot.time_ms *= 2;
    if (!play.progression) play.progression.emplace();
    sim::Pair& pair = play.attitudes.pairs[0][1];  // clan 0 swings to the other end towards clan 1
    // The pair starts at either end depending on the mission, so the push goes away from where it
    // stands: down from 2 towards 0, otherwise up towards 2. That way the band changes in both
    // cases.
    const bool friendly = pair.word == 2;
    (friendly ? pair.down : pair.up) = 1.0f;
    refresh_relations(play);
    // The rows were cleared above, so finding them filled shows that a change of band rewrites the
    // whole table and not just the changed pair.
    ASSERT_FALSE(play.relations.empty());
    EXPECT_EQ(play.relations, sim::copy_relation_rows(play.attitudes));
    EXPECT_EQ(play.relations[0][1], friendly ? 0u : 2u);
    {
        // The progression keeps a square table of its own, which must receive the same values in
        // the same step.
        const auto& table = play.progression->relations;
        ASSERT_EQ(table.size, play.relations.size());
        for (std::size_t i = 0; i < table.size; ++i)
            for (std::size_t j = 0; j < table.size; ++j) EXPECT_EQ(table.at(i, j), play.relations[i][j]);
    }
}

// A hero burning on his ground loses life on foot; aboard a robot, or with the step told he is
// sheltered, he keeps it; either way his lives come back to him after the phase.
TEST_F(SteppedPlayTest, TheCombatPhaseLendsTheHerosLivesAndShelters) {
    // Returns the hero's total life after 120 combat phases on burning ground. The two runs differ
    // only in whether he is aboard.
    const auto run = [&](bool aboard) {
        Play play = build();
        if (!play.battle.combat.hero) {  // the hero's own target, as the world will give him one
            play.battle.combat.hero.emplace();
            // One part per life, so that each life has a slot to be lent into.
            play.battle.combat.hero->parts.resize(play.hero.lives.size());
        }
        if (aboard) play.modes = {Mode{}, Mode{ModeTag::Driving, play.robots.front().first}};
        play.hero.robot.ground_damage.rate = 500.0f;
        const std::size_t lives = play.hero.lives.size();
        for (int s = 0; s < 120; ++s) {
            // The hero's phase normally moves the clock, but the combat phase is called on its own
            // here, so the clock is moved by hand.
            play.hero.robot.time_ms += kStepMs;
            combat_phase(play, static_cast<float>(kStepMs / 1000.0), false);
            // The lives are moved into the hero's target for the phase. Afterwards they must be
            // back with the hero and the target's parts empty, or the next phase would start
            // without them.
            EXPECT_EQ(play.hero.lives.size(), lives);
            EXPECT_TRUE(std::all_of(play.battle.combat.hero->parts.begin(), play.battle.combat.hero->parts.end(),
                                    [](const sim::Part& p) { return !p.life; }));
        }
        float total = 0;
        for (const auto& life : play.hero.lives)
            if (life)
                for (const sim::NodeLife& n : life->nodes) total += n.life;
        return total;
    };
    const float fresh = [&] {
        Play play = build();
        float total = 0;
        for (const auto& life : play.hero.lives)
            if (life)
                for (const sim::NodeLife& n : life->nodes) total += n.life;
        return total;
    }();
    EXPECT_LT(run(false), fresh);
    // Exact equality is right for these floats: untouched lives are summed in the same order and
    // give the same total.
    EXPECT_EQ(run(true), fresh);
}

// One 8-hour section whose sun is dark at 00:00 and 24:00 and white at 12:00 (scaled: 14400 s).
formats::Atmosphere day_and_night() {
    test::SkyFixture sky;
    test::SkyFixtureSection section{.hours = 8};
    // An 8-hour section stretches the sky's day over 28800 s. So 14400 s is 12:00, 1000 s is about
    // 00:50 and 28000 s is about 23:20, the times the tests below use for noon and night.
    for (auto [hours, sun] : {std::pair{0u, std::uint8_t{0}}, {12u, std::uint8_t{255}}, {23u, std::uint8_t{0}}}) {
        test::SkyFixtureKeyframe k{.kind = 2, .hours = hours};
        // Slot 19 alone varies between the keyframes. The others stay zero, so nothing else in the
        // sky can make the difference between day and night.
        k.slots.assign(22, {0, 0, 0, 0});
        k.slots[19] = {sun, sun, sun, 255};
        section.keyframes.push_back(k);
    }
    sky.sections = {section};
    auto atmosphere = formats::read_atmosphere(test::write_sky(sky), "sky.ske");
    EXPECT_TRUE(atmosphere.has_value());
    // ASSERT cannot be used in a function that returns a value. The expectation above records a
    // failed read, and an empty atmosphere is returned rather than reading a missing value.
    return atmosphere.value_or(formats::Atmosphere{});
}

TEST_F(SteppedPlayTest, DaylightFillsTheSetAtDawnAndTellsTheEffects) {
    Play play = build();
    // The size of the units stands for none found, and the check on other is skipped in that case.
    // If several units match, the last one is used.
    std::uint64_t building = 0, other = play.units.size();
    for (std::uint64_t i = 0; i < play.units.size(); ++i) {
        if (play.units[i].kind == 0) building = i;
        if (play.units[i].kind >= 2) other = i;
    }
    play.fx.instances.push_back(FxEntry{owner::Building{.object = building, .part = 0}, {}});
    play.fx.instances.push_back(FxEntry{owner::Turret{.id = 0}, {}});
    // Set by hand, so that the phase has to clear it; a flag that was already false would prove
    // nothing.
    play.fx.instances[1].instance.by_day = true;

    play.weather.reset();
    play.hero.robot.time_ms = 14400e3;
    daylight_phase(play);  // no weather: nothing at all
    EXPECT_EQ(play.sun_told, std::nullopt);
    EXPECT_TRUE(play.fx.instances[1].instance.by_day);

    play.weather.emplace();
    play.weather->atmosphere = day_and_night();
    play.hero.robot.time_ms = 1000.0;  // night
    daylight_phase(play);
    // The sun's state goes from untold to false, and this first telling also reaches the effects
    // and clears the flag set by hand.
    EXPECT_EQ(play.sun_told, false);
    EXPECT_TRUE(play.daylit.empty());
    EXPECT_FALSE(play.fx.instances[0].instance.by_day);
    EXPECT_FALSE(play.fx.instances[1].instance.by_day);

    play.hero.robot.time_ms = 14400e3;  // noon
    daylight_phase(play);
    EXPECT_EQ(play.sun_told, true);
    EXPECT_TRUE(play.daylit.contains(building));
    if (other < play.units.size()) {
        EXPECT_FALSE(play.daylit.contains(other));
    }
    EXPECT_TRUE(play.fx.instances[0].instance.by_day);
    EXPECT_FALSE(play.fx.instances[1].instance.by_day);  // a turret is never daylit

    // A unit added by day waits for the next dawn; the set empties at dusk.
    const std::size_t lit = play.daylit.size();
    // Taking the building out puts it in the place of a unit that arrived during the day. The set
    // is filled when the sun changes from night to day, so a second call at noon does not add it
    // back, and its effect goes dark because the effect follows the set, not the sun.
    play.daylit.erase(building);
    daylight_phase(play);
    EXPECT_EQ(play.daylit.size(), lit - 1);
    EXPECT_FALSE(play.fx.instances[0].instance.by_day);
    play.hero.robot.time_ms = 28000e3;
    daylight_phase(play);
    EXPECT_EQ(play.sun_told, false);
    EXPECT_TRUE(play.daylit.empty());
}

TEST_F(SteppedPlayTest, ADayLampOnABuildingShinesByDayAndGoesOutAtNight) {
    Play play = build();
    std::uint64_t building = play.units.size();
    for (std::uint64_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].kind == 0) building = i;
    ASSERT_LT(building, play.units.size());
    play.weather.emplace();
    play.weather->atmosphere = day_and_night();
    const Owner lamp = owner::Building{building, 0xFFFF};
    // Places the lamp afresh at the given time, runs 60 full steps and counts its draw items. The
    // clock jumps between calls, so the daylight phase within the steps has to notice the change
    // by itself.
    const auto lights_at = [&](double start_ms) {
        play.hero.robot.time_ms = start_ms;
        // Removes the lamp of the previous call; otherwise the count would add up over the calls.
        drop_effects_of_owner(play.fx, lamp);
        EXPECT_TRUE(spawn_effect(play.fx, lamp, "fx_beacon", sim::placement_facing({}, {0, 1, 0}, 1), 1, start_ms, false, 0));
        std::vector<sim::Event> list;
        for (int s = 0; s < 60; ++s) play_step_into(play, kStepMs, {}, list);  // half its pulse
        std::size_t n = 0;
        for (const EffectDrawItem& item : effect_draw_items(play.fx, play.hero.robot.time_ms)) n += item.owner == lamp;
        return n;
    };
    EXPECT_EQ(lights_at(14400e3), 1u);  // noon
    EXPECT_EQ(lights_at(28000e3), 0u);  // night
    // One whole sky day, 28800 s, after the first noon. The lamp must shine again after a night,
    // not just on the first day.
    EXPECT_EQ(lights_at(14400e3 + 28800e3), 1u);  // noon of the next day
}

TEST_F(SteppedPlayTest, FreeRobotSlotsCountTheLivingHeroAndNeverGoBelowZero) {
    Play play = build();
    const std::int64_t clan = play.player_clan;
    ASSERT_GE(clan, 0);
    ASSERT_LT(static_cast<std::size_t>(clan), play.clans.size());
    std::uint64_t mindful = 0;
    // Counts by hand what fills a slot: units of the clan that are alive and have the type bit.
    // The hero is not among the units, which is why he is accounted for separately below.
    for (std::size_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].clan == clan && (play.units[i].type_word & kMindfulTypeBit) &&
            play.battle.combat.targets[i].alive)
            ++mindful;
    play.clans[static_cast<std::size_t>(clan)].minds = static_cast<std::uint32_t>(mindful + 5);
    // Five minds beyond the counted units, less the living hero, leave 4. Reserving 3 leaves 1,
    // and reserving 30 must stop at 0, as an unsigned result would otherwise wrap to a huge
    // number.
    EXPECT_EQ(free_robot_slots(play, clan), 4u);  // the hero is one
    play.reserved[clan] = 3;
    EXPECT_EQ(free_robot_slots(play, clan), 1u);
    play.reserved[clan] = 30;
    EXPECT_EQ(free_robot_slots(play, clan), 0u);
    // A clan number below zero or past the end has no slots and must not be used as an index.
    EXPECT_EQ(free_robot_slots(play, -1), 0u);
    EXPECT_EQ(free_robot_slots(play, 1000), 0u);
    const auto pairs = clan_slot_pairs(play);
    ASSERT_EQ(pairs.size(), play.clans.size());
    // The pair holds the free slots first and the reserved ones second.
    EXPECT_EQ(pairs[static_cast<std::size_t>(clan)], (std::pair<std::uint64_t, std::uint64_t>{0, 30}));
}

TEST_F(SteppedPlayTest, TheHerosEntryIsPresentOnlyOnFoot) {
    Play play = build();
    const auto on_foot = target_entries_with_hero(play);
    // The hero's entry follows those of the targets, so its index equals their number. When he is
    // aboard or down the entry stays in place and is just marked as not present.
    ASSERT_EQ(on_foot.size(), target_candidates(play).size() + 1);
    EXPECT_TRUE(on_foot.back().present);
    EXPECT_TRUE(on_foot.back().friendly && on_foot.back().special && !on_foot.back().hostile);
    play.modes = {Mode{}, Mode{ModeTag::Driving, play.robots.front().first}};
    EXPECT_FALSE(target_entries_with_hero(play).back().present);
    play.modes = {Mode{}};
    ASSERT_LT(play.hero.robot.chassis_part, play.hero.lives.size());
    ASSERT_TRUE(play.hero.lives[play.hero.robot.chassis_part]);
    play.hero.lives[play.hero.robot.chassis_part]->dead = true;
    EXPECT_FALSE(target_entries_with_hero(play).back().present);
}

// The robot lookups behind the upgrade and shown flags, and the hero's lives handed out.
TEST_F(SteppedPlayTest, RobotLookupsOfTheFlagsAndTheHerosLives) {
    Play play = build();
    ASSERT_FALSE(play.robots.empty());
    auto& [id, robot] = play.robots.front();
    robot.behaviour.tasks.push_back(sim::task::Upgrade{.building = 0, .state = sim::UpgradeState::Working, .goal = {}});
    const std::uint64_t n = play.battle.combat.targets.size();
    ASSERT_LT(id, n);
    // The last two arguments name one index and the flag to put there. Here they give the hero's
    // slot n a 0, so the single 1 must come from the robot's upgrade task.
    auto flags = upgrade_flags(play, n, n, 0);
    ASSERT_EQ(flags.size(), n + 1);
    EXPECT_EQ(flags[id], 1);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 1);
    EXPECT_EQ(upgrade_flags(play, n, id, 0)[id], 0);  // the given flag wins

    // A hostile robot that was heard is shown, unless its order has code 19.
    const std::int64_t enemy = play.player_clan == 0 ? 1 : 0;
    ASSERT_LT(static_cast<std::size_t>(std::max(enemy, play.player_clan)), play.clans.size());
    play.clans[static_cast<std::size_t>(enemy)].kind = 1;
    // The row is the player's clan and the column the other one; 0 is the hostile end of the
    // relation.
    play.relations[static_cast<std::size_t>(play.player_clan)][static_cast<std::size_t>(enemy)] = 0;
    play.units[id].clan = enemy;
    play.battle.combat.targets[id].alive = true;
    play.heard[0].contacts = {id};
    EXPECT_EQ(shown_flags(play, play.player_clan)[id], 1);
    robot.order = sim::Order{.code = kHiddenOrderCode};
    EXPECT_EQ(shown_flags(play, play.player_clan)[id], 0);
    EXPECT_EQ(shown_flags(play, enemy)[id], 1);  // its own clan sees it

    std::size_t present = 0;
    for (const auto& life : play.hero.lives) present += life ? 1 : 0;
    const auto lives = hero_node_lives(play);
    ASSERT_EQ(lives.size(), present);
    const auto first = std::find_if(play.hero.lives.begin(), play.hero.lives.end(), [](const auto& l) { return l.has_value(); });
    ASSERT_FALSE(lives.empty());
    // The addresses are compared: the list points into the hero's own lives and holds no copies,
    // so it must not outlive a change to that vector. Parts without a life are left out, so
    // positions in the list need not match part numbers.
    EXPECT_EQ(lives.front(), &**first);
}

TEST_F(SteppedPlayTest, AWeightsEntryOutweighsTheMachine) {
    Play play = build();
    const std::uint64_t id = play.robots.front().first;
    // Taken before the entry is added, to show afterwards that the entry replaces the robot's own
    // weights.
    const auto machine = object_weights(play).at(id);
    Heft heft;
    heft.devices = 1234.0f;
    play.weights[id] = heft;
    const auto weights = object_weights(play);
    EXPECT_EQ(weights.at(id)[0], 1234.0f);
    EXPECT_NE(weights.at(id), machine);
}

TEST_F(SteppedPlayTest, OutlineCodesComeFromTheBuildSphere) {
    Play play = build();
    std::uint64_t building = play.units.size();
    for (std::uint64_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].kind == 0 && play.battle.combat.targets[i].alive) building = i;
    ASSERT_LT(building, play.units.size());
    // An empty result means the building is not in the list of changes, so its stored outline code
    // already fits.
    const auto code_of = [&]() -> std::optional<std::uint8_t> {
        for (const auto& [id, code] : outline_changes(play))
            if (id == building) return code;
        return std::nullopt;
    };
    play.statics.buildings.erase(building);
    EXPECT_EQ(code_of(), 1);  // no sphere
    // The stored code is now 1, the same as the wanted one, so no change is reported. The cases
    // below keep this stored value and vary the sphere alone.
    play.statics.buildings[building] = ObjectOutline{1, {}};
    EXPECT_EQ(code_of(), std::nullopt);  // as stored
    play.construction.spheres.push_back(ConstructionSphere{.target = building, .phase = 1});
    EXPECT_EQ(code_of(), 0);  // the new building's phase 1 has none, phase 0 has 0
    play.construction.spheres.back().phase = 3;
    EXPECT_EQ(code_of(), 2);
    // The same sphere now reads its phase from the upgrade list, so a phase number has a meaning
    // only together with its list.
    play.construction.spheres.back().phases = PhaseList::Upgrade;
    play.construction.spheres.back().phase = 0;
    EXPECT_EQ(code_of(), std::nullopt);  // only "none" up to here: code 1, as stored
}

}  // namespace
}  // namespace halvore::world

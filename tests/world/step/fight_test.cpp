// The synthetic mission fought to its end: rounds take life off what they strike, killed robots
// are deleted once their death is due, broken buildings become shells, knocked-off pieces fly
// and land, and the player wins once the raiders' goliath is gone; the walk-surface, due-kill,
// dispatch and shell phases one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <optional>
#include <variant>
#include <vector>

#include <glm/geometric.hpp>

#include "sim/explosion.hpp"
#include "sim/ground.hpp"
#include "sim/progression.hpp"
#include "sim/walker.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/step/dispatch.hpp"
#include "world/step/mission_reporting.hpp"
#include "world/step/play_step.hpp"
#include "world/step/power_step.hpp"
#include "world/step/effect_lists.hpp"
#include "world/step/shells.hpp"
#include "world/step/walk_kills.hpp"

namespace halvore::world {
namespace {

// Adds nothing to its base; it gives the tests below a suite name of their own.
class FightTest : public test_game::SyntheticMission {};

// True once the list holds an event whose variant alternative is E; an empty list gives false. E
// can't be deduced from the argument, so callers name it.
template <class E>
bool holds(const std::vector<sim::Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const sim::Event& e) { return std::holds_alternative<E>(e); });
}

// Two plays built alike are stepped side by side and their digests compared after each step, so a
// divergence is reported at the step where it first shows. Along the way the test gathers proof
// that the fight really happened: a round that hurt what it struck, and the goliath's death.
TEST_F(FightTest, TheBattleIsFoughtToItsEndTheSameWayTwice) {
    Play play = build_started_play();
    Play twin = build_started_play();
    const std::uint64_t goliath = by_logical_id(play, 4);
    bool round_hurt = false;
    std::optional<double> killed_ms;
    std::vector<sim::Event> events, twin_events;
    // Being killed and being deleted are separate moments, since a death is queued and carried out
    // later. The loop waits for both, so that the checks after it see the finished state. The 7200
    // steps are the upper limit if that never comes.
    const auto gone = [&] { return killed_ms && play.deleted[goliath]; };
    for (int t = 0; t < 7200 && !gone(); ++t) {
        play_step_into(play, kStepMs, {}, events);
        play_step_into(twin, kStepMs, {}, twin_events);
        ASSERT_EQ(digest_play(play), digest_play(twin)) << "step " << t;
        // Looks for a Damaged event on the struck target between the Struck event and the next
        // Ended one, so damage later in the list isn't credited to this round. Writing i + 1 <
        // size() rather than i < size() - 1 matters for an empty list, where the unsigned
        // subtraction would wrap.
        for (std::size_t i = 0; i + 1 < events.size(); ++i)
            if (const auto* s = std::get_if<sim::event::Struck>(&events[i]); s && s->target)
                for (std::size_t j = i + 1; j < events.size() && !std::holds_alternative<sim::event::Ended>(events[j]); ++j)
                    if (const auto* d = std::get_if<sim::event::Damaged>(&events[j]); d && d->target == *s->target)
                        round_hurt = true;
        for (const std::uint64_t id : killed_targets(events))
            if (id == goliath) killed_ms = play.hero.robot.time_ms;
    }
    EXPECT_TRUE(round_hurt);
    ASSERT_TRUE(killed_ms) << "the goliath was never killed";
    EXPECT_TRUE(play.deleted[goliath]);
    EXPECT_TRUE(play.battle.combat.gone.contains(goliath));
    // play.killed holds entries of battle.objects, not target indices, so the goliath's index is
    // translated before the search.
    EXPECT_NE(std::find(play.killed.begin(), play.killed.end(), play.battle.objects[goliath]), play.killed.end());
    // The goliath's fall decides nothing: the raiders' tower still stands far off.
    EXPECT_EQ(mission_outcome(play), std::nullopt);
}

// The limit is strict: an entry falls due when now minus its start is more than 600. The four
// entries cover a robot that dies, one spared by its upgrade, a building, and one lying exactly on
// the limit.
TEST_F(FightTest, SelfDestructsFallDueAfterMoreThan600MsUnlessTheRobotIsBeingUpgraded) {
    Play play = build_started_play();
    ASSERT_GE(play.robots.size(), 2u);
    // One value serves as the hero's clock and as the base of the entries' times, so the ages
    // below are exact: 10000 - 600.5 gives an entry started at 9399.5.
    const double now = play.hero.robot.time_ms = 10000.0;
    const std::uint64_t upgrading = play.robots[0].first, doomed = play.robots[1].first;
    const std::uint64_t building = by_logical_id(play, 10);
    play.robots[0].second.behaviour.tasks.push_back(sim::task::Upgrade{.state = sim::UpgradeState::Working});
    // The doomed robot is listed twice on purpose. Its first entry, 600.5 ms old, is taken while
    // its second, 600.0 ms old, stays, which shows that entries are judged by their own age and
    // not by the robot they name.
    play.exploding = {{doomed, now - 600.5}, {upgrading, now - 700.0}, {building, now - 601.0}, {doomed, now - 600.0}};
    const std::vector<sim::Event> events = walk_surfaces_and_kills(play);
    // The entry exactly 600 ms old waits; the upgraded robot's entry is spent without a kill.
    EXPECT_EQ(play.exploding, (SelfDestructs{{doomed, now - 600.0}}));
    std::vector<std::uint64_t> hit;
    // A kill may report several Damaged events in a row for one target, so neighbours with the
    // same target are folded into one. What remains is the order of the kills, which follows the
    // order of the entries: the doomed robot, then the building.
    for (const sim::Event& e : events)
        if (const auto* d = std::get_if<sim::event::Damaged>(&e))
            if (hit.empty() || hit.back() != d->target) hit.push_back(d->target);
    EXPECT_EQ(hit, (std::vector<std::uint64_t>{doomed, building}));
    // The kill has already marked the part dead when the call returns; no further step is needed
    // to see it.
    EXPECT_TRUE(play.battle.combat.targets[doomed].parts[0].life->dead);
    EXPECT_FALSE(play.battle.combat.targets[upgrading].parts[0].life->dead);
}

TEST_F(FightTest, AWalkerOnNothingKeepsItsRateAndWaterHurts) {
    Play play = build_started_play();
    Robot& robot = play.robots[0].second;
    // 0.75 is a marker unlike the 1.0 that water sets further down, so an untouched rate can be
    // told from a rewritten one.
    robot.ground_damage.rate = 0.75f;
    robot.walker.ground.reset();
    (void)walk_surfaces_and_kills(play);
    EXPECT_EQ(robot.ground_damage.rate, 0.75f);
    // On a land face whose material is water, within reach of its contact point.
    const formats::Landscape& land = play.ground.landscape;
    std::optional<std::size_t> water;
    // A triangle's first layer is an index into the material names. It is checked against their
    // count before it is used, since a layer may lie past the end of the list. The first water
    // face found ends the search.
    for (std::size_t i = 0; i < land.triangles.size() && !water; ++i)
        if (land.triangles[i].layers[0] < land.wea1_names.size() && land.wea1_names[land.triangles[i].layers[0]] == "water")
            water = i;
    ASSERT_TRUE(water);
    const glm::vec3 centre = sim::walker_centre_world(robot.walker);
    // The contact point is put at the walker's own centre, so the distance between them is zero
    // and the face surely counts as within reach.
    robot.walker.ground = sim::Hit{.face = *water, .point = centre};
    (void)walk_surfaces_and_kills(play);
    EXPECT_EQ(robot.ground_damage.rate, 1.0f);
    // The same face with its contact point 100 higher: the walker is now too far from it, and the
    // segment is not followed.
    robot.walker.ground = sim::Hit{.face = *water, .point = centre + glm::vec3(0, 0, 100)};
    EXPECT_FALSE(follow_walk_segment(play, robot.walker));
}

TEST_F(FightTest, ABrokenBuildingBecomesAShellOnceAndADeadRobotGoesWhenDue) {
    Play play = build_started_play();
    const std::uint64_t hq = by_logical_id(play, 10);
    const std::uint64_t scout = by_logical_id(play, 2);
    ASSERT_TRUE(play.progression);
    // The kill is made directly on the combat state, outside a world step. Its events and those of
    // the life step are joined into one list, because dispatch has to see the Killed events to
    // queue the scout's death.
    std::vector<sim::Event> events = sim::kill_target(play.battle.combat, hq);
    sim::append_events(events, sim::kill_target(play.battle.combat, scout));
    sim::append_events(events, sim::step_target_lives(play.battle.combat, play.hero.robot.time_ms));
    ASSERT_TRUE(holds<sim::event::Killed>(events));
    (void)dispatch_events(play, events);
    // A death is due at the clock's time plus the object's own death_ms. The pair is compared
    // exactly, which works because dispatch reads the same unmoved clock.
    const double due = play.hero.robot.time_ms + play.battle.death_ms[scout];
    EXPECT_NE(std::find(play.deaths.begin(), play.deaths.end(), std::pair{scout, due}), play.deaths.end());
    shells_flights_and_deaths(play);
    EXPECT_TRUE(play.shells.contains(hq));
    EXPECT_FALSE(play.units[hq].clan);
    EXPECT_FALSE(sim::is_listed_alive(play.progression->progress, 10));
    // Once a shell, always the same shell: no second notice.
    sim::MissionProgress before = play.progression->progress;
    shells_flights_and_deaths(play);
    EXPECT_EQ(play.shells.size(), 1u);
    EXPECT_EQ(play.progression->progress.units.size(), before.units.size());

    // The clock hasn't moved since the kill. With a death_ms of 0 the scout was due at once and is
    // already deleted; with a longer one it must still be there.
    EXPECT_EQ(play.deleted[scout], play.battle.death_ms[scout] == 0);
    // Set exactly to the due time, not past it: a death due now is carried out now, and its entry
    // leaves the queue.
    play.hero.robot.time_ms = due;
    shells_flights_and_deaths(play);
    EXPECT_TRUE(play.deleted[scout]);
    EXPECT_TRUE(std::none_of(play.deaths.begin(), play.deaths.end(), [&](const auto& d) { return d.first == scout; }));
    EXPECT_EQ(play.killed.back(), play.battle.objects[scout]);
}

// Through the whole world step: the headquarters broken by a blow becomes a shell in the step that
// stages its nodes, their stage explosions go off where the nodes stand, and the shell stays. A
// building's nodes never fly off, so it leaves no flights.
TEST_F(FightTest, ABuildingBrokenInTheWorldStepBecomesAShellWhereItsExplosionsGoOff) {
    Play play = build_started_play();
    const std::uint64_t hq = by_logical_id(play, 10);
    ASSERT_TRUE(play.progression);
    ASSERT_TRUE(play.units[hq].clan);
    const sim::Target& target = play.battle.combat.targets[hq];
    // Counts an effect as the building's when the world owns it and it stands within the target's
    // radius plus a margin of 1.
    const auto near_hq = [&](const FxEntry& e) {
        return std::holds_alternative<owner::World>(e.owner) &&
               glm::distance(e.instance.frame.position, target.position) <= target.radius + 1.0f;
    };
    // Effects may already stand near the building before the blow, so the count is taken first and
    // only a rise afterwards is evidence of explosions.
    const auto blasts = std::count_if(play.fx.instances.begin(), play.fx.instances.end(), near_hq);
    // The blow is struck between steps, so its events are handed over through pending_events; the
    // next step takes them up with its own. Without this the step would not learn of the kill.
    sim::append_events(play.pending_events, sim::kill_target(play.battle.combat, hq));
    std::vector<sim::Event> events;
    play_step_into(play, kStepMs, {}, events);
    EXPECT_TRUE(play.shells.contains(hq));
    EXPECT_FALSE(play.units[hq].clan);
    EXPECT_FALSE(sim::is_listed_alive(play.progression->progress, 10));
    const auto staged = std::count_if(events.begin(), events.end(), [&](const sim::Event& e) {
        const auto* s = std::get_if<sim::event::Staged>(&e);
        return s && s->target == hq;
    });
    EXPECT_GT(staged, 0);
    EXPECT_GT(std::count_if(play.fx.instances.begin(), play.fx.instances.end(), near_hq), blasts);
    EXPECT_TRUE(std::none_of(play.flights.begin(), play.flights.end(), [&](const Flight& f) { return f.target == hq; }));
    EXPECT_FALSE(holds<sim::event::KnockedOff>(events));

    // Ten seconds on it is still the same shell, standing: a building is never deleted for it.
    for (int t = 0; t < 600; ++t) play_step_into(play, kStepMs, {}, events);
    EXPECT_TRUE(play.shells.contains(hq));
    EXPECT_FALSE(play.deleted[hq]);
    EXPECT_FALSE(play.units[hq].clan);
    EXPECT_FALSE(play.battle.combat.gone.contains(hq));
}

TEST(Flights, AFreeFallFreezesAtThreeSecondsAndGoesAfterFour) {
    Play play;  // no ground: nothing to land on
    play.flights.push_back(Flight{.target = 99, .start_ms = 1000.0, .centre = {0, 0, 100}, .axis = {0, 0, 1}});
    struct Case {
        double now;
        float height;
        bool kept;
    };
    // One flight, started at 1000, passes through all the cases, so their times must rise. At 4000
    // it is 3 s old, and the table's height is 100 - 5 * 3 * 3 = 55; it stays 55 from then on. At
    // 5000 it is exactly 4 s old and still kept; at 5000.1 it is gone.
    for (const Case c : {Case{2000.0, 95.0f, true}, Case{4000.0, 55.0f, true}, Case{4500.0, 55.0f, true},
                         Case{5000.0, 55.0f, true}, Case{5000.1, 0.0f, false}}) {
        play.hero.robot.time_ms = c.now;
        shells_flights_and_deaths(play);
        ASSERT_EQ(play.flights.size(), c.kept ? 1u : 0u) << c.now;
        // With the flight erased there is no flights[0] to look at, so the last case ends here and
        // its height is not used.
        if (!c.kept) continue;
        // Posed through a target that does not exist: moved all the same, posing nothing.
        const float t = static_cast<float>(std::min(c.now - 1000.0, 3000.0) / 1000.0);
        EXPECT_FLOAT_EQ(100.0f - 5.0f * t * t, c.height) << c.now;
        EXPECT_FALSE(play.flights[0].landed);
    }
}

TEST_F(FightTest, AKnockedOffNodeFliesOutwardLandsAndIsGoneAtTheNextStep) {
    Play play = build_started_play();
    const std::uint64_t scout = by_logical_id(play, 2);
    const sim::Target& target = play.battle.combat.targets[scout];
    std::optional<std::pair<std::uint64_t, std::uint64_t>> leg;
    // Takes node 1 of the first part that has a life and more than one node. Searching keeps the
    // test independent of how the scout's parts are ordered.
    for (std::uint64_t p = 0; p < target.parts.size() && !leg; ++p)
        if (target.parts[p].life && target.parts[p].nodes.size() > 1) leg = std::pair{p, std::uint64_t{1}};
    ASSERT_TRUE(leg);
    const sim::Event knocked = sim::event::KnockedOff{scout, leg->first, leg->second};
    (void)dispatch_events(play, std::span(&knocked, 1));
    ASSERT_EQ(play.flights.size(), 1u);
    const Flight flight = play.flights[0];
    EXPECT_EQ(flight.start_ms, play.hero.robot.time_ms);
    // The node leaves level, at a planar speed of 2 with no upward share; whatever height it loses
    // comes from the fall alone.
    EXPECT_NEAR(glm::length(glm::vec2(flight.velocity)), 2.0f, 1e-5f);
    EXPECT_EQ(flight.velocity.z, 0.0f);
    ASSERT_FALSE(flight.base.empty());
    EXPECT_EQ(flight.base[0].first, leg->second);
    int steps = 0;
    // The emptiness check comes first because it guards flights[0]. The clock is moved by hand, as
    // this phase reads the time but doesn't advance it. The limit of 400 steps turns a flight that
    // never lands into a failed check instead of an endless loop.
    while (!play.flights.empty() && !play.flights[0].landed && steps < 400) {
        play.hero.robot.time_ms += kStepMs;
        shells_flights_and_deaths(play);
        ++steps;
    }
    ASSERT_FALSE(play.flights.empty());
    EXPECT_TRUE(play.flights[0].landed) << steps << " steps";
    // A landed flight stays in the list for the pass in which it lands, and the following pass
    // removes it.
    play.hero.robot.time_ms += kStepMs;
    shells_flights_and_deaths(play);
    EXPECT_TRUE(play.flights.empty());
}

TEST_F(FightTest, DispatchedEventsTakeTheirConsequences) {
    Play play = build_started_play();
    const double now = play.hero.robot.time_ms;
    // The hero has no entry among the targets; the index one past the last stands for him in
    // events.
    const std::uint64_t hero = play.battle.combat.targets.size();
    const std::uint64_t scout = by_logical_id(play, 2);
    // The round's dying time is in seconds while the clock is in milliseconds: 0.5 becomes a spent
    // entry that ends at now + 500.
    sim::Round round{.id = 77, .kind = 0, .dying = 0.5f};
    play.anchors[77] = {0, {0, 0, 0}};
    play.driving = Driving{.target = scout};
    // Both repair switches start on, so finding them off shows that the Burnt events reached the
    // driven machine's pilot as well as the hero's own.
    play.driving->pilot.switches.repair = true;
    play.hero.pilot.switches.repair = true;
    const std::vector<sim::Event> events = {
        sim::event::Ended{round, sim::RoundEnd::Hit}, sim::event::Deleted{round}, sim::event::Critical{scout, true},
        sim::event::Burnt{scout},                     sim::event::Burnt{hero},    sim::event::Killed{hero}};
    EXPECT_TRUE(dispatch_events(play, events).empty());
    ASSERT_EQ(play.spent.size(), 1u);
    EXPECT_EQ(play.spent[0].second, now + 500.0);
    EXPECT_FALSE(play.anchors.contains(77));
    EXPECT_EQ(play.critical_turns, (std::vector<std::pair<std::uint64_t, bool>>{{scout, true}}));
    EXPECT_FALSE(play.driving->pilot.switches.repair);
    EXPECT_FALSE(play.hero.pilot.switches.repair);
    ASSERT_TRUE(play.fallen);
    EXPECT_EQ(mission_outcome(play), false);
    // A second death of the hero changes nothing more.
    const auto cues = play.voice_cues.size();
    const sim::Event again = sim::event::Killed{hero};
    (void)dispatch_events(play, std::span(&again, 1));
    EXPECT_EQ(play.voice_cues.size(), cues);
}

// Flashes take the slots 0, 1 and 2 in turn and then start over. The fourth hit gets slot 0 again:
// the old flash there is dropped and the new one is added at the end of the list, so the slots
// read 1, 2, 0.
TEST_F(FightTest, ShieldHitsCycleThroughThreeFlashes) {
    Play play = build_started_play();
    const std::uint64_t scout = by_logical_id(play, 2);
    sim::Target& target = play.battle.combat.targets[scout];
    target.shield = sim::Shield{.effect = "fx_smoke"};
    std::vector<std::uint64_t> slots;
    for (int i = 0; i < 4; ++i) {
        const sim::Event hit = sim::event::ShieldHit{scout, target.agent_sphere.centre + glm::vec3(1, 0, 0)};
        (void)dispatch_events(play, std::span(&hit, 1));
        std::vector<std::uint64_t> now;
        for (const FxEntry& e : play.fx.instances)
            if (const auto* s = std::get_if<owner::Shield>(&e.owner); s && s->first == scout) now.push_back(s->second);
        slots.push_back(now.size());
        if (i == 3) {
            EXPECT_EQ(now, (std::vector<std::uint64_t>{1, 2, 0}));  // the fourth replaced the first
        }
    }
    EXPECT_EQ(slots, (std::vector<std::uint64_t>{1, 2, 3, 3}));
}

TEST_F(FightTest, WhilePausedThePowerTimestampsAndTheJitterStillMove) {
    Play play = build_started_play();
    ASSERT_GE(play.robots.size(), 2u);
    play.robots[0].second.power.reset();  // a machine without power still takes its draw
    // The synthetic machines carry no battery: one is given a power record that is due.
    play.robots[1].second.power = Power{.batteries = {{Battery{.capacity = 10, .output = 5, .charge = 0.5f}, std::nullopt}},
                                        .next_ms = 100.0};
    play.paused = true;
    // One millisecond past the due time of 100, so the tick must run. Each robot's own clock is
    // set as well.
    const double now = play.hero.robot.time_ms = play.robots[1].second.power->next_ms + 1.0;
    for (auto& [id, robot] : play.robots) robot.time_ms = now;
    const auto batteries = play.robots[1].second.power->batteries;
    // The draws are made ahead on a copy, leaving the play's own sequence untouched. power_step
    // must then make the same number of draws, one for the hero and one per robot, or the two
    // sequences would end in different states.
    Stride jitter = play.economy.jitter;
    std::vector<double> draws;  // the hero's first, then one per robot
    for (std::size_t i = 0; i <= play.robots.size(); ++i) draws.push_back(draw_jitter(jitter));
    power_step(play);
    EXPECT_EQ(play.economy.jitter, jitter);
    const Power& power = *play.robots[1].second.power;
    EXPECT_EQ(power.last_ms, now);
    // Draw 0 is the hero's and draw 1 that of the powerless robot, so this machine's is draw 2.
    // The next tick lies 250 ms on, shifted by up to 31.25 either way: a draw of 0 gives 218.75,
    // one of 0.5 gives 250, and 281.25 is not reached.
    EXPECT_EQ(power.next_ms, now + 250.0 + (draws[2] - 0.5) * 62.5);
    EXPECT_GE(power.next_ms - now, 218.75);
    EXPECT_LT(power.next_ms - now, 281.25);
    ASSERT_EQ(power.batteries.size(), batteries.size());
    for (std::size_t i = 0; i < batteries.size(); ++i) EXPECT_EQ(power.batteries[i].first.charge, batteries[i].first.charge);
}

// Through the world step: a machine whose power tick runs keeps the served level of its
// detection's class as far as the detection's node stands; paused, it keeps what it had.
TEST_F(FightTest, APowerTickLeavesTheMachineItsPoweredShare) {
    struct Case {
        float life, max;
        bool paused;
        float health;  // of the detection's node; a negative value: the share stays as it was
    };
    // A node at 25 of 50 counts half. One with a maximum of 0 counts as whole, which also keeps
    // the ratio from dividing by zero. The paused case expects the old share to remain.
    for (const Case c : {Case{25, 50, false, 0.5f}, Case{0, 0, false, 1.0f}, Case{25, 50, true, -1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.life << "/" << c.max << (c.paused ? " paused" : ""));
        Play play = build_started_play();
        ASSERT_FALSE(play.robots.empty());
        auto& [id, robot] = play.robots.back();
        if (play.driving && play.driving->target == id) play.driving.reset();
        sim::Target& target = play.battle.combat.targets.at(id);
        ASSERT_TRUE(target.alive);
        ASSERT_FALSE(target.parts.empty());
        sim::Life& life = target.parts[0].life ? *target.parts[0].life : target.parts[0].life.emplace();
        // The detection below refers to node 1 of part 0, so that part needs at least two nodes.
        if (life.nodes.size() < 2) life.nodes.resize(2);
        life.nodes[1] = sim::NodeLife{.life = c.life, .max = c.max, .checked = c.life};
        // The synthetic machines carry no battery: this one gets half of what its detection asks.
        robot.power = Power{.batteries = {{Battery{.capacity = 0, .output = 2}, std::nullopt}},
                            .detection = Detection{.base = 4, .node = sim::NodeRef{0, 1}}};
        // Levels start at full and the share at 0.75, values the tick wouldn't produce here, so a
        // changed number shows that the tick wrote it.
        robot.power->levels.fill(1.0f);
        robot.powered_share = 0.75f;
        play.paused = c.paused;
        play_step(play, kStepMs, {});
        const Power& power = *robot.power;
        // Checked before the paused case leaves the loop: the tick's timestamp moves even while
        // paused, though the share does not.
        EXPECT_EQ(power.last_ms, robot.time_ms);
        if (c.health < 0) {
            EXPECT_EQ(robot.powered_share, 0.75f);
            continue;
        }
        // An output of 2 against a demand of 4 can serve at most half. The share is that level
        // times the node's health: a level of 0.5 with health 0.5 would leave 0.25.
        EXPECT_LE(power.levels[5], 0.5f);
        EXPECT_GT(power.levels[5], 0.0f);
        EXPECT_FLOAT_EQ(robot.powered_share, power.levels[5] * c.health);
    }
}

// Through the world step: the explosions of a destroyed robot's and building's nodes carry their
// wear label, the material names of their parts, for the debris they throw.
TEST_F(FightTest, StageExplosionsCarryTheirObjectsWearLabel) {
    for (const std::int32_t logical : {2, 10}) {
        SCOPED_TRACE(logical);
        Play play = build_started_play();
        const std::uint64_t id = by_logical_id(play, logical);
        ASSERT_LT(id, play.battle.wears.size());
        // The synthetic meshes name no wear; the object is given one of two parts.
        play.battle.wears[id] = {{"METAL", "GLASS"}, {"CONCRETE"}};
        // The label runs through the parts in order and joins their names into one flat list.
        const std::vector<std::string> label{"METAL", "GLASS", "CONCRETE"};
        std::set<std::uint64_t> before;
        // Ids of the effects present before the kill, so that older ones, which carry no such
        // label, are skipped below.
        for (const FxEntry& e : play.fx.instances) before.insert(e.instance.id);
        sim::append_events(play.pending_events, sim::kill_target(play.battle.combat, id));
        std::vector<sim::Event> events;
        play_step_into(play, kStepMs, {}, events);
        std::size_t labelled = 0;
        for (const FxEntry& e : play.fx.instances) {
            if (before.contains(e.instance.id) || !std::holds_alternative<owner::World>(e.owner)) continue;
            ASSERT_TRUE(e.instance.owner_materials);
            EXPECT_EQ(*e.instance.owner_materials, label);
            ++labelled;
        }
        // Without this the test would also pass if no new explosion had appeared and the loop had
        // checked nothing.
        EXPECT_GT(labelled, 0u);
    }
}

// Entries keep the order of the list and are not sorted by time: at 5.0 the entry due at 4.0 still
// comes second, after one due at 5.0. An entry due exactly now is taken, and the one due at 9.0 is
// left over.
TEST(DueEntries, DueAtOrBeforeNowAreTakenInOrder) {
    const std::vector<TimedEntry> list{{1, 5.0}, {2, 9.0}, {3, 4.0}, {4, 5.0}};
    const auto [due, rest] = take_due_entries(list, 5.0);
    EXPECT_EQ(due, (std::vector<TimedEntry>{{1, 5.0}, {3, 4.0}, {4, 5.0}}));
    EXPECT_EQ(rest, (std::vector<TimedEntry>{{2, 9.0}}));
}

}  // namespace
}  // namespace halvore::world

/*
 * Plays combat out on small built worlds and checks the events and the state left behind. The
 * scenario tests share one script: battle builds the targets and round kinds, run_battle fires six
 * rounds at fixed steps and logs each event with its step, and of_target and step_of pick lines
 * out of that log as text. The later tests call single operations on rounds, targets and aiming
 * with numbers that can be worked out by hand. The last one feeds in broken records and extreme
 * values and expects the steps to run through.
 */
#include "sim/combat.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sim/explosion.hpp"
#include "tests/sim/combat_fixture.hpp"

namespace halvore::sim {
namespace {

using test::chain_target;
using test::describe;

// Fields not set here keep their defaults, so a kind made without a radius has radius 0.
formats::Explosion explosion(std::int32_t kind, float damage, float radius = 0) {
    formats::Explosion e;
    e.kind = kind;
    e.damage = damage;
    e.radius = radius;
    return e;
}

// The values index Combat::kinds, so their order must match the list that battle assigns.
enum Kind : std::uint64_t { kShell, kLob, kSeeker, kSlug };

// Three targets: 0 a chain of three nodes, 1 the shooter, 2 a shielded block; four round kinds.
Combat battle() {
    // Target indices follow the order of the push_back calls below, and the script and expected
    // texts name targets by them. The shooter stands at y 200 and the others at y 300, so a round
    // fired along +Y from y 200 crosses 100 units to reach them.
    Combat c;
    RoundKind shell{.name = "shell", .top_speed = 600, .range = 1000, .radius = 0.1f, .hit_points = 10};
    // With 10 hit points and 140 from the explosion, a direct hit on a node is expected to do 150
    // at scale 1, 60 at scale 0.4 and 600 at scale 4.
    shell.hit = explosion(2, 140);
    RoundKind lob{.name = "lob", .top_speed = 20, .range = 2000, .radius = 0.1f, .mode = kBallisticMode};
    lob.hit = explosion(3, 20, 80);
    RoundKind seeker{.name = "seeker", .top_speed = 200, .acceleration = {0, 400, 0}, .command = {0, 1, 0},
                     .range = 1000, .radius = 0.1f, .hit_points = 5};
    seeker.hit = explosion(2, 0);
    seeker.seeker = Seeker{.cone = 0.8f, .reach = 400};
    seeker.turn_rate = {4, 0, 4};
    // Its 150 hit points exceed the 100 a shield face holds, so the face gives out and 50 are left
    // to carry the round on to the block.
    RoundKind slug{.name = "slug", .top_speed = 600, .range = 1000, .radius = 0.1f, .hit_points = 150};
    slug.hit = explosion(2, 0);
    c.kinds = {shell, lob, seeker, slug};
    c.targets.push_back(chain_target({{300, 300, 10}, {303, 300, 10}, {306, 300, 10}}));
    c.targets.push_back(chain_target({{300, 200, 10}, {303, 200, 10}}));
    // The 1000 hit points let the block survive the slug's 150, so it is still there when the
    // homing round arrives.
    Target block = chain_target({{600, 300, 10}}, 1000);
    block.shield = Shield{.max = 100, .recharge = 30, .cost = 1, .level = 1};
    block.shield->coefficients.fill(1);
    block.shield->fills.fill(1);
    // The sphere reaches 15 from the block's centre, so a round coming along +Y at x 600 meets it
    // at y 285, the point the shield test expects.
    block.agent_sphere = {{600, 300, 10}, 15};
    c.targets.push_back(std::move(block));
    return c;
}

// An event carries no time of its own here, so the step is kept beside it to let tests measure
// delays.
struct Logged {
    int step = 0;
    Event event;
};

// The default 600 steps are ten seconds. In a step, rounds are fired first, then periodic damage,
// combat and target lives run in that order; the expected logs depend on it.
std::vector<Logged> run_battle(Combat& c, int steps = 600) {
    const Ground ground = test::combat_ground();
    std::vector<Logged> log;
    const auto add = [&](int k, std::vector<Event> events) {
        for (auto& e : events) log.push_back({k, std::move(e)});
    };
    for (int k = 0; k < steps; ++k) {
        // The clock is in milliseconds and worked out from k instead of summed, so rounding does
        // not build up; step_combat takes its step in seconds.
        const double now = k * 1000.0 / 60.0;
        // The x of the muzzle picks the node: 306 lines up with node 2 of target 0, 303 with node
        // 1 at step 60, and 300 with node 0 at step 400.
        if (k == 5) fire_round(c, kShell, 1, {306, 200, 10}, {0, 1, 0}, {0, 0, 0}, 1, std::nullopt);
        if (k == 30) fire_round(c, kSlug, 1, {600, 200, 10}, {0, 1, 0}, {0, 0, 0}, 1, std::nullopt);
        if (k == 60) fire_round(c, kShell, 1, {303, 200, 10}, {0, 1, 0}, {0, 0, 0}, 0.4f, std::nullopt);
        // At speed 20 and 45 degrees the lob climbs at about 14.1 per second from height 10, so
        // under a fall of 10 it lands some 3.4 seconds later near y 258. That is within its blast
        // radius of 80 of both targets 0 and 1.
        if (k == 120) fire_round(c, kLob, 1, {300, 210, 10}, {0, 1, 1}, {0, 0, 0}, 1, std::nullopt);
        // The last argument names target 2 as the one to home on; the direction is slightly off so
        // the round has to turn.
        if (k == 200) fire_round(c, kSeeker, 1, {590, 200, 10}, {0.2f, 1, 0}, {0, 0, 0}, 1, 2);
        if (k == 400) fire_round(c, kShell, 1, {300, 200, 10}, {0, 1, 0}, {0, 0, 0}, 4, std::nullopt);
        // A rate of 0 for every target keeps the ground from adding damage of its own to the log.
        add(k, step_ground_damage(c, now, false, [](std::uint64_t) { return 0.0f; },
                                  [](std::uint64_t) { return false; }));
        add(k, step_combat(c, 1.0f / 60.0f, ground));
        add(k, step_target_lives(c, now));
    }
    return log;
}

template <class T>
std::optional<std::uint64_t> target_of(const Event& e) {
    // get_if yields null unless the event holds a T, so one call per type is enough to test them
    // all.
    if (const auto* v = std::get_if<T>(&e)) return v->target;
    return std::nullopt;
}

std::optional<std::uint64_t> event_target(const Event& e) {
    using namespace event;
    // An event holds one type at a time, so at most one of these is set and their order does not
    // matter.
    for (auto t : {target_of<Damaged>(e), target_of<Staged>(e), target_of<Hidden>(e), target_of<KnockedOff>(e),
                   target_of<Restored>(e), target_of<Killed>(e), target_of<Hurt>(e), target_of<ShieldHit>(e)})
        if (t) return t;
    // A Struck has an optional target, empty when the round met the ground, and is passed on as it
    // is.
    if (const auto* s = std::get_if<Struck>(&e)) return s->target;
    return std::nullopt;
}

// Events for which event_target finds nothing, such as Exploded or Ended, never equal t and drop
// out. Leaving out Struck spares a test from spelling out round positions.
std::vector<std::string> of_target(const std::vector<Logged>& log, std::uint64_t t, bool with_struck = true) {
    std::vector<std::string> out;
    for (const auto& l : log)
        if (event_target(l.event) == t && (with_struck || !std::holds_alternative<event::Struck>(l.event)))
            out.push_back(describe(l.event));
    return out;
}

// Gives the step of the first line with exactly this text, or -1 if there is none.
int step_of(const std::vector<Logged>& log, const std::string& text) {
    for (const auto& l : log)
        if (describe(l.event) == text) return l.step;
    return -1;
}

TEST(CombatScenario, KillWithStagedHiddenAndKnockedOffNodes) {
    Combat c = battle();
    const auto log = run_battle(c);
    // Node 2 takes 150 against 100 hit points and is knocked off. Node 1 loses 60, then 20 to the
    // lob, and changes stage both times; node 0 loses only 20 to the lob and keeps its stage. The
    // 600 at step 400 then destroys node 0, the root, which kills the target and hides node 1 as
    // well.
    const std::vector<std::string> expected{
        "Hurt t0 by 1",           "Damaged t0 p0 n2 150.0000 true",  "KnockedOff t0 p0 n2",
        "Hurt t0 by 1",           "Damaged t0 p0 n1 60.0000 false",  "Staged t0 p0 n1",
        "Staged t0 p0 n2",        "Hidden t0 p0 n2",                 // the flight ends
        "Hurt t0 by 1",           "Damaged t0 p0 n0 20.0000 false",  "Damaged t0 p0 n1 20.0000 false",
        "Staged t0 p0 n1",        "Hurt t0 by 1",                    "Damaged t0 p0 n0 600.0000 true",
        "Killed t0",              "Staged t0 p0 n0",                 "Hidden t0 p0 n0",
        "Staged t0 p0 n1",        "Hidden t0 p0 n1",
    };
    EXPECT_EQ(of_target(log, 0, false), expected);
    // The knocked-off node lands in the first step at or after 3000 ms later.
    const int off = step_of(log, "KnockedOff t0 p0 n2");
    const int landed = step_of(log, "Hidden t0 p0 n2");
    // Rules out the -1 of a missing line before the times are compared.
    ASSERT_GT(off, 0);
    // The two checks pin the landing to one step: 3000 ms are 180 steps, so the step before must
    // still be too early.
    EXPECT_GE(landed * 1000.0 / 60.0, off * 1000.0 / 60.0 + 3000.0);
    EXPECT_LT((landed - 1) * 1000.0 / 60.0, off * 1000.0 / 60.0 + 3000.0);
    EXPECT_FALSE(c.targets[0].alive);
    EXPECT_TRUE(c.rounds.empty());
    // Every round ended once.
    int ended = 0;
    for (const auto& l : log) ended += std::holds_alternative<event::Ended>(l.event);
    // Six is the number of fire_round calls in the script, so a round that ended twice or not at
    // all would show.
    EXPECT_EQ(ended, 6);
}

TEST(CombatScenario, ShieldFaceEmptiedThenStoppingARound) {
    Combat c = battle();
    const auto log = run_battle(c);
    const auto seen = of_target(log, 2);
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], "ShieldHit t2 (600.000 285.000 10.000)");
    EXPECT_EQ(seen[1], "Hurt t2 by 1");  // the face gave out: the slug flies on with 50 of 150
    // Cut off after the id, because the position that follows is not part of this check; 2 is the
    // slug, the second round fired.
    EXPECT_EQ(seen[2].substr(0, 16), "Struck round 2 a");
    EXPECT_NE(seen[2].find("life 50.000 t2 p0 n0"), std::string::npos);
    EXPECT_EQ(seen[3], "Hurt t2 by 1");
    // The damage is the full 150 although only 50 of the round's life got past the shield.
    EXPECT_EQ(seen[4], "Damaged t2 p0 n0 150.0000 false");
    // The homing round meets the recharged face, which stops it.
    EXPECT_EQ(seen[5].substr(0, 12), "ShieldHit t2");
    // A dash for the node means the round was stopped by the shield and reached no node.
    EXPECT_NE(seen[6].find("t2 p0 n-"), std::string::npos);
    EXPECT_EQ(seen[7], "Hurt t2 by 1");
    // Finds the same Struck in the full log, because the Exploded and Ended that follow it name no
    // target and are absent from seen.
    std::size_t stop = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (describe(log[i].event) == seen[6]) stop = i;
    ASSERT_LT(stop + 3, log.size());
    EXPECT_TRUE(std::holds_alternative<event::Exploded>(log[stop + 1].event));
    EXPECT_EQ(describe(log[stop + 2].event), "Hurt t2 by 1");
    // std::get on the wrong type would throw, so the type is asserted before the event is opened.
    ASSERT_TRUE(std::holds_alternative<event::Ended>(log[stop + 3].event));
    EXPECT_EQ(std::get<event::Ended>(log[stop + 3].event).end, RoundEnd::Hit);
    EXPECT_EQ(std::get<event::Ended>(log[stop + 3].event).round.kind, kSeeker);
}

TEST(CombatScenario, AreaBlastSparesItsShooter) {
    Combat c = battle();
    const auto log = run_battle(c);
    // Starting at log.size() makes a log without a lob hit fail the bounds check below.
    std::size_t lob = log.size();
    for (std::size_t i = 0; i < log.size(); ++i)
        if (const auto* s = std::get_if<event::Struck>(&log[i].event); s && s->round.kind == kLob) lob = i;
    ASSERT_LT(lob + 4, log.size());
    const auto& struck = std::get<event::Struck>(log[lob].event);
    EXPECT_FALSE(struck.target);  // the ground
    EXPECT_FALSE(struck.node);
    EXPECT_NEAR(struck.point.z, 0.0f, 1e-3f);
    EXPECT_EQ(describe(log[lob + 2].event), "Hurt t0 by 1");
    // Hurt for target 0 is followed by Damaged for its nodes 0 and 1, which puts the shooter's own
    // Hurt at lob + 5.
    EXPECT_EQ(describe(log[lob + 5].event), "Hurt t1 by 1");
    // The shooter is within the blast and is reported as Hurt, but it must get no Damaged, Staged
    // or other event.
    for (const auto& l : log) EXPECT_FALSE(event_target(l.event) == 1u && !std::holds_alternative<event::Hurt>(l.event));
    EXPECT_EQ(c.bursts.size(), 0u);
}

TEST(CombatScenario, PeriodicClockFirstDueTimeAndTwoRunsAgree) {
    Combat a = battle();
    Combat first = battle();
    step_ground_damage(first, 0, false, nullptr, nullptr);
    ASSERT_TRUE(first.targets[0].life_update.clock);
    // Compared exactly, not nearly: a change in how the first due time is drawn shows up here even
    // if it is tiny.
    EXPECT_EQ(first.targets[0].life_update.clock->second, 259.845733642578125);
    Combat b = battle();
    // Each run has its own freshly built Combat, because run_battle changes the one it is given.
    const auto x = run_battle(a), y = run_battle(b);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].step, y[i].step);
        EXPECT_EQ(describe(x[i].event), describe(y[i].event));
    }
    // Equal generator state at the end shows that both runs also drew the same random numbers.
    EXPECT_EQ(a.life_jitter.a, b.life_jitter.a);
}

// --- Rounds ----------------------------------------------------------------------------------

TEST(Rounds, FiringAndFlight) {
    Combat c;
    // Kind 0 has no command and gets its speed when fired, kind 1 has a command and starts with
    // only the velocity passed in, and kind 2 is ballistic.
    c.kinds = {RoundKind{.top_speed = 100, .range = 50}, RoundKind{.top_speed = 100, .command = {0, 1, 0}, .range = 50},
               RoundKind{.top_speed = 100, .range = 1000, .mode = kBallisticMode}};
    // Index 3 is one past the last kind, so nothing is fired and the next round still gets id 1.
    EXPECT_FALSE(fire_round(c, 3, std::nullopt, {}, {0, 1, 0}, {}, 1, std::nullopt));
    EXPECT_EQ(*fire_round(c, 0, std::nullopt, {}, {0, 0, 0}, {1, 2, 3}, 1, std::nullopt), 1u);
    // The zero direction becomes (0, 1, 0), so 100 along +Y plus (1, 2, 3) gives (1, 102, 3).
    EXPECT_EQ(c.rounds[0].velocity, glm::vec3(1, 102, 3));  // undriven: along +Y for a zero direction
    fire_round(c, 1, std::nullopt, {}, {0, 0, 2}, {1, 2, 3}, 1, std::nullopt);
    EXPECT_EQ(c.rounds[1].velocity, glm::vec3(1, 2, 3));
    // The direction (0, 0, 2) is stored at unit length.
    EXPECT_EQ(c.rounds[1].forward, glm::vec3(0, 0, 1));
    // A step past the end of the range stops on it.
    Round r = c.rounds[0];
    // At 100 per second a step of 0.4 covers 40 of the range of 50; the second would reach 80 and
    // is cut to the 10 that remain.
    r.velocity = {0, 100, 0};
    move_round(c.kinds[0], r, 0.4f);
    EXPECT_FALSE(r.expired);
    move_round(c.kinds[0], r, 0.4f);
    EXPECT_TRUE(r.expired);
    EXPECT_EQ(r.remaining, 0.0f);
    EXPECT_NEAR(r.position.y, 50.0f, 1e-4f);
    // Ballistic: falls at 10 per second squared and points along its velocity.
    fire_round(c, 2, std::nullopt, {}, {1, 0, 0}, {}, 1, std::nullopt);
    // Flies a copy for ten steps of 0.1, one second in all, so the fall speed reaches 10 while the
    // speed along x stays 100.
    Round b = c.rounds[2];
    for (int i = 0; i < 10; ++i) move_round(c.kinds[2], b, 0.1f);
    EXPECT_NEAR(b.velocity.z, -10.0f, 1e-4f);
    EXPECT_NEAR(b.forward.z, -10.0f / std::sqrt(100.0f * 100.0f + 100.0f), 1e-5f);
    // Four calls so far, but the one with an unknown kind did not count.
    EXPECT_EQ(c.fired, 3u);
    // A counter at its limit (a saved game may hold one) fires nothing more.
    c.fired = std::numeric_limits<std::uint64_t>::max() - 1;
    // The last free id is the maximum itself; one more would wrap round to 0, so the next call
    // must refuse and leave both the list and the counter alone.
    EXPECT_EQ(fire_round(c, 0, std::nullopt, {}, {0, 1, 0}, {}, 1, std::nullopt), c.fired);
    const std::size_t rounds = c.rounds.size();
    EXPECT_FALSE(fire_round(c, 0, std::nullopt, {}, {0, 1, 0}, {}, 1, std::nullopt));
    EXPECT_EQ(c.rounds.size(), rounds);
    EXPECT_EQ(c.fired, std::numeric_limits<std::uint64_t>::max());
}

TEST(Rounds, EndsAtRangeAndWrecksAreDeleted) {
    Combat c;
    // At 60 per second a step of 1/60 covers 1, so a range of 1.5 lasts through the first step and
    // ends in the second.
    RoundKind k{.top_speed = 60, .range = 1.5f, .lasts_ms = 50};
    k.range_end = explosion(3, 5, 2);
    k.nodes = {RoundNode{.hit_points = 1, .centre = {0, 1, 0}}};
    c.kinds = {k};
    const Ground ground = test::combat_ground();
    fire_round(c, 0, std::nullopt, {500, 500, 10}, {0, 1, 0}, {}, 1, std::nullopt);
    auto e = step_combat(c, 1.0f / 60.0f, ground);
    EXPECT_TRUE(e.empty());
    e = step_combat(c, 1.0f / 60.0f, ground);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(std::get<event::Exploded>(e[0]).at_range);
    EXPECT_EQ(std::get<event::Ended>(e[1]).end, RoundEnd::Range);
    // Its node flies off in the next step.
    e = step_combat(c, 1.0f / 60.0f, ground);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(describe(e[0]).substr(0, 8), "NodeWent");
    // A wreck drifts until its time runs out; one whose range ends first only ends.
    c.rounds.push_back(Round{.id = 9, .remaining = 100, .blown = true, .dying = 0.015f});
    c.rounds.push_back(Round{.id = 10, .velocity = {0, 1, 0}, .remaining = 0.0001f, .blown = true, .dying = 0.015f});
    e = step_combat(c, 0.01f, ground);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(std::get<event::Ended>(e[0]).round.id, 10u);
    e = step_combat(c, 0.01f, ground);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(std::get<event::Deleted>(e[0]).round.id, 9u);
}

TEST(Rounds, HitAndEdgeAtEqualDistanceTheHitWins) {
    Combat c;
    c.kinds = {RoundKind{.range = 1000}};
    // The cube reaches 1 from its centre at x 1001, which puts its near face at x 1000, where the
    // ground ends.
    c.targets.push_back(chain_target({{1001, 500, 10}}));  // its near face lies on the box's edge
    const Ground ground = test::combat_ground();
    // Moving 20 in one second from x 990 takes the round across x 1000 within a single step. The
    // offset of 0.5 in y meets the face inside one triangle, away from the diagonal the two share.
    const Round r{.id = 1, .position = {990, 500.5f, 10}, .velocity = {20, 0, 0}, .forward = {1, 0, 0}, .remaining = 1000};
    c.rounds = {r};
    auto e = step_combat(c, 1.0f, ground);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(std::get<event::Struck>(e[0]).target, 0u);
    EXPECT_EQ(std::get<event::Ended>(e[2]).end, RoundEnd::Hit);
    c.targets.clear();
    // The first round ended and left the list, so the same one is put back to fly with no target
    // in its way.
    c.rounds = {r};
    e = step_combat(c, 1.0f, ground);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(std::get<event::Gone>(e[0]).round.position.x, 1000.0f, 1e-4f);
    EXPECT_EQ(std::get<event::Ended>(e[1]).end, RoundEnd::Edge);
}

// --- Targets and queries ---------------------------------------------------------------------

TEST(Targets, IndicesHeroAndQueries) {
    Combat c;
    for (int i = 0; i < 3; ++i) c.targets.push_back(chain_target({{100.0 * i + 100, 100, 10}}));
    // Index 3 is one past the list and names nothing yet; once the hero is set, that same index,
    // the size of the list, names the hero.
    EXPECT_FALSE(target_at(c, 3));
    c.hero = chain_target({{500, 500, 10}});
    const auto all = all_targets(c);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].first, 3u);
    EXPECT_EQ(all[3].second, &*c.hero);
    EXPECT_FALSE(target_at(c, 4));
    const Ground ground = test::combat_ground();
    // The hero never blocks a clear line.
    EXPECT_TRUE(segment_clear(c, ground, {500, 490, 10}, {500, 510, 10}));
    EXPECT_FALSE(segment_clear(c, ground, {100, 90, 10}, {100, 110, 10}));
    const RayHit h = ray_hit_world(c, ground, 3, {500, 490, 10}, {500, 510, 10}, 0);
    EXPECT_FALSE(h.target);  // excluded by its own index
    const RayHit hero = ray_hit_world(c, ground, 0, {500, 490, 10}, {500, 510, 10}, 0);
    EXPECT_EQ(hero.target, 3u);
    // The hero's near face is at y 499, 9 from the start at y 490, and 9 squared is 81.
    EXPECT_NEAR(hero.distance_sq, 81.0f, 1e-3f);
    // A zero direction aims along +Y; a near hit is pushed out to 100.
    const auto aim = aim_point_along(c, ground, std::nullopt, {100, 0, 10}, {0, 0, 0});
    ASSERT_TRUE(aim);
    EXPECT_NEAR(aim->y, 100.0f, 1e-3f);
    // Hidden nodes aim at their pose with radius 0; others at their piece's sphere.
    Target& t = c.targets[0];
    // The radius is that of the unit cube's own sphere, the square root of 3, not the target's
    // larger one.
    EXPECT_NEAR(part_aim_point(t, 0, 0)->second, 1.7320508f, 1e-6f);
    t.parts[0].life->nodes[0].status |= kNodeHidden;
    EXPECT_EQ(part_aim_point(t, 0, 0)->second, 0.0f);
    // The target has a single node, so node 1 does not exist.
    EXPECT_FALSE(part_aim_point(t, 0, 1));
    EXPECT_FALSE(part_stage_node(t.parts[0], 0));
    EXPECT_EQ(target_rotation(Target{}).w, 1.0);
}

TEST(Targets, BestAimNode) {
    Target t = chain_target({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // With neither devices nor gear listed there is nothing to choose from.
    EXPECT_FALSE(best_aim_node(t));
    t.devices = {{21, {0, 1}}, {21, {0, 2}}};
    EXPECT_EQ(*best_aim_node(t), (NodeRef{0, 2}));  // equal scores: the later device, scanned first
    t.gear = {{0, 0}};
    t.parts[0].life->nodes[0].life = 1;  // 7.5 x (2 - 0.01) is still below 30
    EXPECT_EQ(*best_aim_node(t), (NodeRef{0, 2}));
    t.devices = {{1, {0, 1}}, {1, {0, 2}}};
    // Destroyed nodes no longer count, so both devices drop out and the gear on node 0 is chosen.
    t.parts[0].life->nodes[1].destroyed = t.parts[0].life->nodes[2].destroyed = true;
    EXPECT_EQ(*best_aim_node(t), (NodeRef{0, 0}));
    t.gear.clear();
    EXPECT_FALSE(best_aim_node(t));
    t.devices.push_back({7, {5, 0}});  // a missing part counts with health 1
    EXPECT_EQ(*best_aim_node(t), (NodeRef{5, 0}));
}

// --- Hostile values --------------------------------------------------------------------------

TEST(CombatHostile, MalformedRecordsAndWildValuesStayBounded) {
    Combat c = battle();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Target& t = c.targets[0];
    t.parts[0].life->parents = {std::optional<std::uint64_t>(2), 0, 1};  // a cycle with no root
    // A destroyed node makes the life step deal with its chain of parents, which here loops and
    // must still come to an end.
    t.parts[0].life->nodes[1].destroyed = true;
    c.targets[1].parts[0].life->parents = {std::nullopt, 77};  // outside the list
    c.targets[1].parts[0].life->nodes[1].destroyed = true;
    // Leaves one pose for two life nodes, and the part added next hangs on a host that does not
    // exist.
    c.targets[1].parts[0].nodes.resize(1);
    c.targets[1].parts.push_back(Part{.host = NodeRef{9, 9}});
    c.targets[1].devices = {{1, {40, 40}}};
    c.targets[2].shield->fills = {nan, inf, -1, 2, 0, 1};
    c.targets[2].shield->max = inf;
    c.targets[2].agent_sphere.radius = 1e30f;
    c.targets[2].radius = inf;
    // This becomes kind 4, the index the first two shots below use.
    c.kinds.push_back(RoundKind{.top_speed = nan, .radius = 1e30f, .hit_points = nan, .turn_rate = {-1, 0, nan}});
    c.kinds.back().seeker = Seeker{.cone = nan, .reach = inf};
    c.kinds.back().hit = explosion(3, inf, 1e30f);
    c.kinds.back().node_sphere = {{0, 0, 0}, nan};
    c.hero = chain_target({{nan, 0, 0}});
    c.hero->parts[0].nodes[0] = test::at({nan, nan, nan});
    // Fired at target 1 by target 0 from a position that is NaN; the next shot has a sound
    // position but a NaN scale.
    fire_round(c, 4, 0, {nan, 0, 0}, {nan, 1, 0}, {}, 1, 1);
    fire_round(c, 4, std::nullopt, {500, 500, 10}, {0, 1, 0}, {}, nan, 2);
    fire_round(c, 0, std::nullopt, {500, 500, 10}, {0, 0, 0}, {}, 1, std::nullopt);  // zero length
    c.rounds.push_back(Round{.id = 50, .kind = 99, .owes = glm::vec3(0.0f)});      // a kind nobody has
    c.rounds.push_back(Round{.id = 51, .kind = 0, .owner = 1u << 30, .position = {inf, 0, 0}});
    c.walks.emplace_back(Round{.kind = 99}, false);
    // A waiting burst with infinite and NaN values, there before the first step.
    c.bursts.push_back(RoundBurst{{500, 500, 10}, inf, nan, 0});
    c.absent = {std::numeric_limits<std::uint64_t>::max()};
    const Ground ground = test::combat_ground();
    std::size_t events = 0;
    for (int k = 0; k < 120; ++k) {
        const double now = k * 1000.0 / 60.0;
        events += step_ground_damage(c, now, false, [&](std::uint64_t) { return nan; }, nullptr).size();
        // Every seventh step, starting with the first, is given a NaN duration; the others are
        // normal, so time still passes.
        events += step_combat(c, k % 7 == 0 ? nan : 1.0f / 60.0f, ground).size();
        events += step_target_lives(c, now).size();
    }
    // Two seconds are enough for all rounds to leave the list, including those of kind 99, which
    // has no entry in kinds.
    EXPECT_TRUE(c.rounds.empty());
    EXPECT_GT(events, 0u);
    // Direct operations on indices that name nothing.
    EXPECT_TRUE(damage_target(c, 99, 10).empty());
    EXPECT_TRUE(kill_target(c, 99).empty());
    EXPECT_TRUE(burn_target(c, 99, 10).empty());
    EXPECT_TRUE(explode_at(c, 99, {0, 0}, {}, 10, 10).empty());
    EXPECT_TRUE(damage_nodes(c, 99, {}, 10, 10, std::nullopt).empty());
    // With the hero gone, index 3 is again one past the list and names nothing.
    c.hero.reset();
    EXPECT_TRUE(kill_target(c, 3).empty());
    // The contact names part 7 of a target with one part, so the hit is reported but there is no
    // node to damage.
    const auto hit = apply_round_explosion(c, explosion(2, 10), 0, Round{}, {}, NodeContact{0, 7, 900});
    EXPECT_EQ(hit.size(), 1u);  // Hurt alone: the part does not exist
}

}  // namespace
}  // namespace halvore::sim

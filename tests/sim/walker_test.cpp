// Scripted runs of the six-legged walker over synthetic ground, stepped as the world tick steps it:
// controls, machine, then the ground contact.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/walker.hpp"
#include "tests/sim/digest_fixture.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/sim/walker_fixture.hpp"

namespace halvore {
namespace {

constexpr double kTickMs = 16.666666666666668;
constexpr float kPi = std::numbers::pi_v<float>;

struct Sample {
    double t = 0;
    glm::vec3 position{0.0f};
    float yaw = 0;
    float speed = 0;
    std::uint64_t state = 0;
    bool operator==(const Sample&) const = default;
};

// A walker, its controls and its scratch aim angles, stepped tick by tick with keys at given ticks.
struct Drive {
    sim::Ground ground;
    sim::Walker walker;
    sim::MachineControls controls;
    glm::vec3 turret{0.5f}, camera{0.5f};
    double now = 0;
    std::vector<Sample> trace;
    std::vector<std::uint64_t> states;  // each state as it begins to run
    std::vector<std::uint64_t> landed;

    Drive(formats::Landscape land, glm::vec3 at, float heading = 0)
        : ground(sim::build_ground(std::move(land))),
          walker(test::hexapod_walker(at, heading)),
          controls(sim::new_machine_controls(test::hexapod_keys(), 100.0f)) {
        sim::settle_walker(walker, ground);
    }

    sim::MachineTargets targets() { return {walker.body, turret, camera}; }
    void key(const std::string& k, bool down) { sim::apply_key(controls, k, down, targets()); }

    void tick() {
        now += kTickMs;
        sim::step_machine_controls(controls, now, targets());
        const double before = walker.machine.step_start_ms;
        sim::advance_machine(walker, now, ground);
        if (walker.machine.step_start_ms != before) states.push_back(walker.machine.current);
        sim::step_machine(walker, now, static_cast<float>(kTickMs / 1000.0), ground);
        landed.insert(landed.end(), walker.landed.begin(), walker.landed.end());
        walker.landed.clear();
        trace.push_back({now, walker.body.position, walker.body.yaw, walker.body.velocity.y, walker.machine.current});
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
};

formats::Landscape flat() { return test::heightfield(40, 10.0f, [](float, float) { return 0.0f; }); }

TEST(Walker, WalksUpToTopSpeedThroughItsStatePath) {
    Drive run(flat(), {200, 100, 5});
    EXPECT_NEAR(run.walker.body.position.z, 1.5f, 1e-4f);  // settled: the feet stand on the ground
    run.ticks(30);
    EXPECT_EQ(run.walker.machine.current, test::kStand);
    EXPECT_NEAR(run.walker.body.position.y, 100.0f, 1e-4f);

    run.key("SCAN_W", true);
    run.ticks(180);  // three seconds
    EXPECT_FLOAT_EQ(run.walker.body.velocity.y, 10.0f);
    // Stand, then walk_l and walk_r in turn, as the state path from stand to walk_r runs.
    std::vector<std::uint64_t> walking(run.states.begin(), run.states.end());
    const auto first = std::find(walking.begin(), walking.end(), test::kWalkL);
    ASSERT_NE(first, walking.end());
    for (auto it = first; it != walking.end(); ++it)
        EXPECT_EQ(*it, (it - first) % 2 == 0 ? test::kWalkL : test::kWalkR) << it - first;
    // At top speed a stride of 2 takes 200 ms: ten per second, straight ahead.
    const auto& a = run.trace[run.trace.size() - 61];
    const auto& b = run.trace.back();
    EXPECT_NEAR(b.position.y - a.position.y, 10.0f, 0.05f);
    EXPECT_NEAR(b.position.x, 200.0f, 1e-3f);
    EXPECT_NEAR(b.position.z, 1.5f, 1e-3f);

    run.key("SCAN_W", false);
    run.ticks(120);
    EXPECT_EQ(run.walker.machine.current, test::kStand);
    EXPECT_NEAR(run.walker.body.velocity.y, 0.0f, 1e-5f);
}

TEST(Walker, TurnsAtItsTurnRate) {
    Drive run(flat(), {200, 200, 5});
    run.ticks(12);
    run.key("SCAN_A", true);
    run.ticks(120);
    EXPECT_EQ(run.walker.machine.current, test::kTurnLeft);
    const float heading_before = sim::walker_position_at(run.walker, run.now).second;
    run.ticks(60);
    // One radian per second, the turn limit.
    const float turned = sim::wrap_angle(sim::walker_position_at(run.walker, run.now).second - heading_before);
    EXPECT_NEAR(turned, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(run.walker.body.spin.z, 1.0f);
    run.key("SCAN_A", false);
    run.key("SCAN_D", true);
    run.ticks(60);
    EXPECT_EQ(run.walker.machine.current, test::kTurnRight);
    EXPECT_NEAR(run.walker.body.position.x, 200.0f, 1e-3f);  // turning on the spot
    EXPECT_NEAR(run.walker.body.position.y, 200.0f, 1e-3f);
}

TEST(Walker, PlantsEachTripodOncePerLanding) {
    Drive run(flat(), {200, 100, 5});
    run.ticks(6);
    run.landed.clear();
    run.key("SCAN_W", true);
    run.ticks(240);
    // Standing planted every foot; then each walk step plants its tripod once when it begins.
    std::map<std::uint64_t, int> count;
    for (auto k : run.landed) ++count[k];
    const int walk_steps = static_cast<int>(std::count_if(run.states.begin(), run.states.end(), [](auto s) {
        return s == test::kWalkL || s == test::kWalkR;
    }));
    ASSERT_GT(walk_steps, 8);
    // Contact k is foot node k + 1: tripod A plants in walk_l, tripod B in walk_r.
    for (std::uint64_t k = 0; k < 6; ++k) {
        const bool a = test::in_tripod(test::kTripodA, static_cast<int>(k + 1));
        const int steps = static_cast<int>(std::count(run.states.begin(), run.states.end(), a ? test::kWalkR : test::kWalkL));
        EXPECT_NEAR(count[k], steps, 1) << k;  // landing again after each step of lifting
    }
    EXPECT_EQ(run.walker.planted.size(), 6u);
    for (std::uint64_t k = 0; k < 6; ++k) {
        const bool a = test::in_tripod(test::kTripodA, static_cast<int>(k + 1));
        EXPECT_EQ(run.walker.planted[k], (run.walker.machine.current == test::kWalkL) == a) << k;
    }
    // The up-pointing feet lie flat on flat ground.
    ASSERT_EQ(run.walker.placed.size(), 6u);
    for (const auto& p : run.walker.placed) EXPECT_NEAR(p.rotation.w, 1.0f, 1e-5f);
}

TEST(Walker, BodyFollowsBumpsAndTilts) {
    // A ramp rising 0.2 per unit between y 150 and 200, level again beyond.
    const auto ramp = [](float, float y) { return std::clamp((y - 150.0f) * 0.2f, 0.0f, 10.0f); };
    Drive run(test::heightfield(40, 10.0f, ramp), {200, 100, 5});
    run.key("SCAN_W", true);
    float steepest = 0;
    for (int i = 0; i < 1500 && run.walker.body.position.y < 280; ++i) {
        run.tick();
        // The feet keep the body at its standing height over the ground, within half a unit.
        const float ground = ramp(0, run.walker.body.position.y);
        EXPECT_NEAR(run.walker.body.position.z - ground, 1.5f, 0.5f) << i;
        if (run.walker.body.position.y > 170 && run.walker.body.position.y < 190)
            steepest = std::min(steepest, run.walker.body.tilt.x);
    }
    EXPECT_GT(run.walker.body.position.y, 275.0f);
    EXPECT_NEAR(run.walker.body.position.z, 11.5f, 0.01f);
    // On the slope the body pitched nose up to the slope's angle, atan 0.2; level ground levelled it.
    EXPECT_NEAR(steepest, -std::atan(0.2f), 2e-3f);
    EXPECT_GT((sim::body_rotation(0, {steepest, 0}) * glm::vec3(0, 1, 0)).z, 0.19f);
    EXPECT_NEAR(run.walker.body.tilt.x, 0.0f, 1e-3f);
}

TEST(Walker, FallsFromALedge) {
    // A plateau of height 20 for y below 150.
    const auto ledge = [](float, float y) { return y < 150.0f ? 20.0f : 0.0f; };
    Drive run(test::heightfield(200, 2.0f, ledge), {200, 120, 30});
    run.walker.controller.triples[4] = {0, 0, 0};  // the body stays level: no tipping over the edge
    EXPECT_NEAR(run.walker.body.position.z, 21.5f, 1e-3f);
    run.key("SCAN_W", true);
    float lowest_fall_speed = 0;
    for (int i = 0; i < 400; ++i) {
        run.tick();
        lowest_fall_speed = std::min(lowest_fall_speed, run.walker.body.fall_speed);
    }
    // It fell 20 at 10 per second squared, about two seconds, reaching about 20 per second.
    EXPECT_LT(lowest_fall_speed, -15.0f);
    EXPECT_GT(lowest_fall_speed, -22.0f);
    EXPECT_NEAR(run.walker.body.position.z, 1.5f, 0.05f);
    EXPECT_EQ(run.walker.body.fall_speed, 0.0f);
}

TEST(Walker, StaysInsideTheMap) {
    Drive run(flat(), {200, 300, 5});
    run.key("SCAN_W", true);
    run.ticks(900);
    const float r = run.walker.sphere_radius;
    const glm::vec3 c = sim::walker_centre_world(run.walker);
    EXPECT_LT(c.y, 400.0f - r);
    EXPECT_GT(c.y, 300.0f);
}

TEST(Walker, SameInputsGiveTheSameTrajectory) {
    const auto script = [] {
        Drive run(test::heightfield(40, 10.0f, [](float x, float y) { return 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f); }),
                {150, 150, 10});
        run.key("SCAN_W", true);
        run.ticks(90);
        run.key("SCAN_A", true);
        run.ticks(60);
        run.key("SCAN_A", false);
        run.key("SCAN_Q", true);
        run.ticks(40);
        run.key("SCAN_Q", false);
        run.ticks(60);
        return run.trace;
    };
    const auto first = script();
    EXPECT_EQ(first, script());
    EXPECT_GT(glm::length(first.back().position - first.front().position), 10.0f);
}

TEST(Walker, SettlesOnlyOverGround) {
    Drive run(flat(), {200, 200, 5});
    auto w = run.walker;
    w.body.position = {-50, 200, 7};  // off the map: no ground below
    sim::settle_walker(w, run.ground);
    EXPECT_EQ(w.body.position, glm::vec3(-50, 200, 7));
}

TEST(Walker, PoseBetweenSteps) {
    sim::Walker w = test::hexapod_walker({0, 0, 0});
    w.machine.step_start_ms = 100;
    w.machine.step_ms = 0;
    EXPECT_EQ(sim::step_fraction(w, 50), 1.0);  // a step of zero length is over at once
    w.machine.step_ms = 200;
    EXPECT_EQ(sim::step_fraction(w, 50), 0.0);
    EXPECT_EQ(sim::step_fraction(w, 150), 0.25);
    w.from = {{0, 0, 0}, 3.1f};
    w.body.yaw = -3.1f;
    w.travel = {4, 0, 0};
    const auto [at, heading] = sim::walker_position_at(w, 200);
    EXPECT_EQ(at, glm::vec3(2, 0, 0));
    // Through pi, the short way, not through 0.
    EXPECT_NEAR(heading, kPi, 1e-5f);
    w.body.strafe_change = 0.4f;
    w.body.strafe_previous = 0.4f;
    EXPECT_FLOAT_EQ(sim::strafe_offset_at(w, 150), 0.75f * 0.4f - 0.4f);
    w.machine.current = test::kWalkR;
    w.machine.q = 1.0f;
    w.machine.q_prev = 0.0f;
    const auto ch = sim::channel_values_at(w, 150);
    EXPECT_FLOAT_EQ(ch[0], 2.25f);
    EXPECT_FLOAT_EQ(ch[1], 2.25f);
    EXPECT_FLOAT_EQ(ch[2], 1.0f);  // four times the fraction, capped
}

// What body_rotation gives for the walker's yaw and tilts at t, worked out afresh.
glm::quat fresh_rotation(const sim::Walker& w, double t) {
    const float f = static_cast<float>(sim::step_fraction(w, t));
    const float yaw = w.from.heading + sim::wrap_angle(w.body.yaw - w.from.heading) * f;
    return sim::body_rotation(yaw, w.from_tilt + (w.body.tilt - w.from_tilt) * f);
}

bool same_bits(glm::quat a, glm::quat b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(glm::vec3 a, glm::vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Walker, RemembersOnlyTheRotationOfTheSameYawAndTilts) {
    Drive run(test::heightfield(40, 10.0f, [](float x, float y) { return 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f); }),
              {150, 150, 10});
    const auto check = [](const sim::Walker& w, double t, const std::string& what) {
        for (int again = 0; again < 2; ++again)
            EXPECT_TRUE(same_bits(sim::walker_rotation_at(w, t), fresh_rotation(w, t))) << what << again;
        const glm::vec3 centre = w.body.position + sim::body_rotation(w.body.yaw, w.body.tilt) * w.centre;
        for (int again = 0; again < 2; ++again) EXPECT_TRUE(same_bits(sim::walker_centre_world(w), centre)) << what << again;
    };
    // Walking and turning over bumps, asked as a step asks and between the ticks.
    run.key("SCAN_W", true);
    run.key("SCAN_A", true);
    for (int i = 0; i < 90; ++i) {
        run.tick();
        check(run.walker, run.now, "tick " + std::to_string(i));
        check(run.walker, run.now - kTickMs / 2, "before tick " + std::to_string(i));
    }
    // Each input changed alone while the memo holds the rotation before it.
    const std::vector<std::pair<std::string, std::function<void(sim::Walker&)>>> changes{
        {"yaw", [](sim::Walker& w) { w.body.yaw += 0.25f; }},
        {"pitch", [](sim::Walker& w) { w.body.tilt.x += 0.01f; }},
        {"roll", [](sim::Walker& w) { w.body.tilt.y -= 0.01f; }},
        {"heading at the step's start", [](sim::Walker& w) { w.from.heading -= 0.5f; }},
        {"tilt at the step's start", [](sim::Walker& w) { w.from_tilt = {0.02f, -0.03f}; }},
        {"step start", [](sim::Walker& w) { w.machine.step_start_ms -= 5; }},
        {"step length", [](sim::Walker& w) { w.machine.step_ms *= 2; }},
        {"level at +0", [](sim::Walker& w) { w.from.heading = w.body.yaw = 0.0f, w.from_tilt = w.body.tilt = {}; }},
        {"level at -0", [](sim::Walker& w) { w.from.heading = w.body.yaw = -0.0f, w.from_tilt = w.body.tilt = {-0.0f, -0.0f}; }},
        {"tilt not a number", [](sim::Walker& w) { w.body.tilt.x = std::nanf(""); }},
        {"another walker's memo", [](sim::Walker& w) {
             sim::Walker other = test::hexapod_walker({0, 0, 0}, 2.0f);
             other.body.tilt = {0.1f, 0.2f};
             (void)sim::walker_rotation_at(other, 0);
             w.rotation_memo = other.rotation_memo;
         }},
    };
    for (const auto& [what, change] : changes) {
        sim::Walker w = run.walker;
        for (const double t : {run.now, run.now + 4 * kTickMs}) {
            // The memo holds the rotation at t, then the body's own.
            for (const bool centre : {false, true}) {
                sim::Walker changed = w;
                (void)sim::walker_rotation_at(changed, t);
                if (centre) (void)sim::walker_centre_world(changed);
                change(changed);
                check(changed, t, what);
            }
        }
    }
}

// What step_machine leaves that the feet's chains reach, compared bit for bit.
bool same_feet(const sim::Walker& a, const sim::Walker& b) {
    if (!same_bits(a.body.position, b.body.position) || !same_bits(a.from.position, b.from.position) ||
        !same_bits(a.body.ground_normal, b.body.ground_normal) || a.placed.size() != b.placed.size() ||
        a.footholds.size() != b.footholds.size() || a.body.fall_speed != b.body.fall_speed)
        return false;
    for (std::size_t k = 0; k < a.placed.size(); ++k)
        if (a.placed[k].node != b.placed[k].node || !same_bits(a.placed[k].rotation, b.placed[k].rotation)) return false;
    for (std::size_t k = 0; k < a.footholds.size(); ++k) {
        const auto &ha = a.footholds[k], &hb = b.footholds[k];
        if (ha.has_value() != hb.has_value() || (ha && (!same_bits(ha->point, hb->point) || ha->face != hb->face)))
            return false;
    }
    return true;
}

TEST(Walker, RemembersTheFeetChainsOnlyAtTheSameChannelValues) {
    Drive run(test::heightfield(40, 10.0f, [](float x, float y) { return 2.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f); }),
              {150, 150, 10});
    const float dt = static_cast<float>(kTickMs / 1000.0);
    sim::FootChainMemo earlier;
    sim::SharedFootChains shared;  // kept over ticks, as the walkers of a pass leave it
    int held = 0;
    // Standing, walking and turning, and standing again: the memo held, renewed and, from another
    // tick, stale.
    for (int i = 0; i < 240; ++i) {
        if (i == 40 || i == 150) {
            run.key("SCAN_W", i == 40);
            run.key("SCAN_A", i == 40);
        }
        run.now += kTickMs;
        sim::step_machine_controls(run.controls, run.now, run.targets());
        sim::advance_machine(run.walker, run.now, run.ground);
        if (i % 17 == 0) earlier = run.walker.foot_chains;
        sim::Walker fresh = run.walker, stale = run.walker;
        std::array<sim::Walker, 3> others{run.walker, run.walker, run.walker};
        fresh.foot_chains = {};
        stale.foot_chains = earlier;
        const auto key = run.walker.foot_chains.key;
        const bool had = run.walker.foot_chains.mesh != nullptr;
        sim::step_machine(run.walker, run.now, dt, run.ground);
        if (had && run.walker.foot_chains.key == key) ++held;
        sim::step_machine(fresh, run.now, dt, run.ground);
        sim::step_machine(stale, run.now, dt, run.ground);
        EXPECT_TRUE(same_feet(run.walker, fresh)) << i;
        EXPECT_TRUE(same_feet(run.walker, stale)) << i;
        // The first walker of a key makes the shared chains, or lends them from the memo it keeps;
        // the others take them.
        if (i % 30 == 0) shared.clear();
        for (sim::Walker& other : others) {
            if (&other != &others[0]) other.foot_chains = {};
            sim::step_machine(other, run.now, dt, run.ground, &shared);
            EXPECT_TRUE(same_feet(run.walker, other)) << i;
        }
    }
    EXPECT_GT(held, 20);  // the standing ticks pose the feet at the values the memo holds
}

TEST(Walker, WithoutFeetRidesOverBumpsNotDips) {
    // A walker whose state stands on no feet keeps its centre `radius` above a bump.
    Drive run(test::heightfield(40, 10.0f, [](float x, float) { return x > 205.0f ? 2.0f : (x < 195.0f ? -5.0f : 0.0f); }),
            {200, 200, 5});
    auto& w = run.walker;
    for (auto& s : w.controller.states) s.mode &= ~0x4u;
    w.body.position = {200, 200, 10};
    sim::step_machine(w, 0, 0.016f, run.ground);
    EXPECT_FLOAT_EQ(w.body.position.z, 10.0f);  // the ground is far below: it keeps its height
    w.body.position = {210, 200, 4.0f};
    sim::step_machine(w, 0, 0.016f, run.ground);
    EXPECT_NEAR(sim::walker_centre_world(w).z, 2.0f + w.radius, 1e-4f);
}

// The scripted walk's trajectory as a digest, the same in every build (tools/test-windows).
TEST(Determinism, WalkerRunDigest) {
    Drive run(test::heightfield(40, 10.0f, [](float x, float y) { return 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f); }),
              {150, 150, 10});
    for (const auto& [key, down, ticks] : {std::tuple{"SCAN_W", true, 90}, std::tuple{"SCAN_A", true, 60},
                                           std::tuple{"SCAN_A", false, 0}, std::tuple{"SCAN_Q", true, 40},
                                           std::tuple{"SCAN_Q", false, 60}}) {
        run.key(key, down);
        run.ticks(ticks);
    }
    test::RunDigest digest;
    for (const auto& s : run.trace) {
        digest.add(s.t);
        digest.add(s.position);
        digest.add(s.yaw);
        digest.add(s.speed);
        digest.add(s.state);
    }
    for (const auto foot : run.landed) digest.add(foot);
    ASSERT_EQ(run.trace.size(), 250u);
    digest.print("walker");
}

}  // namespace
}  // namespace halvore

// Machine build, controls and step, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/walker.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/sim/walker_fixture.hpp"

namespace halvore {
namespace {

using test::action_row;
constexpr float kPi = std::numbers::pi_v<float>;

// --- Build -----------------------------------------------------------------------------------

TEST(MachineBuild, RadiiFromTheMeshBounds) {
    // The cap is not a plain minimum: 10 comes down to 7.5, while 25 stays 25 and 5 stays 5. Only
    // w.radius is capped; the sphere and node radii keep the mesh's figure.
    struct Case {
        std::optional<float> radius;  // none: the mesh has no bounding centre
        float capped, uncapped;
    };
    for (const Case c : {Case{10, 7.5f, 10}, Case{25, 25, 25}, Case{5, 5, 5}, Case{std::nullopt, 1, 1}}) {
        auto mesh = test::hexapod_mesh();
        if (c.radius) {
            mesh->bounding_radius = *c.radius;
        } else {
            // Without a centre the radii fall back to 1 and the centre to the origin.
            mesh->bounding_centre.reset();
        }
        const auto w = sim::build_walker(test::hexapod_controller(), mesh, test::hexapod_points(), {}, 0);
        EXPECT_EQ(w.radius, c.capped) << c.uncapped;
        EXPECT_EQ(w.sphere_radius, c.uncapped);
        EXPECT_EQ(w.node_radius, c.uncapped);
        EXPECT_EQ(w.centre, c.radius ? glm::vec3(0, 0, -0.5f) : glm::vec3(0.0f));
    }
}

TEST(MachineBuild, SpeedsFromEngines) {
    formats::Controller c;
    c.triples[0] = {1, 2, 3};
    c.triples[2] = {4, -6, 8};
    c.triples[3] = {0.1f, 0.2f, 0.3f};
    // h = 0.5 (r + 1) s p.
    const auto halved = sim::machine_speeds(c, 0.5f, 1.0f, 1.0f);
    // Here h is 0.5. The top speed is its triple times h, so -6 becomes -3 with its sign kept,
    // while the acceleration comes out at twice its triple.
    EXPECT_EQ(halved.acceleration, glm::vec3(2, 4, 6));
    EXPECT_EQ(halved.top_speed, glm::vec3(2, -3, 4));
    EXPECT_FLOAT_EQ(halved.turn.z, 0.5f * 0.3f * 2.0f);
    // A factor of 2 does not raise the top speed above the controller's own triple; the scale
    // stops at 1.
    EXPECT_EQ(sim::machine_speeds(c, 2.0f, 1.0f, 1.0f).top_speed, glm::vec3(4, -6, 8));
    // With r at 0, h is 0.5 x (0 + 1) = 0.5, which halves the turn rate of 0.2 to 0.1.
    EXPECT_FLOAT_EQ(sim::machine_speeds(c, 1.0f, 0.0f, 1.0f).turn.y, 0.2f * 0.5f);
}

TEST(MachineBuild, HexapodStridesPlantingAndFeet) {
    const auto w = test::hexapod_walker({5, 6, 7}, 0.25f);
    EXPECT_EQ(w.base, 1.5f);
    EXPECT_EQ(w.limits.acceleration.y, 10.0f);
    EXPECT_EQ(w.limits.top_speed.y, 10.0f);
    EXPECT_EQ(w.limits.turn.z, 1.0f);  // twice the engine total times the controller's rate
    EXPECT_EQ(w.body.position, glm::vec3(5, 6, 7));
    EXPECT_EQ(w.from_heading, 0.25f);
    ASSERT_EQ(w.strides.size(), 5u);
    EXPECT_EQ(w.strides[test::kWalkL].b, glm::vec3(0, 2, 0));
    EXPECT_EQ(w.strides[test::kStand].b, glm::vec3(0.0f));
    EXPECT_EQ(w.strides[test::kTurnLeft].a, glm::vec3(0.0f));  // negative spans: no stride
    ASSERT_TRUE(w.feet);
    for (std::size_t k = 0; k < 6; ++k) {
        // Contact k belongs to node k + 1, so the tripod lookup needs the shifted number. The two
        // walking states must plant opposite tripods, and standing plants all six feet.
        const int node = static_cast<int>(k) + 1;
        EXPECT_TRUE(w.planting[test::kStand][k]);
        EXPECT_EQ(w.planting[test::kWalkL][k], test::in_tripod(test::kTripodA, node)) << k;
        EXPECT_EQ(w.planting[test::kWalkR][k], test::in_tripod(test::kTripodB, node)) << k;
        EXPECT_TRUE(w.controller.states[test::kStand].contacts[k].flags & 0x2);  // points up
    }
}

TEST(MachineBuild, ContactFlagsAndInvalidPoints) {
    auto c = test::hexapod_controller();
    // Flag 0x10 plants the foot whatever its point is. Flag 0x20 asks for bit 0x2 to be worked out
    // again from the point, and point 17 does not exist, so the bit set here has to be cleared.
    c.states[test::kWalkL].contacts[1].flags = 0x10 | 0x20 | 0x2;  // planted by flag, invalid point below
    c.states[test::kWalkL].contacts[1].point = 17;
    c.states[test::kWalkL].contacts[2].flags = 0x2;  // no 0x20: the stored bit stays
    auto points = test::hexapod_points();
    points[0].direction = {1, 0, 0};  // lies flat: not up
    const auto w = sim::build_walker(c, test::hexapod_mesh(), points, {}, 0);
    EXPECT_TRUE(w.planting[test::kWalkL][1]);
    EXPECT_FALSE(w.controller.states[test::kWalkL].contacts[1].flags & 0x2);
    EXPECT_TRUE(w.controller.states[test::kWalkL].contacts[2].flags & 0x2);
    EXPECT_FALSE(w.controller.states[test::kStand].contacts[0].flags & 0x2);

    // Without contacts there are no feet, and nothing plants.
    for (auto& s : c.states) s.contacts.clear();
    // Feet need both contacts and points: this walker lacks the contacts, the one further down
    // lacks the points, and neither gets feet.
    const auto bare = sim::build_walker(c, test::hexapod_mesh(), test::hexapod_points(), {}, 0);
    EXPECT_FALSE(bare.feet);
    for (const auto& row : bare.planting) EXPECT_TRUE(row.empty());
    EXPECT_FALSE(sim::build_walker(test::hexapod_controller(), test::hexapod_mesh(), {}, {}, 0).feet);
}

// --- Controls --------------------------------------------------------------------------------

struct Controls {
    // Bundles the controls with the body, turret and camera they act on, so a test can press keys
    // and read the outcome. Turret and camera angles are shares of a full turn and start at the
    // middle, 0.5.
    sim::MachineControls c;
    sim::WalkerBody body;
    glm::vec3 turret{0.5f}, camera{0.5f};
    explicit Controls(std::vector<formats::Action> rows) : c(sim::new_machine_controls(std::move(rows), 100)) {}
    // The targets refer to this object's own members, so what a key changes shows up in body,
    // turret and camera. They must not outlive the object.
    sim::MachineTargets t() { return {body, turret, camera}; }
    void key(std::string_view k, bool down) { sim::apply_key(c, k, down, t()); }
    float throttle() const { return body.command[1]; }
};

TEST(MachineControls, NewControls) {
    // The sensitivity is given in percent, 150 becoming 1.5. The update time starts out empty
    // rather than 0, so a first step can be told from a later one.
    const auto c = sim::new_machine_controls({}, 150);
    EXPECT_FLOAT_EQ(c.sensitivity, 1.5f);
    EXPECT_EQ(c.invert, glm::vec2(-1, 1));
    EXPECT_FALSE(c.last_update_ms);
}

TEST(MachineControls, ModifiedBindingsWinThePressOnly) {
    Controls k({action_row("SCAN_X", true, "MCMD_UP", 1), action_row("SCAN_X", false, "MCMD_UP", 0),
                action_row("SCAN_X", true, "MCMD_UP", 5, "", "", "SCAN_CTRL"),
                action_row("SCAN_X", false, "MCMD_UP", 7, "", "", "SCAN_CTRL"),
                action_row("SCAN_X", true, "MCMD_UP", 9, "", "", "SCAN_LSHIFT")});
    k.key("SCAN_CTRL", true);
    k.key("SCAN_X", true);
    // The plain row for the same key would have written 1. A held modifier shuts it out on the
    // press, but on the release both rows run in row order, 0 and then 7.
    EXPECT_EQ(k.body.command.z, 5);  // only the modified row
    k.key("SCAN_X", false);
    EXPECT_EQ(k.body.command.z, 7);  // the plain release row, then the modified one while CTRL is down
    k.key("SCAN_CTRL", false);
    k.key("SCAN_X", true);
    EXPECT_EQ(k.body.command.z, 1);
    k.key("SCAN_X", false);
    k.key("SCAN_LSHIFT", true);
    EXPECT_TRUE(k.c.shift);
    k.key("SCAN_X", true);
    EXPECT_EQ(k.body.command.z, 9);
    // Held keys are kept in the order they went down, and CTRL is gone from the list because it
    // was released earlier.
    EXPECT_EQ(k.c.held, (std::vector<std::string>{"SCAN_LSHIFT", "SCAN_X"}));
    k.key("SCAN_LSHIFT", false);
    EXPECT_FALSE(k.c.shift);
}

TEST(MachineControls, ReleasingOneOfTwoKeysKeepsTheCommand) {
    Controls k({action_row("SCAN_A", true, "MCMD_ROTATE_Z", 1), action_row("SCAN_A", false, "MCMD_ROTATE_Z", 0),
                action_row("SCAN_B", true, "MCMD_ROTATE_Z", 1), action_row("SCAN_B", false, "MCMD_ROTATE_Z", 0),
                action_row("SCAN_C", true, "MCMD_ROTATE_Z", 0.5f), action_row("SCAN_C", false, "MCMD_ROTATE_Z", 0)});
    k.key("SCAN_A", true);
    k.key("SCAN_B", true);
    // B is still down with a press row of the same command and the same value 1, so A's release
    // row must not write its 0.
    k.key("SCAN_A", false);
    EXPECT_EQ(k.body.spin_set.z, 1);
    k.key("SCAN_B", false);
    EXPECT_EQ(k.body.spin_set.z, 0);
    // A key of another value does not hold the command.
    k.key("SCAN_A", true);
    k.key("SCAN_C", true);
    // C is still down, but its value is 0.5 and not 1, so it does not protect the command and A's
    // release writes 0.
    k.key("SCAN_A", false);
    EXPECT_EQ(k.body.spin_set.z, 0);
}

TEST(MachineControls, WalkingAndStrafing) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> keys;
        // Strafing is a throttle plus an angle in radians, left positive. Sideways alone is full
        // throttle at a quarter turn, and with walking it is an eighth. Backing to the left uses
        // -1 with -kPi / 4: the angle points ahead and right, and the negative throttle reverses
        // that to back and left.
        float throttle, strafe;
    };
    const std::vector<Case> cases{
        {"forward", {{"SCAN_W", true}}, 1, 0},
        {"forward then back and off again", {{"SCAN_W", true}, {"SCAN_S", true}, {"SCAN_S", false}}, 1, 0},
        {"back then forward and off again", {{"SCAN_S", true}, {"SCAN_W", true}, {"SCAN_W", false}}, -1, 0},
        {"left standing", {{"SCAN_Q", true}}, 1, kPi / 2},
        {"right standing", {{"SCAN_E", true}}, 1, -kPi / 2},
        {"left while walking", {{"SCAN_W", true}, {"SCAN_Q", true}}, 1, kPi / 4},
        {"left while backing", {{"SCAN_S", true}, {"SCAN_Q", true}}, -1, -kPi / 4},
        {"walk while left", {{"SCAN_Q", true}, {"SCAN_W", true}}, 1, kPi / 4},
        {"left and off", {{"SCAN_Q", true}, {"SCAN_Q", false}}, 0, 0},
        {"left, right, left off", {{"SCAN_Q", true}, {"SCAN_E", true}, {"SCAN_Q", false}}, 1, -kPi / 2},
        {"walking, left and off", {{"SCAN_W", true}, {"SCAN_Q", true}, {"SCAN_Q", false}}, 1, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh controls, because held keys and the strafe angle would
        // otherwise carry over into the next one.
        Controls k(test::hexapod_keys());
        for (const auto& [key, down] : c.keys) k.key(key, down);
        EXPECT_EQ(k.throttle(), c.throttle) << c.name;
        EXPECT_FLOAT_EQ(k.body.strafe, c.strafe) << c.name;
    }
}

TEST(MachineControls, WalkStraightToggle) {
    auto rows = test::hexapod_keys();
    rows.push_back(action_row("SCAN_T", true, "OWN_WALK_STRAIGHT", 0));
    Controls k(rows);
    // Each press flips the mode and the release leaves it alone. That is why the later presses
    // come in an on, off, on order before SCAN_S and release_all_keys each end it.
    k.key("SCAN_T", true);
    EXPECT_TRUE(k.c.walk_straight);
    EXPECT_EQ(k.throttle(), 1.0f);  // the first pressed walk-forward row's value
    k.key("SCAN_T", false);
    k.key("SCAN_T", true);
    EXPECT_FALSE(k.c.walk_straight);
    EXPECT_EQ(k.throttle(), 0.0f);
    k.key("SCAN_T", false);
    k.key("SCAN_T", true);
    k.key("SCAN_S", true);  // walking back ends it
    EXPECT_FALSE(k.c.walk_straight);
    k.key("SCAN_S", false);
    k.key("SCAN_T", true);
    sim::release_all_keys(k.c, k.t());
    EXPECT_FALSE(k.c.walk_straight);
    EXPECT_EQ(k.throttle(), 0.0f);
}

TEST(MachineControls, AimAngles) {
    struct Case {
        const char* target;
        const char* state;
        float value;
        float expected;
    };
    // Angles are shares of a turn. MAN_WRAP keeps the fraction, so 1.25 becomes 0.25 and -0.25
    // becomes 0.75. The other states clamp to 0 to 1, giving 1 for 1.25 and 0 for -0.5.
    for (const Case c : {Case{"", "MAN_WRAP", 1.25f, 0.25f}, Case{"", "MAN_NOTWRAP", 1.25f, 1.0f},
                         Case{"CICLS_CAMERA", "", -0.5f, 0.0f}, Case{"CICLS_TURRET", "MAN_WRAP", -0.25f, 0.75f}}) {
        Controls k({action_row("SCAN_X", true, "MCMD_ANGLE_X", c.value, c.target, c.state)});
        k.key("SCAN_X", true);
        const std::string target = c.target;
        // A row without a target does not turn the body at once: the angle goes to pending and
        // turn_pending is raised, for the machine step to work off.
        const float got = target.empty() ? k.body.pending.x : (target == "CICLS_CAMERA" ? k.camera.x : k.turret.x);
        EXPECT_FLOAT_EQ(got, c.expected) << c.target << " " << c.value;
        EXPECT_EQ(k.body.turn_pending, target.empty());
        // The turret's heading turns the body's lead with it.
        EXPECT_FLOAT_EQ(k.body.lead, target == "CICLS_TURRET" ? 0.75f : 0.5f);
    }
}

TEST(MachineControls, SwitchesFireAndSelections) {
    // ON and OFF set a switch outright, while INV flips it, so the INV rows here depend on the
    // switch's state before the press.
    Controls k({action_row("SCAN_1", true, "MCMD_STATE", 0, "CICLS_CAMERA", "CIS_INFRARED_ON"),
                action_row("SCAN_2", true, "MCMD_STATE", 0, "CICLS_CAMERA", "CIS_INFRARED_INV"),
                action_row("SCAN_3", true, "MCMD_STATE", 0, "CICLS_REPAIRSYS", "CIS_SWITCH_INV"),
                action_row("SCAN_4", true, "MCMD_STATE", 0, "CICLS_REPAIRSYS", "CIS_SWITCHOFF"),
                action_row("SCAN_F", true, "MCMD_STATE", 0, "CICLS_MULTIGUN", "CIS_SWITCHON"),
                action_row("SCAN_F", false, "MCMD_STATE", 0, "CICLS_MULTIGUN", "CIS_SWITCHON"),
                action_row("SCAN_G", true, "MCMD_SELECT", 0, "CICLS_MULTIGUN", "", "SCAN_NULL", 0, 0, 3),
                action_row("SCAN_L", true, "MCMD_LOCK", 0, "CICLS_TURRET")});
    k.key("SCAN_1", true);
    EXPECT_TRUE(k.c.switches.infrared);
    k.key("SCAN_2", true);
    EXPECT_FALSE(k.c.switches.infrared);
    k.key("SCAN_3", true);
    EXPECT_TRUE(k.c.switches.repair);
    k.key("SCAN_4", true);
    EXPECT_FALSE(k.c.switches.repair);
    k.key("SCAN_F", true);
    EXPECT_TRUE(k.c.fire);
    // The release row also says CIS_SWITCHON, yet firing stops: for the guns the direction of the
    // key decides, not the state named in the row.
    k.key("SCAN_F", false);
    EXPECT_FALSE(k.c.fire);
    k.key("SCAN_G", true);
    EXPECT_EQ(k.c.selects, std::vector<std::int32_t>{3});
    k.key("SCAN_L", true);
    EXPECT_TRUE(k.body.turret_lock);
}

TEST(MachineControls, RampsAdvanceOncePerMillisecond) {
    Controls k({action_row("SCAN_W", true, "MCMD_WALK_F", 1, "", "", "SCAN_NULL", 1.0f, 500),
                action_row("SCAN_W", false, "MCMD_WALK_F", 0, "", "", "SCAN_NULL", 1.0f, 500)});
    // This step sets the controls' clock to 1000, which gives the key press its start time. The
    // press only adds the row to the active list; the throttle stays 0 until the next step.
    sim::step_machine_controls(k.c, 1000, k.t());
    k.key("SCAN_W", true);
    ASSERT_EQ(k.c.active.size(), 1u);
    EXPECT_EQ(k.throttle(), 0.0f);
    struct Step {
        double now;
        float throttle;
    };
    // The ramp's reach grows with the time since the key went down: r = min(t / 500, 1).
    for (const Step s : {Step{1100, 0.2f}, Step{1100.5, 0.2f}, Step{1300, 0.8f}, Step{1400, 1.0f}}) {
        sim::step_machine_controls(k.c, s.now, k.t());
        EXPECT_FLOAT_EQ(k.throttle(), s.throttle) << s.now;
    }
    EXPECT_EQ(k.c.last_update_ms, 1400u);
    k.key("SCAN_W", false);  // the release row ramps down and then leaves
    // 250 ms after the release r is 0.5, which takes the throttle from 1 to 0.5. At 2000 r has
    // reached 1, so the value lands on 0 and the row is dropped.
    sim::step_machine_controls(k.c, 1650, k.t());
    EXPECT_FLOAT_EQ(k.throttle(), 0.5f);
    EXPECT_EQ(k.c.active.size(), 1u);
    sim::step_machine_controls(k.c, 2000, k.t());
    EXPECT_EQ(k.throttle(), 0.0f);
    EXPECT_TRUE(k.c.active.empty());
}

TEST(MachineControls, MouseLook) {
    Controls k({action_row("SCAN_MOUSE_X", true, "MCMD_ANGLE_X", 1, "CICLS_TURRET", "MAN_WRAP"),
                action_row("SCAN_MOUSE_X", true, "MCMD_ANGLE_Z", 1, "CICLS_CAMERA", "MAN_WRAP"),
                action_row("SCAN_MOUSE_Y", true, "MCMD_ANGLE_Y", 1, "CICLS_CAMERA")});
    sim::apply_mouse_look(k.c, 10, 5, k.t());
    // The filter mixes 95% of the new movement with 5% of the previous result, and vertical
    // movement is scaled by 1.2 first. This gives 9.5 and 5.7, so the turret's x moves by 0.057 to
    // 0.557.
    const float sx = 0.95f * 10, sy = 0.95f * 1.2f * 5;
    EXPECT_FLOAT_EQ(k.c.filter.previous.x, sx);
    EXPECT_FLOAT_EQ(k.c.filter.previous.y, sy);
    EXPECT_FLOAT_EQ(k.turret.x, 0.5f + 0.006f * sx);  // the turret's rows turn the other way
    EXPECT_FLOAT_EQ(k.camera.z, 0.5f - 0.006f * sx);
    EXPECT_FLOAT_EQ(k.camera.y, 0.5f + 0.006f * sy);
    sim::apply_mouse_look(k.c, 10, 0, k.t());
    EXPECT_FLOAT_EQ(k.c.filter.previous.x, 0.05f * sx + 0.95f * 10);
    // A call without movement clears the filter; plain smoothing would have left 5% of the
    // previous 9.975 behind.
    sim::apply_mouse_look(k.c, 0, 0, k.t());
    EXPECT_EQ(k.c.filter.previous, glm::vec2(0.0f));
    sim::apply_mouse_look(k.c, 1000, 0, k.t());  // after a reset the filter starts from nothing
    EXPECT_FLOAT_EQ(k.c.filter.previous.x, 950.0f);
}

TEST(MachineControls, ReleaseAllKeysLastFirst) {
    Controls k({action_row("SCAN_A", false, "MCMD_UP", 1), action_row("SCAN_B", false, "MCMD_UP", 2)});
    k.key("SCAN_A", true);
    k.key("SCAN_B", true);
    // Both release rows write the same command, so the last one to run shows in the result.
    // Releasing A before B would leave 2 here.
    sim::release_all_keys(k.c, k.t());
    EXPECT_TRUE(k.c.held.empty());
    EXPECT_EQ(k.body.command.z, 1);  // B released first, then A
    sim::MachineControls other = sim::new_machine_controls({action_row("SCAN_Z", true, "MCMD_UP", 3)}, 50);
    // The first argument receives the settings: k.c had two rows and ends with the single row and
    // the sensitivity of the other controls.
    sim::copy_key_config(k.c, other);
    EXPECT_EQ(k.c.rows.size(), 1u);
    EXPECT_FLOAT_EQ(k.c.sensitivity, 0.5f);
}

// --- Step ------------------------------------------------------------------------------------

const sim::Ground& flat_ground() {
    // Built once on first use and shared by the step tests, which take it by const reference.
    static const sim::Ground g = sim::build_ground(test::heightfield(20, 50.0f, [](float, float) { return 0.0f; }));
    return g;
}

formats::State plain_state(std::uint32_t mode, float length) {
    formats::State s;
    s.mode = mode;
    s.length = length;
    // A count of -1 puts no limit on how often the state can be chosen, while 0 rules it out.
    s.uses = -1;
    s.request = -1;
    return s;
}

sim::Walker machine_of(std::vector<formats::State> states, std::vector<float> costs = {}) {
    formats::Controller c;
    // The count has to be read before the states are moved away, since it also sizes the cost
    // table and the stride list.
    const std::size_t n = states.size();
    c.states = std::move(states);
    c.costs = costs.empty() ? std::vector<float>(n * n, 1.0f) : std::move(costs);
    c.triples[0] = {10, 10, 10};
    c.triples[2] = {10, 10, 10};
    c.triples[3] = {1, 1, 1};
    formats::Component engine;
    engine.type_id = 5;
    engine.values[0] = 1;
    c.components = {engine};
    // Starts at the middle of the flat ground, 500 from each edge, so the push at the sides does
    // not disturb the figures under test.
    return sim::new_walker(c, std::vector<sim::Stride>(n), 1, 0, {500, 500, 0}, 0);
}

TEST(MachineStep, NoStatesLeavesTheWalker) {
    auto w = machine_of({});
    w.body.velocity = {1, 2, 3};
    // With no state to run, even a target time far ahead moves neither the clock nor the body.
    sim::advance_machine(w, 1e6, flat_ground());
    EXPECT_EQ(w.body.velocity, glm::vec3(1, 2, 3));
    EXPECT_EQ(w.machine.clock_ms, 0);
}

TEST(MachineStep, FarBehindRunsTwoThousandStepsThenJumps) {
    auto w = machine_of({plain_state(0x1, 0)});
    sim::advance_machine(w, 1e9, flat_ground());
    EXPECT_EQ(w.machine.clock_ms, 1e9);
    // The steps start at 0, so the 2000th starts after 1999 lengths. The clock then jumps to the
    // asked time instead of working off the rest.
    EXPECT_DOUBLE_EQ(w.machine.step_start_ms, 1999 * 9.999999776482582);
    // A state of length 0 at standstill lasts the shortest step.
    EXPECT_EQ(w.machine.step_ms, 9.999999776482582);
    // Steps start at about 0, 10 and 20 ms past 1e9 and the next would start near 30, past the 25
    // asked for. The clock therefore ends a little ahead of the requested time.
    sim::advance_machine(w, 1e9 + 25, flat_ground());
    EXPECT_DOUBLE_EQ(w.machine.clock_ms, 1e9 + 3 * 9.999999776482582);
}

TEST(MachineStep, StateChoiceByCostIndexAndUses) {
    // Idle state 0 does not apply (never used); 1 and 2 apply at equal cost.
    std::vector<formats::State> states{plain_state(0x1, 100), plain_state(0x1, 100), plain_state(0x1, 100)};
    states[0].uses = 0;
    states[2].uses = 1;
    auto w = machine_of(states);
    sim::advance_machine(w, 0, flat_ground());
    EXPECT_EQ(w.machine.current, 1u);  // the lower index wins the tie
    // Now both can be chosen once, and 0 -> 2 is the cheaper way.
    states[1].uses = 1;
    states[2].uses = 1;
    std::vector<float> costs(9, 1.0f);
    // The cost table is indexed by target state times the state count plus the state being left,
    // so this entry is row 2, column 0.
    costs[2 * 3 + 0] = 0.5f;  // 0 -> 2 cheaper
    auto v = machine_of(states, costs);
    sim::advance_machine(v, 0, flat_ground());
    EXPECT_EQ(v.machine.current, 2u);
    EXPECT_EQ(v.controller.states[2].uses, 0);  // chosen by search: one use less
    // Back in state 0 the cheaper state 2 has no uses left, so the search has to take state 1 at
    // cost 1. Time 100 is when the first step ends, which makes the next one due.
    v.machine.current = 0;
    sim::advance_machine(v, 100, flat_ground());
    EXPECT_EQ(v.machine.current, 1u);
    EXPECT_EQ(v.controller.states[1].uses, 0);
}

TEST(MachineStep, TurretLockTurnsTheBodyAfterTheTurret) {
    auto w = machine_of({plain_state(0x1, 100)});
    w.body.turret_lock = true;
    w.body.lead = 0.75f;  // turret 90 degrees to the right
    sim::advance_machine(w, 0, flat_ground());
    const float rate = w.limits.turn.z;  // 2 rad/s
    // Heading 0.5 is straight ahead, so 0.75 calls for a turn to the right, which is negative. One
    // step of 0.1 s turns the body by -0.7 x 2 x 0.1 = -0.14 rad, and the lead shrinks by the same
    // angle as a share of a turn, since it is measured from the body.
    EXPECT_FLOAT_EQ(w.body.spin_set.z, -0.7f);
    EXPECT_FLOAT_EQ(w.body.yaw, -0.7f * rate * 0.1f);
    EXPECT_FLOAT_EQ(w.body.lead, 0.75f - 0.7f * rate * 0.1f / (2 * kPi));
}

TEST(MachineStep, PendingAnglesArriveTogether) {
    auto w = machine_of({plain_state(0x1, 100)});
    w.body.turn_pending = true;
    w.body.pending = {0.5f, 0.5f, 0.75f};  // a quarter turn left
    sim::advance_machine(w, 0, flat_ground());
    EXPECT_FLOAT_EQ(w.body.yaw, 0.2f);  // 2 rad/s for 0.1 s
    // The quarter turn needs about 1.57 rad and one step covers 0.2, so the pending angle falls by
    // 0.2 / (2 pi), to about 0.718, and the rest waits for later steps.
    EXPECT_FLOAT_EQ(w.body.pending.z, 0.75f - 0.2f / (2 * kPi));
    EXPECT_FLOAT_EQ(w.body.spin.z, 2.0f);
}

TEST(MachineStep, VariedLengthsStayWithinAnEighth) {
    auto w = machine_of({plain_state(0x1 | 0x1000000, 1000)});
    std::uint32_t seed = w.machine.seed;
    for (int i = 0; i < 50; ++i) {
        // Asking for the current clock time runs one step, because the next is due at least 875 ms
        // later. The seed must change with each step, or the lengths would repeat.
        sim::advance_machine(w, w.machine.clock_ms, flat_ground());
        EXPECT_GE(w.machine.step_ms, 875.0);
        EXPECT_LE(w.machine.step_ms, 1125.0);
        EXPECT_NE(w.machine.seed, seed);
        seed = w.machine.seed;
    }
}

TEST(MachineStep, DriveRulesPerAxis) {
    struct Case {
        std::uint32_t flags;
        glm::vec3 velocity;
    };
    // The second hex digit from the right rules x, the third y and the fourth z. In these cases 0
    // lets the drive through, 3 stops the axis, and 5 and 6 on x give full speed 10 to the right
    // and to the left. On y, 1 keeps the forward 4 while 2 blocks it.
    for (const Case c : {Case{0x0, {3, 4, 1}}, Case{0x3030, {0, 4, 0}}, Case{0x3331, {0, 0, 0}},
                         Case{0x0250, {10, 0, 1}}, Case{0x0160, {-10, 4, 1}}}) {
        auto w = machine_of({plain_state(0x1, 100)});
        w.body.yaw = kPi / 2;  // facing -x: world (-4, 3) is forward 4, right 3
        w.drive = sim::MachineDrive{{-4, 3, 1}, std::nullopt, c.flags};
        sim::advance_machine(w, 0, flat_ground());
        EXPECT_NEAR(w.body.velocity.x, c.velocity.x, 1e-5f) << std::hex << c.flags;
        EXPECT_NEAR(w.body.velocity.y, c.velocity.y, 1e-5f) << std::hex << c.flags;
        EXPECT_NEAR(w.body.velocity.z, c.velocity.z, 1e-5f) << std::hex << c.flags;
    }
}

TEST(MachineStep, StepLengthsAndTravel) {
    // Travel timed by the strides: the blend leans to span B as the speed nears the top of the range.
    auto timed = plain_state(0x1, 0);
    timed.flags = 0x2;
    // The first three figures are the lowest speeds and the last three the highest. Speed 6 lies
    // halfway between 2 and 10, which is the 0.5 in the blend.
    timed.velocity = {0, 2, 0, 0, 10, 0};
    timed.blend = 0.25f;
    auto w = machine_of({timed});
    w.strides[0] = {{0, 1, 0}, {0, 3, 0}};
    w.body.velocity.y = 6;
    w.body.command.y = 0.6f;
    sim::advance_machine(w, 0, flat_ground());
    EXPECT_FLOAT_EQ(w.machine.q, 0.625f);  // 0.25 (1 - 0.5) + 0.5
    // A blend of 0.625 between strides 1 and 3 gives 2.25 of travel, and 2.25 at speed 6 takes
    // 0.375 s.
    EXPECT_NEAR(w.machine.step_ms, 375.0, 1e-3);
    EXPECT_NEAR(w.travel.y, 2.25f, 1e-5f);

    // Travel from the velocity, clamped into the state's range; long steps capped at 5000 / speed.
    auto moving = plain_state(0x1 | 0x10000, 2000);
    moving.velocity = {-1, -1, -1, 1, 3, 1};
    auto v = machine_of({moving});
    v.body.velocity.y = 5;
    v.body.command.y = 0.5f;
    sim::advance_machine(v, 0, flat_ground());
    // The body really moves at 5, so the cap is 5000 / 5 = 1000 ms, below the 2000 asked for.
    // Travel uses the speed clamped to the state's 3, hence 3 in one second.
    EXPECT_EQ(v.machine.step_ms, 1000.0);
    EXPECT_NEAR(v.travel.y, 3.0f, 1e-5f);
    EXPECT_NEAR(v.travel.x, 0.0f, 1e-6f);

    // A length the controller gives as NaN runs as the shortest step instead of stopping the clock.
    auto broken = machine_of({plain_state(0x1, std::nanf(""))});
    sim::advance_machine(broken, 0, flat_ground());
    EXPECT_EQ(broken.machine.step_ms, 9.999999776482582);
    // A running state outside the controller (a damaged save) stops the steps without a hang.
    broken.machine.current = 9;
    sim::advance_machine(broken, 500, flat_ground());
    EXPECT_EQ(broken.machine.clock_ms, 500);
}

TEST(MachineStep, SlopeBrakes) {
    struct Case {
        glm::vec3 normal;
        bool brakes;
        float speed;
    };
    // Cone 0.5 rad: a normal with z 0.8 is too steep, so k = 0 and the brake takes 1.5 x 20 x 0.1 = 3.
    for (const Case c : {Case{{0, -0.6f, 0.8f}, true, 2}, Case{{0, 0.6f, 0.8f}, true, 5}, Case{{0, -0.6f, 0.8f}, false, 5},
                         Case{{0, 0, 1}, true, 5}}) {
        auto w = machine_of({plain_state(0x1, 100)});
        w.controller.mode = 2;
        w.controller.cone = 0.5f;
        w.slope_brakes = c.brakes;
        w.body.ground_normal = c.normal;
        w.body.velocity.y = 5;
        // Half of the top speed of 10 asks for the 5 the body already has, so any change comes
        // from the brake.
        w.body.command.y = 0.5f;
        sim::advance_machine(w, 0, flat_ground());
        EXPECT_NEAR(w.body.velocity.y, c.speed, 1e-5f) << c.normal.y << " " << c.brakes;
    }
}

TEST(MachineStep, LandedKeepsItsNewestEntries) {
    auto w = test::hexapod_walker({500, 500, 5});
    sim::settle_walker(w, flat_ground());
    // One free place is left, so the six feet landing in the next step overflow the list by five.
    // The oldest entries go and the six new ones end up last, in order.
    w.landed.assign(sim::kMaxLanded - 1, 99);
    w.machine.step_ms = 100;
    sim::step_machine(w, 0, 0.016f, flat_ground());  // standing plants all six feet
    ASSERT_EQ(w.landed.size(), sim::kMaxLanded);
    EXPECT_EQ(std::vector<std::uint64_t>(w.landed.end() - 6, w.landed.end()),
              (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
    sim::step_machine(w, 10, 0.016f, flat_ground());  // still planted: nothing new
    EXPECT_EQ(w.landed.back(), 5u);
    EXPECT_EQ(w.landed.size(), sim::kMaxLanded);
}

TEST(MachineStep, BoundsPush) {
    const auto& g = flat_ground();  // 0 to 1000 on both axes, ceiling 0
    struct Case {
        glm::vec3 centre;
        glm::vec3 push;
    };
    // With a radius of 10 the push at the sides begins 90 from the edge and grows by 0.0375 per
    // unit: at 50 it is 40 x 0.0375 = 1.5. On touching the edge it reaches 3, and beyond that the
    // overlap is added, so at x = 1 it is 9 + 3.
    for (const Case c : {Case{{500, 500, -5}, {0, 0, 0}}, Case{{1, 500, -5}, {9 + 3, 0, 0}},
                         Case{{500, 50, -5}, {0, 40 * 0.0375f, 0}}, Case{{500, 960, -5}, {0, -50 * 0.0375f, 0}},
                         Case{{500, 500, 10}, {0, 0, -1.5f}}, Case{{500, 500, 30}, {0, 0, -10 - 3}}}) {
        const glm::vec3 p = sim::bounds_push(c.centre, 10, g);
        EXPECT_NEAR(p.x, c.push.x, 1e-5f);
        EXPECT_NEAR(p.y, c.push.y, 1e-5f);
        EXPECT_NEAR(p.z, c.push.z, 1e-5f);
    }
    // A walker on its feet is pushed only across, lengthened by the dropped vertical push.
    auto w = test::hexapod_walker({500, 10, 30});
    // Set by hand, since no step has run yet to give the walker a step length.
    w.machine.step_ms = 100;
    sim::keep_in_bounds(w, 0, g);
    EXPECT_EQ(w.body.position.z, 30.0f);
    EXPECT_GT(w.body.position.y, 10.0f + 3.0f);
    // The pose the step started from is shifted along with the body, so the two stay together
    // after the push.
    EXPECT_EQ(w.from.position, w.body.position);
}

}  // namespace
}  // namespace halvore

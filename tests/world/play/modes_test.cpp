// The mode stack on the synthetic mission with the tower: every push and pop, the view each mode
// shows, the step's check of modes whose object is lost, and the commands that drive them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/commands.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/views.hpp"
#include "world/step/mode_check.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

// Builds a small world from a mission file, calls the functions that push and pop modes, and
// compares the whole stack with an expected list. The fixture holds one Play and the indices of
// four units in it, and the tests change that Play directly to reach a state they need: a flag on
// the ground, a dead target, a ghost. Most checks look at the stack together with p.driving, since
// the two must change in step. Two tests at the end need no mission and build their own small
// inputs.
constexpr std::string_view kTowerMission = test::kSyntheticTowerMission;

class ModeStack : public test_game::SyntheticGame {
protected:
    // One test calls this again by hand for each of its rows, so it must build the whole world
    // afresh; emplace destroys the earlier Play, and references taken from it no longer hold.
    void SetUp() override {
        const auto folder = game_ / kTowerMission;
        const auto bytes = test::read_file_bytes(folder / "data.tma");
        auto mission = formats::read_mission_file(bytes, "data.tma");
        ASSERT_TRUE(mission);
        auto built = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
        // There are two levels to check: built itself can hold an error, and a built value can
        // still be empty, which is reported as "no world". Only then may it be dereferenced twice.
        ASSERT_TRUE(built && *built) << (built ? "no world" : built.error().report());
        play_.emplace(std::move(**built));
        scout_ = by_logical(2);
        strider_ = by_logical(3);
        factory_ = by_logical(11);
        tower_ = by_logical(6);
        // The scout is the player's command robot, big enough to sit in, and stands by the hero.
        Robot& scout = robot(scout_);
        // Four is the size that boarding accepts; the boarding test sets three and is refused.
        scout.size_class = 4;
        scout.rig.hq = true;
        const glm::vec3 hero = play().hero.robot.walker.body.position;
        // Six units along x is near enough to board, and the boarding test adds 30 more to be
        // refused. The height is sampled at the scout's own x, not the hero's, as the ground can
        // differ there.
        scout.walker.body.position = glm::vec3(hero.x + 6, hero.y, test::synthetic_ground_height(hero.x + 6, hero.y) + 3.0f);
    }

    Play& play() { return *play_; }
    // Turns a mission's logical id into an index into units, taking the first match. The same
    // index serves combat.targets and the id in a Mode. An id that is not found marks the test
    // failed but does not stop it, and 0 is returned.
    std::uint64_t by_logical(std::int32_t id) {
        for (std::uint64_t i = 0; i < play().units.size(); ++i)
            if (play().units[i].logical_id == id) return i;
        ADD_FAILURE() << "no unit " << id;
        return 0;
    }
    Robot& robot(std::uint64_t id) {
        Robot* r = find_robot(play(), id);
        EXPECT_TRUE(r) << id;
        return *r;
    }
    // A braced list cannot be passed straight to EXPECT_EQ, because the macro would split it at
    // its commas and its type could not be deduced; this gives it the type of p.modes.
    std::vector<Mode> stack(std::initializer_list<Mode> modes) { return modes; }

    std::optional<Play> play_;
    std::uint64_t scout_ = 0, strider_ = 0, factory_ = 0, tower_ = 0;
};

// A default Mode is the hero on foot, the entry expected at the bottom of each stack here.
Mode on_foot() { return Mode{}; }
Mode mode(ModeTag tag, std::uint64_t id) { return Mode{tag, id}; }

// Which camera an eye came from: the HQ camera's, or the turret camera of a machine.
enum class View { Hq, Hero, Scout, Strider, Tower };

TEST_F(ModeStack, EveryPushAndPopWithTheViewItShows) {
    Play& p = play();
    // Positions are compared exactly, which works because both poses are computed from the same
    // state with no step run between them. The last three robots are looked up by id on each call.
    const auto eye_is = [&](View view) {
        const Eye eye = pilot_eye(p);
        const auto same = [&](const std::optional<Eye>& e) { return e && glm::all(glm::equal(e->position, eye.position)); };
        switch (view) {
            // The two clip distances are checked along with the position, so an eye that merely
            // stood at the camera's place would not pass as the HQ's.
            case View::Hq: return eye.near == 3.0f && eye.far == 700.0f && eye.position == p.command.position;
            case View::Hero: return same(turret_camera_pose(p.hero.robot));
            case View::Scout: return same(turret_camera_pose(robot(scout_)));
            case View::Strider: return same(turret_camera_pose(robot(strider_)));
            case View::Tower: return same(turret_camera_pose(robot(tower_)));
        }
        return false;
    };
    // One action and what must hold after it: its return value, the full stack from the bottom up,
    // the driven machine if there is one, and the camera.
    struct Row {
        std::string what;
        std::function<bool(Play&)> act;
        bool result;
        std::vector<Mode> modes;
        std::optional<std::uint64_t> driving;
        View view;
    };
    const std::uint64_t s = scout_, t = strider_, f = factory_, w = tower_;
    // The rows run in order on one Play, so each starts from the stack the row before left; adding
    // or moving one changes what later rows must expect. Some results are easy to misread.
    // Commanding the plant twice leaves a single Command entry. The menu keeps both the driven
    // machine and the view of the entry under it. The factory screen shows the scout's eye
    // although nothing is driven, while Command shows the HQ camera.
    const std::vector<Row> rows = {
        {"pop on foot", pop_mode, false, {on_foot()}, std::nullopt, View::Hero},
        {"hq on foot", [&](Play& q) { return enter_hq_mode(q, s); }, false, {on_foot()}, std::nullopt, View::Hero},
        {"enter the scout", [&](Play& q) { return enter_robot(q, s); }, true, {on_foot(), mode(ModeTag::Driving, s)}, s, View::Scout},
        {"its hq", [&](Play& q) { return enter_hq_mode(q, s); }, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s)}, std::nullopt, View::Hq},
        {"command the plant", [&](Play& q) { enter_command_mode(q, f); return true; }, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Command, f)}, std::nullopt, View::Hq},
        {"the plant again", [&](Play& q) { enter_command_mode(q, f); return true; }, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Command, f)}, std::nullopt, View::Hq},
        {"drive the strider", [&](Play& q) { return drive_robot_from_hq(q, t, 5); }, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Command, f), mode(ModeTag::Driving, t)}, t,
         View::Strider},
        {"the menu", toggle_game_menu, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Command, f), mode(ModeTag::Driving, t),
          Mode{ModeTag::GameMenu, 0}}, t, View::Strider},
        {"menu closed", toggle_game_menu, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Command, f), mode(ModeTag::Driving, t)}, t,
         View::Strider},
        {"back to the plant", pop_mode, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Command, f)}, std::nullopt, View::Hq},
        {"back to the hq", pop_mode, true, {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s)}, std::nullopt, View::Hq},
        {"into the plant's screen", [&](Play& q) { enter_factory_mode(q, f); return true; }, true,
         {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s), mode(ModeTag::Factory, f)}, std::nullopt, View::Scout},
        {"out of it", pop_mode, true, {on_foot(), mode(ModeTag::Driving, s), mode(ModeTag::HqCommand, s)}, std::nullopt, View::Hq},
        {"back in the seat", pop_mode, true, {on_foot(), mode(ModeTag::Driving, s)}, s, View::Scout},
        {"out of the scout", pop_mode, true, {on_foot()}, std::nullopt, View::Hero},
        {"man the tower", [&](Play& q) {
             // Looked up only for the failure message, and it may be null, so each use below tests
             // it first.
             const Robot* m = find_robot(q, w);
             const bool ok = enter_manual_mode(q, w);
             if (!ok)
                 ADD_FAILURE() << "machine " << (m != nullptr) << " type " << std::hex << q.units[w].type_word << std::dec
                               << " mount " << (m && camera_mount(*m).has_value()) << " alive " << !object_dead(q, w)
                               << " seat " << (m && pilot_seat_intact(*m, q.battle.combat.targets[w]));
             // Handing the result on lets the row's own check see a refusal too.
             return ok;
         }, true, {on_foot(), mode(ModeTag::Manual, w)}, w, View::Tower},
        {"leave the tower", leave_current_mode, true, {on_foot()}, std::nullopt, View::Hero},
        {"menu on foot", toggle_game_menu, true, {on_foot(), Mode{ModeTag::GameMenu, 0}}, std::nullopt, View::Hero},
        {"menu closed on foot", toggle_game_menu, true, {on_foot()}, std::nullopt, View::Hero},
    };
    // The checks do not stop the loop, so one wrong row can make the later ones fail as well; the
    // first failure reported is the one to read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.act(p), row.result);
        EXPECT_EQ(p.modes, row.modes);
        // Reduced to the target's id so that an empty driving compares equal to nullopt.
        EXPECT_EQ(p.driving ? std::optional(p.driving->target) : std::nullopt, row.driving);
        EXPECT_TRUE(eye_is(row.view));
    }
}

TEST_F(ModeStack, DrivingFromTheHqClampsTheDriverAndTheTelepresencePopLeavesTheSeatAlone) {
    Play& p = play();
    ASSERT_TRUE(enter_robot(p, scout_));
    ASSERT_TRUE(enter_hq_mode(p, scout_));
    ASSERT_TRUE(drive_robot_from_hq(p, strider_, 5));
    // The driver level asked for was 5, and it is stored as 2, the highest of the three levels 0
    // to 2.
    EXPECT_EQ(robot(strider_).auto_driver, 2);
    ASSERT_TRUE(p.driving);
    EXPECT_TRUE(p.driving->telepresence);
    // Driving the same robot again pops back to it instead of pushing a second entry.
    enter_command_mode(p, factory_);
    // The stack is now five deep: on foot, Driving the scout, HqCommand, Driving the strider,
    // Command. One pop therefore lands on the strider's seat, not in the HQ.
    EXPECT_EQ(p.modes.back(), mode(ModeTag::Command, factory_));
    EXPECT_TRUE(pop_mode(p));
    EXPECT_EQ(p.modes.back(), mode(ModeTag::Driving, strider_));
    EXPECT_TRUE(drive_robot_from_hq(p, strider_, 0) == false);  // from the seat of a robot: refused
}

TEST_F(ModeStack, GettingOutOnBlockedGroundFailsAndASeatlessRobotLetsTheHeroOutBesideIt) {
    Play& p = play();
    ASSERT_TRUE(enter_robot(p, scout_));
    // Every triangle flagged as no place to step out on.
    auto saved = p.ground.landscape.triangles;
    for (auto& triangle : p.ground.landscape.triangles) triangle.flags |= 0x2000u;
    // A refused pop must change nothing: the Driving entry and p.driving both stay, or the stack
    // and the controls would disagree.
    EXPECT_FALSE(pop_mode(p));
    EXPECT_EQ(p.modes.size(), 2u);
    EXPECT_TRUE(p.driving);
    p.ground.landscape.triangles = saved;

    // A dead robot: out at (-1, -1) from it, whatever the ground.
    const glm::vec3 at = robot(scout_).walker.body.position;
    // Only the alive flag is cleared, so the robot still has a position to be put out beside. That
    // position is read beforehand, and the height of the hero is not checked.
    p.battle.combat.targets[scout_].alive = false;
    EXPECT_TRUE(pop_mode(p));
    EXPECT_EQ(p.modes, stack({on_foot()}));
    EXPECT_FALSE(p.driving);
    const glm::vec3 hero = p.hero.robot.walker.body.position;
    EXPECT_NEAR(hero.x, at.x - 1, 1e-3);
    EXPECT_NEAR(hero.y, at.y - 1, 1e-3);
}

TEST_F(ModeStack, BoardingNeedsASeatOfSizeFourNearTheHero) {
    Play& p = play();
    EXPECT_TRUE(can_board_robot(p, scout_));
    robot(scout_).size_class = 3;
    EXPECT_FALSE(can_board_robot(p, scout_));
    // The size is put back before the robot is moved, so that the next refusal can come from the
    // distance alone: 6 + 30 = 36 units along x.
    robot(scout_).size_class = 4;
    robot(scout_).walker.body.position += glm::vec3(30, 0, 0);
    EXPECT_FALSE(can_board_robot(p, scout_));
    EXPECT_FALSE(enter_robot(p, scout_));
    EXPECT_EQ(p.modes, stack({on_foot()}));
}

TEST_F(ModeStack, TheMenuIsRefusedWhilePlacingABuildingAndOnceTheMissionIsDecided) {
    Play& p = play();
    p.commander.ghost = Ghost{};
    EXPECT_FALSE(toggle_game_menu(p));
    // The ghost is removed first, so that the second refusal has the mission's outcome as its one
    // cause.
    p.commander.ghost.reset();
    p.progression.emplace();
    // An outcome of false, a mission decided but not won, closes the menu too.
    p.progression->progress.outcome = false;
    EXPECT_FALSE(toggle_game_menu(p));
    EXPECT_EQ(p.modes, stack({on_foot()}));
}

TEST_F(ModeStack, TheStepLeavesModesWhoseObjectIsLost) {
    Play& p = play();
    // The driven robot's camera node destroyed: out to the bottom entry in the same step.
    ASSERT_TRUE(enter_robot(p, scout_));
    ASSERT_TRUE(enter_hq_mode(p, scout_));
    // The mount is a pair of indices: first the part, then the node within that part.
    const auto mount = camera_mount(robot(scout_));
    ASSERT_TRUE(mount);
    auto& part = p.battle.combat.targets[scout_].parts.at(mount->first);
    ASSERT_TRUE(part.life);
    part.life->nodes.at(mount->second).destroyed = true;
    // One step has to drop two entries, HqCommand and the Driving below it, and clear p.driving.
    play_step(p, kStepMs, {});
    EXPECT_EQ(p.modes, stack({on_foot()}));
    EXPECT_FALSE(p.driving);
    part.life->nodes.at(mount->second).destroyed = false;

    // A commanded building of another clan is left; a factory screen stays by itself.
    enter_command_mode(p, tower_);
    // The check is called by itself rather than through a full step, so nothing else in the world
    // moves between the change and the result.
    mode_check_phase(p);
    EXPECT_EQ(p.modes, stack({on_foot()}));
    enter_factory_mode(p, factory_);
    p.battle.combat.targets[factory_].alive = false;
    mode_check_phase(p);
    // The Factory entry stays although its building is dead, so this mode must not be treated like
    // Command in the check.
    EXPECT_EQ(p.modes, stack({on_foot(), mode(ModeTag::Factory, factory_)}));
}

TEST_F(ModeStack, ClearingTheStackLeavesOnlyTheHeroOnFoot) {
    Play& p = play();
    ASSERT_TRUE(enter_robot(p, scout_));
    ASSERT_TRUE(enter_hq_mode(p, scout_));
    ASSERT_TRUE(drive_robot_from_hq(p, strider_, 1));
    ASSERT_TRUE(toggle_game_menu(p));
    // Five entries go at once: the hero on foot, the scout, its HQ, the strider and the menu; the
    // first is then all that stands.
    clear_mode_stack(p);
    EXPECT_EQ(p.modes, stack({on_foot()}));
    EXPECT_FALSE(p.driving);
    // A stack found empty is never left empty.
    p.modes.clear();
    clear_mode_stack(p);
    EXPECT_EQ(p.modes, stack({on_foot()}));
    // The bottom entry cannot be popped, which keeps the stack from ever emptying this way.
    EXPECT_FALSE(pop_mode(p));
}

// ---- Commands by name

TEST_F(ModeStack, EnterStateBoardsTheTargetAndMakesTheCommandRobotTheHq) {
    Play& p = play();
    const PilotView view;
    // True means that the name is a known command, not that it did something; here the stack stays
    // as it was.
    EXPECT_TRUE(play_command(p, "CMD_ENTER_STATE", view));  // no target: nothing
    EXPECT_EQ(p.modes, stack({on_foot()}));
    p.targets.current = scout_;
    EXPECT_TRUE(play_command(p, "CMD_ENTER_STATE", view));
    EXPECT_EQ(p.modes, stack({on_foot(), mode(ModeTag::Driving, scout_)}));
    // The same command acts by the current mode: on foot it boards the target, and in the seat of
    // the command robot it opens the HQ.
    EXPECT_TRUE(play_command(p, "CMD_ENTER_STATE", view));
    EXPECT_EQ(p.modes.back(), mode(ModeTag::HqCommand, scout_));
    EXPECT_FALSE(play_command(p, "CMD_NO_SUCH_COMMAND", view));
    // A name one letter short is refused, so names must match in full and not by their beginning.
    EXPECT_FALSE(play_command(p, "CMD_ENTER_STAT", view));
}

TEST_F(ModeStack, TheHqCameraKeysActOnlyInTheHq) {
    Play& p = play();
    EXPECT_FALSE(hq_camera_key(p, "CMD_PILOT_HQ_MOVE_LEFT", true));
    EXPECT_FALSE(p.command.keys[0]);
    ASSERT_TRUE(enter_robot(p, scout_));
    ASSERT_TRUE(enter_hq_mode(p, scout_));
    // The order matters: the place of a name here is the index of its flag in p.command.keys.
    const std::string_view moves[6] = {"CMD_PILOT_HQ_MOVE_LEFT", "CMD_PILOT_HQ_MOVE_RIGHT", "CMD_PILOT_HQ_MOVE_FORWARD",
                                       "CMD_PILOT_HQ_MOVE_BACKWARD", "CMD_PILOT_HQ_MOVE_UP", "CMD_PILOT_HQ_MOVE_DOWN"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(hq_camera_key(p, moves[i], true));
        EXPECT_TRUE(p.command.keys[i]);
        EXPECT_TRUE(hq_camera_key(p, moves[i], false));
        EXPECT_FALSE(p.command.keys[i]);
    }
    EXPECT_TRUE(hq_camera_key(p, "CMD_PILOT_ZOOM_MODE", true));
    EXPECT_TRUE(p.command.zoomed);
    // Unlike the move keys, zoom does not end when its key is released: the press sets it and the
    // release leaves it on.
    EXPECT_TRUE(hq_camera_key(p, "CMD_PILOT_ZOOM_MODE", false));
    EXPECT_TRUE(p.command.zoomed);
    // No ghost: the rotation keys are taken and change nothing.
    EXPECT_TRUE(hq_camera_key(p, "CMD_PILOT_BASE_ROTLEFT", true));
    p.commander.ghost = Ghost{};
    p.commander.pick_mode = PickMode::PlaceFb;
    EXPECT_TRUE(hq_camera_key(p, "CMD_PILOT_BASE_ROTRIGHT", true));
    // One press turns a fresh ghost by -0.05. The earlier left press, made without a ghost, was
    // not saved up, or the two would mix here.
    EXPECT_FLOAT_EQ(p.commander.ghost->yaw, -0.05f);
    // Even in the HQ a name that is no camera key returns false, so the caller can tell that it
    // was not taken.
    EXPECT_FALSE(hq_camera_key(p, "CMD_ENTER_STATE", true));
}

TEST_F(ModeStack, TheOuterCameraVisitsFourPlacesThenComesBack) {
    Play& p = play();
    const PilotView view;
    // The places mirror each other in x, near, far, far, near; the fifth goal is zero, the way
    // back.
    const glm::vec3 goals[5] = {{0.4f, 0.15f, 2.5f}, {0.2f, 0.15f, 4.5f}, {-0.2f, 0.15f, 4.5f}, {-0.4f, 0.15f, 2.5f}, {0, 0, 0}};
    for (int press = 0; press < 5; ++press) {
        EXPECT_TRUE(play_command(p, "CMD_PILOT_OUTER_CAMERA", view));
        ASSERT_TRUE(p.outer);
        EXPECT_EQ(p.outer->goal, goals[press]) << press;
        // A press while it moves does nothing.
        EXPECT_TRUE(play_command(p, "CMD_PILOT_OUTER_CAMERA", view));
        EXPECT_EQ(p.outer->goal, goals[press]);
        // No steps run in this test, so the move is ended by hand; otherwise the next press would
        // be ignored as well.
        p.outer->moving = false;
    }
    // The count has wrapped to 0 after the fifth press, but p.outer is still set, so the zoom
    // press below is still blocked.
    EXPECT_EQ(p.outer->step, 0u);
    // Zoom is not touched while the outer camera is on.
    const bool zoom = p.hero.robot.zoom.on;
    EXPECT_TRUE(play_command(p, "CMD_PILOT_ZOOM_MODE", view));
    EXPECT_EQ(p.hero.robot.zoom.on, zoom);
    p.outer.reset();
    EXPECT_TRUE(play_command(p, "CMD_PILOT_ZOOM_MODE", view));
    EXPECT_NE(p.hero.robot.zoom.on, zoom);
}

TEST_F(ModeStack, TheAutoDriverCyclesOnlyWhileDriving) {
    Play& p = play();
    const PilotView view;
    EXPECT_TRUE(play_command(p, "CMD_PILOT_AUTO_DRIVER", view));  // on foot: nothing
    ASSERT_TRUE(enter_robot(p, scout_));
    const std::uint8_t first = robot(scout_).auto_driver;
    for (int i = 0; i < 3; ++i) {
        // By hand and with the auto-driver walking, the aim comes back to the middle; aiming, it is kept.
        Robot& r = robot(scout_);
        // The aim is pushed off the middle again before each press, so that a return to the middle
        // can only come from that press.
        r.rig.aim = {0.2f, 0.7f, 0.1f};
        r.rig.traced_x.reset();
        EXPECT_TRUE(play_command(p, "CMD_PILOT_AUTO_DRIVER", view));
        // The cast matters: a std::uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(r.auto_driver));
        // This holds both ways: the aim is centred exactly when the new level is 0 or 1, and at
        // level 2 it must not be.
        EXPECT_EQ(r.rig.aim == (std::array<float, 3>{0.5f, 0.5f, 0.0f}), r.auto_driver < 2);
    }
    // Three presses go once round the three levels, whichever one came first.
    EXPECT_EQ(robot(scout_).auto_driver, first);
}

// Boarding by hand centres the aim: the lead takes what the aim's horizontal value (the aim
// point's x while tracking, else the aim's own) was off the middle, the turret locked, and the
// steps turn the body after it until the lead is back at the middle.
TEST_F(ModeStack, BoardingByHandCentresTheAimAndTheBodyTurnsAfterIt) {
    struct Row {
        std::optional<float> traced_x;
        float aim_x;
        float lead;  // after boarding
    };
    // The new lead is 0.5 - (x - 0.5), wrapped into 0 to 1. For 0.8 that is 0.2, and for 0.35 it
    // is 0.65. In the last row traced_x wins over the aim's 0.8: 0.5 - 396.75 = -396.25, which
    // wraps to 0.75.
    for (const Row& row : {Row{std::nullopt, 0.8f, 0.2f}, Row{std::nullopt, 0.35f, 0.65f}, Row{397.25f, 0.8f, 0.75f}}) {
        SCOPED_TRACE(row.aim_x);
        // Each row needs an unturned robot and a hero on foot, so the world is rebuilt; p and r
        // are taken only after that.
        SetUp();
        Play& p = play();
        Robot& r = robot(scout_);
        r.auto_driver = 0;
        r.walker.body.lead = 0.5f;
        r.rig.aim = {row.aim_x, 0.7f, 0.1f};
        r.rig.traced_x = row.traced_x;
        // Set so that the check for an empty traced after boarding has something to clear.
        r.rig.traced = glm::vec3(1.0f);
        const float yaw = r.walker.body.yaw;
        ASSERT_TRUE(enter_robot(p, scout_));
        EXPECT_NEAR(r.walker.body.lead, row.lead, 1e-5f);
        EXPECT_EQ(r.rig.aim, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
        EXPECT_FALSE(r.rig.traced || r.rig.traced_x || r.rig.wanted);
        EXPECT_TRUE(r.walker.body.turret_lock);
        // The loop ends once the lead is back, and the cap of 600 steps keeps a body that never
        // turns from hanging the test; the next check then fails.
        for (int i = 0; i < 600 && std::fabs(r.walker.body.lead - 0.5f) > 1e-4f; ++i) play_step(p, kStepMs, {});
        EXPECT_NEAR(r.walker.body.lead, 0.5f, 1e-4f);
        const float turned = std::remainder(r.walker.body.yaw - yaw, 2 * std::numbers::pi_v<float>);
        // A lead of 1 is a full turn, so a lead of 0.2 turns the body by 0.3 of one, about 1.885
        // radians, and 0.65 turns it the other way by about 0.942. The rows stay under half a
        // turn, so the remainder above cannot change their sign.
        EXPECT_NEAR(turned, 2 * std::numbers::pi_v<float> * (0.5f - row.lead), 0.02f);
    }
}

TEST_F(ModeStack, AKeyReachesTheDrivenRobotAndAWonMissionIgnoresPresses) {
    Play& p = play();
    ASSERT_TRUE(enter_robot(p, scout_));
    ASSERT_TRUE(p.driving);
    control_machine(p, "SCAN_LSHIFT", true);
    // Either record of the key will do: the shift flag or an entry in held.
    EXPECT_TRUE(p.driving->pilot.shift || !p.driving->pilot.held.empty());
    control_machine(p, "SCAN_LSHIFT", false);
    p.progression.emplace();
    p.progression->progress.outcome = true;
    p.progression->progress.win_is_final = true;
    // Copied after the release, so the press below would show as a difference if it were taken.
    const auto held = p.driving->pilot.held;
    control_machine(p, "SCAN_LSHIFT", true);
    EXPECT_EQ(p.driving->pilot.held, held);
}

TEST(AcknowledgeOrder, NeverTheSameVoiceTwiceInARow) {
    Play p;
    std::optional<std::uint64_t> last;
    for (int i = 0; i < 200; ++i) {
        acknowledge_order(p, 3);
        ASSERT_TRUE(p.voice_pick.last);
        // On the first round last is empty and differs from whatever was picked; from then on each
        // pick is compared with the one just before it.
        EXPECT_NE(p.voice_pick.last, last);
        last = p.voice_pick.last;
    }
    EXPECT_TRUE(p.voice_cues.empty());  // no progression, no voice
}

TEST(TargetCycle, WrapsOnItsSideAndTakesTheNearestFromAnother) {
    std::vector<TargetEntry> entries(4);
    entries[0].hostile = true;
    entries[0].position = {10, 0, 0};
    entries[1].friendly = true;
    entries[2].hostile = true;
    entries[2].position = {3, 0, 0};
    entries[3].hostile = true;
    entries[3].position = {5, 0, 0};
    Targets targets;
    // These are indices into entries, in the order the cycle walks them.
    targets.listed = {0, 1, 2, 3};
    EXPECT_TRUE(next_target_in_cycle(targets, {}, entries, CycleSide::Hostile));
    // With no current target the nearest hostile wins: of the distances 10, 3 and 5 it is 3, entry
    // 2, and not the first one listed.
    EXPECT_EQ(targets.current, 2u);  // nearest
    EXPECT_TRUE(next_target_in_cycle(targets, {}, entries, CycleSide::Hostile));
    // Now the list order decides and not the distance: the entry after 2 is 3. The next call runs
    // off the end and starts again at 0.
    EXPECT_EQ(targets.current, 3u);
    EXPECT_TRUE(next_target_in_cycle(targets, {}, entries, CycleSide::Hostile));
    EXPECT_EQ(targets.current, 0u);  // wrapped
    targets.listed = {1};
    // No hostile is listed any more, so the call fails and leaves the current target as it was,
    // though that one is no longer listed either.
    EXPECT_FALSE(next_target_in_cycle(targets, {}, entries, CycleSide::Hostile));
    EXPECT_EQ(targets.current, 0u);
    EXPECT_TRUE(next_target_in_cycle(targets, {}, entries, CycleSide::Friendly));
    // The only friendly entry is already current, so there is nothing to move to and the target is
    // kept.
    EXPECT_FALSE(next_target_in_cycle(targets, {}, entries, CycleSide::Friendly));
    EXPECT_EQ(targets.current, 1u);
}

}  // namespace
}  // namespace halvore::world

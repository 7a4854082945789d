// Phases 1 to 3 of the world step on the synthetic mission: the pilot's controls after a final
// win and his sensitivity, the player's target chosen and locked with its voices, neutral robots
// announced once, and the contact lists of the player's forces with the standing solids.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/step/contacts.hpp"
#include "world/step/pilot.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world {
namespace {

class PilotPhases : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_synthetic_install(dir_->path() / "game");
        mission_ = new formats::MissionData(
            *formats::read_mission_file(test::read_file_bytes(game_ / test::kSyntheticMission / "data.tma"), "data.tma"));
    }
    static void TearDownTestSuite() {
        delete mission_;
        delete dir_;
    }
    static Play build() {
        auto play = play_from_mission(game_, *mission_, game_ / test::kSyntheticMission / "data.tma", {}, {});
        EXPECT_TRUE(play && *play);
        Play p = std::move(**play);
        const auto folder = game_ / test::kSyntheticMission;
        const auto ready = prepare_mission_play(p, game_, folder, *mission_);
        EXPECT_TRUE(ready) << ready.error().report();
        // A radar that sees everything with any weight within 120 units, due every half second:
        // the raiders' goliath, not the neutral warbots beyond the headquarters.
        sim::Radar& radar = p.hero.robot.radar;
        radar.range = 120;
        radar.period_ms = 500;
        radar.sensitivity = glm::vec3(1e9f);
        radar.level = 1;
        radar.broken = false;
        // The synthetic designs weigh nothing, and what weighs nothing no radar picks up.
        for (auto& [id, robot] : p.robots) robot.heft.devices = 10;
        return p;
    }
    static std::uint64_t id_of(const Play& play, std::string_view type) {
        for (std::uint64_t i = 0; i < play.commander.paths.size(); ++i)
            if (play.commander.paths[i].ends_with(type)) return i;
        ADD_FAILURE() << "no " << type;
        return 0;
    }
    static std::size_t cues_of(const Play& play, std::uint8_t kind, std::string_view value) {
        std::size_t n = 0;
        for (const ResultCue& c : play.voice_cues) n += c.kind == kind && c.value == value;
        return n;
    }
    static void step(Play& play, StepLook look = {}, const PhaseTrace* trace = nullptr) {
        std::vector<sim::Event> list;
        play_step_into(play, kStepMs, look, list, trace);
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline formats::MissionData* mission_ = nullptr;
    static inline std::filesystem::path game_;
};

// The hostile goliath within reach becomes the target at once: the guns lock on it with the
// target sound, the enemy voice is said once, and the hero aims at its aim point.
TEST_F(PilotPhases, TheEnemyIsLockedAndAnnounced) {
    Play play = build();
    const std::uint64_t goliath = id_of(play, "goliath.dat");
    ASSERT_FALSE(play.hero.robot.guns.empty());
    play.hero.robot.guns[0].gate.lock_s = 0.5f;
    play.hero.robot.fire_part = NodeAt{0, 0};
    step(play);
    EXPECT_EQ(play.targets.current, goliath);
    EXPECT_TRUE(play.targets.hostile_listed);
    EXPECT_EQ(play.hero.robot.guns[0].target, goliath);
    EXPECT_EQ(play.hero.robot.guns[0].report, 1u);  // its barrel's sight holds the goliath: locking
    EXPECT_FALSE(play.hero.robot.fire_part);
    EXPECT_EQ(cues_of(play, 2, "SOUND/select.wav"), 1u);
    EXPECT_EQ(cues_of(play, 1, "SOUND/VOICES/v_enemy.wav"), 1u);
    ASSERT_TRUE(play.hero.robot.target_point);
    EXPECT_EQ(*play.hero.robot.target_point, play.battle.combat.targets[goliath].aim);

    for (int i = 0; i < 60; ++i) step(play);
    EXPECT_EQ(cues_of(play, 2, "SOUND/select.wav"), 1u);  // kept, not chosen again
    EXPECT_EQ(cues_of(play, 1, "SOUND/VOICES/v_enemy.wav"), 1u);

    // Without a progression targets still change and guns still lock, in silence; with no
    // target left the aim point is cleared.
    play.progression.reset();
    play.voice_cues.clear();
    play.battle.combat.targets[goliath].alive = false;
    play.hero.robot.radar.next_ms = 0;
    play.hero.robot.radar.range = 1;
    step(play);
    EXPECT_NE(play.targets.current, goliath);
    EXPECT_TRUE(play.voice_cues.empty());
    if (!play.targets.current) {
        EXPECT_FALSE(play.hero.robot.target_point);
    }
}

// The robot being driven never becomes its own pilot's target, even as the only hostile.
TEST_F(PilotPhases, TheDrivenRobotIsNeverItsPilotsTarget) {
    Play play = build();
    const std::uint64_t goliath = id_of(play, "goliath.dat");
    Robot* robot = find_robot(play, goliath);
    ASSERT_TRUE(robot);
    robot->radar = play.hero.robot.radar;
    play.driving = Driving{.target = goliath};
    for (int i = 0; i < 40; ++i) {
        step(play);
        EXPECT_NE(play.targets.current, goliath);
    }
}

// A neutral robot is announced exactly once, at the radar's range and not beyond it: the
// message, the voice, the current target.
TEST_F(PilotPhases, NeutralRobotsAreAnnouncedOnce) {
    for (const bool beyond : {false, true}) {
        Play play = build();
        const std::uint64_t goliath = id_of(play, "goliath.dat");
        const std::size_t clan = static_cast<std::size_t>(*play.units[goliath].clan);
        play.clans[clan].kind = 3;
        for (auto& row : play.relations)
            for (auto& r : row) r = 1;
        if (play.progression) {
            if (!play.progression->strings) play.progression->strings.emplace();
            (*play.progression->strings)[kStringUnitDetected] = "Unit detected";
        }
        const auto entries = target_candidates(play);
        const glm::vec3 at = play.hero.robot.walker.body.position, there = entries[goliath].position;
        const float d = std::sqrt((there.x - at.x) * (there.x - at.x) + (there.y - at.y) * (there.y - at.y));
        play.hero.robot.radar.range = beyond ? std::nextafter(d, 0.0f) : d;
        play.hero.robot.radar.sensitivity = glm::vec3(0.0f);  // only the announcement can choose
        play.voice_cues.clear();
        targeting_phase(play);
        EXPECT_EQ(play.units[goliath].announced, !beyond);
        EXPECT_EQ(cues_of(play, 1, "SOUND/VOICES/v_ready.wav"), beyond ? 0u : 1u);
        if (beyond) continue;
        EXPECT_EQ(play.targets.current, goliath);
        // The guns lock with their sound first, then the message and the voice.
        ASSERT_EQ(play.voice_cues.size(), 3u);
        EXPECT_EQ(play.voice_cues[0].kind, 2u);
        EXPECT_EQ(play.voice_cues[1].text, "Unit detected");
        EXPECT_EQ(play.voice_cues[2].kind, 1u);
        play.hero.robot.radar.range = 0;  // out of range and back in: never again
        targeting_phase(play);
        play.hero.robot.radar.range = d * 1.5f;
        targeting_phase(play);
        EXPECT_EQ(cues_of(play, 1, "SOUND/VOICES/v_ready.wav"), 1u);
    }
}

// A final win lets go of the pilot's keys and drops the look for the phases after the first;
// a driven robot whose auto-driver also looks keeps its inputs and all three switches.
TEST_F(PilotPhases, AFinalWinReleasesTheKeysAndTheLook) {
    Play play = build();
    ASSERT_TRUE(play.progression);
    play.progression->progress.outcome = true;
    play.progression->progress.win_is_final = true;
    play.hero.pilot.held = {"SCAN_W"};
    StepLook seen{9, 9};
    const PhaseTrace trace = [&](StepPhase phase, const StepState& s) {
        if (phase == StepPhase::Targeting) seen = s.look;
    };
    step(play, {0.5f, 0.25f}, &trace);
    EXPECT_TRUE(play.hero.pilot.held.empty());
    EXPECT_EQ(seen.horizontal, 0.0f);
    EXPECT_EQ(seen.vertical, 0.0f);

    const std::uint64_t scout = id_of(play, "scout.dat");
    Robot* robot = find_robot(play, scout);
    ASSERT_TRUE(robot);
    robot->auto_driver = 2;
    robot->sensors_taken = false;
    play.driving = Driving{.target = scout, .pilot = play.hero.pilot};
    play.driving->pilot.held = {"SCAN_W", "SCAN_A"};
    play.driving->pilot.switches = {true, true, true};
    const sim::WalkerBody body = robot->walker.body;
    const auto aim = robot->rig.aim, look = robot->rig.look;
    StepState state;
    pilot_controls_phase(play, state);
    EXPECT_TRUE(play.driving->pilot.held.empty());
    EXPECT_TRUE(play.driving->pilot.switches.repair && play.driving->pilot.switches.camouflage &&
                play.driving->pilot.switches.infrared);
    EXPECT_EQ(robot->walker.body.position, body.position);
    EXPECT_EQ(robot->rig.aim, aim);
    EXPECT_EQ(robot->rig.look, look);
}

// Zoom halves the sensitivity, except under the outer camera in the mode it was switched on in.
TEST_F(PilotPhases, TheSensitivityFollowsZoomAndTheOuterCamera) {
    Play play = build();
    play.mouse_sensitivity = 0.8f;
    StepState state;
    pilot_controls_phase(play, state);
    EXPECT_EQ(play.hero.pilot.sensitivity, 0.8f);
    play.hero.robot.zoom.on = true;
    pilot_controls_phase(play, state);
    EXPECT_EQ(play.hero.pilot.sensitivity, 0.5f);
    play.outer.emplace();
    play.outer_mode = Mode{};
    pilot_controls_phase(play, state);
    EXPECT_EQ(play.hero.pilot.sensitivity, 0.8f);
    play.modes.push_back(Mode{ModeTag::HqCommand, 3});
    pilot_controls_phase(play, state);
    EXPECT_EQ(play.hero.pilot.sensitivity, 0.5f);
}

// The player's living robots and the hero keep contact lists; a robot that dies or changes
// sides, and the hero when he is down, lose theirs in the same step. The standing solids of
// unbuilt and destroyed objects are switched off.
TEST_F(PilotPhases, ContactListsFollowThePlayersForces) {
    Play play = build();
    const std::uint64_t scout = id_of(play, "scout.dat"), strider = id_of(play, "strider.dat");
    const std::uint64_t goliath = id_of(play, "goliath.dat"), hq = id_of(play, "hq.dat");
    const std::uint64_t command = id_of(play, "command.dat");
    const std::uint64_t hero = play.battle.combat.targets.size();
    step(play);
    const auto keys = [&] {
        std::vector<std::uint64_t> out;
        for (const auto& [id, entry] : play.heard) out.push_back(id);
        return out;
    };
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{scout, strider, command, hero}));
    EXPECT_TRUE(std::isfinite(play.heard.at(hero).next_ms));  // rebuilt at once
    const auto& heard = play.heard.at(hero).contacts;
    EXPECT_NE(std::find(heard.begin(), heard.end(), goliath), heard.end());
    EXPECT_EQ(std::find(heard.begin(), heard.end(), hero), heard.end());

    play.battle.combat.targets[scout].alive = false;
    play.battle.combat.targets[command].alive = false;
    play.units[strider].clan = 1;
    ASSERT_TRUE(play.hero.lives.at(play.hero.robot.chassis_part));
    play.hero.lives[play.hero.robot.chassis_part]->dead = true;
    play.construction.unplaced[hq];
    step(play);
    EXPECT_TRUE(play.heard.empty());
    ASSERT_GT(play.ground.standing.size(), std::max(scout, hq));
    EXPECT_FALSE(play.ground.standing[hq].present);
    EXPECT_FALSE(play.ground.standing[scout].present);
    play.construction.unplaced.clear();
    step(play);
    EXPECT_TRUE(play.ground.standing[hq].present);
}

// Aboard a robot of the stack the hero listens from that robot, lowered by its bounding radius.
TEST_F(PilotPhases, AboardTheHeroListensFromHisRobot) {
    Play play = build();
    const std::uint64_t scout = id_of(play, "scout.dat");
    play.modes = {Mode{}, Mode{ModeTag::Driving, scout}};
    const auto listeners = contact_listeners(play);
    ASSERT_FALSE(listeners.empty());
    const Robot* robot = find_robot(play, scout);
    glm::vec3 want = robot->walker.body.position;
    want.y -= robot->bound.radius;
    EXPECT_EQ(listeners.back().id, play.battle.combat.targets.size());
    EXPECT_EQ(listeners.back().position, want);
}

}  // namespace
}  // namespace halvore::world

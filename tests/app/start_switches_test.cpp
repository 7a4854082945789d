// Every start switch of the text run on the synthetic mission: what it does to the world, or the
// line it says when it cannot be carried out.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runs.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play_orders.hpp"

namespace halvore::app {
namespace {

// Loads the synthetic mission afresh for each test and builds worlds from it. The initialiser is a
// lambda so that a failed load is reported and leaves an empty record, instead of being read
// through.
class StartSwitches : public world::test_game::SyntheticGame {
protected:
    MissionRecord mission_ = [] {
        auto m = load_mission_data(game_, test::kSyntheticMission);
        EXPECT_TRUE(m) << m.error().report();
        return m ? std::move(*m) : MissionRecord{};
    }();

    // Gives a separate world on each call, so one case cannot affect the next. Building can fail,
    // or succeed without a world, hence the two conditions. Both end in an empty play, because
    // ASSERT cannot be used in a function that returns a value.
    TextPlay build() const {
        auto made = make_text_play(game_, mission_, {}, std::nullopt);
        EXPECT_TRUE(made && *made);
        return made && *made ? std::move(**made) : TextPlay{};
    }
};

// The first robot of the player's clan that is not the hero: the scout, object 0.
constexpr std::uint64_t kScout = 0;

// Takes the last task of the list as the current one. Null stands for an unknown robot as well as
// for one without tasks, and the pointer leads into the play, so it must not outlive it.
const sim::Task* current_task(const TextPlay& play, std::uint64_t id) {
    const world::Robot* robot = world::find_robot(play, id);
    return robot && !robot->behaviour.tasks.empty() ? &robot->behaviour.tasks.back() : nullptr;
}

glm::vec3 hero_at(const TextPlay& play) { return play.hero.robot.walker.body.position; }

// One row of the table: `set` chooses the switches, `prepare` changes the world before the run,
// and `check` compares the worlds before and after it. `said` must match standard error in full,
// so an empty string demands that the switch did not complain.
struct Case {
    const char* what;
    std::function<void(Options&)> set;
    std::function<void(TextPlay&)> prepare;  // the world as the case needs it
    std::function<void(const TextPlay& before, const TextPlay& after)> check;
    std::string said;  // standard error
};

// Puts all rows through the same steps, each with a world of its own. A switch that cannot be
// carried out must say its line and, in several rows, leave the hero exactly where it stood.
TEST_F(StartSwitches, EachSwitchActsOnTheWorldOrSaysWhy) {
    const auto nothing = [](TextPlay&) {};
    const auto unchanged_hero = [](const TextPlay& b, const TextPlay& a) { EXPECT_EQ(hero_at(a), hero_at(b)); };
    const std::vector<Case> cases = {
        {"--face near the factory", [](Options& o) { o.face = FacePlace{"factory.dat", 30}; }, nothing,
         [](const TextPlay&, const TextPlay& a) {
             EXPECT_NEAR(std::hypot(hero_at(a).x - 200.0f, hero_at(a).y - 310.0f), 30.0f, 1.0f);
         },
         ""},
        {"--face with no such object", [](Options& o) { o.face = FacePlace{"turret", 5}; }, nothing, unchanged_hero,
         "--face: no place 5 from an object turret\n"},
        {"--pod at a building without a pod", [](Options& o) { o.pod = "hq.dat"; }, nothing, unchanged_hero,
         "--pod: no building hq.dat with a pod\n"},
        {"--pod in the factory's pod", [](Options& o) { o.pod = "factory.dat"; }, nothing,
         [](const TextPlay&, const TextPlay& a) {
             // The factory stands at (200, 310); its pod at its centre, on its floor.
             EXPECT_NEAR(hero_at(a).x, 200.0f, 0.01f);
             EXPECT_NEAR(hero_at(a).y, 310.0f, 0.01f);
             // The height is held to a band, from just below the ground to 12 above it, because
             // the factory's floor need not lie level with the terrain.
             EXPECT_GE(hero_at(a).z, test::synthetic_ground_height(200, 310) - 0.01f);
             EXPECT_LE(hero_at(a).z, test::synthetic_ground_height(200, 310) + 12.0f);
         },
         ""},
        {"--at on the ground", [](Options& o) { o.at = AtPlace{300, 260, 1.0f}; }, nothing,
         [](const TextPlay&, const TextPlay& a) {
             EXPECT_NEAR(hero_at(a).x, 300.0f, 0.01f);
             EXPECT_NEAR(hero_at(a).y, 260.0f, 0.01f);
         },
         ""},
        {"--at off the map", [](Options& o) { o.at = AtPlace{-5000, 1e6f, 0}; }, nothing, unchanged_hero,
         "--at: no ground at -5000, 1000000\n"},
        {"--drive the goliath", [](Options& o) { o.drive = "UNITS\\UNITS\\AI\\goliath.dat"; }, nothing,
         [](const TextPlay& b, const TextPlay& a) {
             // The spawned robot is appended to the units, so its index is the new last one, and
             // the driving mode must name that index. The size is asserted first because the next
             // line relies on it.
             ASSERT_EQ(a.units.size(), b.units.size() + 1);
             EXPECT_EQ(a.modes.back(), (world::Mode{world::ModeTag::Driving, a.units.size() - 1}));
         },
         ""},
        {"--pod at the neutral ore mine", [](Options& o) { o.pod = "oremine.dat"; }, nothing,
         [](const TextPlay& b, const TextPlay& a) {
             EXPECT_NEAR(hero_at(a).x, 300.0f, 8.0f);
             EXPECT_NEAR(hero_at(a).y, 330.0f, 8.0f);
             EXPECT_NE(hero_at(a), hero_at(b));
         },
         ""},
        {"--hq boards the command robot", [](Options& o) { o.hq = true; }, nothing,
         [](const TextPlay&, const TextPlay& a) { EXPECT_EQ(a.modes.back().tag, world::ModeTag::HqCommand); }, ""},
        {"--hq without a command robot", [](Options& o) { o.hq = true; },
         [](TextPlay& p) {
             for (auto& [id, robot] : p.robots) robot.rig.hq = false;
         },
         [](const TextPlay&, const TextPlay& a) { EXPECT_EQ(a.modes.back().tag, world::ModeTag::OnFoot); },
         "--hq: no HQ unit the hero can take and board\n"},
        {"--take out of a command view", [](Options& o) { o.take = "scout.dat"; }, nothing,
         [](const TextPlay&, const TextPlay& a) { EXPECT_EQ(a.modes.back().tag, world::ModeTag::OnFoot); },
         "--take: no unit ending in scout.dat can be taken over from a command view\n"},
        {"--build by a builder", [](Options& o) { o.build = Point2{100, 200}; },
         [](TextPlay& p) {
             // Both settings are needed: a later row keeps the builder but closes the mine, and
             // the switch is refused.
             p.units[kScout].type_word = 0x4000;            // a builder
             p.construction.costs[0x80000004] = 25.0f;      // the mine is open to the player
         },
         [](const TextPlay&, const TextPlay& a) {
             const sim::Task* task = current_task(a, kScout);
             ASSERT_NE(task, nullptr);
             const auto* build = std::get_if<sim::task::Build>(task);
             ASSERT_NE(build, nullptr);
             EXPECT_EQ(build->type_word, 0x80000004u);
             EXPECT_EQ(build->site.x, 100.0f);
             EXPECT_EQ(build->site.y, 200.0f);
             // The switch gives x and y alone; the height of the site has to come from the ground.
             EXPECT_EQ(build->site.z, test::synthetic_ground_height(100, 200));
         },
         ""},
        {"--build without a builder", [](Options& o) { o.build = Point2{10.5f, -3}; }, nothing, {},
         "--build: no builder can build a mine at 10.5, -3\n"},
        {"--build of a mine the player may not build", [](Options& o) { o.build = Point2{100, 200}; },
         [](TextPlay& p) {
             p.units[kScout].type_word = 0x4000;
             // A cost without a value closes the mine while the builder is still there, so the
             // refusal comes from the cost. The message is the same as when there is no builder.
             p.construction.costs[0x80000004] = std::nullopt;  // the mine is closed to the player
         },
         [](const TextPlay&, const TextPlay& a) {
             const sim::Task* task = current_task(a, kScout);
             EXPECT_TRUE(!task || !std::holds_alternative<sim::task::Build>(*task));
         },
         "--build: no builder can build a mine at 100, 200\n"},
        {"--wingmen claims the neutral warbots", [](Options& o) { o.wingmen = true; }, nothing,
         [](const TextPlay& b, const TextPlay& a) {
             int claimed = 0;
             // Counts the units that were in clan 2 before the run and are in the player's clan
             // after it. Ids of the later world index the earlier one, which holds as long as the
             // switch adds no units.
             for (std::uint64_t id = 0; id < a.units.size(); ++id)
                 if (b.units[id].clan == std::int64_t{2} && a.units[id].clan == a.player_clan) ++claimed;
             EXPECT_EQ(claimed, 2);
         },
         ""},
        {"--wingmen without neutral robots", [](Options& o) { o.wingmen = true; },
         [](TextPlay& p) {
             for (auto& unit : p.units)
                 if (unit.clan == std::int64_t{2}) unit.clan = 1;
         },
         unchanged_hero, "--wingmen: no neutral warbot the hero can take\n"},
        {"--capture by a small capturer", [](Options& o) { o.capture = true; },
         [](TextPlay& p) {
             p.units[kScout].type_word = 0x4000;
             p.units[kScout].designation.size_class = 1;
         },
         [](const TextPlay&, const TextPlay& a) {
             EXPECT_EQ(a.commander.units, std::vector<std::uint64_t>{kScout});
             const sim::Task* task = current_task(a, kScout);
             ASSERT_NE(task, nullptr);
             const auto* search = std::get_if<sim::task::Search>(task);
             ASSERT_NE(search, nullptr);
             EXPECT_EQ(search->search, sim::Search(sim::search::Capture{0x8017365e}));
         },
         ""},
        {"--capture without capturers", [](Options& o) { o.capture = true; },
         [](TextPlay& p) {
             p.units[kScout].type_word = 0;
             // A selection is put in beforehand, so that the empty list afterwards shows that the
             // failed switch clears it.
             p.commander.units = {1, 2};
         },
         [](const TextPlay&, const TextPlay& a) { EXPECT_TRUE(a.commander.units.empty()); },
         "--capture: no unit of the player's clan may capture\n"},
        {"--ticks", [](Options& o) { o.ticks = 90; }, nothing,
         [](const TextPlay&, const TextPlay& a) { EXPECT_NEAR(a.hero.robot.time_ms, 90 * world::kStepMs, 1e-6); }, ""},
        {"--hold from --press to --release", [](Options& o) {
             o.ticks = 90;
             o.hold = {"SCAN_W"};
             o.press = 2;
             o.release = 80;
         },
         nothing,
         [](const TextPlay& b, const TextPlay& a) {
             // The key is down from tick 2 to tick 80, so a run of 90 ticks covers both ends:
             // nothing is held any more, yet the hero has moved.
             EXPECT_TRUE(a.hero.pilot.held.empty());
             EXPECT_GT(std::abs(hero_at(a).y - hero_at(b).y), 0.01f);  // it walked while held
         },
         ""},
        {"--hold without a release", [](Options& o) {
             o.ticks = 5;
             o.hold = {"SCAN_W"};
         },
         nothing,
         [](const TextPlay&, const TextPlay& a) { EXPECT_EQ(a.hero.pilot.held, std::vector<std::string>{"SCAN_W"}); },
         ""},
        {"--tap goes up two ticks later", [](Options& o) {
             // Ticks count from 0: the key goes down in tick 5 and up in tick 7, the last of these
             // 8. The next row ends after tick 6 and finds it still down.
             o.ticks = 8;
             o.taps = {{5, "SCAN_W"}};
         },
         nothing, [](const TextPlay&, const TextPlay& a) { EXPECT_TRUE(a.hero.pilot.held.empty()); }, ""},
        {"--tap still down", [](Options& o) {
             o.ticks = 7;
             o.taps = {{5, "SCAN_W"}};
         },
         nothing,
         [](const TextPlay&, const TextPlay& a) { EXPECT_EQ(a.hero.pilot.held, std::vector<std::string>{"SCAN_W"}); },
         ""},
        {"--mouse turns the look", [](Options& o) {
             o.ticks = 30;
             o.mouse = {40, 0};
         },
         nothing,
         [](const TextPlay& b, const TextPlay& a) {
             const auto look = [](const TextPlay& p) { return world::hero_turret_camera(p.hero)->forward; };
             EXPECT_GT(glm::length(look(a) - look(b)), 0.01f);
         },
         ""},
        {"--outer", [](Options& o) { o.outer = 1; }, nothing,
         [](const TextPlay& b, const TextPlay& a) {
             EXPECT_FALSE(b.outer);
             EXPECT_TRUE(a.outer);
             // No ticks were asked for: the switch itself runs 30 of them, as --zoom below runs 15
             // and --tilde none.
             EXPECT_NEAR(a.hero.robot.time_ms, 30 * world::kStepMs, 1e-6);
         },
         ""},
        {"--zoom", [](Options& o) { o.zoom = true; }, nothing,
         [](const TextPlay&, const TextPlay& a) {
             EXPECT_TRUE(a.hero.robot.zoom.on);
             EXPECT_NEAR(a.hero.robot.time_ms, 15 * world::kStepMs, 1e-6);
         },
         ""},
        {"--tilde", [](Options& o) { o.tilde = true; }, nothing,
         [](const TextPlay&, const TextPlay& a) { EXPECT_EQ(a.hero.robot.time_ms, 0.0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextPlay play = build();
        c.prepare(play);
        // Copied after the preparation, so that what differs in the check is the work of the run
        // and not of `prepare`.
        const TextPlay before = play;
        Options options;
        c.set(options);
        // Both streams are captured before the run and read back before the row's own check, so
        // that failures reported there reach the console.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        run_text_play(play, mission_, options);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // only a headless run prints
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        // A row may come without a check, and its message is then the whole test; calling an empty
        // std::function would throw.
        if (c.check) c.check(before, play);
    }
}

}  // namespace
}  // namespace halvore::app

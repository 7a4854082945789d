// A world saved in the middle of a battle: robots walking and aiming, rounds in flight, one of the
// player's robots driven from the command view while the hero stands on foot. Loaded back it holds
// the same world, and it goes on as the unsaved world does.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/synthetic_install.hpp"
#include "tests/world/save/loaded_play.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/body.hpp"
#include "world/save/digest.hpp"
#include "world/save/effects.hpp"
#include "world/save/play_record.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world::save {
namespace {

using halvore::test::as_loaded;
using halvore::test::differing_fields;

const std::array<std::uint8_t, 32> kInstall{4, 5, 6};

// What a clan's planner holds when a save is taken: its live problems and groups, the units on
// them, the free slots its table keeps, and its generator's state.
struct PlannerAtSave {
    std::size_t problems = 0, free_slots = 0, groups = 0, units = 0;
    std::uint32_t seed = 0;
};

PlannerAtSave planner_at_save(const sim::Planner& planner) {
    PlannerAtSave out{.units = planner.on.size(), .seed = planner.seed};
    for (const auto& p : planner.problems) ++(p ? out.problems : out.free_slots);
    for (const auto& g : planner.groups) out.groups += g && !g->units.empty() ? 1 : 0;
    return out;
}

class BattleSaveTest : public test_game::SyntheticMission {
protected:
    static void SetUpTestSuite() {
        SyntheticMission::SetUpTestSuite();
        fresh_ = new Play(build_play());
        battle_ = new Play(mid_battle());
    }
    static void TearDownTestSuite() {
        delete battle_;
        delete fresh_;
        battle_ = fresh_ = nullptr;
        SyntheticMission::TearDownTestSuite();
    }
    static void step(Play& play, int steps) {
        std::vector<sim::Event> list;
        for (int s = 0; s < steps; ++s) play_step_into(play, kStepMs, {}, list);
    }
    // Stepped until rounds fly, then one of the player's robots is taken over from the command
    // view and driven a little.
    static Play mid_battle() {
        Play play = build_play();
        std::vector<sim::Event> list;
        for (int s = 0; s < 2400 && play.battle.combat.rounds.empty(); ++s) play_step_into(play, kStepMs, {}, list);
        for (const auto& [id, robot] : play.robots) {
            if (play.units[id].clan != play.player_clan) continue;
            enter_command_mode(play, id);
            if (drive_robot_from_hq(play, id, 1)) break;
        }
        if (play.driving) {
            play.driving->pilot.walks[0] = true;
            play.driving->pilot.walking = true;
        }
        step(play, 20);
        return play;
    }
    static SaveInput input() { return {std::string(test::kSyntheticMission), std::nullopt, "battle", 1, kInstall}; }

    static inline Play* fresh_ = nullptr;
    static inline Play* battle_ = nullptr;
};

TEST_F(BattleSaveTest, TheBattleIsUnderWay) {
    const Play& play = *battle_;
    EXPECT_FALSE(play.battle.combat.rounds.empty());
    ASSERT_TRUE(play.driving);
    EXPECT_TRUE(play.driving->telepresence);
    EXPECT_EQ(play.modes.back().tag, ModeTag::Driving);
    bool walking = false, aiming = false;
    for (const auto& [id, robot] : play.robots) {
        walking = walking || robot.walker.body.velocity != glm::vec3{0.0f};
        for (const sim::Gun& gun : robot.guns) aiming = aiming || gun.target || gun.sight.target;
    }
    EXPECT_TRUE(walking);
    EXPECT_TRUE(aiming);
}

// The mission data a save does not hold is taken from the saved world itself, so that every
// robot, the hero and the driving controls come from the file alone and nothing else differs.
TEST_F(BattleSaveTest, LoadedBackItGoesOnAsTheUnsavedWorld) {
    Play unsaved = *battle_;
    const auto body = write_save_body(unsaved, {});
    ASSERT_TRUE(body) << body.error().message();
    std::string fault;
    auto loaded = restore_saved_play(*body, *battle_, &fault);
    ASSERT_TRUE(loaded) << save_error_text(loaded.error()) << " " << fault;
    Play& back = loaded->play;
    // As play leaves a world whose modes are all left: on foot, no robot driven, no loop sounding.
    EXPECT_FALSE(back.driving);
    ASSERT_EQ(back.modes.size(), 1u);
    EXPECT_EQ(back.modes[0].tag, ModeTag::OnFoot);
    for (const FxEntry& entry : back.fx.instances) EXPECT_TRUE(entry.instance.looping.empty());
    as_loaded(unsaved);
    ASSERT_EQ(differing_fields(unsaved, back), "");
    ASSERT_EQ(digest_play(unsaved), digest_play(back));
    const auto again = write_save_body(back, {});
    const auto reset = write_save_body(unsaved, {});
    ASSERT_TRUE(again && reset);
    EXPECT_TRUE(*again == *reset);
    for (int s = 1; s <= 600; ++s) {
        step(unsaved, 1);
        step(back, 1);
        ASSERT_EQ(digest_play(unsaved), digest_play(back)) << "step " << s << ": " << differing_fields(unsaved, back);
    }
}

// Loaded into the mission built afresh, the saved fields come back whole.
TEST_F(BattleSaveTest, LoadedIntoAFreshMissionItHoldsEverySavedField) {
    Play unsaved = *battle_;
    const auto body = write_save_body(unsaved, {});
    ASSERT_TRUE(body);
    std::string fault;
    // The user has changed his keys since the save: the loaded hero has the new ones.
    Play fresh = *fresh_;
    fresh.hero.pilot.sensitivity = 2.5f;
    fresh.hero.pilot.invert[1] = -fresh.hero.pilot.invert[1];
    fresh.hero.pilot.rows.pop_back();
    fresh.mouse_sensitivity = 0.25f;
    auto loaded = restore_saved_play(*body, fresh, &fault);
    ASSERT_TRUE(loaded) << save_error_text(loaded.error()) << " " << fault;
    EXPECT_EQ(loaded->play.hero.pilot.sensitivity, 2.5f);
    EXPECT_EQ(loaded->play.hero.pilot.invert, fresh.hero.pilot.invert);
    EXPECT_EQ(loaded->play.hero.pilot.rows.size(), fresh.hero.pilot.rows.size());
    EXPECT_EQ(loaded->play.mouse_sensitivity, 0.25f);
    sim::copy_key_config(loaded->play.hero.pilot, unsaved.hero.pilot);
    loaded->play.mouse_sensitivity = unsaved.mouse_sensitivity;
    as_loaded(unsaved);
    EXPECT_EQ(digest_saved_play(unsaved), digest_saved_play(loaded->play));
    EXPECT_NE(digest_saved_play(unsaved), digest_saved_play(*fresh_));
    ASSERT_EQ(loaded->play.robots.size(), unsaved.robots.size());
    // The robot driven at the save is let go: the eye and the keys are the hero's on foot again.
    EXPECT_FALSE(loaded->play.driving);
    ASSERT_EQ(loaded->play.modes.size(), 1u);
    EXPECT_EQ(loaded->play.modes[0].tag, ModeTag::OnFoot);
}

// The synthetic battle, fought from the start to the raiders' goliath's fall, saved at 20 steps
// spread over it: each save loads into the mission started afresh with every saved field equal,
// and goes on as the unsaved world does for 600 steps. Both clans' planners work through the battle: at the saves
// they hold problems, groups and units, and in the steps after a load their next takts change them.
TEST_F(BattleSaveTest, SavedAtStepsOverTheWholeBattleItGoesOnAsTheUnsavedWorld) {
    const Play started = build_started_play();
    ASSERT_TRUE(started.progression);
    Play play = started;
    const std::uint64_t goliath = by_logical_id(play, 4);
    int fallen_at = 0;
    while (fallen_at < 2400 && play.battle.combat.targets[goliath].alive) step(play, 1), ++fallen_at;
    ASSERT_FALSE(play.battle.combat.targets[goliath].alive);
    EXPECT_FALSE(play.progression->progress.outcome);  // the raiders' tower still stands

    constexpr int kSaves = 20, kAfter = 600;
    std::vector<int> save_at;
    for (int i = 0; i < kSaves; ++i) save_at.push_back(1 + i * (fallen_at - 1) / (kSaves - 1));
    struct Loaded {
        int saved_at;
        Play play;
    };
    std::vector<Loaded> loaded;
    bool scripts = false;
    std::vector<std::array<PlannerAtSave, 2>> planners;  // the player's, the raiders'
    play = started;
    // A load empties the scene's list of the killed to hide, while the unsaved world's keeps
    // growing: every other field is compared.
    const std::size_t killed = field_index<Play>("killed");
    // A load also forgets which effect sounds were playing (the loaded world starts them afresh):
    // the effects are compared without those two lists.
    const std::size_t fx = field_index<Play>("fx");
    const auto quiet_fx = [](const Play& p) {
        Fx quiet = p.fx;
        for (FxEntry& entry : quiet.instances) entry.instance.looping.clear(), entry.instance.sounding.clear();
        return digest_record(quiet);
    };
    for (int at = 1; at <= save_at.back() + kAfter; ++at) {
        step(play, 1);
        const auto digests = play_field_digests(play);
        for (Loaded& l : loaded) {
            if (at - l.saved_at > kAfter) continue;
            step(l.play, 1);
            const auto back = play_field_digests(l.play);
            ASSERT_EQ(back.size(), digests.size());
            for (std::size_t i = 0; i < back.size(); ++i) {
                if (back[i].first == killed) continue;
                if (back[i].first == fx && back[i] != digests[i] && quiet_fx(play) == quiet_fx(l.play)) continue;
                ASSERT_EQ(back[i], digests[i]) << "saved at " << l.saved_at << ", step " << at - l.saved_at
                                               << ": " << differing_fields(play, l.play);
            }
        }
        if (std::find(save_at.begin(), save_at.end(), at) == save_at.end()) continue;
        const Progression& p = *play.progression;
        scripts = scripts || p.script || !p.others.empty();
        planners.push_back({planner_at_save(p.planner), p.others.empty() ? PlannerAtSave{}
                                                                         : planner_at_save(p.others[0].planner)});
        const auto body = write_save_body(play, {});
        ASSERT_TRUE(body) << body.error().message();
        std::string fault;
        auto fresh = restore_saved_play(*body, started, &fault);
        ASSERT_TRUE(fresh) << save_error_text(fresh.error()) << " " << fault;
        Play unsaved = play;
        as_loaded(unsaved);
        EXPECT_EQ(digest_saved_play(unsaved), digest_saved_play(fresh->play)) << "step " << at;
        ASSERT_EQ(differing_fields(unsaved, fresh->play), "") << "step " << at;
        loaded.push_back({at, std::move(fresh->play)});
    }
    EXPECT_TRUE(scripts);
    EXPECT_EQ(loaded.size(), std::size_t{kSaves});

    // Every save holds both planners at work: a live problem with its group and units, the free
    // slot of the problem that ended, and a generator moved on from the start. The player's draws
    // every 2 s as well, so its saves hold more than one state.
    ASSERT_EQ(planners.size(), std::size_t{kSaves});
    ASSERT_EQ(started.progression->others.size(), 2u);  // the raiders and the neutral drifters
    const std::array<std::uint32_t, 2> first_seeds{started.progression->planner.seed,
                                                   started.progression->others[0].planner.seed};
    std::set<std::uint32_t> player_seeds;
    for (const auto& at : planners) {
        for (std::size_t clan = 0; clan < 2; ++clan) {
            const PlannerAtSave& s = at[clan];
            EXPECT_TRUE(s.problems > 0 && s.free_slots > 0 && s.groups > 0 && s.units > 0 && s.seed != first_seeds[clan])
                << "clan " << clan << ": " << s.problems << " problems, " << s.free_slots << " free slots, " << s.groups
                << " groups, " << s.units << " units";
        }
        player_seeds.insert(at[0].seed);
    }
    EXPECT_GE(player_seeds.size(), 2u);
    // In the 600 steps after the last save, which every loaded world matched, the raiders' next
    // takt found their goliath gone: it is dropped from its group, and their generator drew again.
    const PlannerAtSave end = planner_at_save(play.progression->others[0].planner);
    EXPECT_LT(end.units, planners.back()[1].units);
    EXPECT_NE(end.seed, planners.back()[1].seed);
    EXPECT_NE(planner_at_save(play.progression->planner).seed, planners.back()[0].seed);
}

}  // namespace
}  // namespace halvore::world::save

// Saved games in the play: the quick save into slot 7 and its refusals, the quick load asked for,
// and a session taken up again from a slot.
#include "app/slots.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/play_session.hpp"
#include "platform/desktop.hpp"
#include "tests/app/synthetic_game_suite.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/save/loaded_play.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/container.hpp"
#include "world/save/play_record.hpp"
#include "world/step/play_step.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMission = test_support::kSkirmish;

class SavedPlay : public test_support::SyntheticGameSuite {
protected:
    std::unique_ptr<PlaySession> start(int steps) {
        auto s = start_mission(*game_, options(), std::string(kMission), std::nullopt, [](std::uint8_t) {});
        EXPECT_TRUE(s) << s.error().report();
        if (!s) return nullptr;
        (*s)->save_folder = saves_;
        for (int i = 0; i < steps; ++i) world::play_step(*(*s)->play, kPlayStepMs, {});
        return std::move(*s);
    }
    std::string last_message(const PlaySession& s) const {
        return s.play->voice_cues.empty() ? std::string() : s.play->voice_cues.back().text;
    }
    fs::path slot7() const { return saves_ / "slot7.sav"; }
};

TEST_F(SavedPlay, AQuickSaveIsTakenUpAgainWhereItWasMade) {
    auto s = start(30);
    ASSERT_TRUE(s);
    fs::create_directories(saves_);
    quick_save(*s);
    EXPECT_EQ(last_message(*s), "Game saved...");  // no cockpit: the game's texts are not at hand
    ASSERT_TRUE(fs::is_regular_file(slot7()));
    // What the save holds of the world (the records written so far), as a load leaves it. The
    // round pools stay: the loaded world's scene fills them again, as the running world's did.
    world::Play as_saved = *s->play;
    world::clear_mode_stack(as_saved);
    as_saved.killed.clear();
    const std::uint64_t saved = world::save::digest_saved_play(as_saved);

    // The world goes on; the quick load is asked for, and carried out from the slot.
    for (int i = 0; i < 20; ++i) world::play_step(*s->play, kPlayStepMs, {});
    quick_load(*s);
    EXPECT_TRUE(s->pending_load);
    EXPECT_EQ(s->pending_load_slot, 6u);
    auto slot = world::save::read_slot(saves_, 6);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->head.mission, kMission);
    EXPECT_EQ(slot->head.name, "Quick Save");
    std::optional<std::string> save_error;
    auto again = restart_play(*game_, options(), std::move(*slot), std::nullopt, [](std::uint8_t) {}, &save_error);
    ASSERT_TRUE(again) << again.error().report();
    EXPECT_FALSE(save_error);
    ASSERT_TRUE((*again)->play && (*again)->scene);
    EXPECT_EQ(world::save::digest_saved_play(*(*again)->play), saved) << test::differing_fields(as_saved, *(*again)->play);
    EXPECT_NE(world::save::digest_saved_play(*s->play), saved);  // the running world had moved on
    EXPECT_EQ((*again)->mission_path, kMission);
    EXPECT_FALSE((*again)->pending_load);
}

// The round pools' instances are hidden instances of the scene's own, apart from every model the
// scene built for the hero and the objects.
void expect_pools_apart(const PlaySession& s) {
    const platform::SceneModels& m = s.scenery.models;
    std::set<std::uint64_t> scene_made;
    for (const auto& v : s.scene->hero_views) scene_made.insert(v.instance);
    for (const auto& p : s.scene->hero_parts) scene_made.insert(p.instance);
    for (const auto& u : s.scene->unit_parts) scene_made.insert(u.instance);
    std::size_t pooled = 0;
    for (const auto& pool : s.play->battle.pools)
        for (const std::uint64_t i : pool) {
            ASSERT_LT(i, m.instances.size());
            EXPECT_EQ(m.instance_keys[i], -1) << i;
            EXPECT_TRUE(m.instances[i].hidden) << i;
            EXPECT_FALSE(scene_made.contains(i)) << i;
            ++pooled;
        }
    EXPECT_GT(pooled, 0u);
}

// A load starts the models again from the static ones: one set of the hero's and the objects'
// models however often the game is loaded, the objects gone when it was saved hidden.
TEST_F(SavedPlay, ALoadHasOneSetOfModelsWithTheGoneObjectsHidden) {
    auto s = start(10);
    ASSERT_TRUE(s && s->scene);
    expect_pools_apart(*s);
    world::Play& play = *s->play;
    const platform::SceneModels& fresh = s->scenery.models;
    // An object that keeps its whole model, gone before the save.
    std::optional<std::size_t> gone_instance;
    for (std::uint64_t id = 0; id < play.battle.objects.size() && !gone_instance; ++id) {
        const auto key = static_cast<std::int64_t>(play.battle.objects[id]);
        const auto at = std::find(fresh.instance_keys.begin(), fresh.instance_keys.end(), key);
        if (at == fresh.instance_keys.end() || id >= play.deleted.size()) continue;
        gone_instance = static_cast<std::size_t>(at - fresh.instance_keys.begin());
        play.deleted[id] = true;
    }
    ASSERT_TRUE(gone_instance);
    EXPECT_FALSE(fresh.instances[*gone_instance].hidden);
    const std::size_t models = fresh.models.size(), instances = fresh.instances.size();
    const std::vector<std::int64_t> keys = fresh.instance_keys;
    const std::size_t hero_parts = s->scene->hero_parts.size(), unit_parts = s->scene->unit_parts.size();
    fs::create_directories(saves_);
    quick_save(*s);

    for (int load = 0; load < 2; ++load) {
        auto slot = world::save::read_slot(saves_, 6);
        ASSERT_TRUE(slot);
        auto again = restart_play(*game_, options(), std::move(*slot), std::nullopt, [](std::uint8_t) {});
        ASSERT_TRUE(again) << again.error().report();
        const PlaySession& a = **again;
        ASSERT_TRUE(a.play && a.scene);
        const platform::SceneModels& loaded = a.scenery.models;
        EXPECT_EQ(loaded.models.size(), models);
        EXPECT_EQ(loaded.instances.size(), instances);
        EXPECT_EQ(loaded.instance_keys, keys);
        EXPECT_EQ(a.scene->hero_parts.size(), hero_parts);
        EXPECT_EQ(a.scene->unit_parts.size(), unit_parts);
        EXPECT_TRUE(loaded.instances[*gone_instance].hidden);
        expect_pools_apart(a);
        // The loaded game saved again and loaded in its turn.
        s = std::move(*again);
        s->save_folder = saves_;
        quick_save(*s);
    }
}

// The lightning's timer is saved with the weather: the loaded world strikes when, and where, the
// saved one goes on to strike.
TEST_F(SavedPlay, TheStormGoesOnFromItsTimerAfterALoad) {
    auto s = start(0);
    ASSERT_TRUE(s && s->play->weather);
    // The day moved on to just before the storm (the machines' clocks with it), and then into the
    // storm until its timer has drawn the wait before its first strike.
    world::Play& play = *s->play;
    play.hero.robot.time_ms += 88000.0;
    for (auto& [id, robot] : play.robots) robot.time_ms += 88000.0;
    for (auto& [id, emplacement] : play.emplacements) emplacement.time_ms += 88000.0;
    const sim::Storm& storm = play.weather->storm;
    for (int i = 0; i < 9000 && storm.phase != sim::WeatherPhase::Due; ++i) world::play_step(*s->play, kPlayStepMs, {});
    ASSERT_EQ(storm.phase, sim::WeatherPhase::Due);
    const sim::Storm saved = storm;
    fs::create_directories(saves_);
    quick_save(*s);
    auto slot = world::save::read_slot(saves_, 6);
    ASSERT_TRUE(slot);
    auto again = restart_play(*game_, options(), std::move(*slot), std::nullopt, [](std::uint8_t) {});
    ASSERT_TRUE(again) << again.error().report();
    ASSERT_TRUE((*again)->play->weather);
    const sim::Storm& loaded = (*again)->play->weather->storm;
    EXPECT_EQ(loaded.phase, sim::WeatherPhase::Due);
    EXPECT_EQ(loaded.time_ms, saved.time_ms);
    EXPECT_EQ(loaded.state, saved.state);

    // Each world steps on until its strike falls: at the same step, the generator as far on.
    const auto steps_to_strike = [](world::Play& play) {
        int steps = 0;
        while (play.weather->storm.phase == sim::WeatherPhase::Due && steps < 400) {
            world::play_step(play, kPlayStepMs, {});
            ++steps;
        }
        return steps;
    };
    const int first = steps_to_strike(*s->play);
    EXPECT_LT(first, 400);
    EXPECT_EQ(steps_to_strike(*(*again)->play), first);
    EXPECT_EQ(loaded.phase, sim::WeatherPhase::Rest);
    EXPECT_EQ(loaded.time_ms, storm.time_ms);
    EXPECT_EQ(loaded.state, storm.state);
}

TEST_F(SavedPlay, QuickSavesAreRefusedOnceTheMissionIsDecidedAndFailuresAreShown) {
    auto s = start(1);
    ASSERT_TRUE(s && s->play->progression);
    // No folder to keep it in: the message says why, nothing is written.
    s->save_folder.reset();
    quick_save(*s);
    EXPECT_EQ(last_message(*s), "The game was not saved: the system names no folder to keep it in.");
    s->save_folder = saves_;
    s->play->voice_cues.clear();
    s->play->progression->progress.outcome = 1;
    quick_save(*s);
    EXPECT_TRUE(s->play->voice_cues.empty());
    EXPECT_FALSE(fs::exists(slot7()));
    // A quick load after a win is allowed, but with no slot 7 there is nothing to load.
    quick_load(*s);
    EXPECT_FALSE(s->pending_load);
    s->play->training = true;
    fs::create_directories(saves_);
    std::ofstream(slot7()) << "not a save";
    quick_load(*s);
    EXPECT_FALSE(s->pending_load);  // a training mission never loads
    s->play->training = false;
    quick_load(*s);
    EXPECT_TRUE(s->pending_load);  // a slot that does not read is still asked for: the load says why
}

TEST_F(SavedPlay, ASaveOfOtherGameFilesOrADamagedOneIsRefusedWithItsOwnText) {
    auto s = start(5);
    ASSERT_TRUE(s);
    fs::create_directories(saves_);
    quick_save(*s);
    ASSERT_TRUE(fs::is_regular_file(slot7()));

    test::TempDir other;
    const fs::path changed = test::make_synthetic_install(other.path() / "game");
    {
        std::ofstream objects(changed / "objects.rlb", std::ios::binary | std::ios::app);
        objects << '\0';
    }
    auto saved = world::save::read_slot(saves_, 6);
    ASSERT_TRUE(saved);
    std::optional<std::string> save_error;
    auto refused = restart_play(changed, options(), std::move(*saved), std::nullopt, [](std::uint8_t) {}, &save_error);
    ASSERT_FALSE(refused);
    EXPECT_EQ(save_error, "The saved game was made with other game files.");
    // The error names the file it came from below its own text.
    EXPECT_EQ(refused.error().chain(),
              (std::vector<std::string>{"The saved game was made with other game files.", platform::path_display(slot7())}));

    std::ofstream(slot7(), std::ios::binary | std::ios::trunc) << "damaged";
    EXPECT_FALSE(world::save::read_slot(saves_, 6));
    EXPECT_FALSE(world::save::read_slot(std::nullopt, 6));
}

}  // namespace
}  // namespace halvore::app

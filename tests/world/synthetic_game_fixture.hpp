#pragma once
// One synthetic install shared by every test of a suite, written once before its first test.
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play.hpp"

namespace halvore::world::test_game {

class SyntheticGame : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_synthetic_install(dir_->path() / "game");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path game_;
};

// The synthetic install and one of its missions, written and read once for a suite; build_play
// makes a fresh world of the mission for each test that asks.
template <const std::string_view* Folder>
class SyntheticMissionIn : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        game_ = test::make_synthetic_install(dir_->path() / "game");
        const auto file = game_ / *Folder / "data.tma";
        mission_ = new formats::MissionData(*formats::read_mission_file(test::read_file_bytes(file), "data.tma"));
    }
    static void TearDownTestSuite() {
        delete mission_;
        delete dir_;
        mission_ = nullptr;
        dir_ = nullptr;
    }
    static Play build_play() {
        auto play = play_from_mission(game_, *mission_, game_ / *Folder / "data.tma", {}, {});
        EXPECT_TRUE(play && *play);
        return std::move(**play);
    }
    // The object the mission's files name by its logical id (none fails the test).
    static std::uint64_t by_logical_id(const Play& play, std::int32_t id) {
        for (std::uint64_t i = 0; i < play.units.size(); ++i)
            if (play.units[i].logical_id == id) return i;
        ADD_FAILURE() << "no object " << id;
        return 0;
    }
    // With the mission's progression and scripts, as a mission starts.
    static Play build_started_play() {
        Play p = build_play();
        const auto ready = prepare_mission_play(p, game_, game_ / *Folder, *mission_);
        EXPECT_TRUE(ready) << ready.error().report();
        return p;
    }
    static inline test::TempDir* dir_ = nullptr;
    static inline formats::MissionData* mission_ = nullptr;
    static inline std::filesystem::path game_;
};

class SyntheticMission : public SyntheticMissionIn<&test::kSyntheticMission> {};
// The campaign's second mission, with the raiders' gun tower.
class SyntheticTowerMission : public SyntheticMissionIn<&test::kSyntheticTowerMission> {};

}  // namespace halvore::world::test_game

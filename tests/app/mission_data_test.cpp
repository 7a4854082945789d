// A mission's folder and data.tma as a mission start reads them, on the synthetic install.
#include "app/mission_data.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

TEST(MissionData, ReadsTheFolderTheDataAndTheHerosStart) {
    const test::TempDir dir;
    const fs::path game = test::make_synthetic_install(dir.path() / "game");
    // The path is matched without regard to case, with either slash.
    const auto record = load_mission_data(game, "missions\\campaign/CAMPAIGN.00/mission.01");
    ASSERT_TRUE(record) << record.error().report();
    EXPECT_EQ(record->folder, game / test::kSyntheticMission);
    EXPECT_EQ(record->data_file, game / test::kSyntheticMission / "data.tma");
    EXPECT_EQ(record->data.objects.size(), 19u);
    ASSERT_TRUE(record->hero);
    EXPECT_EQ(record->hero->position, record->data.objects[0].position);
    EXPECT_EQ(record->hero->position.x, 240.0f);
    EXPECT_EQ(record->hero->yaw, 0.0f);
}

// Each missing or damaged piece ends the read with its own line.
TEST(MissionData, MissingOrDamagedFilesGiveTheirErrors) {
    const test::TempDir dir;
    const fs::path game = test::make_synthetic_install(dir.path() / "game");
    const fs::path data = game / test::kSyntheticMission / "data.tma";

    const auto nowhere = load_mission_data(game, "MISSIONS/Single.09");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().one_line(), "no mission MISSIONS/Single.09 under " + platform::path_display(game));
    EXPECT_EQ(resolve_mission_folder(game, "MISSIONS/../MISSIONS/Single.01").error().one_line(),
              "no mission MISSIONS/../MISSIONS/Single.01 under " + platform::path_display(game));

    const auto size = fs::file_size(data);
    fs::resize_file(data, size - 1);
    const auto cut = load_mission_data(game, test::kSyntheticMission);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().one_line(),
              platform::path_display(data) + ": read past the end at offset " + std::to_string(size - 4));

    fs::remove(data);
    const auto missing = load_mission_data(game, test::kSyntheticMission);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().one_line(), "the mission has no data.tma");

    // A mission whose objects hold no hero still reads.
    const std::string words(44, '\0');  // every count and length 0
    std::ofstream(data, std::ios::binary).write(words.data(), static_cast<std::streamsize>(words.size()));
    const auto empty = load_mission_data(game, test::kSyntheticMission);
    ASSERT_TRUE(empty) << empty.error().report();
    EXPECT_FALSE(empty->hero);
}

}  // namespace
}  // namespace halvore::app

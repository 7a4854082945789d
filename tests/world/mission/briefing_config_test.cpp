#include "world/mission/briefing_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::world {
namespace {

using test::write_cfg_text;

class BriefingConfigTest : public test_game::SyntheticGame {};

// The synthetic mission's briefing: its two steps, its description, the texts its subtitles look
// up, the sound its first step speaks, and subtitles on as the game ini has them.
TEST_F(BriefingConfigTest, TheSyntheticBriefingHasItsStepsTextsSoundsAndSubtitles) {
    const auto config = read_briefing_config(game_, game_ / test::kSyntheticMission);
    ASSERT_TRUE(config) << config.error().report();
    ASSERT_TRUE(*config);
    const BriefingConfig& c = **config;
    EXPECT_EQ(c.state.entries.size(), 2u);
    EXPECT_FALSE(c.state.current);
    EXPECT_FALSE(c.descr.empty());
    ASSERT_TRUE(c.texts);
    EXPECT_TRUE(formats::lookup_text(*c.texts, "msg_welcome"));
    ASSERT_TRUE(c.sounds);
    const auto voice = cfg_file_path(*c.sounds, "V_WELCOME");
    ASSERT_TRUE(voice);
    EXPECT_TRUE(std::filesystem::exists(voice->first));
    EXPECT_TRUE(c.subtitles);
}

// No mission.cfg, no briefing object or file name, a file that is missing or holds no steps: no
// briefing; a mission.cfg that does not read is the error. A named file that is not there is noted
// in the log, once.
TEST(BriefingConfig, WhatGivesNoBriefingAndWhatIsAnError) {
    const struct {
        const char* what;
        std::optional<std::string> mission_cfg;
        std::optional<std::string> briefing_cfg;
        bool noted;
    } cases[] = {
        {"no mission.cfg", std::nullopt, std::nullopt, false},
        {"no briefing object", write_cfg_text({{"mission", {{"only_briefing", "false"}}}}), std::nullopt, false},
        {"no file name", write_cfg_text({{"briefing", {{"cd_track", "2"}}}}), std::nullopt, false},
        {"the file missing", write_cfg_text({{"briefing", {{"filename", "b.cfg"}}}}), std::nullopt, true},
        {"the file empty", write_cfg_text({{"briefing", {{"filename", "b.cfg"}}}}), "", false},
        {"a name that leaves the folder", write_cfg_text({{"briefing", {{"filename", "../b.cfg"}}}}), "x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("M/keep", "");
        if (c.mission_cfg) dir.write("M/mission.cfg", *c.mission_cfg);
        if (c.briefing_cfg) dir.write("M/b.cfg", *c.briefing_cfg);
        testing::internal::CaptureStderr();
        const auto config = read_briefing_config(dir.path(), dir.path() / "M");
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(config) << config.error().report();
        EXPECT_FALSE(*config);
        const auto notes = std::count(said.begin(), said.end(), '\n');
        EXPECT_EQ(notes, c.noted ? 1 : 0) << said;
        if (c.noted) {
            EXPECT_NE(said.find("skipped "), std::string::npos) << said;
        }
    }
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "M" / "mission.cfg");  // a folder does not read
    const auto unreadable = read_briefing_config(dir.path(), dir.path() / "M");
    ASSERT_FALSE(unreadable);
    EXPECT_NE(unreadable.error().report().find("cannot read"), std::string::npos) << unreadable.error().report();
}

// SUBTITLES of the game ini: 0 (with or without a sign) turns them off; anything else leaves them on.
TEST(BriefingConfig, SubtitlesAreOffOnlyForZero) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{"0", false}, {"+0", false}, {"-0", false}, {"1", true}, {"-3", true},
                 {"no", true}, {"", true},     {std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)"));
        test::TempDir dir;
        dir.write("Grey_3D.ini", c.value ? "[CS]\r\nSUBTITLES=" + *c.value + "\r\n" : "[CS]\r\nMAP_ALPHA=5\r\n");
        EXPECT_EQ(subtitles_wanted(dir.path()), c.on);
    }
}

}  // namespace
}  // namespace halvore::world

// A mission started from a synthetic install with one of its files in a state no install should
// be in: each file that cannot be read is named in the error, and a file that is only skipped is
// said in one line.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mission_data.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;

// Loads the mission and builds its play, as a run does.
platform::Status start(const fs::path& game) {
    HV_TRY_ASSIGN(const MissionRecord record, load_mission_data(game, test::kSyntheticMission));
    HV_TRY_ASSIGN(const auto play, build_play(game, record, Options{}, {}));
    if (!play) return platform::fail("no world");
    return {};
}

// Whether `lines` appear one after the other in the chain.
bool has_lines(const platform::Error& error, const std::vector<std::string>& lines) {
    const auto& chain = error.chain();
    return std::search(chain.begin(), chain.end(), lines.begin(), lines.end()) != chain.end();
}

// A pipe stands for everything that is no regular file: it used to hold the run at its open.
TEST(DamagedInstall, AFileThatDoesNotReadIsNamedInTheError) {
    const std::string mission(test::kSyntheticMission);
    const struct {
        std::string file;
        std::string above;  // the line over "cannot read", where a fixed text names no file
    } cases[] = {
        {mission + "/data.tma", ""},     {mission + "/Land.msh", ""},
        {mission + "/Land.map", ""},     {"Material.lib", ""},
        {mission + "/varset.var", ""},   {"DATA/RESEARCH/player.rlb", "the player's clan has no research tree"},
        {"UNITS/HERO/hero.dat", "the hero has no chassis and turret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const test::TempDir dir;
        const fs::path game = test::make_synthetic_install(dir.path() / "game");
        const fs::path path = game / c.file;
        ASSERT_TRUE(fs::exists(path));
        test::make_odd_file(path, test::OddFile::Pipe);
        testing::internal::CaptureStderr();
        const auto started = start(game);
        (void)testing::internal::GetCapturedStderr();
        ASSERT_FALSE(started);
        std::vector<std::string> lines{"cannot read " + platform::path_display(path), std::string(platform::kNotRegular)};
        if (!c.above.empty()) lines.insert(lines.begin(), c.above);
        // A skipped unit file keeps its reason as one line.
        const std::vector<std::string> joined{c.above, lines[lines.size() - 2] + ": " + lines.back()};
        EXPECT_TRUE(has_lines(started.error(), lines) || (!c.above.empty() && has_lines(started.error(), joined)))
            << started.error().report();
    }
}

// Unit files and libraries that a mission skips start it with less, and say so; a sound install
// skips nothing.
TEST(DamagedInstall, SkippedFilesAreSaid) {
    {
        const test::TempDir dir;
        const fs::path game = test::make_synthetic_install(dir.path() / "game");
        testing::internal::CaptureStderr();
        const auto started = start(game);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started) << started.error().report();
        EXPECT_EQ(said.find("skipped "), std::string::npos) << said;
    }
    const struct {
        std::string file;
        std::string name;  // as the log line names it
    } cases[] = {
        {"bases.rlb", "bases.rlb"},
        {"UNITS/UNITS/AI/strider.dat", "UNITS\\UNITS\\AI\\strider.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const test::TempDir dir;
        const fs::path game = test::make_synthetic_install(dir.path() / "game");
        const fs::path path = game / c.file;
        ASSERT_TRUE(fs::exists(path));
        test::make_odd_file(path, test::OddFile::Folder);
        testing::internal::CaptureStderr();
        const auto started = start(game);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started) << started.error().report();
        const std::string line = "skipped " + c.name + ": cannot read " + platform::path_display(path) + ": Is a directory\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << "said once";
    }
}

}  // namespace
}  // namespace halvore::app

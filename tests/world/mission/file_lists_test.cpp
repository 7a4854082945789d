// The lists found in the game folder by numbering or by listing: the shell's mission folders, a
// mission's numbered music variations and the computer clans' unit files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "world/mission/music.hpp"
#include "world/shell/missions.hpp"
#include "world/step/orderings.hpp"

namespace halvore::world {
namespace {

TEST(FileLists, MissionFoldersEndAtTheFirstMissingFolderOrDescr) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // path, contents
        unsigned first;
        std::vector<MissionEntry> want;
    };
    // Numbers are padded to two digits, so 1 looks for C.01 while 100 looks for C.100. The search
    // counts up from the first number and stops at the first folder without a descr: with C.00,
    // C.01 and C.03 it returns two entries and does not reach Three.
    const Case cases[] = {
        {"a gap hides the later numbers",
         {{"C.00/descr", "Zero"}, {"C.01/descr", "One"}, {"C.03/descr", "Three"}},
         0,
         {{"Zero", "C.00"}, {"One", "C.01"}}},
        {"a folder without descr ends the list",
         {{"C.01/descr", "One"}, {"C.02/other", "x"}, {"C.03/descr", "Three"}},
         1,
         {{"One", "C.01"}}},
        {"the title is the first line, trimmed", {{"C.07/descr", "  Seven \r\nsecond line"}}, 7, {{"Seven", "C.07"}}},
        {"numbers past 99 keep their digits", {{"C.100/descr", "Hundred"}}, 100, {{"Hundred", "C.100"}}},
        {"nothing at the first number", {{"C.02/descr", "Two"}}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        for (const auto& [path, contents] : c.files) dir.write(path, contents);
        EXPECT_EQ(collect_mission_folders(dir.path(), "C.", c.first, 120), c.want);
    }
}

TEST(FileLists, MusicVariationsOfOnePrefixEndAtTheFirstMissingKey) {
    test::TempDir dir;
    for (const char* file : {"S/a.wav", "S/c.wav", "S/d2.wav"}) dir.write(file, "RIFF");
    // Keys are made of the prefix, VARIATION and a number counted from 1, so each prefix has its
    // own run. DAY_ starts at 2 and gives nothing, although its file exists; NIGHT_ has its key 1,
    // but the file that it names does not exist, and gives nothing too.
    formats::ResourceEntry entry{.name = "ambient_music_variation",
                                 .pairs = {{"DEFAULT_VARIATION1", "S/a.wav"},
                                           {"DEFAULT_VARIATION3", "S/c.wav"},
                                           {"DAY_VARIATION2", "S/d2.wav"},
                                           {"NIGHT_VARIATION1", "S/gone.wav"}}};
    const auto defaults = collect_music_variations(dir.path(), entry, "DEFAULT_");
    ASSERT_EQ(defaults.size(), 1u);  // 2 is missing, so 3 is never reached
    EXPECT_EQ(defaults[0].value, "S/a.wav");
    EXPECT_TRUE(std::filesystem::is_regular_file(defaults[0].path));
    EXPECT_TRUE(collect_music_variations(dir.path(), entry, "DAY_").empty());    // no DAY_VARIATION1
    EXPECT_TRUE(collect_music_variations(dir.path(), entry, "NIGHT_").empty());  // its file is not there
}

TEST(FileLists, UnitFilesAreTheDatNamesOfTheListingInItsOrder) {
    // The names are judged by their last four characters, whatever their case. So .dat passes with
    // nothing before the dot, while dat has no dot, b.dat.bak ends in something else and x.da is
    // too short. The paths need not exist, as the names alone are looked at, and the result keeps
    // their spelling and order without the folder.
    const std::vector<std::filesystem::path> listing{"/g/units/units/ai/ROBOT.DAT", "/g/units/units/ai/dat",
                                                     "/g/units/units/ai/.dat",      "/g/units/units/ai/b.dat.bak",
                                                     "/g/units/units/ai/a.Dat",     "/g/units/units/ai/x.da"};
    EXPECT_EQ(collect_ai_unit_files(listing), (std::vector<std::string>{"ROBOT.DAT", ".dat", "a.Dat"}));
    EXPECT_TRUE(collect_ai_unit_files({}).empty());
}

}  // namespace
}  // namespace halvore::world

/*
 * Follows console calls from the text of a script to their effect on a running mission. The text
 * is parsed into a command, and console_line_of adds the type word read from the unit file the
 * command names. The later tests fill the progression's console queue by hand, and
 * run_console_calls works through it: it places units, destroys scenery and empties the queue. The
 * object ids must be listed in the progress before the calls run, because the outcome of a call is
 * recorded against its id.
 */
#include "world/mission/console.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "formats/mission.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "sim/damage.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

namespace c = console_command;

TEST(Console, Integers) {
    struct Case {
        const char* text;
        std::int32_t want;
    };
    // Leading blanks and one sign are skipped, then digits are read up to the first other
    // character; with no digits the result is 0, as for "- 3". Large numbers wrap to 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1.
    const Case cases[] = {{"42", 42},         {"+7", 7},       {" \t-12", -12}, {"15abc", 15},
                          {"abc", 0},         {"", 0},         {"- 3", 0},       {"4294967297", 1},
                          {"-2147483648", static_cast<std::int32_t>(0x80000000u)}};
    for (const Case& k : cases) EXPECT_EQ(parse_console_int(k.text), k.want) << k.text;
}

TEST(Console, Commands) {
    struct Case {
        const char* text;
        std::optional<Command> want;
    };
    // A create call needs six arguments and death needs four; the last one is required but not
    // kept in the command. With blanks after its commas, create(10, 20, 3, 1) splits into 10,
    // empty, 20, empty, 3, empty, 1. That is enough arguments, the empty ones read as 0, and the
    // fifth, "3", becomes the file name.
    const Case cases[] = {
        {"create(10,20,3,1,bot.dat,0)", c::Create{10, 20, 3, 1, "bot.dat"}},
        {"CREATE(10,20,3,1,bot.dat,0)", c::Create{10, 20, 3, 1, "bot.dat"}},
        // A blank after every comma is one more empty argument each time.
        {"create(10, 20, 3, 1)", c::Create{10, 0, 20, 0, "3"}},
        {"create(10,20,3,1,bot.dat)", std::nullopt},  // five arguments
        {"bcreate(1,2,3,4,hq.dat,9) trailing", c::BCreate{1, 2, 3, 4, "hq.dat"}},
        {"death(5,6,7)", std::nullopt},
        {"death(5,6,7,0)", c::Death{5, 6, 7}},
        {" death(5,6,7,0)", std::nullopt},  // the name must match exactly
        {"death", std::nullopt},
        {"explode(1,2,3,4,5,6)", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(parse_console_command(k.text), k.want) << k.text;
}

TEST(Console, LinesTakeTheUnitFilesTypeWord) {
    test::TempDir dir;
    dir.write("UNITS/AUTO/bot.dat", test::write_unit_definition({{.name = "c", .object = "cht"}}, 0x01008000));
    EXPECT_EQ(console_line_of(dir.path(), "script1", "create(1,2,3,0,bot.dat,0)").type_word, 0x01008000u);
    // Four bytes are too few for a unit definition, so this file is found but does not read, which
    // gives a different reason from a missing one.
    dir.write("UNITS/AUTO/cut.dat", std::string_view("UNIT"));
    formats::SkippedFiles skipped;
    // A missing unit file does not spoil the line: the command is kept, the type word is 0 and the
    // file is noted in skipped.
    const ConsoleLine missing = console_line_of(dir.path(), "script2", "bcreate(1,2,3,0,gone.dat,0)", &skipped);
    EXPECT_TRUE(missing.command);
    EXPECT_EQ(missing.type_word, 0u);
    // A file met twice is said once; each with why.
    (void)console_line_of(dir.path(), "script4", "create(1,2,3,0,GONE.DAT,0)", &skipped);
    EXPECT_EQ(console_line_of(dir.path(), "script5", "create(1,2,3,0,cut.dat,0)", &skipped).type_word, 0u);
    // Three failed lookups leave two notes, because gone.dat and GONE.DAT count as the same file.
    ASSERT_EQ(skipped.files.size(), 2u);
    EXPECT_EQ(skipped.files[0], (std::pair<std::string, std::string>{"UNITS\\AUTO\\gone.dat", "not in the game folder"}));
    EXPECT_EQ(skipped.files[1].first, "UNITS\\AUTO\\cut.dat");
    EXPECT_FALSE(skipped.files[1].second.empty());
    const ConsoleLine none = console_line_of(dir.path(), "script3", "nothing");
    EXPECT_EQ(none, (ConsoleLine{"script3", std::nullopt, 0}));
}

TEST(Console, CallsPlaceUnitsAndDestroyScenery) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    const auto mission_folder = game / std::string(test::kSyntheticMission);
    const auto bytes = test::read_file_bytes(mission_folder / "data.tma");
    const auto data = formats::read_mission_file(formats::Bytes(bytes), "data.tma");
    ASSERT_TRUE(data);
    auto built = play_from_mission(game, *data, mission_folder / "data.tma", 1, [](std::uint8_t) {});
    ASSERT_TRUE(built && *built);
    Play& play = **built;
    run_console_calls(play);  // no progression: nothing to do

    play.progression.emplace();
    Progression& p = *play.progression;
    for (const std::int32_t id : {50, 51}) sim::register_progress_unit(p.progress, id, 0, 0x01008000, {100, 100});
    // Ids of this kind have the top bit set and so are negative as signed 32-bit numbers; the cast
    // keeps the bit pattern.
    const auto generated = static_cast<std::int32_t>(0x80000005u);
    sim::add_to_progress_list(p.progress, generated, 0, 0x80000004, {90, 90});
    const auto rock = std::find_if(play.units.begin(), play.units.end(), [](const Unit& u) { return u.logical_id == 24; });
    ASSERT_NE(rock, play.units.end());
    // A unit's index in play.units is also its index among the battle's targets, so the position
    // found here serves for both.
    const auto rock_id = static_cast<std::size_t>(rock - play.units.begin());
    // The synthetic scenery has no lives; this rock gets one.
    play.battle.combat.targets[rock_id].parts[0].life = sim::new_life({100.0f}, {std::nullopt}, {1}, 1.0f, 1.0f);
    const std::size_t units_before = play.units.size();
    // Each entry holds a command, a type word and the id of the listed object it is to make. Of
    // the three creating calls just the first succeeds, so one unit is added, yet the failed ones
    // must leave the queue too. The death call makes nothing and carries zeros.
    p.console = {{c::Create{100, 100, 0, 0, "scout.dat"}, 0x01008000, 50},
                 {c::Create{100, 100, 0, 0, "gone.dat"}, 0x01008000, 51},
                 {c::BCreate{90, 90, 0, 0, "mine.dat"}, 0x80000004, generated},
                 {c::Death{440, 330, 5}, 0, 0}};
    run_console_calls(play);
    EXPECT_TRUE(p.console.empty());
    ASSERT_EQ(play.units.size(), units_before + 1);
    EXPECT_EQ(play.units.back().logical_id, 50);
    EXPECT_EQ(play.units.back().clan, std::optional<std::int64_t>(0));
    EXPECT_TRUE(sim::is_listed_alive(p.progress, 50));
    // The objects that were not made are lost to the scripts.
    EXPECT_FALSE(sim::find_listed_entity(p.progress, 51));
    EXPECT_FALSE(sim::find_listed_entity(p.progress, generated));
    // The rock at the death's centre is destroyed; its events wait for the step.
    EXPECT_FALSE(play.battle.combat.targets[rock_id].alive);
    EXPECT_FALSE(play.pending_events.empty());
}

TEST(Console, BuildingCallsStandAtOnceOnAClearSiteOnly) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    // The calls below give a bare file name, which is looked up in UNITS/AUTO, so the building's
    // file has to be there as well.
    std::filesystem::copy_file(game / "UNITS/BUILDINGS/lab.dat", game / "UNITS/AUTO/lab.dat");
    const auto mission_folder = game / std::string(test::kSyntheticMission);
    const auto bytes = test::read_file_bytes(mission_folder / "data.tma");
    const auto data = formats::read_mission_file(formats::Bytes(bytes), "data.tma");
    ASSERT_TRUE(data);
    auto built = play_from_mission(game, *data, mission_folder / "data.tma", 1, [](std::uint8_t) {});
    ASSERT_TRUE(built && *built);
    Play& play = **built;
    play.progression.emplace();
    Progression& p = *play.progression;
    const auto first = static_cast<std::int32_t>(0x80000005u), second = static_cast<std::int32_t>(0x80000006u),
               gone = static_cast<std::int32_t>(0x80000007u);
    for (const std::int32_t id : {first, second, gone})
        sim::add_to_progress_list(p.progress, id, 1, 0x80000400, {300, 150});
    const std::size_t units_before = play.units.size();
    // The second stands where the first now does; the third names no unit file.
    p.console = {{c::BCreate{300, 150, 500, 1, "lab.dat"}, 0x80000400, first},
                 {c::BCreate{302, 151, 0, 1, "lab.dat"}, 0x80000400, second},
                 {c::BCreate{100, 400, 0, 1, "none.dat"}, 0x80000400, gone}};
    // The calls run in queue order, and that decides the result: the first building takes 300,
    // 150, so the second, 2 and 1 units away, finds its site occupied and is dropped from the
    // list.
    run_console_calls(play);
    ASSERT_EQ(play.units.size(), units_before + 1);
    // New units are added at the end, so the old count is the index of the building just placed.
    const std::uint64_t id = units_before;
    EXPECT_EQ(play.units[id].logical_id, first);
    EXPECT_EQ(play.units[id].kind, 0u);
    EXPECT_EQ(play.units[id].clan, std::optional<std::int64_t>(1));
    EXPECT_EQ(play.units[id].type_word, 0x80000400u);
    // It stands at once: no construction, present in the battle, settled from the height given.
    EXPECT_FALSE(play.battle.combat.absent.contains(id));
    EXPECT_TRUE(play.construction.spheres.empty());
    EXPECT_TRUE(play.battle.combat.targets[id].alive);
    // The call asked for a height of 500; a lower z shows that the building was settled and not
    // left at that height.
    EXPECT_LT(play.construction.placements.at(id).position.z, 500.0f);
    EXPECT_TRUE(sim::is_listed_alive(p.progress, first));
    EXPECT_FALSE(sim::find_listed_entity(p.progress, second));
    EXPECT_FALSE(sim::find_listed_entity(p.progress, gone));
}

}  // namespace
}  // namespace halvore::world



/*
 * Runs console text through the number reader and the command parser as tables of cases, then
 * through the step that joins a parsed line to the type word of the unit file it names. That step
 * reads from a folder, so its test first writes a definition into a temporary one.
 */
#include "world/console.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"

namespace halvore::world {
namespace {

namespace c = console_command;

TEST(Console, Integers) {
    struct Case {
        const char* text;
        std::int32_t want;
    };
    // Reading stops at the first character that is no digit, and a text without a leading number
    // gives 0. The result keeps the low 32 bits: 4294967297 is 2^32 + 1 and comes out as 1.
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
    // The blanks make create(10, 20, 3, 1) seven arguments: 10, empty, 20, empty, 3, empty, 1.
    // Empty ones read as 0, and the fifth, 3, lands in the file name.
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
    const ConsoleLine missing = console_line_of(dir.path(), "script2", "bcreate(1,2,3,0,gone.dat,0)");
    EXPECT_TRUE(missing.command);
    EXPECT_EQ(missing.type_word, 0u);
    const ConsoleLine none = console_line_of(dir.path(), "script3", "nothing");
    EXPECT_EQ(none, (ConsoleLine{"script3", std::nullopt, 0}));
}

}  // namespace
}  // namespace halvore::world

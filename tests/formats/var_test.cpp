/*
 * Checks the reader of parameter files, which gives the records in file order or an error that
 * names the file and the fault. The writer helper builds the bytes, and the error tests damage
 * them or cut them short. A record's type word decides how its four value words become doubles.
 */
#include "formats/var.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "tests/support/script_writer.hpp"

namespace halvore::formats {
namespace {

// Success gives a fixed text, so a file that is wrongly accepted shows up as a mismatch instead of
// a call to error() on a good result.
std::string error_of(const std::vector<std::uint8_t>& bytes) {
    const auto r = read_var_file(bytes, "prof_bld.var");
    return r ? "<read>" : r.error().to_string();
}

TEST(VarFile, ReadsParamsInOrder) {
    // Type 3 words are float bits and type 2 words are signed, so 0xFFFFFFFF reads as -1. A
    // repeated name replaces nothing: both Count records are kept. The Latin-1 byte E9 comes back
    // as UTF-8.
    const auto bytes = test::write_var_file({
        {"Transfer_Ore_OnBoard", 3, {std::bit_cast<std::uint32_t>(1.5f), 0, 0, std::bit_cast<std::uint32_t>(-2.0f)}},
        {"Count", 2, {0xFFFFFFFFu, 7, 0, 0}},
        {"Count", 5, {1, 2, 3, 4}},
        {"Caf\xE9", 3, {}},
    });
    const auto params = read_var_file(bytes, "prof_bld.var");
    ASSERT_TRUE(params) << params.error().to_string();
    ASSERT_EQ(params->size(), 4u);
    EXPECT_EQ((*params)[0].name, "Transfer_Ore_OnBoard");
    EXPECT_EQ((*params)[0].values, (std::array<double, 4>{1.5, 0, 0, -2.0}));
    EXPECT_EQ((*params)[1].values, (std::array<double, 4>{-1, 7, 0, 0}));
    EXPECT_EQ((*params)[1].value_type, 2u);
    EXPECT_EQ((*params)[2].name, "Count");
    EXPECT_EQ((*params)[2].values[3], 4.0);
    EXPECT_EQ((*params)[3].name, "Caf\xC3\xA9");
}

TEST(VarFile, Errors) {
    EXPECT_TRUE(read_var_file(std::vector<std::uint8_t>{0, 0, 0, 0}, "v").value().empty());
    EXPECT_EQ(error_of({0, 0, 0, 0, 9}), "prof_bld.var: 1 bytes left over");
    EXPECT_EQ(error_of({0, 0, 0}), "prof_bld.var: runs past the end");
    EXPECT_EQ(error_of(test::write_var_file({{"x", 4, {}}})), "prof_bld.var: record (4, 4) at 4");
    // The first record starts after the 4-byte count and takes 36 bytes plus its one-letter name,
    // which puts the second at 4 + 37 = 41.
    EXPECT_EQ(error_of(test::write_var_file({{"x", 3, {}}, {"y", 3, {}, 5}})), "prof_bld.var: record (5, 3) at 41");
    auto long_name = test::write_var_file({{"abc", 3, {}}});
    // Byte 16 belongs to the first record's name length, and 200 reaches past the end of this
    // short file.
    long_name[16] = 200;
    EXPECT_EQ(error_of(long_name), "prof_bld.var: a name runs past the end");
}

TEST(VarFile, EveryTruncationFailsCleanly) {
    const auto bytes = test::write_var_file({{"one", 3, {1, 2, 3, 4}}, {"two", 2, {5, 6, 7, 8}}});
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        const auto r = read_var_file(cut, "v");
        ASSERT_FALSE(r) << n;
        const auto text = r.error().to_string();
        EXPECT_TRUE(text == "v: runs past the end" || text == "v: a name runs past the end") << n << text;
    }
}

}  // namespace
}  // namespace halvore::formats

#include "formats/gamefolder.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

TEST(ResolveGamePath, MatchesEachComponentWithoutCase) {
    test::TempDir dir;
    dir.write("DATA/Maps/Land.msh", "x");
    const auto found = resolve_game_path(dir.path(), "data\\MAPS//land.MSH");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, dir.path() / "DATA/Maps/Land.msh");
    EXPECT_EQ(resolve_game_path(dir.path(), "./DATA/./Maps"), dir.path() / "DATA/Maps");
    EXPECT_EQ(resolve_game_path(dir.path(), ""), dir.path());
    EXPECT_FALSE(resolve_game_path(dir.path(), "DATA/none"));
}

TEST(ResolveGamePath, RefusesNamesThatLeaveTheBase) {
    test::TempDir dir;
    dir.write("game/DATA/a", "x");
    dir.write("secret", "x");
    const auto base = dir.path() / "game";
    for (const char* name : {"../secret", "DATA/../../secret", "/etc/passwd", "\\secret", "C:\\x", "C:secret",
                             "\\\\server\\share"})
        EXPECT_FALSE(resolve_game_path(base, name)) << name;
    EXPECT_FALSE(resolve_game_path(base, std::string_view("DATA/a\0b", 8)));
}

}  // namespace
}  // namespace halvore::formats

// The synthetic install's mission, map and build lists read back through the game-path door.
#include <gtest/gtest.h>

#include "formats/gamefolder.hpp"
#include "formats/landmesh.hpp"
#include "formats/lines.hpp"
#include "formats/mission.hpp"
#include "tests/support/mini_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

// Each step feeds the next: the mission file is found and read, and the map path stored inside it
// leads to the landscape. A fault in the mission therefore also stops the map checks.
TEST(MiniInstall, MissionMapAndBuildListsRead) {
    test::TempDir dir;
    const auto game = test::make_mini_install(dir.path() / "game");
    // The path uses the game's backslashes. resolve_game_path gives an empty result if it finds
    // nothing, hence the assert before it is dereferenced.
    const auto tma = resolve_game_path(game, std::string(test::kMiniMission) + "\\DATA.TMA");
    ASSERT_TRUE(tma);
    const auto mission = read_mission_file(test::read_file_bytes(*tma), tma->string()).value();
    EXPECT_EQ(mission_name(mission), "MINI");
    // A clan's relation to itself is 2.
    EXPECT_EQ(clan_relation_matrix(mission.clans).at(0, 0), 2u);

    const auto map_file = resolve_game_path(game, mission.map_path);
    ASSERT_TRUE(map_file);
    const auto land = read_landscape(*map_file).value();
    EXPECT_EQ(land.triangles.size(), 128u);
    EXPECT_EQ(land.grid_columns, 8u);
    EXPECT_EQ(land.wea1_names, (std::vector<std::string>{"grass", "rock"}));
    EXPECT_EQ(land.wea2_names, (std::vector<std::string>{"detail"}));

    // The build list does not depend on the mission; it is looked up by its own name.
    const auto lst = resolve_game_path(game, "builddat.lst");
    ASSERT_TRUE(lst);
    const auto schemes = read_build_schemes(test::read_file_bytes(*lst), "BuildDat.lst").value();
    ASSERT_EQ(schemes.size(), 1u);
    EXPECT_EQ(schemes[0].members[0], "BUILDINGS\\depot");
}

}  // namespace
}  // namespace halvore::formats

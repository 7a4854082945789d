/*
 * Checks how a mission's minimap picture is added to the UI pages. load_minimap reads mission.cfg
 * in the mission's folder, finds the library it names under the game folder and takes the
 * picture's member out of it. The result has three outcomes: true with a new page, false with the
 * pages left alone, or an error.
 */
#include "world/mission/minimap.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::world {
namespace {

using test::write_cfg_text;

class MinimapTest : public test_game::SyntheticGame {};

// Without a picture the "Minimap" key is left out altogether, and another name gives a resource
// that is not the minimap's.
std::string minimap_cfg(std::string library, std::optional<std::string> picture, std::string name = "minimap") {
    std::vector<std::pair<std::string, std::string>> pairs{{"desc", "resource"}, {"library", std::move(library)}};
    if (picture) pairs.emplace_back("Minimap", *picture);
    return write_cfg_text({{"mission", {{"only_briefing", "false"}}}, {std::move(name), std::move(pairs)}});
}

// The synthetic mission's picture joins the pages after the cockpit's own, under the name "minimap".
TEST_F(MinimapTest, TheSyntheticMissionsPictureIsThePageAfterTheOthers) {
    UiTextures pages;
    // Three blank pages stand before the new one, so its index must be 3 and the page already
    // named must keep its own index.
    pages.pages.resize(3);
    pages.names["cursor"] = 0;
    const auto added = load_minimap(pages, game_, game_ / test::kSyntheticMission);
    ASSERT_TRUE(added) << added.error().report();
    EXPECT_TRUE(*added);
    ASSERT_EQ(pages.pages.size(), 4u);
    EXPECT_EQ(pages.names.at("minimap"), 3u);
    EXPECT_EQ(pages.names.at("cursor"), 0u);
    const platform::UiPage& page = pages.pages[3];
    EXPECT_EQ(page.name, "minimap");
    EXPECT_EQ(page.width, 32u);
    // Four bytes a pixel: 32 * height * 4. The height is taken from the page itself, so only the
    // width is fixed here.
    EXPECT_EQ(page.rgba.size(), std::size_t{32} * page.height * 4);
}

// What adds no page, what adds one (the key and the member matched without regard to case), and
// what is the error.
TEST_F(MinimapTest, WhatAddsNoPageAndWhatIsAnError) {
    const auto picture = test::read_file_bytes(game_ / "ui" / "minimap.lib");
    // The archive itself is well formed, so the failure comes from the three bytes that should be
    // a picture and not from opening the library.
    const auto not_a_picture = test::write_vtar({{"map", test::vtar_code("TEXM"), {1, 2, 3}}});
    enum class Gives { nothing, page, error };
    const struct {
        const char* what;
        std::optional<std::string> mission_cfg;
        Gives gives;
    } cases[] = {
        {"no mission.cfg", std::nullopt, Gives::nothing},
        {"no minimap resource", minimap_cfg("pics.lib", "MINIMAP", "map"), Gives::nothing},
        {"no picture key", minimap_cfg("pics.lib", std::nullopt), Gives::nothing},
        {"no such library", minimap_cfg("other.lib", "MINIMAP"), Gives::nothing},
        {"a library outside the game", minimap_cfg("../pics.lib", "MINIMAP"), Gives::nothing},
        {"no such member", minimap_cfg("pics.lib", "elsewhere"), Gives::nothing},
        {"the member in other letters", minimap_cfg("pics.lib", "MINIMAP"), Gives::page},
        {"a library that is no archive", minimap_cfg("mission.cfg", "MINIMAP"), Gives::error},
        {"a member that is no picture", minimap_cfg("bad.lib", "MAP"), Gives::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("pics.lib", picture);
        dir.write("bad.lib", not_a_picture);
        // Makes the folder M exist even in the case that writes no mission.cfg.
        dir.write("M/keep", "");
        if (c.mission_cfg) {
            dir.write("M/mission.cfg", *c.mission_cfg);
            // The copy in the game folder is for the case whose library is "mission.cfg":
            // libraries are looked up from the game folder, and there it finds a file that is no
            // archive.
            dir.write("mission.cfg", *c.mission_cfg);
        }
        UiTextures pages;
        const auto added = load_minimap(pages, dir.path(), dir.path() / "M");
        // Only the error cases have no value. Nothing found is still a success, told from an added
        // page by the bool inside.
        ASSERT_EQ(added.has_value(), c.gives != Gives::error);
        if (!added) continue;
        EXPECT_EQ(*added, c.gives == Gives::page);
        EXPECT_EQ(pages.pages.size(), c.gives == Gives::page ? 1u : 0u);
        EXPECT_EQ(pages.names.contains("minimap"), c.gives == Gives::page);
    }
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "M" / "mission.cfg");  // a folder does not read
    UiTextures pages;
    const auto unreadable = load_minimap(pages, dir.path(), dir.path() / "M");
    ASSERT_FALSE(unreadable);
    EXPECT_NE(unreadable.error().report().find("cannot read"), std::string::npos) << unreadable.error().report();
}

}  // namespace
}  // namespace halvore::world

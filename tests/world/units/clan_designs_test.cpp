/*
 * Tests how designs are ranked, marked as researched, loaded from unit files and handed to
 * factories, and how a factory accepts or refuses a build. The plain tests build designs, research
 * tables or factories in memory, with a temporary directory where unit files must be read. The
 * fixture tests start from a synthetic mission's play state, write a mission.cfg beside it and
 * check the project queues that loading leaves in the factories. An ASSERT guards a result before
 * it is dereferenced or looped over, so a failed load ends the test there.
 */
#include "world/units/clan_designs.hpp"

#include <gtest/gtest.h>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "world/bases/factory.hpp"
#include "world/bases/research.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::world {
namespace {

// The design comes back already researched, so a test that needs the opposite has to clear the
// flag itself. Fields not set here keep their defaults.
Design rated(std::string path, std::uint32_t type, std::uint8_t size, float guns, float hit_points, float speed) {
    Design d;
    d.project.path = std::move(path);
    d.project.type_word = type;
    d.size_class = size;
    d.researched = true;
    d.guns = guns;
    d.hit_points = hit_points;
    d.speed = speed;
    return d;
}

TEST(ClanDesigns, PickByKindAndIndex) {
    constexpr std::uint32_t kRobot = 0x01008000;
    // Only a, b and c are real candidates for kRobot. d has another type word and e loses its
    // researched flag below, yet both have the highest guns and hit points, so a missing filter
    // would show up as a wrong pick.
    std::vector<Design> store = {rated("a", kRobot, 2, 1, 50, 4), rated("b", kRobot, 4, 5, 10, 2),
                                 rated("c", kRobot, 3, 5, 30, 9), rated("d", 0x01004000, 1, 9, 99, 9),
                                 rated("e", kRobot, 1, 9, 99, 9)};
    store[4].researched = false;
    struct Case {
        std::uint32_t kind, index;
        const char* want;
    };
    // Traced for kind 5: a gives (1 + 0.8) x 50 = 90, b gives 5.8 x 10 = 58 and c gives 5.8 x 30 =
    // 174, so the order is c, a, b. Kind 6 walks that order, passes c at size 3 and stops at a.
    const Case cases[] = {
        {1, 0, "b"},  // most guns; the earlier of two equal keys stays in front
        {1, 1, "c"},  {1, 7, "b"},  // an index past the candidates gives the best
        {2, 0, "a"},  {4, 0, "c"},
        {3, 2, "c"},  // no key: catalogue order
        {5, 0, "c"},  // (5 + 0.8) x 30 is the largest product
        {6, 0, "a"},  // kind 5's order; the first of size 2 or less
    };
    for (const Case& c : cases) {
        const auto picked = pick_ai_design(store, kRobot, c.kind, c.index);
        ASSERT_TRUE(picked) << c.kind;
        EXPECT_EQ(picked->project.path, c.want) << c.kind << " " << c.index;
    }
    // Kind 6 with nothing small enough takes the last in key order.
    std::vector<Design> big = {rated("x", kRobot, 4, 1, 10, 0), rated("y", kRobot, 3, 1, 20, 0)};
    // The products are 18 for x and 36 for y, so the key order is y, x and the last one is x.
    EXPECT_EQ(pick_ai_design(big, kRobot, 6, 0)->project.path, "x");
    EXPECT_FALSE(pick_ai_design(store, 0x80000010, 1, 0));  // a negative type word
    // This type word shares its top byte with the stored designs, and that alone must not count as
    // a match.
    EXPECT_FALSE(pick_ai_design(store, 0x01002000, 1, 0));
}

TEST(ClanDesigns, DoneListMarksResearched) {
    // Both designs start as researched, so the test also shows that marking clears the flag of a
    // design the list doesn't name. The list entry differs in case only, which must still match.
    std::vector<Design> store = {rated("UNITS\\UNITS\\AI\\scout.dat", 1, 1, 0, 0, 0), rated("other", 1, 1, 0, 0, 0)};
    mark_listed_done(store, {"units\\units\\ai\\SCOUT.DAT"});
    EXPECT_TRUE(store[0].researched);
    EXPECT_FALSE(store[1].researched);
}

TEST(ClanDesigns, CatalogueOrderAndAiUnits) {
    test::TempDir dir;
    // Has to run before the first write, while the directory does not yet exist.
    EXPECT_EQ(list_ai_unit_files(dir.path()).error().report(), "no UNITS\\UNITS\\AI");
    const std::vector<test::UnitComponentFixture> parts = {{.name = "c", .object = "cht_scout", .parent_node = -1},
                                                           {.name = "g", .object = "gun_none"}};
    for (const char* name : {"units/units/ai/zeta.dat", "units/units/ai/_first.DAT", "units/units/ai/Alpha.dat",
                             "units/units/ai/notes.txt"})
        dir.write(name, test::write_unit_definition(parts));
    // Listing goes by file name alone, so this file appears among the names and is rejected only
    // when its contents are loaded.
    dir.write("units/units/ai/broken.dat", std::string_view("not a unit"));
    const auto names = list_ai_unit_files(dir.path());
    ASSERT_TRUE(names);
    // Upper-cased order puts the underscore after every letter.
    EXPECT_EQ(*names, (std::vector<std::string>{"Alpha.dat", "broken.dat", "zeta.dat", "_first.DAT"}));

    formats::ResearchTable tables;
    tables.items.resize(2);
    // The table maps the part to item 1 in upper case while the unit file spells it in lower case.
    // gun_none has no entry, so its requirement comes out as nullopt and not as an item number.
    tables.part_ids = {"CHT_SCOUT"};
    tables.part_items = {1};
    formats::SkippedFiles skipped;
    const auto units = load_ai_units(dir.path(), tables, &skipped);
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 3u);  // the unreadable one is left out, and said
    ASSERT_EQ(skipped.files.size(), 1u);
    EXPECT_EQ(skipped.files[0].first, "units\\units\\ai\\broken.dat");
    EXPECT_FALSE(skipped.files[0].second.empty());
    EXPECT_EQ((*units)[0].name, "units\\units\\ai\\Alpha.dat");
    EXPECT_EQ((*units)[0].requirements, (std::vector<std::optional<std::uint64_t>>{1, std::nullopt}));
    EXPECT_FALSE((*units)[0].done);
}

// Adds nothing to the base; it gives these tests their own suite name along with build_play, game_
// and mission_.
class PrebuiltDesigns : public test_game::SyntheticMission {};

std::vector<std::string> project_paths(const Factory& f) {
    std::vector<std::string> paths;
    for (const Project& p : f.projects) paths.push_back(p.path);
    return paths;
}

TEST_F(PrebuiltDesigns, SixNamedLeaveEachFactoryTheLastFiveLastFirst) {
    Play play = build_play();
    // With no factories the loop at the end would check nothing and still pass.
    ASSERT_FALSE(play.factories.empty());
    ASSERT_TRUE(clan_research_tree(play.research, play.player_clan));
    test::TempDir mission;
    mission.write("mission.cfg", test::write_cfg_text({{"prebuild",
                                                         {{"1", "scout.dat"},
                                                          {"2", "strider.dat"},
                                                          {"3", "goliath.dat"},
                                                          {"4", "gone.dat"},  // no such file: skipped
                                                          {"5", "scout.dat"},
                                                          {"6", "strider.dat"},
                                                          {"7", "goliath.dat"}}}}));
    const auto loaded = load_prebuilt_designs(play, game_, mission.path(), *mission_);
    ASSERT_TRUE(loaded) << loaded.error().report();
    const std::string d = "units\\units\\prebld\\";
    // Six of the seven entries load: scout, strider, goliath, scout, strider, goliath. Each
    // factory keeps five, so the first scout drops out, and the rest stand in reverse with entry 7
    // at the front.
    const std::vector<std::string> want = {d + "goliath.dat", d + "strider.dat", d + "scout.dat", d + "goliath.dat",
                                           d + "strider.dat"};
    for (const Factory& f : play.factories) {
        EXPECT_EQ(project_paths(f), want);
        // The selection is the front project, the one loaded last.
        EXPECT_EQ(f.selected, std::optional<std::uint64_t>(0));
        EXPECT_FALSE(f.projects[0].name.empty());
        EXPECT_GT(f.projects[0].ore, 0u);
    }
}

// One play state runs through four loads, so the order matters: the first two must leave the queue
// as it was before the research trees are emptied for the failing one.
TEST_F(PrebuiltDesigns, NothingToLoadAndThePlayersMissingTree) {
    Play play = build_play();
    ASSERT_FALSE(play.factories.empty());
    const auto before = project_paths(play.factories[0]);
    test::TempDir mission;
    ASSERT_TRUE(load_prebuilt_designs(play, game_, mission.path(), *mission_));  // no mission.cfg
    mission.write("mission.cfg", test::write_cfg_text({{"mission", {{"only_briefing", "false"}}}}));
    ASSERT_TRUE(load_prebuilt_designs(play, game_, mission.path(), *mission_));  // no "prebuild"
    EXPECT_EQ(project_paths(play.factories[0]), before);
    mission.write("mission.cfg", test::write_cfg_text({{"prebuild", {{"1", "scout.dat"}}}}));
    play.research.trees.clear();
    const auto failed = load_prebuilt_designs(play, game_, mission.path(), *mission_);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().report().find("the player's clan has no research tree"), std::string::npos);
    // The trees are still empty here and mission.cfg still names a design, so success shows that
    // the factory check comes before the research check.
    play.factories.clear();  // no factory: nothing is asked of the research
    EXPECT_TRUE(load_prebuilt_designs(play, game_, mission.path(), *mission_));
}

TEST(Research, ClanTreeCarriesTheClansState) {
    Research research;
    ClanTree tree;
    tree.tree.resize(3);
    tree.tree[0].parts = {"cht_scout"};
    tree.tree[2].parts = {"gun_laser", "gun_twin"};
    tree.state.states = {7, 1};  // shorter than the items: the last keeps its own byte
    tree.tree[2].category = 4;
    // The clan number is the index into this list. Clan 0 has an empty slot, 2 lies past the end
    // and -1 is negative; each must yield no view.
    research.trees = {std::nullopt, tree};
    research.full = true;
    EXPECT_FALSE(clan_research_tree(research, 0));
    EXPECT_FALSE(clan_research_tree(research, 2));
    EXPECT_FALSE(clan_research_tree(research, -1));
    const auto view = clan_research_tree(research, 1);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->full);
    EXPECT_EQ(view->items[0].category, 7);
    EXPECT_EQ(view->items[1].category, 1);
    EXPECT_EQ(view->items[2].category, 4);
    // The lookup ignores case and searches every part of an item, as GUN_TWIN is the second part
    // of item 2. The pointer leads into the view's own items, so it is valid only while the view
    // lives.
    ASSERT_NE(find_tree_item(*view, "GUN_TWIN"), nullptr);
    EXPECT_EQ(find_tree_item(*view, "GUN_TWIN"), &view->items[2]);
}

TEST(FactoryBuilds, StartRules) {
    struct Case {
        const char* what;
        std::uint8_t chassis;
        std::int32_t free_bots;
        bool allowed, force, starts;
    };
    const Case cases[] = {
        {"chassis 0 wraps", 0, 1, true, true, false}, {"too big", 4, 1, true, true, false},
        {"not allowed", 2, 1, false, true, false},    {"no free robot, no force", 2, 0, true, false, false},
        {"forced at full cost", 2, 0, true, true, true}, {"a free robot", 3, 1, true, false, true},
    };
    for (const Case& c : cases) {
        // A fresh factory for each case, since a started build would make the next one refuse.
        Factory f;
        f.size = 3;
        f.free_bots = c.free_bots;
        f.efficiency = 0.5f;
        Project p;
        p.chassis_size = c.chassis;
        p.ore = 40;
        p.power = 7;
        EXPECT_EQ(start_factory_build(f, p, 2, c.allowed, c.force), c.starts) << c.what;
        if (!c.starts) {
            EXPECT_FALSE(f.build) << c.what;
            continue;
        }
        EXPECT_EQ(f.batch, 2);
        const BuildCosts& k = f.build->construct;
        // A free robot makes the build free even without force. With none left, force starts it at
        // full price: 40 ore / 0.5 efficiency = 80, while the power of 7 is not divided.
        if (c.free_bots > 0) {
            EXPECT_TRUE(k.free);
            EXPECT_EQ(k.seconds, 60.0f);  // a size-3 factory building a size-3 chassis
            EXPECT_EQ(k.ore_cost, 0.0f);
            EXPECT_EQ(k.power_cost, 1.0f);
        } else {
            EXPECT_FALSE(k.free);
            EXPECT_EQ(k.seconds, 5.0f);
            EXPECT_EQ(k.ore_cost, 80.0f);  // the ore over the factory's efficiency
            EXPECT_EQ(k.power_cost, 7.0f);
        }
        // A running build refuses the next.
        EXPECT_FALSE(start_factory_build(f, p, 0, true, true));
    }
}

}  // namespace
}  // namespace halvore::world

// The robot designer: its design records as the unit-definition reader reads them, putting a robot
// together through the lists and the clicks, naming, accepting, saving it and loading it back.
#include "world/units/designer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/unitdef.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "tests/world/units/designer_fixture.hpp"
#include "world/units/design_record.hpp"
#include "world/units/saved_designs.hpp"

namespace halvore::world {
namespace {

using test_fixture::DesignerInstall;

// Default-constructed, so it holds no texts. The assertions compare part ids, slots, names and
// error reports, which do not come from this table.
const formats::StringTable kStrings;

// Turns a part tree into comparable lines of name, slot, kind and number of direct children, in
// the order flatten_part_tree gives. The child counts make two equal lists mean two trees of the
// same shape: "e_gun_1l_laser|4|4|1" is a laser in slot 4, of kind 4, with one part fitted to it.
std::vector<std::string> describe(const DesignNode& root) {
    std::vector<std::string> out;
    for (const DesignNode* n : flatten_part_tree(root))
        out.push_back(n->name + "|" + std::to_string(n->slot) + "|" + std::to_string(n->kind) + "|" +
                      std::to_string(n->children.size()));
    return out;
}

// A function that returns a value cannot use ASSERT, so a record that does not read is reported by
// EXPECT and the caller goes on with an empty definition. Check the number of components before
// indexing them.
formats::UnitDefinition parse(const std::vector<std::uint8_t>& bytes) {
    auto d = formats::parse_unit_definition(bytes, "design");
    EXPECT_TRUE(d) << (d ? "" : d.error().to_string());
    return d ? *d : formats::UnitDefinition{};
}

// Moves the clock on by 1000 ms before the click, so that two calls in a row count as separate
// single clicks. The caller's clock is taken by reference and must be the same one throughout a
// test; a double click is made by hand with a smaller step.
void click(DesignerArea& area, Play& play, float x, float y, double& now) {
    now += 1000;
    designer_click(area, play, {x, y}, kStrings, now);
}

// Feeds the text one byte at a time, as key presses arrive. The cast keeps bytes above 0x7F from
// turning negative where char is signed.
void type(DesignerArea& area, std::string_view text) {
    for (const char c : text) designer_type_char(area, static_cast<unsigned char>(c), nullptr, 0);
}

// ---- Design records

TEST(DesignRecord, LayoutOrderAndTexts) {
    // Only the tree is filled in, since the record's titles come from there and no part file has
    // to be read.
    DesignRater rater;
    rater.tree = test_fixture::rating_tree();
    const DesignNode lone{"r_mk1", {}, -1, 0};
    const auto one = write_design_record(rater, lone, 0x1234);
    ASSERT_EQ(one.size(), 120u);
    // The header word follows the four leading bytes and is stored low byte first, so 0x1234
    // appears as 34 12 00 00.
    EXPECT_EQ((std::vector<std::uint8_t>(one.begin(), one.begin() + 8)),
              (std::vector<std::uint8_t>{0xF1, 0xF0, 0, 0, 0x34, 0x12, 0, 0}));
    const auto lone_def = parse(one);
    EXPECT_EQ(lone_def.header_word, 0x1234u);
    ASSERT_EQ(lone_def.components.size(), 1u);
    EXPECT_EQ(lone_def.components[0].name, "objects.rlb");
    EXPECT_EQ(lone_def.components[0].value_a, 1u);
    EXPECT_EQ(lone_def.components[0].second_name, "Chassis (X)");  // the research item's texts
    EXPECT_EQ(lone_def.components[0].children, 0);

    // Fittings come before mounted parts whatever their mount; within a group, by signed mount.
    const std::string long_name(40, 'q');
    // The children are given out of order on purpose. Kinds 2, 3 and 5 form the first group,
    // sorted by slot as -1, 2, 5, 7; gun_b of kind 4 comes last although its slot is 3. Comparing
    // slots as unsigned numbers would move the part at -1 to the end of its group.
    const DesignNode tree{"r_mk1",
                          {{"gun_b", {}, 3, 4}, {"fit_a", {}, 7, 2}, {"fit_c", {}, 2, 3}, {long_name, {}, -1, 3},
                           {"x\xE2\x82\xAC", {}, 5, 5}},
                          -1,
                          0};
    const auto def = parse(write_design_record(rater, tree, 0));
    std::vector<std::string> order;
    // parent_node carries the slot on the parent, not the parent's index, which is why the tree
    // has to be rebuilt from the child counts.
    for (const auto& c : def.components) order.push_back(c.second_name + "@" + std::to_string(c.parent_node));
    // Parts without a research item are titled with their own name. The 40 letters are cut to 31,
    // and the euro sign, which has no single-byte form here, is written as 0xFF and read back as
    // U+00FF.
    EXPECT_EQ(order, (std::vector<std::string>{"Chassis (X)@-1", std::string(31, 'q') + "@-1", "fit_c@2", "x\xC3\xBF@5",
                                               "fit_a@7", "gun_b@3"}));
    EXPECT_EQ(def.components[0].children, 5);
    // The reader rebuilds the tree from the counts.
    const auto parents = formats::component_parents(def);
    ASSERT_TRUE(parents);
    EXPECT_EQ(*parents, (std::vector<std::int32_t>{-1, 0, 0, 0, 0, 0}));
}

// ---- Editing

TEST(Designer, OpensOnceAndNeedsTheClansTree) {
    DesignerInstall d;
    Play play = d.play();
    DesignerArea area;
    ASSERT_TRUE(open_designer(area, play, 5, kStrings, 100));
    EXPECT_EQ(area.state->file_name, "UNITS\\designer_1.dat");
    // Opening again while the designer is open succeeds but changes nothing: the count stays at 1
    // and the opening time stays 100, not 200, so work in progress is not lost.
    EXPECT_TRUE(open_designer(area, play, 5, kStrings, 200));
    EXPECT_EQ(area.opened_count, 1u);
    EXPECT_EQ(area.state->opened_ms, 100);
    // The chassis slot is selected and offers the four chassis classes of a factory not found.
    EXPECT_EQ(area.state->slots.items.size(), 1u);
    EXPECT_EQ(area.state->candidates.items.size(), 4u);

    close_designer(area);
    EXPECT_FALSE(area.state);
    // From a factory's screen the hero's infrared goes off; from elsewhere it stays.
    for (const ModeTag top : {ModeTag::Factory, ModeTag::OnFoot}) {
        play.modes = {Mode{}, Mode{top, 5}};
        // Set anew in each round, because the Factory round switches it off and the next one must
        // start with it on.
        play.hero.pilot.switches.infrared = true;
        ASSERT_TRUE(open_designer(area, play, 5, kStrings, 250));
        EXPECT_EQ(play.hero.pilot.switches.infrared, top != ModeTag::Factory);
        close_designer(area);
    }
    play.modes = {Mode{}};
    // Without trees the player's clan 1 has no entry to look up, so opening has to fail with a
    // report instead of showing empty lists.
    play.research.trees.clear();
    const auto failed = open_designer(area, play, 5, kStrings, 300);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().report(), "the player's clan has no research tree");
    // The opening at 100, the two in the loop and the failed one make 4: an attempt is counted
    // even when it fails, while the repeated call on an open designer is not.
    EXPECT_EQ(area.opened_count, 4u);
    EXPECT_FALSE(area.state);
}

TEST(Designer, ClicksBuildNameAndAcceptARobot) {
    DesignerInstall d;
    Play play = d.play();
    Factory factory;
    // The designer finds its factory by this target, the 9 passed to open_designer below. The
    // logic id 42 reappears in the accepted design's path.
    factory.target = 9;
    factory.logic_id = 42;
    factory.size = 4;
    // Five entries are a full list, so accepting a design has to push one out instead of growing
    // it.
    factory.projects.resize(5);
    play.factories.push_back(factory);
    DesignerArea area;
    ASSERT_TRUE(open_designer(area, play, 9, kStrings, 0));
    double now = 0;
    // This refers into area.state, which a successful Accept empties; nothing may read s after
    // that click.
    DesignerState& s = *area.state;
    // The third candidate is r_mk1; a double click places it and opens the turret tab.
    click(area, play, 100, 65 + 2 * 23 + 5, now);
    // The rows are 23 high and start at y 65, so 65 + 46 + 5 = 116 lies five into the third row.
    // Adding just 100 ms, without the helper's 1000, makes the second click a double click.
    now += 100;
    designer_click(area, play, {100, 65 + 2 * 23 + 5}, kStrings, now);
    ASSERT_TRUE(s.design);
    EXPECT_EQ(s.design->name, "r_mk1");
    EXPECT_EQ(s.tab, 1);
    // A chassis in place opens the tabs for what it can carry: the turret on tab 1 and internal
    // parts on tab 4.
    EXPECT_TRUE(s.tab_enabled[1]);
    EXPECT_TRUE(s.tab_enabled[4]);
    // Without a turret Accept does nothing.
    click(area, play, 210, 460, now);
    // Accept would have closed the designer, so a state that is still there shows the click was
    // ignored.
    ASSERT_TRUE(area.state);

    ASSERT_TRUE(designer_select_part(s, "e_tur_main1", play.assembly, kStrings));
    // Placing a part moves on by itself to the tab of the next part needed, here from the turret
    // to its guns.
    EXPECT_EQ(s.tab, 2);
    ASSERT_TRUE(designer_select_part(s, "E_GUN_3L", play.assembly, kStrings));
    // The cooler tab opens with the gun, because the cooler's place belongs to the gun and not to
    // the chassis.
    EXPECT_TRUE(s.tab_enabled[5]);
    // The install has no object with this id, so the call returns false.
    EXPECT_FALSE(designer_select_part(s, "e_gun_2l_none", play.assembly, kStrings));
    // The working design is registered and assembles for the preview.
    EXPECT_TRUE(play.assembly.unit_definitions.contains("UNITS\\designer_1.dat"));

    // Name: typed characters, a backspace, at most 16.
    click(area, play, 290, 460, now);
    // The entry is an optional that exists while the player is typing; the click on the name
    // button creates it.
    ASSERT_TRUE(s.name_entry);
    type(area, "Tank 12345678901234");
    // "Tank " and eleven digits make 16 characters; the last three typed are dropped and the entry
    // stays open.
    EXPECT_EQ(*s.name_entry, "Tank 12345678901");
    // Character 8 is the backspace, which leaves 15 characters.
    designer_type_char(area, 8, nullptr, 0);
    EXPECT_EQ(*s.name_entry, "Tank 1234567890");
    close_designer(area);  // Escape drops the entry, not the designer
    EXPECT_FALSE(s.name_entry);
    ASSERT_TRUE(area.state);

    // Accept needs a design that carries its own load. The message prints the spare payload, or -1
    // when no figures were worked out, to tell the two causes apart.
    ASSERT_TRUE(s.acceptable) << "spare payload " << (s.stats ? s.stats->spare_payload : -1);
    click(area, play, 210, 460, now);
    EXPECT_FALSE(area.state);
    // The new project goes in at the front and the list is held to five, so its length does not
    // change.
    ASSERT_EQ(play.factories[0].projects.size(), 5u);
    const Project& p = play.factories[0].projects[0];
    EXPECT_EQ(p.path, "UNITS\\bld_unit_42_1.dat");
    // The size stored is that of the design's chassis, 3 for r_mk1, and not the factory's own size
    // of 4.
    EXPECT_EQ(p.chassis_size, 3);
    EXPECT_EQ(play.factories[0].selected, 0u);
    // Reads the accepted design through the assembly by the project's path, which shows that the
    // definition can be found under the name the factory keeps.
    const auto accepted = unit_definition_bytes(play.assembly, p.path);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(parse(std::vector<std::uint8_t>(accepted->begin(), accepted->end())).components[0].object, "r_mk1");
}

// The synthetic base's factory is a large one (every chassis size); its designer offers the
// player's researched parts in each slot: the scout's chassis, the turret its mount takes, the
// laser on the turret's mounts (the cannon is not researched), the radar in the chassis' place,
// a fan in a gun's cooler place, armour in the chassis' armour place and a drive and a camera in
// the turret's places.
class SyntheticFactory : public test_game::SyntheticTowerMission {};

TEST_F(SyntheticFactory, OffersTheResearchedPartsInEachSlot) {
    Play play = build_started_play();
    ASSERT_FALSE(play.factories.empty());
    EXPECT_EQ(play.factories[0].size, 4);
    DesignerArea area;
    ASSERT_TRUE(open_designer(area, play, play.factories[0].target, kStrings, 0));
    DesignerState& s = *area.state;
    // Reads the candidates at the moment of the call, so one lambda serves each step. A row
    // without a part shows as "-".
    const auto offered = [&s] {
        std::vector<std::string> names;
        for (const DesignerItem& item : s.candidates.items) names.push_back(item.part.value_or("-"));
        return names;
    };
    // Each step names the part to place, the tab it lies on and what that tab must offer
    // beforehand. The order counts: the turret has to come before its laser and the laser before
    // its fan, since each provides the place for the next. The second laser goes to the turret's
    // other mount.
    const struct {
        const char* part;
        std::uint8_t tab;
        std::vector<std::string> offered;
    } steps[] = {{"r_t_scout", 0, {"r_t_scout"}},
                 {"i_rad_radar", 4, {"i_rad_radar"}},
                 {"e_tur_light", 1, {"e_tur_light"}},
                 {"e_gun_1l_laser", 2, {"e_gun_1l_laser"}},
                 {"i_cool_fan", 5, {"i_cool_fan"}},
                 {"e_gun_1l_laser", 2, {"e_gun_1l_laser"}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.part);
        // A placed part often moves the designer to the next tab already; switching is needed
        // where the step wants another one.
        if (s.tab != step.tab) {
            ASSERT_TRUE(switch_designer_tab(s, step.tab, play.assembly, kStrings));
        }
        EXPECT_EQ(offered(), step.offered);
        ASSERT_TRUE(designer_select_part(s, step.part, play.assembly, kStrings));
    }
    ASSERT_TRUE(s.design);
    // The chassis has two direct children, the radar and the turret. The fan is listed right after
    // the laser in slot 4, its parent, and the second laser in slot 5 has nothing fitted.
    EXPECT_EQ(describe(*s.design), (std::vector<std::string>{"r_t_scout|-1|0|2", "i_rad_radar|0|3|0",
                                                             "e_tur_light|5|1|2", "e_gun_1l_laser|4|4|1",
                                                             "i_cool_fan|0|5|0", "e_gun_1l_laser|5|4|0"}));
    // The whole design has its preview, and so have the laser offered and the one in the slot
    // the selection came round to.
    EXPECT_TRUE(s.design_sphere);
    EXPECT_TRUE(s.candidate_sphere);
    EXPECT_TRUE(s.slot_part_sphere);
    // Every fitting place offers its part: the chassis' armour and sensor places, the turret's
    // drive and camera; each goes in.
    const struct {
        std::uint8_t kind;
        std::vector<std::vector<std::string>> parts;
    } places[] = {{kArmourSlot, {{"i_arm_plate"}}}, {kInternalSlot, {{"i_rad_radar"}, {"drive_quick"}, {"camera_wide"}}}};
    for (const auto& place : places) {
        std::vector<std::vector<std::string>> listed;
        // Gives one entry for each matching place in the whole design, chassis and turret alike.
        // The chassis' sensor place is listed although the radar already fills it.
        for (const DesignSlot& slot : slot_candidates(s.ratings, play.assembly, &*s.design, place.kind))
            listed.push_back(slot_part_ids(s.ratings, slot));
        EXPECT_EQ(listed, place.parts) << int(place.kind);
    }
    for (const char* part : {"i_arm_plate", "drive_quick", "camera_wide"})
        EXPECT_TRUE(designer_select_part(s, part, play.assembly, kStrings)) << part;
    // The chassis goes from two children to three and the turret from two to four. The armour
    // stands at the end because the working tree lists children as they were put in; sorting
    // fittings first is left to the design record.
    EXPECT_EQ(describe(*s.design), (std::vector<std::string>{"r_t_scout|-1|0|3", "i_rad_radar|0|3|0",
                                                             "e_tur_light|5|1|4", "e_gun_1l_laser|4|4|1",
                                                             "i_cool_fan|0|5|0", "e_gun_1l_laser|5|4|0",
                                                             "drive_quick|0|3|0", "camera_wide|1|3|0",
                                                             "i_arm_plate|1|2|0"}));
    // The scout carries its turret, both lasers and the fittings: Accept hands the design to the factory.
    ASSERT_TRUE(s.acceptable) << "spare payload " << (s.stats ? s.stats->spare_payload : -1);
    // The started mission may already have projects, so the expected length is worked out from the
    // count before the click, with five as its limit.
    const std::size_t projects = play.factories[0].projects.size();
    designer_click(area, play, {210, 460}, kStrings, 1000);
    EXPECT_FALSE(area.state);
    ASSERT_EQ(play.factories[0].projects.size(), std::min<std::size_t>(projects + 1, 5));
    // The scout's chassis counts as size 1, although this factory builds sizes up to 4.
    EXPECT_EQ(play.factories[0].projects[0].chassis_size, 1);
}

// ---- Saving and loading

struct SavedDesigns : testing::Test {
    // Members are built in the order declared: the install must be there before play takes its
    // assembly from it. The install's folder holds the game's own designs and the user folder
    // receives the saved ones.
    DesignerInstall d;
    Play play = d.play();
    test::TempDir user;
    DesignerArea area;
    double now = 0;

    // The folders are set before the designer opens. Each test then starts from the same design of
    // chassis, turret and one gun, with no factory behind target 0.
    void SetUp() override {
        set_units_folders(area, d.install.dir.path(), user.path(), false);
        ASSERT_TRUE(open_designer(area, play, 0, kStrings, 0));
        DesignerState& s = *area.state;
        ASSERT_TRUE(designer_select_part(s, "r_mk1", play.assembly, kStrings));
        ASSERT_TRUE(designer_select_part(s, "e_tur_main1", play.assembly, kStrings));
        ASSERT_TRUE(designer_select_part(s, "E_GUN_3L", play.assembly, kStrings));
    }
    // Opens the name entry with a click, sets the text directly and confirms with Enter, character
    // 13. Setting it directly goes round the typing limit of 16 characters. The designer must be
    // open.
    void save_as(std::string_view name) {
        click(area, play, 290, 460, now);
        area.state->name_entry = std::string(name);
        designer_type_char(area, 13, nullptr, now);
    }
};

TEST_F(SavedDesigns, SavedDesignLoadsBackEqual) {
    // Taken before saving, so that the file and the loaded design are both compared with what was
    // built by hand.
    const std::vector<std::string> made = describe(*area.state->design);
    save_as("Tank 1");
    EXPECT_FALSE(area.state->name_entry);
    const auto file = platform::read_file(user.path() / "units" / "Tank 1.dat", 1 << 20);
    ASSERT_TRUE(file) << file.error().report();
    // Rebuilds the tree from the file's bytes without the designer, so an error in saving shows
    // apart from one in loading.
    const auto tree = build_part_tree(parse(*file));
    ASSERT_TRUE(tree);
    EXPECT_EQ(describe(*tree), made);

    click(area, play, 240, 460, now);  // New
    // With the working design gone, an equal design after loading can have come from the saved one
    // alone.
    EXPECT_FALSE(area.state->design);
    click(area, play, 320, 460, now);  // Load
    ASSERT_TRUE(area.state->load_list);
    EXPECT_EQ(*area.state->load_list, std::vector<std::string>{"Tank 1"});
    // The click lands on the first row of the list, which loads that design and closes the list.
    click(area, play, 300, 330, now);
    EXPECT_FALSE(area.state->load_list);
    ASSERT_TRUE(area.state->design);
    EXPECT_EQ(describe(*area.state->design), made);
    EXPECT_EQ(area.state->tab, 0);
    // Loading opens the tabs just as placing by hand does: the gun in the loaded design brings its
    // cooler tab.
    EXPECT_TRUE(area.state->tab_enabled[5]);
}

TEST_F(SavedDesigns, UnsafeNamesAreRefusedWithTheirMessage) {
    // Device names are compared upper-cased and without extension or trailing space, so "con.txt"
    // is taken for CON and "Lpt9 " for LPT9. The whole base name must match, which is why CONSOLE
    // passes below.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"..", "the name holds \"..\""},
        {"a..b", "the name holds \"..\""},
        {"a/b", "the name holds '/', which a file name may not"},
        {"a\\b", "the name holds '\\', which a file name may not"},
        {"CON", "the name CON is reserved for a device"},
        {"con.txt", "the name CON is reserved for a device"},
        {"Lpt9 ", "the name LPT9 is reserved for a device"},
        {"conout$", "the name CONOUT$ is reserved for a device"},
        {std::string(300, 'a'), "the name is longer than 64 bytes"},
        {"caf\xC3\xA9", "the name holds a character that is not printable ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_design_name(c.name);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().report(), c.message);
        // Storing must give the same message as the check itself.
        const auto stored = store_saved_design(area, std::pair{c.name, std::vector<std::uint8_t>{1, 2}});
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().report(), c.message);
    }
    EXPECT_TRUE(check_design_name("Tank-1 (b)"));
    // The check lets an empty name through, so a caller that needs a name has to ask for one
    // itself.
    EXPECT_TRUE(check_design_name(""));
    EXPECT_TRUE(check_design_name("CONSOLE"));
    // Nothing reached a file; the designs are kept in memory as the player named them.
    const auto entries = platform::list_folder(user.path() / "units");
    // A folder that cannot be listed was never made, which proves the point as well as an empty
    // one does.
    EXPECT_TRUE(!entries || entries->empty());
    EXPECT_EQ(area.saved_designs.size(), std::size(cases));
}

TEST_F(SavedDesigns, AFileThatIsNotADesignIsNeverReplaced) {
    const auto own = user.write("units/notes.dat", std::string_view("my notes"));
    // NOTES meets notes.dat because file names are matched without regard to case, on whatever
    // file system the test runs.
    const auto result = store_saved_design(area, std::pair{std::string("NOTES"), std::vector<std::uint8_t>{1}});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().report().find("is not a saved design and is left as it is"), std::string::npos);
    EXPECT_EQ(platform::read_file(own, 100).value(), (std::vector<std::uint8_t>{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));

    // A saved design under another letter case is its own file, replaced where it lies.
    save_as("Tank");
    // The second save finds Tank.dat and writes into it, so the file keeps its first spelling
    // while the list in memory takes the new one.
    save_as("TANK");
    const auto names = platform::list_folder(user.path() / "units").value();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].filename(), "notes.dat");
    EXPECT_EQ(names[0].filename(), "Tank.dat");
    // NOTES was kept in memory although its file was refused, and TANK replaced the entry for
    // Tank.
    ASSERT_EQ(area.saved_designs.size(), 2u);  // NOTES and TANK
    EXPECT_EQ(area.saved_designs[1].name, "TANK");
}

TEST_F(SavedDesigns, LoadListGathersOrdersAndFilters) {
    const auto record = [](std::string chassis) {
        return halvore::test::write_unit_definition({{"objects.rlb", chassis, 1, -1, chassis, 0, 0}});
    };
    d.install.write("units/game_one.dat", record("r_mk1"));
    d.install.write("units/shared.DAT", record("r_mk1"));
    d.install.write("units/mixed.Dat", record("r_mk1"));
    // Three bytes are no unit definition; the file is left out of the list without failing the
    // rest.
    d.install.write("units/broken.dat", std::vector<std::uint8_t>{1, 2, 3});
    user.write("units/SHARED.dat", record("r_tk1"));
    user.write("units/my_bld_unit_3.dat", record("r_mk1"));
    user.write("units/heavy.dat", record("r_bk9"));
    area.saved_designs.push_back({"abc", record("r_mk1")});
    area.saved_designs.push_back({"ABD", record("r_mk1")});
    area.saved_designs.push_back({"ab", record("r_mk1")});

    std::vector<std::string> names;
    for (const auto& g : list_saved_designs(area)) names.push_back(g.name);
    // SHARED appears once, in the user folder's spelling, which takes the place of the install's
    // shared.DAT. Files from both folders and the designs in memory are merged into one order that
    // ignores case.
    EXPECT_EQ(names, (std::vector<std::string>{"ab", "abc", "ABD", "game_one", "heavy", "my_bld_unit_3", "SHARED"}));

    // r_tk1 is not in the objects but is researched; two chassis classes leave out r_m and r_b.
    area.state->ratings.chassis_sizes = 2;
    show_load_list(*area.state, list_saved_designs(area));
    ASSERT_TRUE(area.state->load_list);
    // The user's SHARED has an r_tk1 chassis and the install's an r_mk1. That it passes here shows
    // which of the two was read.
    EXPECT_EQ(*area.state->load_list, std::vector<std::string>{"SHARED"});
    area.state->ratings.chassis_sizes = 4;
    show_load_list(*area.state, list_saved_designs(area));
    EXPECT_EQ(*area.state->load_list, (std::vector<std::string>{"ab", "abc", "ABD", "game_one", "heavy", "SHARED"}));
    // The rows scroll by one while more than four lie below.
    click(area, play, 395, 420, now);
    EXPECT_EQ(area.state->load_scroll, 1u);
    click(area, play, 395, 420, now);
    click(area, play, 395, 420, now);
    // Six names with four rows in view: 6 and then 5 remain from the scroll position, so two
    // clicks move it; with 4 remaining the third does nothing.
    EXPECT_EQ(area.state->load_scroll, 2u);
    close_designer(area);
    // Closing with the list open drops just the list; the designer's state must survive for this
    // line to read it.
    EXPECT_FALSE(area.state->load_list);
}

TEST_F(SavedDesigns, ModelNamesLeaveOutTheProgramsOwnDesignsAndWhatCannotBeBuilt) {
    const auto design = [](std::string name, std::string chassis) {
        return GatheredDesign{std::move(name), parse(halvore::test::write_unit_definition(
                                                   {{"objects.rlb", chassis, 1, -1, chassis, 0, 0}}))};
    };
    // Case is ignored in the reserved names. TEMP_UNIT is refused even inside a longer name, while
    // bld_unit and view_unit pass when they stand alone and are refused with an underscore and
    // number after them.
    const std::vector<GatheredDesign> offered{
        design("Tank", "r_mk1"),          design("TEMP_UNIT", "r_mk1"),    design("my View_Unit_2", "r_mk1"),
        design("temp_units", "r_mk1"),    design("x_bld_unit_1", "r_mk1"), design("bld_unit", "r_mk1"),
        design("Temp_Uni", "r_mk1"),      design("Heavy", "r_bk9"),        design("view_unit", "r_mk1"),
    };
    struct Case {
        const char* name;
        std::uint64_t chassis_sizes;
        std::vector<std::string> names;
    };
    // Four sizes admit both chassis, three leave out r_bk9, and two leave out r_mk1 as well, so no
    // name remains. The names keep the order in which they were offered.
    const std::vector<Case> cases{
        {"all sizes", 4, {"Tank", "bld_unit", "Temp_Uni", "Heavy", "view_unit"}},
        {"no big chassis", 3, {"Tank", "bld_unit", "Temp_Uni", "view_unit"}},
        {"no medium chassis", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.state->ratings.chassis_sizes = c.chassis_sizes;
        EXPECT_EQ(filter_model_names(*area.state, offered), c.names);
    }
    // The last case left the sizes at 2, and entry 7 is Heavy with its r_bk9 chassis.
    EXPECT_FALSE(designer_accepts_design(*area.state, offered[7].definition));
    // No name passes: the designer keeps no list.
    show_load_list(*area.state, offered);
    EXPECT_FALSE(area.state->load_list);
}

TEST(SavedDesignOrder, UpperCasedBytesShorterFirstStable) {
    EXPECT_TRUE(name_before_ignoring_case("abc", "ABD"));
    EXPECT_TRUE(name_before_ignoring_case("ab", "abc"));
    EXPECT_FALSE(name_before_ignoring_case("Ab", "aB"));
    EXPECT_TRUE(name_before_ignoring_case("Z", "_"));  // '_' sorts after the upper-case letters
    // The second length matters: common std::sort implementations use insertion sort on short
    // ranges, which would keep equal names in order by luck. The marked first entry must come
    // second, right behind "a".
    for (std::size_t n : {5u, 25u}) {
        std::vector<GatheredDesign> list;
        for (std::size_t i = 0; i < n; ++i) list.push_back({i % 2 ? "X" : "x", {}});
        list.push_back({"a", {}});
        list[0].definition.header_word = 1;
        order_names_ignoring_case(list);
        EXPECT_EQ(list[0].name, "a");
        EXPECT_EQ(list[1].definition.header_word, 1u);  // equal names keep their order
    }
}

}  // namespace
}  // namespace halvore::world

/*
 * Checks how a part's research text becomes the lines shown for it. The first test feeds raw
 * template strings to the parser and compares the caption, key and unit of its entries. The second
 * builds a research table over a test install, collects its items into a rater, and has the keys
 * answered from the assembly's guns and chassis.
 */
#include "world/units/partinfo.hpp"

#include <gtest/gtest.h>

#include "tests/world/rating_fixture.hpp"

namespace halvore::world {
namespace {

using test_fixture::RatingInstall;
using test_fixture::tree_item;

// A space stands before the unit even when it is empty, so expected strings without a unit end in
// a space.
std::vector<std::string> lines_of(const std::vector<InfoLine>& lines) {
    std::vector<std::string> out;
    for (const InfoLine& l : lines) out.push_back(l.caption + "=" + l.value + " " + l.unit);
    return out;
}

TEST(PartInformation, TemplateEntries) {
    struct Case {
        const char* text;
        std::vector<std::string> entries;  // caption|key|unit
    };
    const Case cases[] = {
        {"@G@Rate@B,Frate,x,1/s@@G@Load@b,payload@", {"Rate|Frate|1/s", "Load|payload|"}},
        {"junk @G@Mass@B,weight,t@ text @G@Cut@B,range,,m", {"Mass|weight|"}},  // unit in second place; unclosed
        {"@G@Odd@B,,,@", {"Odd||"}},
        {"@G@no marker@", {}},
        {"", {}},
        // "@B," is looked for first, wherever it lies.
        {"@G@A@b,x@@G@B@B,y@", {"A@b,x@@G@B|y|"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const TemplateEntry& e : parse_part_template(c.text)) got.push_back(e.caption + "|" + e.key + "|" + e.unit);
        EXPECT_EQ(got, c.entries) << c.text;
    }
}

TEST(PartInformation, LinesOfGunsAndAChassis) {
    RatingInstall install;
    Assembly assembly = install.assembly();
    const std::string gun_template =
        "@G@Rate@B,Frate,,1/s@@G@Shots@B,shotnum@@G@Range@B,range,,m@@G@Blast@B,blast@@G@Damage@B,damage@"
        "@G@Energy@B,wattage@@G@Mass@B,weight,,t@@G@Case@B,Weight@@G@Name@B,\"Light gun\"@@G@Odd@B,nothing@";
    const std::string chassis_template =
        "@G@Range@B,range@@G@Engine@B,Epower@@G@Top@B,maxspeed,,km/h@@G@Load@B,payload@@G@Speed@B,product@"
        "@G@Store@B,capacity@@G@Mass@B,weight@@G@Factor@B,Adfactor@@G@Use@B,throughput@@G@Sight@B,sensrange@";
    formats::ResearchTable table;
    table.items = {tree_item("Gun", 0, {}, {}, gun_template), tree_item("Chassis", 0, {}, {}, chassis_template),
                   tree_item("Gun 2", 0, {}, {}, "@G@Rate@B,Frate@@G@Shots@B,shotnum@")};
    // The two lists run in step: each id takes the item at the index in the same position, so the
    // last two guns share item 2.
    table.part_ids = {"e_gun_3c", "r_mk1", "e_gun_2l", "e_gun_4x"};
    table.part_items = {0, 1, 2, 2};
    DesignRater rater;
    rater.tree = collect_tree_items(table, false);

    using V = std::vector<std::string>;
    // The upper-case id still finds e_gun_3c. A quoted key is printed as its own text, and the key
    // "nothing", which has no value, gives 0.0.
    EXPECT_EQ(lines_of(part_info_lines(rater, assembly, "E_GUN_3C")),
              (V{"Rate=4.0 1/s", "Shots=2.0 ", "Range=300.0 m", "Blast=0.0 ", "Damage=10.0 ", "Energy=7.0 ",
                 "Mass=0.0 t", "Case=0.0 ", "Name=Light gun ", "Odd=0.0 "}));
    // An interval of 0 or below counts as 1 ms; counts round halves to even.
    EXPECT_EQ(lines_of(part_info_lines(rater, assembly, "e_gun_2l")), (V{"Rate=1000.0 ", "Shots=4.0 "}));
    // Same template as e_gun_2l, yet 2.0 shots against 4.0: the text comes from the shared item,
    // the values from the gun itself.
    EXPECT_EQ(lines_of(part_info_lines(rater, assembly, "e_gun_4x")), (V{"Rate=1000.0 ", "Shots=2.0 "}));
    // The chassis' first component is its engine: 0.5 x power 3; mass 16 + 1011.
    EXPECT_EQ(lines_of(part_info_lines(rater, assembly, "r_mk1")),
              (V{"Range=723.0 ", "Engine=1.5 ", "Top=72.0 km/h", "Load=2.0 ", "Speed=20.0 ", "Store=0.1 ", "Mass=1.0 ",
                 "Factor=0.5 ", "Use=3.0 ", "Sight=0.0 "}));
    EXPECT_TRUE(part_info_lines(rater, assembly, "tur1").empty());  // no research item
}

}  // namespace
}  // namespace halvore::world

/*
 * Builds unit definitions in memory and checks what the parser and component_parents make of them.
 * The parser judges the layout: an 8-byte header, then components of 112 bytes each. It accepts
 * child counts that make no sense as a tree; those are refused by component_parents, which turns
 * the flat list into parent indices.
 */
#include "formats/unitdef.hpp"

#include <gtest/gtest.h>

#include "tests/support/unitdef_writer.hpp"

namespace halvore::formats {
namespace {

using test::UnitComponentFixture;
using test::write_unit_definition;

// Makes one component per count, in the order given, so that a test can state a tree by its child
// counts alone.
std::vector<UnitComponentFixture> with_children(std::initializer_list<std::int32_t> counts) {
    std::vector<UnitComponentFixture> out;
    for (auto c : counts) out.push_back({.name = "c", .children = c});
    return out;
}

TEST(UnitDefinition, ReadsComponents) {
    const std::string full(32, 'N');
    const auto def = parse_unit_definition(
                         write_unit_definition({{.name = full, .object = "chassis_a", .value_a = 9, .parent_node = -3,
                                                 .second_name = "b", .class_ = 4, .children = 0}},
                                               77),
                         "u.def")
                         .value();
    ASSERT_EQ(def.components.size(), 1u);
    EXPECT_EQ(def.header_word, 77u);
    const auto& c = def.components[0];
    EXPECT_EQ(c.name, full);
    EXPECT_EQ(c.object, "chassis_a");
    EXPECT_EQ(c.value_a, 9u);
    EXPECT_EQ(c.parent_node, -3);
    EXPECT_EQ(c.second_name, "b");
    EXPECT_EQ(c.class_, 4u);
    EXPECT_TRUE(parse_unit_definition(write_unit_definition({}), "u").value().components.empty());
}

TEST(UnitDefinition, ParseErrors) {
    const auto one = write_unit_definition(with_children({0}));
    ASSERT_EQ(one.size(), 120u);
    const auto err = [](Bytes b) { return parse_unit_definition(b, "u.def").error().to_string(); };
    // 119 bytes leave 111 after the header, one short of a component. The next two cuts end inside
    // the header, and at 3 bytes the file is no longer recognised at all.
    EXPECT_EQ(err(Bytes(one).first(119)), "u.def: components do not divide the file");
    EXPECT_EQ(err(Bytes(one).first(5)), "u.def: short unit definition");
    EXPECT_EQ(err(Bytes(one).first(3)), "u.def: not a unit definition");
    EXPECT_EQ(err(write_unit_definition(with_children({0}), 0, 0xF0F2)), "u.def: not a unit definition");
    for (std::size_t n = 0; n < one.size(); ++n)  // 8 bytes are a definition without components
        EXPECT_EQ(parse_unit_definition(Bytes(one).first(n), "u").has_value(), n == 8) << n;
}

TEST(UnitDefinition, ComponentParents) {
    struct Case {
        std::initializer_list<std::int32_t> children;
        std::vector<std::int32_t> parents;
        std::string error;
    };
    // Each component after the first fills a place owed by an earlier one. With 2, 0, 1, 0
    // component 0 owes two children, taken by 1 and 2, and component 3 goes to 2, which owes one.
    // A negative count acts as none. With 1, 0, 0 the one place is filled by component 1, so
    // component 2 has no parent; with 3, 0 two places stay open at the end.
    const Case cases[] = {
        {{}, {}, ""},
        {{2, 0, 1, 0}, {-1, 0, 0, 2}, ""},
        {{-5}, {-1}, ""},
        {{1, 0, 0}, {}, "unit: component 2 has no parent"},
        {{3, 0}, {}, "unit: children still owed"},
    };
    for (const auto& c : cases) {
        const auto def = parse_unit_definition(write_unit_definition(with_children(c.children)), "u").value();
        const auto parents = component_parents(def);
        if (c.error.empty())
            EXPECT_EQ(parents.value(), c.parents);
        else
            EXPECT_EQ(parents.error().to_string(), c.error);
    }
}

}  // namespace
}  // namespace halvore::formats

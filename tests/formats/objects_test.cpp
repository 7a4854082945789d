/*
 * Tests the objects library from both ends: reading an archive of objects into lists of
 * references, and searching those lists for a resource. Most tests describe objects as fixtures,
 * turn them into a library through a temporary file, then look objects up by name. The searches
 * start at one object and follow references that name other objects, down to a fixed depth. The
 * last test damages and cuts archive bytes to check that the read fails.
 */
#include "formats/objects.hpp"

#include <gtest/gtest.h>

#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::formats {
namespace {

using test::ObjectFixture;

// The file lives in a directory local to this function, so tests use the library after that
// directory object is gone. A failed read is not reported here; value() is called on the result
// directly.
ObjectsLibrary library_of(const std::vector<ObjectFixture>& objects) {
    test::TempDir dir;
    return read_objects_library(dir.write("objects.rlb", test::write_objects_library(objects))).value();
}

TEST(Objects, ReadsMembersAsReferenceLists) {
    const std::string full(32, 'L');
    // The second member holds one reference and 36 extra bytes. Since that makes 100, a reference
    // takes 64 bytes and the remainder is too short for a second one.
    const auto lib = library_of({{.name = "Tank", .refs = {{"a.rlb", "x"}}},
                                 {.name = "TANK", .type = "ROB1", .refs = {{full, "t.msh"}}, .extra_bytes = 36},
                                 {.name = "\xC9lan", .refs = {}}});
    const ObjectEntry* tank = find_object(lib, "tank");
    ASSERT_TRUE(tank);
    EXPECT_EQ(tank->name, "TANK");  // the later of two names equal without regard to case
    EXPECT_EQ(tank->type_text, "ROB1");
    ASSERT_EQ(tank->resources.size(), 1u);  // 100 bytes hold one reference
    EXPECT_EQ(tank->resources[0], (ResourceRef{full, "t.msh"}));
    // The fixture stores the single byte C9, while lookups take UTF-8, where that letter is C3 89.
    // The ASCII letters still match in either case.
    EXPECT_TRUE(find_object(lib, "\xC3\x89LAN"));  // Latin-1 letters keep their case
    EXPECT_FALSE(find_object(lib, "\xC3\xA9lan"));
    EXPECT_FALSE(find_object(lib, "none"));
}

TEST(Objects, ExtensionsAndDirectLookups) {
    // The extension starts after the last dot and comes back in lower case, so the earlier ".B"
    // plays no part.
    EXPECT_EQ(resource_extension({"l", "a.B.MsH"}), "msh");
    EXPECT_EQ(resource_extension({"l", "plain"}), "");
    EXPECT_EQ(resource_extension({"l", "dot."}), "");
    // The first reference ends in .msh too, but its empty archive name makes the mesh lookup pass
    // over it.
    const ObjectEntry e{"e", "OBJ0", {{"", "skip.msh"}, {"a.rlb", "x.MSH"}, {"b.rlb", "y.msh"}}};
    ASSERT_TRUE(object_mesh_ref(e));
    EXPECT_EQ(*object_mesh_ref(e), (ResourceRef{"a.rlb", "x.MSH"}));
    // Only the stored name is lowered before comparing: "msh" from x.MSH never equals the "MSH"
    // asked for.
    EXPECT_FALSE(object_resource_with_extension(e, "MSH"));  // callers pass lower case
}

TEST(Objects, FindResourceFollowsObjectsFourLevelsDeep) {
    const auto lib = library_of({
        {.name = "A", .refs = {{"", "B"}, {"o.rlb", "nothing"}, {"o.rlb", "B"}}},
        {.name = "B", .refs = {{"lib.rlb", "b.ctl"}}},
        {.name = "P", .refs = {{"o", "Q"}}},
        {.name = "Q", .refs = {{"o", "R."}}},  // a trailing '.' names an object
        {.name = "R.", .refs = {{"o", "S"}}},
        {.name = "S", .refs = {{"o", "T"}, {"s.rlb", "s.cpt"}}},
        {.name = "T", .refs = {{"t.rlb", "t.msh"}}},
        {.name = "Ring1", .refs = {{"o", "Ring2"}}},
        {.name = "Ring2", .refs = {{"o", "Ring1"}}},
    });
    // A has no .ctl of its own; the answer comes from B, which A names by a reference without an
    // extension.
    EXPECT_EQ(find_object_resource(lib, find_object(lib, "A"), "ctl", 0), (ResourceRef{"lib.rlb", "b.ctl"}));
    EXPECT_FALSE(find_object_mesh(lib, find_object(lib, "P"), 0));  // T would be at depth 4
    // P is at depth 0, Q at 1, "R." at 2 and S at 3, so S is the last object on this chain whose
    // references are still looked at.
    EXPECT_EQ(find_object_resource(lib, find_object(lib, "P"), "cpt", 0), (ResourceRef{"s.rlb", "s.cpt"}));
    EXPECT_EQ(find_object_mesh(lib, find_object(lib, "R."), 0), (ResourceRef{"t.rlb", "t.msh"}));
    // The two rings name each other, so the search has to end by itself and report nothing.
    EXPECT_FALSE(find_object_mesh(lib, find_object(lib, "Ring1"), 0));
    // A null object gives no result, which lets the outcome of find_object be passed in unchecked.
    EXPECT_FALSE(find_object_mesh(lib, nullptr, 0));
    // The last argument is the depth to start from. At 4 even T's own mesh is out of reach.
    EXPECT_FALSE(find_object_mesh(lib, find_object(lib, "T"), 4));
}

TEST(Objects, BranchingReferencesCostLinearWork) {
    // Every object names all 64 objects of the next layer: unbounded, the search would visit
    // 64^3 paths; the answer is still the first mesh in depth-first order.
    std::vector<ObjectFixture> objects;
    for (int layer = 0; layer < 4; ++layer)
        for (int i = 0; i < 64; ++i) {
            ObjectFixture o{.name = "n" + std::to_string(layer) + "_" + std::to_string(i)};
            if (layer < 3)
                for (int j = 0; j < 64; ++j) o.refs.push_back({"o", "n" + std::to_string(layer + 1) + "_" + std::to_string(j)});
            objects.push_back(o);
        }
    // Only the last object, n3_63, gets a mesh. The four layers sit at depths 0 to 3, so it is
    // just within the limit.
    objects.back().refs.push_back({"deep.rlb", "found.msh"});
    auto lib = library_of(objects);
    EXPECT_EQ(find_object_mesh(lib, find_object(lib, "n0_0")), (ResourceRef{"deep.rlb", "found.msh"}));
    // With no .ctl anywhere the search cannot stop early, which makes this the most expensive
    // case.
    EXPECT_FALSE(find_object_resource(lib, find_object(lib, "n0_0"), "ctl"));
}

TEST(Objects, ArchiveErrorsEndTheRead) {
    test::TempDir dir;
    EXPECT_TRUE(std::holds_alternative<FormatError::Io>(read_objects_library(dir.path() / "none.rlb").error().value()));
    auto bytes = test::write_objects_library({{.name = "a", .refs = {{"l", "m"}}}});
    // Byte 12 of a directory entry is the low byte of the member's size.
    const auto at = test::vtar_entry_at(bytes, 1, 0);
    bytes[at + 12] = 0xFF;  // the member's size now runs past the file
    EXPECT_FALSE(read_objects_library(dir.write("bad.rlb", bytes)));

    const auto whole = test::write_objects_library({{.name = "a", .refs = {{"l", "m"}}}, {.name = "b", .refs = {{"l", "n"}}}});
    // Tries each length from an empty file to one byte short of the whole, so a reader that
    // ignored the end of the file would be caught.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const auto path = dir.write("cut.rlb", std::vector<std::uint8_t>(whole.begin(), whole.begin() + n));
        EXPECT_FALSE(read_objects_library(path)) << n;
    }
}

}  // namespace
}  // namespace halvore::formats

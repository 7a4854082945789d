/*
 * Checks read_hallway and the two lookups on its result, find_hallway_vertex and
 * hallway_link_ends. The shared fixtures are packed into an in-memory archive, read back and
 * compared field by field. The failing cases damage such an archive in its data, its counts, its
 * directory or its length.
 */
#include "formats/hallway.hpp"

#include <gtest/gtest.h>

#include "tests/support/arealmap_writer.hpp"

namespace halvore::formats {
namespace {

// Both vertices carry bit 0x80 and only the second has 0x800, so the lookups can tell the first
// match from a sole match.
const std::vector<test::HallFixtureVertex> kVertices{{{1, 2, 3}, 0x80, 1}, {{4, 5, 6}, 0x880, 2}};
const std::vector<test::HallFixtureLink> kLinks{{0, 1, {5, -1, 0, 0, 3, 7, -9, 11}}};

TEST(Hallway, TheLastType17MemberCounts) {
    // A decoy with one vertex: reading it, or merging it with the later member, would give a
    // vertex count other than 2.
    auto early = test::hallway_member({{{9, 9, 9}, 0, 0}}, {});
    const auto bytes = test::write_vtar({early, {"mesh", 3, test::bytes_of("xx")}, test::hallway_member(kVertices, kLinks)});
    const auto h = read_hallway(bytes, "hq.msh");
    ASSERT_TRUE(h) << h.error().to_string();
    ASSERT_EQ(h->vertices.size(), 2u);
    EXPECT_EQ(h->vertices[1].position, glm::vec3(4, 5, 6));
    EXPECT_EQ(h->vertices[1].flags, 0x880u);
    EXPECT_EQ(h->vertices[1].joint, 2u);
    ASSERT_EQ(h->links.size(), 1u);
    EXPECT_EQ(h->links[0].end, 1u);
    EXPECT_EQ(h->links[0].tail, (std::array<std::int32_t, 8>{5, -1, 0, 0, 3, 7, -9, 11}));

    EXPECT_EQ(find_hallway_vertex(*h, 0x800), &h->vertices[1]);
    EXPECT_EQ(find_hallway_vertex(*h, 0x80), &h->vertices[0]);
    EXPECT_EQ(find_hallway_vertex(*h, 0x1), nullptr);

    // A file with no such member reads as an empty hallway, not as an error.
    const auto none = read_hallway(test::write_vtar({{"mesh", 3, test::bytes_of("xx")}}), "hq.msh");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->vertices.empty() && none->links.empty());
    EXPECT_TRUE(read_hallway(test::write_vtar({test::hallway_member({}, {})}), "hq.msh").value().vertices.empty());
}

TEST(Hallway, LinkEnds) {
    struct Case {
        std::int32_t a, b;
        EndKind kind;
    };
    // A second word of -1 gives None, with 5 or -1 before it. Only (3, 7) is TwoSided: a first
    // word of -1 or a second word of 0 leaves one side.
    for (const auto& c : {Case{5, -1, EndKind::None}, {3, 7, EndKind::TwoSided}, {3, 0, EndKind::OneSided},
                          {-1, 7, EndKind::OneSided}, {-1, -1, EndKind::None}}) {
        Link link;
        link.tail[4] = c.a;
        link.tail[5] = c.b;
        const auto [first, second] = hallway_link_ends(link);
        EXPECT_EQ(second.kind, c.kind) << c.a << " " << c.b;
        EXPECT_EQ(second.index, c.a);
        EXPECT_EQ(first.kind, EndKind::OneSided);  // tail words 0 and 1 are (0, 0)
    }
    const auto [first, second] = hallway_link_ends(Link{0, 1, {5, -1, 0, 0, 3, 7, 0, 0}});
    EXPECT_EQ(first.kind, EndKind::None);
    EXPECT_EQ(first.index, 5);
    EXPECT_EQ(second.kind, EndKind::TwoSided);
}

TEST(Hallway, Errors) {
    auto member = test::hallway_member(kVertices, kLinks);
    // Two vertices of 20 bytes and one link of 40 make 80, so even one byte more is refused.
    member.data.push_back(0);
    EXPECT_EQ(read_hallway(test::write_vtar({member}), "hq.msh").error().to_string(),
              "hq.msh: hall way size does not match its counts");
    auto huge = test::hallway_member({}, {});
    huge.attr_a = 0xFFFFFFFFu;
    huge.attr_b = 0xFFFFFFFFu;  // 20 and 40 times these overflow 32 bits
    EXPECT_EQ(read_hallway(test::write_vtar({huge}), "hq.msh").error().to_string(),
              "hq.msh: hall way size does not match its counts");
    auto bytes = test::write_vtar({test::hallway_member(kVertices, kLinks)});
    // The 80 bytes become 65616, which fits neither the counts nor the file; the range check
    // speaks first.
    bytes[test::vtar_entry_at(bytes, 1, 0) + 14] = 1;  // the size word grows by 65536
    EXPECT_EQ(read_hallway(bytes, "hq.msh").error().to_string(), "hq.msh: hallway lies outside the file");
}

TEST(Hallway, EveryTruncationFailsCleanly) {
    const auto bytes = test::write_vtar({test::hallway_member(kVertices, kLinks)});
    // Stops one byte short of the full size, since the uncut archive does read.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(read_hallway(cut, "hq.msh")) << n;
    }
}

}  // namespace
}  // namespace halvore::formats

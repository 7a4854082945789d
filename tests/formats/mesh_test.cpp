/*
 * Builds small mesh archives in memory, reads them back with read_mesh and read_mesh_labels, and
 * compares the result or the exact error text. Archives come from a MeshFixture turned into
 * members by mesh_members, or from zero-filled members when only codes, sizes and counts matter;
 * both go through write_vtar. Later tests pass the finished Mesh to the slot, vertex owner, posing
 * and lowest height queries. The last test damages a good archive in many places and only asks
 * that the readers and queries survive it.
 */
#include "formats/mesh.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/byte_writer.hpp"
#include "tests/support/mesh_writer.hpp"

namespace halvore::formats {
namespace {

using test::MeshFixture;
using test::VtarMember;

// The byte buffer dies when this returns, so the Mesh handed back must own its data. The name
// given here becomes both Mesh::name and the prefix of error texts.
FormatResult<Mesh> read_members(const std::vector<VtarMember>& members) {
    const auto bytes = test::write_vtar(members);
    return read_mesh(bytes, "unit.msh");
}
FormatResult<Mesh> read_fixture(const MeshFixture& f) { return read_members(test::mesh_members(f)); }
template <class R>
std::string error_of(const R& r) {
    // A success gives the word "read", so a test that expects an error shows a plain text mismatch
    // instead of asking a good result for its error.
    return r ? std::string("read") : r.error().to_string();
}
// The content is all zeros, so only the code, the length and attr_a decide what the reader does.
// For codes 1, 2, 8 and 13 the tests below use attr_a as the stated record count.
VtarMember raw(std::uint32_t code, std::size_t size, std::uint32_t attr_a = 0) {
    return {"m" + std::to_string(code), code, std::vector<std::uint8_t>(size, 0), attr_a};
}

TEST(Mesh, ReadsEveryStream) {
    MeshFixture f = test::strip_mesh(2);
    // Stored normals are signed bytes scaled by 127, so -127 and 127 must come back as exactly -1
    // and 1.
    f.normals[1] = {-127, 127, 0};
    f.uv2 = f.uv1;
    // The record's normal uses 16-bit steps instead: 32767 reads as 1. The link 0xFFFF has to pass
    // through unchanged.
    f.records[1] = {.flags = 9, .links = {0, 7, 0xFFFF}, .normal = {32767, -32767, 0}};
    f.nodes[0].flags = 3;
    f.parts[0].box_max = {1, 2, 3};
    f.parts[0].radius = 4;
    // The rotation is stored in units of 1/32767 and its vector part changes sign on reading:
    // 32767 in the second place is expected as -1 below.
    f.keys = {{{1, 2, 3}, 0.5f, {0, 32767, 0, 0}}};
    f.animation_map = {0, 0};
    f.frame_count = 2;
    f.batches[0].material = 1;
    // The two bytes differ, so a read in the wrong byte order would give 0x0201 and fail.
    f.batches[0].lightmap = 0x0102;
    f.header_values.emplace();
    // Slot i holds the number i, so a shifted or reordered read shows up at once; slot 23 is
    // checked below.
    for (std::size_t i = 0; i < f.header_values->size(); ++i) (*f.header_values)[i] = static_cast<float>(i);
    const Mesh m = read_fixture(f).value();
    EXPECT_EQ(m.name, "unit.msh");
    ASSERT_EQ(m.positions.size(), 4u);
    EXPECT_EQ(m.positions[3], glm::vec3(1, 1, 0));
    EXPECT_EQ(m.normals[1], glm::dvec3(-1, 1, 0));
    // UVs are fixed point with 1024 steps to the unit, so the stored pair 3 and 6 becomes 3/1024
    // and 6/1024.
    EXPECT_EQ(m.uv1[3], glm::dvec2(3 / 1024.0, 6 / 1024.0));
    EXPECT_EQ(m.uv2.size(), 4u);
    EXPECT_EQ(m.triangles[1], (std::array<std::uint16_t, 3>{1, 2, 3}));
    EXPECT_EQ(m.two_sided, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(m.triangle_flags[1], 9);
    EXPECT_EQ(m.triangle_links[1], (std::array<std::uint16_t, 3>{0, 7, 0xFFFF}));
    EXPECT_EQ(m.triangle_normals[1], glm::vec3(1, -1, 0));
    ASSERT_EQ(m.nodes.size(), 1u);
    EXPECT_EQ(m.nodes[0].name, "body");
    EXPECT_EQ(m.nodes[0].flags, 3);
    EXPECT_EQ(m.nodes[0].default_pose, 0);
    EXPECT_EQ(m.nodes[0].part_slots[0], 0);
    // A slot the fixture leaves alone must read as kNoIndex and not as 0, because 0 is a valid
    // part number, as slot 0 shows.
    EXPECT_EQ(m.nodes[0].part_slots[14], kNoIndex);
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].triangle_count, 2);
    EXPECT_EQ(m.parts[0].box_max, glm::vec3(1, 2, 3));
    EXPECT_EQ(m.parts[0].radius, 4.0f);
    EXPECT_EQ(std::string(m.parts[0].part_tail.begin(), m.parts[0].part_tail.end()), "tail....");
    EXPECT_EQ(m.bounding_radius, 10.0f);
    EXPECT_EQ(m.bounding_centre, glm::vec3(0));
    EXPECT_EQ((*m.header_values)[23], 23.0f);
    ASSERT_EQ(m.key_poses.size(), 1u);
    EXPECT_EQ(m.key_poses[0].translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(m.key_poses[0].time, 0.5f);
    EXPECT_EQ(m.key_poses[0].rotation, (Quat{0, -1, 0, 0}));
    EXPECT_EQ(m.animation_map.size(), 2u);
    EXPECT_EQ(m.frame_count, 2u);
    EXPECT_EQ(m.batches[0].material, 1);
    EXPECT_EQ(m.batches[0].lightmap, 0x0102);
    EXPECT_EQ(m.batches[0].index_count, 6);
    const auto bytes = test::write_mesh(f);
    // Labels are not part of Mesh; they are read by a separate call on the same bytes.
    EXPECT_EQ(read_mesh_labels(bytes, "unit.msh").value(), std::vector<std::string>{"metal"});
}

TEST(Mesh, EmptyArchive) {
    // An archive without members is a valid, empty mesh and not an error. The header values and
    // the centre stay unset, which keeps "absent" apart from "all zero".
    const Mesh m = read_members({}).value();
    EXPECT_TRUE(m.positions.empty() && m.triangles.empty() && m.nodes.empty() && m.parts.empty());
    EXPECT_EQ(m.frame_count, 0u);
    EXPECT_FALSE(m.header_values);
    EXPECT_FALSE(m.bounding_centre);
    EXPECT_TRUE(read_mesh_labels(test::write_vtar({}), "x").value().empty());
}

TEST(Mesh, StreamLengths) {
    // 24 bytes of positions make two vertices of 12 bytes, and two vertices need 8 bytes of UVs at
    // 4 each, so 7 is one too few.
    EXPECT_EQ(error_of(read_members({raw(3, 24), raw(5, 7)})), "unit.msh: short UV stream");
    // A missing UV member counts as one that is too short.
    EXPECT_EQ(error_of(read_members({raw(3, 24)})), "unit.msh: short UV stream");
    // The second UV set (code 18) is optional: at 7 bytes it is one short as well, but it is
    // dropped and the mesh still reads.
    auto m = read_members({raw(3, 24), raw(5, 8), raw(18, 7)}).value();
    EXPECT_EQ(m.uv1.size(), 2u);
    EXPECT_TRUE(m.uv2.empty());
    // Normals are not held to the vertex count. Three positions with 8 bytes of normals give two
    // normals, so code that indexes normals by vertex must check the size.
    EXPECT_EQ(read_members({raw(3, 36), raw(5, 12), raw(4, 8)}).value().normals.size(), 2u);
    // The last member of a code counts.
    EXPECT_EQ(read_members({raw(3, 12), raw(3, 24), raw(5, 8)}).value().positions.size(), 2u);
    // Neither length is a whole number of records; the bytes left over are ignored and two
    // triangles' links come out.
    EXPECT_EQ(read_members({raw(6, 13), raw(7, 33)}).value().triangle_links.size(), 2u);
}

TEST(Mesh, NodeAndPartMembersMustMatchTheirCounts) {
    struct Case {
        std::vector<VtarMember> members;
        std::size_t nodes, parts;
        bool header;
    };
    // A node takes 38 bytes, so two need 76, and at 75 none is kept rather than one. In member 2
    // the header is kept if the member is long enough for it, 150 bytes but not 139, while the
    // parts must fit exactly: 208 bytes hold the header and one part, and one byte more loses the
    // part but not the header.
    const std::vector<Case> cases = {
        {{raw(1, 75, 2)}, 0, 0, false},
        {{raw(1, 76, 2), raw(9, 40)}, 2, 0, false},
        {{raw(2, 139, 0)}, 0, 0, false},
        {{raw(2, 150, 0)}, 0, 0, true},
        {{raw(2, 208, 1)}, 0, 1, true},
        {{raw(2, 209, 1)}, 0, 0, true},
    };
    for (const auto& c : cases) {
        const auto m = read_members(c.members).value();
        EXPECT_EQ(m.nodes.size(), c.nodes);
        EXPECT_EQ(m.parts.size(), c.parts);
        EXPECT_EQ(m.header_values.has_value(), c.header);
        if (!c.header) {
            EXPECT_EQ(m.bounding_radius, 0.0f);
        }
    }
    // A 40-byte name member names node 0 only.
    MeshFixture f;
    f.nodes = {{.name = "hip"}, {.name = "knee"}};
    auto members = test::mesh_members(f);
    // This relies on mesh_members putting the name member first. Cutting it leaves the node
    // records whole, so both nodes survive and the second just has an empty name.
    members[0].data.resize(40);
    const auto m = read_members(members).value();
    EXPECT_EQ(m.nodes[0].name, "hip");
    EXPECT_EQ(m.nodes[1].name, "");
    // A full 32-byte name keeps all its characters.
    f.nodes = {{.name = std::string(32, 'x')}};
    EXPECT_EQ(read_fixture(f).value().nodes[0].name, std::string(32, 'x'));
    // The member is as long as 4097 nodes need, so the length check passes and only the cap can
    // refuse it.
    EXPECT_EQ(error_of(read_members({raw(1, 38 * 4097, 4097)})), "unit.msh: a mesh of 4097 nodes is more than 4096");
}

TEST(Mesh, KeysAndBatchesStopAtTheFirstShortRecord) {
    // The stated count is an upper limit here, not a demand. 71 bytes hold two whole keys of 24
    // and part of a third, so a count of 5 yields 2.
    EXPECT_EQ(read_members({raw(8, 24 * 3 - 1, 5)}).value().key_poses.size(), 2u);
    // The other way round, there are bytes for three keys but the count of 1 stops the reading.
    EXPECT_EQ(read_members({raw(8, 24 * 3, 1)}).value().key_poses.size(), 1u);
    // The largest possible count must not drive a loop or an allocation; the 45 bytes decide, and
    // they end inside the third batch.
    EXPECT_EQ(read_members({raw(13, 45, 0xFFFFFFFF)}).value().batches.size(), 2u);
}

TEST(Mesh, BatchesMoveTrianglesAndMarkTwoSides) {
    MeshFixture f;
    f.triangles = {{1, 2, 3}, {4, 5, 6}, {65500, 0, 1}, {7, 8, 9}, {10, 11, 12}};
    // Batch positions count indices, three to a triangle. First index 3 with count 6 covers
    // triangles 1 and 2, first index 9 covers triangle 3, and the last batch starts at triangle 4
    // and asks for ten triangles where one is left.
    f.batches = {{.flags = 0x2, .index_count = 6, .first_index = 3, .base_vertex = 100},
                 {.flags = 0, .index_count = 3, .first_index = 9, .base_vertex = 1},
                 {.flags = 0x2, .index_count = 30, .first_index = 12, .base_vertex = 2}};
    const auto m = read_fixture(f).value();
    using T = std::array<std::uint16_t, 3>;
    // Adding the base wraps at 16 bits: 65500 + 100 = 65600, which is stored as 64.
    EXPECT_EQ(m.triangles, (std::vector<T>{{1, 2, 3}, {104, 105, 106}, {64, 100, 101}, {8, 9, 10}, {12, 13, 14}}));
    EXPECT_EQ(m.two_sided, (std::vector<std::uint8_t>{0, 1, 1, 0, 1}));
    // Overlapping batches: the last one wins, and the base is added once.
    f.batches = {{.flags = 0x2, .index_count = 15, .base_vertex = 5}, {.flags = 0, .index_count = 3, .first_index = 3, .base_vertex = 1}};
    const auto o = read_fixture(f).value();
    EXPECT_EQ(o.triangles[0], (T{6, 7, 8}));
    // Triangle 1 lies in both batches. It gets only the later base, 4 + 1 = 5, where adding both
    // would give 10, and it also loses the two-sided mark of the first batch.
    EXPECT_EQ(o.triangles[1], (T{5, 6, 7}));
    EXPECT_EQ(o.two_sided, (std::vector<std::uint8_t>{1, 0, 1, 1, 1}));
}

// Batches in file order, each later one painting over the earlier: what the reader must give
// whether the batches follow one another or overlap.
TEST(Mesh, BatchesAgreeWithPaintingInFileOrder) {
    using test::MeshBatchRecord;
    const std::vector<std::vector<MeshBatchRecord>> cases = {
        {},
        {{.flags = 0x2, .index_count = 30, .base_vertex = 3}},
        {{.index_count = 6, .base_vertex = 1}, {.flags = 0x2, .index_count = 9, .first_index = 6, .base_vertex = 2}},
        // Touching, with an empty batch and one past the end between them.
        {{.index_count = 3, .base_vertex = 1}, {.index_count = 0, .first_index = 3, .base_vertex = 9},
         {.flags = 0x2, .index_count = 6, .first_index = 60, .base_vertex = 9},
         {.flags = 0x2, .index_count = 6, .first_index = 3, .base_vertex = 4}},
        // Apart but listed backwards.
        {{.index_count = 6, .first_index = 12, .base_vertex = 1}, {.flags = 0x2, .index_count = 6, .base_vertex = 2}},
        // Overlapping, nested and reaching past the end.
        {{.flags = 0x2, .index_count = 12, .first_index = 3, .base_vertex = 1},
         {.index_count = 3, .first_index = 6, .base_vertex = 2},
         {.flags = 0x2, .index_count = 300, .first_index = 12, .base_vertex = 65535}},
        // Index counts that are not whole triangles.
        {{.index_count = 5, .first_index = 1, .base_vertex = 1}, {.flags = 0x2, .index_count = 4, .first_index = 4, .base_vertex = 2}},
    };
    MeshFixture f;
    f.triangles = {{1, 2, 3}, {4, 5, 6}, {65500, 0, 1}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        f.batches = cases[c];
        // A copy, because f.triangles must keep its stored values: the fixture is written out
        // again further down and in the next case.
        auto triangles = f.triangles;
        std::vector<std::uint8_t> two_sided(triangles.size(), 0);
        // The expected answer is worked out the slow way in two passes. The first notes the last
        // batch to cover each triangle, the second applies that one batch, so no base can be added
        // twice.
        std::vector<int> owner(triangles.size(), -1);
        // First index and count are each divided by three and rounded down. First index 4 with
        // count 4 is therefore triangle 1 alone, although its indices reach into triangle 2.
        for (std::size_t b = 0; b < f.batches.size(); ++b)
            for (std::size_t t = f.batches[b].first_index / 3;
                 t < f.batches[b].first_index / 3 + f.batches[b].index_count / 3 && t < triangles.size(); ++t)
                owner[t] = static_cast<int>(b);
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            // A triangle that no batch covers keeps its stored corners and stays one-sided. In the
            // first case, without batches, that is all of them.
            if (owner[t] < 0) continue;
            const auto& b = f.batches[static_cast<std::size_t>(owner[t])];
            // The cast gives the 16-bit wrap, so a base of 65535 acts as minus one: 10 becomes 9.
            for (auto& corner : triangles[t]) corner = static_cast<std::uint16_t>(corner + b.base_vertex);
            two_sided[t] = (b.flags & 0x2) ? 1 : 0;
        }
        const auto m = read_fixture(f).value();
        EXPECT_EQ(m.triangles, triangles) << "case " << c;
        EXPECT_EQ(m.two_sided, two_sided) << "case " << c;
    }
}

TEST(Mesh, Labels) {
    auto labels_of = [](std::vector<std::uint8_t> data) {
        return read_mesh_labels(test::write_vtar({{"labels", 10, std::move(data)}}), "unit.msh");
    };
    test::ByteWriter w;
    // A label is its length, its characters and a closing zero byte. A length of 0 stands alone
    // with no zero byte after it and still yields an empty label, so label numbers do not shift.
    w.u32(3).raw("abc").u8(0).u32(0);
    EXPECT_EQ(labels_of(w.take()).value(), (std::vector<std::string>{"abc", ""}));
    // take() left the writer empty, so this starts a new member. Length 3 needs 4 + 3 + 1 = 8
    // bytes and only 6 are there.
    w.u32(3).raw("ab");
    EXPECT_EQ(error_of(labels_of(w.take())), "unit.msh: labels run 8 bytes into 6");
    // The first label fills 8 bytes, and the second would end at 8 + 4 + 4294967295 + 1 =
    // 4294967308. The sum needs 64 bits: in 32 it would wrap to 12, just the size of the member,
    // and the bad length would pass.
    w.u32(3).raw("a").u8(0).raw("b").u8(0).u32(0xFFFFFFFF);
    EXPECT_EQ(error_of(labels_of(w.take())), "unit.msh: labels run 4294967308 bytes into 12");
}

TEST(Mesh, LodSlots) {
    MeshNode n;
    n.part_slots.fill(kNoIndex);
    // Slots lie in groups of five, so group 1 starts at slot 5; here its levels 2 and 4 are
    // filled.
    n.part_slots[5 + 2] = 7;
    n.part_slots[5 + 4] = 3;
    // Level 0 is empty, so the first filled slot of the group stands in for it.
    EXPECT_EQ(node_lod_slot(n, 0, 1), 7);
    EXPECT_EQ(node_lod_slot(n, 1, 1), std::nullopt);
    EXPECT_EQ(node_lod_slot(n, 4, 1), 3);
    EXPECT_EQ(node_lod_slot(n, 5, 1), std::nullopt);
    // The search for level 0 ends with its own group; it does not run on from group 0 into slot 7.
    EXPECT_EQ(node_lod_slot(n, 0, 0), std::nullopt);
    n.part_slots[5] = 1;
    // Once level 0 has a part of its own, that part wins over the later ones.
    EXPECT_EQ(node_lod_slot(n, 0, 1), 1);
}

// Node 0 (root, at rest 5 up) shows part 0, triangles 0 and 1; node 1 (its child, turned half
// about z and 10 along x) shows part 1, triangle 1 again and triangle 2; a hidden node 2 shows
// part 2, triangle 3 with a corner past the positions. Node 3 slots a part that does not exist.
Mesh jointed_mesh() {
    MeshFixture f;
    f.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, -1}, {2, 2, -9}};
    // One UV for each of the five positions; with fewer the reader refuses the mesh.
    f.uv1.resize(5);
    f.triangles = {{0, 1, 2}, {1, 2, 3}, {3, 2, 1}, {4, 4, 900}};
    f.keys = {{{0, 0, 5}}, {{10, 0, 0}, 0, {0, 0, 0, 32767}}};
    f.nodes.resize(4);
    f.nodes[0].default_pose = 0;
    f.nodes[0].part_slots[0] = 0;
    f.nodes[1].parent = 0;
    f.nodes[1].default_pose = 1;
    f.nodes[1].part_slots[3] = 1;
    f.nodes[2].flags = kHiddenNode;
    f.nodes[2].part_slots[0] = 2;
    f.nodes[3].part_slots[0] = 9;
    f.parts = {{.first_triangle = 0, .triangle_count = 2}, {.first_triangle = 1, .triangle_count = 2},
               {.first_triangle = 3, .triangle_count = 60000}};
    return read_fixture(f).value();
}

TEST(MeshGeometry, VertexOwnersAndPosedVertices) {
    const Mesh m = jointed_mesh();
    // Vertices 1 and 2 are used by both nodes and go to the later one. The corner 900 and the
    // missing part 9 are skipped.
    EXPECT_EQ(vertex_node_map(m), (std::vector<std::int32_t>{0, 1, 1, 1, 2}));
    const auto posed = posed_mesh_vertices(m);
    ASSERT_EQ(posed.size(), 5u);
    EXPECT_EQ(posed[0], glm::dvec3(0, 0, 5));
    // Node 1's model pose: half a turn about z, then (10, 0, 5).
    EXPECT_EQ(posed[1], glm::dvec3(9, 0, 5));
    // (1, 1, -1) turned half about z is (-1, -1, -1), and adding (10, 0, 5) gives (9, -1, 4). Its
    // height of 4 is the lowest among the visible nodes.
    EXPECT_EQ(posed[3], glm::dvec3(9, -1, 4));
    // Node 2 is at the identity: its vertex stays as stored.
    EXPECT_EQ(posed[4], glm::dvec3(2, 2, -9));
    // The hidden node's vertex is not counted.
    EXPECT_EQ(lowest_posed_height(m), 4.0);
}

TEST(MeshGeometry, LowestHeightEdgeCases) {
    Mesh m = jointed_mesh();
    // Only node 0 stays, with part 0 and so vertices 0 to 3. Once it is hidden nothing is visible,
    // and the answer is no height rather than 0.
    m.nodes.resize(1);
    m.nodes[0].flags = kHiddenNode;
    EXPECT_EQ(lowest_posed_height(m), std::nullopt);
    m.nodes[0].flags = 0;
    m.positions[0].z = NAN;
    // default_pose still names key 0, which is now gone, so the node falls back to the identity.
    // The NaN height is passed over and vertex 3 gives -1.
    m.key_poses.clear();
    EXPECT_EQ(lowest_posed_height(m), -1.0);
    // When every height is NaN the result is NaN, not empty, so a caller must test for both.
    // Triangle 1 still names vertex 3, which no longer exists and is skipped.
    m.positions = {{0, 0, NAN}, {0, 0, NAN}, {0, 0, NAN}};
    EXPECT_TRUE(std::isnan(lowest_posed_height(m).value()));
}

// Every member cut at every length, and every directory word set huge, gives an error or a mesh,
// never a wild read; the geometry queries then run on whatever was read.
TEST(Mesh, DamagedArchives) {
    MeshFixture f = test::strip_mesh(6);
    f.keys = {{{0, 0, 1}}, {{1, 0, 0}, 1}};
    f.animation_map = {0, 1};
    f.frame_count = 2;
    f.nodes.push_back({.name = "arm", .parent = 0, .animation_slot = 0, .default_pose = 1});
    f.nodes[1].part_slots[0] = 0;
    f.labels = {"a", "", "b"};
    const auto members = test::mesh_members(f);
    // Both an error and a mesh are fine here, so nothing is compared. The queries run because a
    // mesh that was read may still hold indices pointing nowhere.
    auto exercise = [](Bytes bytes) {
        if (auto m = read_mesh(bytes, "d.msh")) {
            (void)lowest_posed_height(*m);
            (void)vertex_node_map(*m);
            for (std::size_t n = 0; n < m->nodes.size(); ++n) (void)blend_node_pose(*m, n, 0.5, 1.5, 0.5);
        }
        (void)read_mesh_labels(bytes, "d.msh");
    };
    for (std::size_t i = 0; i < members.size(); ++i)
        for (std::size_t n = 0; n < members[i].data.size(); ++n) {
            // A fresh copy each time, so that just one member is short and the others cannot hide
            // the effect.
            auto cut = members;
            cut[i].data.resize(n);
            exercise(test::write_vtar(cut));
        }
    const auto bytes = test::write_vtar(members);
    for (std::size_t i = 0; i < members.size(); ++i)
        for (std::size_t field : {0u, 4u, 8u, 12u, 56u})
            for (std::uint32_t word : {0xFFFFFFFFu, 0x80000000u, 0u}) {
                test::ByteWriter w;
                w.raw(bytes).patch_u32(test::vtar_entry_at(bytes, members.size(), i) + field, word);
                exercise(w.bytes());
            }
    // Record fields set huge: indices, counts and slots.
    for (std::size_t at = 16; at + 2 <= bytes.size(); at += 2) {
        auto copy = bytes;
        // Two 0xFF bytes make 65535, or -1 if signed, in a 16-bit field. Moving on by two bytes
        // and starting from a clean copy spoils one place at a time.
        copy[at] = copy[at + 1] = 0xFF;
        exercise(copy);
    }
}

}  // namespace
}  // namespace halvore::formats

#include "world/play/play_solids.hpp"
#include "world/play/readings.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "tests/world/mesh_fixture.hpp"
#include "tests/world/synthetic_game_fixture.hpp"

namespace halvore::world {
namespace {

constexpr std::uint16_t kNone = formats::kNoIndex;
constexpr std::uint32_t kNoLink = sim::kNoFaceLink;

using test_mesh::node_showing;

// A vector's coordinates as bits, for answers that must match to the bit.
std::array<std::uint32_t, 3> bits(glm::vec3 v) {
    return {std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y), std::bit_cast<std::uint32_t>(v.z)};
}

// A quad of two triangles shown by node 0, a degenerate triangle shown by node 1, node 2 showing
// nothing and node 3 showing the quad again (its part holds no pose for it).
std::shared_ptr<const formats::Mesh> test_mesh(bool bad_vertex = false) {
    auto m = std::make_shared<formats::Mesh>();
    m->positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}};
    m->triangles = {{0, 1, 2}, {0, 2, 3}, {4, 4, bad_vertex ? std::uint16_t{9} : std::uint16_t{4}}};
    m->triangle_flags = {0x20};
    m->triangle_links = {{1, kNone, 2}, {0, 5, kNone}, {0, 1, 2}};
    m->nodes = {node_showing(0), node_showing(1), node_showing(kNone), node_showing(0)};
    m->parts.resize(2);
    m->parts[0] = {.first_triangle = 0, .triangle_count = 2, .centre = {0.5f, 0.5f, 0}, .radius = 0.75f};
    m->parts[1] = {.first_triangle = 2, .triangle_count = 5, .centre = {2, 2, 2}, .radius = 0.5f};
    m->batches = {{.batch_flags = 0x10, .material = 2, .index_count = 3, .first_index = 0},
                  {.batch_flags = 0x08, .material = 0, .index_count = 3, .first_index = 3}};
    return m;
}

formats::Pose turned_quarter(glm::dvec3 at) {
    const double h = std::sqrt(0.5);
    return {at, formats::Quat{h, 0, 0, h}};
}

sim::Part test_part(bool bad_vertex = false) {
    sim::Part p;
    p.mesh = test_mesh(bad_vertex);
    p.nodes = {turned_quarter({10, 0, 0}), formats::Pose{}, formats::Pose{}};  // node 3 has no pose
    p.scale = 2;
    return p;
}

glm::vec3 placed(const formats::Pose& pose, glm::vec3 v, float scale) {
    return glm::vec3(formats::apply_pose(pose, glm::dvec3(v * scale)));
}

TEST(PlaySolids, FacesNodesLinksAndBatches) {
    const sim::Part part = test_part();
    const sim::Solid solid = solid_from_parts(std::span(&part, 1), {1, 2, 3}, 9, true);
    EXPECT_EQ(solid.centre, glm::vec3(1, 2, 3));
    EXPECT_EQ(solid.radius, 9);
    EXPECT_TRUE(solid.ground);
    EXPECT_TRUE(solid.present);
    EXPECT_EQ(solid.mass, 0);

    ASSERT_EQ(solid.faces.size(), 3u);
    ASSERT_EQ(solid.nodes.size(), 2u);  // node 2 shows nothing, node 3 has no pose
    EXPECT_EQ(solid.nodes[0].faces, (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(solid.nodes[1].faces, (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_EQ(solid.nodes[1].node, 1u);
    EXPECT_FALSE(solid.nodes[0].open);
    EXPECT_EQ(solid.nodes[0].pose, part.nodes[0]);
    EXPECT_EQ(solid.nodes[0].radius, 1.5f);
    EXPECT_EQ(solid.nodes[0].centre, placed(part.nodes[0], {0.5f, 0.5f, 0}, 2));

    const sim::SolidFace& f0 = solid.faces[0];
    EXPECT_EQ(f0.b, placed(part.nodes[0], {1, 0, 0}, 2));
    EXPECT_NEAR(f0.b.x, 10, 1e-5);
    EXPECT_NEAR(f0.b.y, 2, 1e-5);
    EXPECT_NEAR(f0.normal.z, 1, 1e-6);
    EXPECT_EQ(f0.triangle_flags, 0x20);
    EXPECT_EQ(f0.batch_flags, 0x10u);
    EXPECT_EQ(f0.skin, (std::optional<std::pair<std::uint8_t, std::uint16_t>>({0, 2})));
    EXPECT_FALSE(f0.surface);
    EXPECT_EQ(f0.links, (std::array<std::uint32_t, 3>{1, kNoLink, kNoLink}));

    const sim::SolidFace& f1 = solid.faces[1];
    EXPECT_EQ(f1.triangle_flags, 0);  // the mesh has flags for triangle 0 alone
    EXPECT_EQ(f1.batch_flags, 0x08u);
    EXPECT_EQ(f1.links, (std::array<std::uint32_t, 3>{0, kNoLink, kNoLink}));

    // The degenerate triangle: no normal, no batch, and its links lie outside its own part.
    const sim::SolidFace& f2 = solid.faces[2];
    EXPECT_EQ(f2.normal, glm::vec3(0));
    EXPECT_EQ(f2.batch_flags, 0u);
    EXPECT_FALSE(f2.skin);
    EXPECT_EQ(f2.links, (std::array<std::uint32_t, 3>{kNoLink, kNoLink, 2}));
}

TEST(PlaySolids, StoredNormalsAreTurnedWithTheNode) {
    sim::Part part = test_part();
    auto mesh = std::make_shared<formats::Mesh>(*part.mesh);
    mesh->triangle_normals = {{1, 0, 0}};
    part.mesh = mesh;
    const sim::Solid solid = solid_from_parts(std::span(&part, 1), {}, 0, false);
    EXPECT_NEAR(solid.faces[0].normal.x, 0, 1e-6);
    EXPECT_NEAR(solid.faces[0].normal.y, 1, 1e-6);
    EXPECT_NEAR(solid.faces[1].normal.z, 1, 1e-6);  // past the stored normals: from the corners
}

TEST(PlaySolids, DestroyedNodesAndBadVerticesContributeNoFaces) {
    sim::Part part = test_part(true);
    sim::Life life;
    life.nodes.resize(2);
    life.nodes[0].status = sim::kNodeHidden;
    part.life = life;
    const sim::Solid solid = solid_from_parts(std::span(&part, 1), {}, 0, false);
    ASSERT_EQ(solid.nodes.size(), 1u);
    EXPECT_EQ(solid.nodes[0].node, 1u);
    EXPECT_EQ(solid.nodes[0].faces, (std::pair<std::size_t, std::size_t>{0, 0}));
    EXPECT_TRUE(solid.faces.empty());
}

// A machine's builds keep for each mesh whether a node's triangles name only vertices it holds: a
// mesh made where one of the other kind stood answers for itself, as a plain build does.
TEST(PlaySolids, MachineBuildsKeepEachMeshsOwnVertexCheck) {
    for (int round = 0; round < 6; ++round) {
        const bool bad = round % 2 == 1;
        const std::vector<sim::Part> parts{test_part(bad)};
        sim::Solid solid;
        rebuild_standing_from_parts(solid, parts, {}, 1, false);
        const sim::Solid plain = solid_from_parts(parts, {}, 0, false);
        ASSERT_EQ(solid.nodes.size(), plain.nodes.size()) << round;
        for (std::size_t n = 0; n < plain.nodes.size(); ++n)
            EXPECT_EQ(solid.nodes[n].faces, plain.nodes[n].faces) << round << " " << n;
        EXPECT_EQ(solid.faces.size(), bad ? 2u : 3u) << round;
    }
}

TEST(PlaySolids, RangesPastTheTrianglesAreCut) {
    sim::Part part = test_part();
    auto mesh = std::make_shared<formats::Mesh>(*part.mesh);
    mesh->parts[0].first_triangle = 40;                  // past every triangle
    mesh->batches = {{.material = 1, .index_count = 4}};  // one whole triangle and a stray index
    mesh->triangle_links = {};
    part.mesh = mesh;
    const sim::Solid solid = solid_from_parts(std::span(&part, 1), {}, 0, false);
    ASSERT_EQ(solid.nodes.size(), 2u);
    EXPECT_EQ(solid.nodes[0].faces, (std::pair<std::size_t, std::size_t>{0, 0}));
    ASSERT_EQ(solid.faces.size(), 1u);
    EXPECT_EQ(solid.faces[0].links, (std::array<std::uint32_t, 3>{kNoLink, kNoLink, kNoLink}));
    EXPECT_FALSE(solid.faces[0].skin);  // triangle 2 lies past the batch's one triangle
}

TEST(PlaySolids, SurfacesComeFromTheNamedMaterials) {
    formats::MaterialLibrary materials;
    materials.materials.push_back({.name = "METAL", .surface_value = 0.25f, .surface_kind = 5});
    materials.index["METAL"] = 0;

    std::vector<sim::Part> parts(257, test_part());
    const PartMaterialNames names(257, std::vector<std::string>{"absent", "x", "metal.1"});
    const sim::Solid solid = solid_from_parts_with_materials(parts, {}, 0, false, &names, materials);
    ASSERT_EQ(solid.faces.size(), 257u * 3);
    EXPECT_EQ(solid.faces[0].surface, std::optional<std::uint8_t>(5));
    EXPECT_EQ(solid.faces[0].damage_rate, 0.25f);
    EXPECT_FALSE(solid.faces[1].surface);  // "absent"
    EXPECT_EQ(solid.faces[1].damage_rate, 0.0f);
    const sim::SolidFace& last = solid.faces[256 * 3];
    EXPECT_FALSE(last.skin);
    EXPECT_EQ(last.batch_flags, 0x10u);
    EXPECT_EQ(last.surface, std::optional<std::uint8_t>(5));
    EXPECT_EQ(solid.faces[255 * 3].skin, (std::optional<std::pair<std::uint8_t, std::uint16_t>>({255, 2})));
    EXPECT_EQ(solid.nodes.back().part, 256u);

    const std::vector<PartMaterialNames> table{{}, names};
    EXPECT_EQ(solid_from_kind_parts(std::span(parts).first(1), {}, 0, false, table, 1, materials).faces[0].surface,
              std::optional<std::uint8_t>(5));
    EXPECT_FALSE(solid_from_kind_parts(std::span(parts).first(1), {}, 0, false, table, 0, materials).faces[0].surface);
    EXPECT_FALSE(solid_from_kind_parts(std::span(parts).first(1), {}, 0, false, table, 2, materials).faces[0].surface);
}

TEST(PlaySolids, BuildsAreRepeatable) {
    const sim::Part part = test_part();
    const sim::Solid a = solid_from_parts(std::span(&part, 1), {}, 0, false);
    const sim::Solid b = solid_from_parts(std::span(&part, 1), {}, 0, false);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (std::size_t i = 0; i < a.faces.size(); ++i) {
        EXPECT_EQ(a.faces[i].a, b.faces[i].a);
        EXPECT_EQ(a.faces[i].normal, b.faces[i].normal);
        EXPECT_EQ(a.faces[i].links, b.faces[i].links);
    }
}

// The faces as a plain scan gives them: every corner placed, every batch searched and every
// surface looked up, face by face.
std::vector<sim::SolidFace> faces_by_scan(std::span<const sim::Part> parts, const PartMaterialNames& names,
                                          const formats::MaterialLibrary& materials) {
    std::vector<sim::SolidFace> faces;
    for (std::size_t j = 0; j < parts.size(); ++j) {
        const formats::Mesh& mesh = *parts[j].mesh;
        for (std::size_t k = 0; k < mesh.nodes.size() && k < parts[j].nodes.size(); ++k) {
            const auto piece = sim::part_stage_node(parts[j], k);
            if (!piece || *piece >= mesh.parts.size()) continue;
            const formats::Pose& pose = parts[j].nodes[k];
            const std::size_t first = std::min<std::size_t>(mesh.parts[*piece].first_triangle, mesh.triangles.size());
            const std::size_t end = std::min<std::size_t>(first + mesh.parts[*piece].triangle_count, mesh.triangles.size());
            const std::size_t start = faces.size();
            for (std::size_t m = first; m < end; ++m) {
                sim::SolidFace f;
                f.a = placed(pose, mesh.positions[mesh.triangles[m][0]], parts[j].scale);
                f.b = placed(pose, mesh.positions[mesh.triangles[m][1]], parts[j].scale);
                f.c = placed(pose, mesh.positions[mesh.triangles[m][2]], parts[j].scale);
                const glm::vec3 n = glm::cross(f.b - f.a, f.c - f.a);
                const float r = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                f.normal = r > 0 && std::isfinite(r) ? n * r : glm::vec3(0);
                for (const formats::MeshBatch& batch : mesh.batches) {
                    if (m < batch.first_index / 3 || m >= batch.first_index / 3 + batch.index_count / 3) continue;
                    f.batch_flags = batch.batch_flags;
                    f.skin = std::pair{static_cast<std::uint8_t>(j), batch.material};
                    if (batch.material < names[j].size())
                        if (const formats::Material* found = formats::find_material(materials, names[j][batch.material]))
                            f.surface = found->surface_kind, f.damage_rate = found->surface_value;
                    break;
                }
                for (std::size_t e = 0; e < 3; ++e) {
                    const std::uint16_t link = mesh.triangle_links[m][e];
                    if (link != kNone && link >= first && link < end)
                        f.links[e] = static_cast<std::uint32_t>(start - first + link);
                }
                faces.push_back(f);
            }
        }
    }
    return faces;
}

TEST(PlaySolids, FacesMatchAPlainScanOnRandomMeshes) {
    formats::MaterialLibrary materials;
    for (std::uint8_t k = 0; k < 3; ++k) {
        const std::string name(1, static_cast<char>('A' + k));
        materials.materials.push_back({.name = name, .surface_value = 0.5f * k, .surface_kind = k});
        materials.index[name] = k;
    }
    std::mt19937 random(11);
    const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
    for (int round = 0; round < 20; ++round) {
        std::vector<sim::Part> parts(1 + below(3));
        PartMaterialNames names;
        for (sim::Part& part : parts) {
            auto mesh = std::make_shared<formats::Mesh>();
            const std::uint32_t vertices = 3 + below(12), triangles = 1 + below(20);
            for (std::uint32_t v = 0; v < vertices; ++v)
                mesh->positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
            for (std::uint32_t t = 0; t < triangles; ++t) {
                const auto corner = [&] { return static_cast<std::uint16_t>(below(vertices)); };
                const auto link = [&] { return below(4) == 0 ? kNone : static_cast<std::uint16_t>(below(triangles)); };
                mesh->triangles.push_back({corner(), corner(), corner()});
                mesh->triangle_links.push_back({link(), link(), link()});
            }
            for (std::uint32_t b = below(5); b > 0; --b)  // overlapping, and some past the triangles
                mesh->batches.push_back({.batch_flags = below(256), .material = static_cast<std::uint8_t>(below(4)),
                                         .index_count = static_cast<std::uint16_t>(below(3 * triangles + 6)),
                                         .first_index = static_cast<std::uint16_t>(below(3 * triangles))});
            const std::uint32_t pieces = 1 + below(4);
            for (std::uint32_t k = 0; k < pieces; ++k) {
                const std::uint32_t first = below(triangles);
                mesh->parts.push_back({.first_triangle = static_cast<std::uint16_t>(first),
                                       .triangle_count = static_cast<std::uint16_t>(below(triangles + 2 - first))});
            }
            for (std::uint32_t k = 1 + below(5); k > 0; --k) {
                mesh->nodes.push_back(node_showing(below(5) == 0 ? kNone : static_cast<std::uint16_t>(below(pieces + 1))));
                part.nodes.push_back(turned_quarter({coordinate(random), coordinate(random), 0}));
                if (below(2)) part.nodes.back().rotation = formats::Quat{0.6, 0.0, 0.8, 0.0};
            }
            part.scale = 0.5f + static_cast<float>(below(4));
            part.mesh = mesh;
            names.push_back({"a", "b.x", "none", "c"});
        }
        const std::vector<sim::SolidFace> expected = faces_by_scan(parts, names, materials);
        const sim::Solid solid = solid_from_parts_with_materials(parts, {}, 0, false, &names, materials);
        ASSERT_EQ(solid.faces.size(), expected.size()) << round;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const sim::SolidFace &got = solid.faces[i], &want = expected[i];
            EXPECT_TRUE(got.a == want.a && got.b == want.b && got.c == want.c && got.normal == want.normal) << round << " " << i;
            EXPECT_EQ(got.batch_flags, want.batch_flags) << round << " " << i;
            EXPECT_EQ(got.skin, want.skin) << round << " " << i;
            EXPECT_EQ(got.surface, want.surface) << round << " " << i;
            EXPECT_EQ(got.damage_rate, want.damage_rate) << round << " " << i;
            EXPECT_EQ(got.links, want.links) << round << " " << i;
        }
        // A machine's builds, the first making each mesh part's kept faces and the second copying
        // them, give the same faces with no surface.
        for (int build = 0; build < 2; ++build) {
            sim::Solid machine;
            rebuild_standing_from_parts(machine, parts, {}, 0, false);
            sim::place_all_corners(machine);
            ASSERT_EQ(machine.faces.size(), expected.size()) << round;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const sim::SolidFace &got = machine.faces[i], &want = expected[i];
                EXPECT_TRUE(got.a == want.a && got.b == want.b && got.c == want.c && got.normal == want.normal)
                    << round << " " << i;
                EXPECT_TRUE(got.triangle_flags == want.triangle_flags && got.batch_flags == want.batch_flags &&
                            got.skin == want.skin && got.links == want.links && !got.surface && got.damage_rate == 0)
                    << round << " " << build << " " << i;
            }
        }
    }
}

// A machine's solid made again step after step, while nodes move, change their damage stage and
// a part changes its scale: each time what a build from nothing gives, to the bit, while a node
// that stood still keeps its faces untouched.
TEST(PlaySolids, MachineRebuildsReposeOnlyTheNodesThatMoved) {
    std::vector<sim::Part> parts{test_part(), test_part()};
    parts[1].nodes.push_back(formats::Pose{});
    for (sim::Part& part : parts) {
        part.life = sim::Life{};
        part.life->nodes.assign(4, sim::NodeLife{.stages = 1});
    }
    sim::Solid kept;
    rebuild_standing_from_parts(kept, parts, {}, 1, false);
    std::mt19937 random(5);
    for (int step = 0; step < 40; ++step) {
        const std::size_t j = random() % 2, k = random() % parts[j].nodes.size();
        const auto change = random() % 4;  // 0 and 1 only move a node
        switch (change) {
            case 0: parts[j].nodes[k].translation.x += 0.25; break;
            case 1: parts[j].nodes[k].rotation = formats::Quat{0.6, 0.0, 0.8, 0.0}; break;
            case 2: parts[j].life->nodes[k].status ^= sim::kNodeHidden; break;
            default: parts[j].scale = parts[j].scale == 2.0f ? 3.0f : 2.0f;
        }
        // The other part's first node stands still: a mark on its first face stays when only a
        // node moved.
        const std::size_t other = 1 - j;
        const auto marked = std::find_if(kept.nodes.begin(), kept.nodes.end(), [&](const sim::SolidNode& n) {
            return n.part == other && n.node == 0 && n.faces.first < n.faces.second;
        });
        const std::size_t face = marked != kept.nodes.end() ? marked->faces.first : kept.faces.size();
        if (face < kept.faces.size()) kept.faces[face].damage_rate = 7.0f;
        rebuild_standing_from_parts(kept, parts, {}, 1, false);
        sim::Solid fresh;
        rebuild_standing_from_parts(fresh, parts, {}, 1, false);
        // A stage change of a node that shows no faces keeps the mark too.
        if (face < kept.faces.size()) {
            if (change < 2) {
                EXPECT_EQ(kept.faces[face].damage_rate, 7.0f) << step;
            }
            if (face < fresh.faces.size()) kept.faces[face].damage_rate = fresh.faces[face].damage_rate;
        }
        ASSERT_EQ(kept.faces.size(), fresh.faces.size()) << step;
        ASSERT_EQ(kept.nodes.size(), fresh.nodes.size()) << step;
        for (std::size_t i = 0; i < fresh.faces.size(); ++i) {
            const sim::SolidFace &got = kept.faces[i], &want = fresh.faces[i];
            EXPECT_TRUE(bits(got.a) == bits(want.a) && bits(got.b) == bits(want.b) && bits(got.c) == bits(want.c) &&
                        bits(got.normal) == bits(want.normal))
                << step << " " << i;
            EXPECT_TRUE(got.links == want.links && got.skin == want.skin && got.batch_flags == want.batch_flags &&
                        got.triangle_flags == want.triangle_flags && got.damage_rate == want.damage_rate)
                << step << " " << i;
        }
        for (std::size_t n = 0; n < fresh.nodes.size(); ++n) {
            // Reaches are worked out when a sweep needs them: both as a sweep would see them.
            const sim::SolidNode &got = sim::node_reach(kept, kept.nodes[n]),
                                 &want = sim::node_reach(fresh, fresh.nodes[n]);
            EXPECT_TRUE(bits(got.centre) == bits(want.centre) && got.radius == want.radius &&
                        got.faces == want.faces && got.pose == want.pose && bits(got.reach_min) == bits(want.reach_min) &&
                        bits(got.reach_max) == bits(want.reach_max))
                << step << " " << n;
        }
    }
}

// A node standing still whose damage level gives it another mesh part is built again: at level 1
// one of another radius, at level 2 one of level 0's radius and other triangles.
TEST(PlaySolids, MachineRebuildsFollowANodesMeshPartThroughItsLevels) {
    auto mesh = std::make_shared<formats::Mesh>(*test_mesh());
    mesh->parts.push_back({.first_triangle = 1, .triangle_count = 1, .centre = {1, 0, 0}, .radius = 0.75f});
    mesh->nodes[0].part_slots[5] = 1;
    mesh->nodes[0].part_slots[10] = 2;
    std::vector<sim::Part> parts{test_part()};
    parts[0].mesh = mesh;
    parts[0].life = sim::Life{};
    parts[0].life->nodes.assign(4, sim::NodeLife{.stages = 3});
    sim::Solid kept;
    rebuild_standing_from_parts(kept, parts, {}, 1, false);
    for (const std::uint8_t stage : {1, 2, 0, 2, 1, 0}) {
        parts[0].life->nodes[0].stage = stage;
        rebuild_standing_from_parts(kept, parts, {}, 1, false);
        sim::Solid fresh;
        rebuild_standing_from_parts(fresh, parts, {}, 1, false);
        sim::place_all_corners(kept);
        sim::place_all_corners(fresh);
        ASSERT_EQ(kept.faces.size(), fresh.faces.size()) << int{stage};
        for (std::size_t i = 0; i < fresh.faces.size(); ++i)
            EXPECT_TRUE(bits(kept.faces[i].a) == bits(fresh.faces[i].a) && kept.faces[i].links == fresh.faces[i].links)
                << int{stage} << " " << i;
        ASSERT_EQ(kept.nodes.size(), fresh.nodes.size()) << int{stage};
        ASSERT_TRUE(kept.sources && kept.sources->size() == kept.nodes.size()) << int{stage};
        for (std::size_t n = 0; n < fresh.nodes.size(); ++n)
            EXPECT_TRUE(kept.nodes[n].faces == fresh.nodes[n].faces &&
                        bits(kept.nodes[n].centre) == bits(fresh.nodes[n].centre) &&
                        kept.nodes[n].piece == fresh.nodes[n].piece &&
                        kept.nodes[n].piece == (*kept.sources)[n].piece &&
                        kept.nodes[n].piece == sim::part_stage_node(parts[0], kept.nodes[n].node))
                << int{stage} << " " << n;
    }
}

// A box of twelve triangles with the mesh's own outward normals, shown by three nodes.
std::shared_ptr<const formats::Mesh> box_mesh() {
    auto m = std::make_shared<formats::Mesh>();
    for (int k = 0; k < 8; ++k) m->positions.push_back({k & 1 ? 1.0f : -1.0f, k & 2 ? 0.5f : -0.5f, k & 4 ? 2.0f : 0.0f});
    const std::array<std::array<std::uint16_t, 4>, 6> sides{{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
    for (const auto& q : sides) {
        m->triangles.push_back({q[0], q[1], q[2]});
        m->triangles.push_back({q[0], q[2], q[3]});
        for (int k = 0; k < 2; ++k) {
            const auto& t = m->triangles[m->triangles.size() - 2 + static_cast<std::size_t>(k)];
            m->triangle_normals.push_back(glm::normalize(glm::cross(m->positions[t[1]] - m->positions[t[0]],
                                                                    m->positions[t[2]] - m->positions[t[0]])));
        }
    }
    m->nodes = {node_showing(0), node_showing(0), node_showing(0)};
    m->parts = {{.first_triangle = 0, .triangle_count = 12, .centre = {0, 0, 1}, .radius = 2.5f}};
    return m;
}

// What a mesh part's faces are in their own frame is worked out only from what the mesh holds:
// a missing normal or corner, or a normal that is not a number, leaves it unknown.
TEST(PlaySolids, LocalFacesOnlyFromWholeMeshes) {
    const auto with = [](auto change) {
        auto m = std::make_shared<formats::Mesh>(*box_mesh());
        change(*m);
        return sim::local_faces(*m, 0, m->triangles.size(), 2.0f);
    };
    const auto whole = with([](formats::Mesh&) {});
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->lo.x <= -2.0f && whole->lo.z <= 0.0f && whole->hi.y >= 1.0f && whole->hi.z >= 4.0f);
    EXPECT_TRUE(whole->longest >= std::sqrt(4.0f * 4.0f + 4.0f * 4.0f) && whole->off < 1e-5f && whole->flat > 0.3f);
    EXPECT_FALSE(with([](formats::Mesh& m) { m.triangle_normals.pop_back(); }));
    EXPECT_FALSE(with([](formats::Mesh& m) { m.triangles[3][1] = 8; }));
    EXPECT_FALSE(with([](formats::Mesh& m) { m.triangle_normals[5].y = NAN; }));
    EXPECT_FALSE(with([](formats::Mesh& m) { m.positions[2].x = 2e4f; }));
}

// The local faces a machine's solid keeps are worked out once per mesh, range and scale: each
// build's are the ones worked out afresh, as meshes come and go, and the same mesh stands at other
// scales or beside a copy of itself.
TEST(PlaySolids, KeptLocalFacesAreTheMeshesOwn) {
    const auto same = [](const std::optional<sim::LocalFaces>& a, const std::optional<sim::LocalFaces>& b) {
        if (!a || !b) return !a && !b;
        const auto bits = [](const sim::LocalFaces& l) {
            return std::array{std::bit_cast<std::uint32_t>(l.lo.x), std::bit_cast<std::uint32_t>(l.lo.y),
                              std::bit_cast<std::uint32_t>(l.lo.z), std::bit_cast<std::uint32_t>(l.hi.x),
                              std::bit_cast<std::uint32_t>(l.hi.y), std::bit_cast<std::uint32_t>(l.hi.z),
                              std::bit_cast<std::uint32_t>(l.off), std::bit_cast<std::uint32_t>(l.longest),
                              std::bit_cast<std::uint32_t>(l.shortest), std::bit_cast<std::uint32_t>(l.flat)};
        };
        return bits(*a) == bits(*b);
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.5f, 2.0f);
    int known = 0;
    for (int round = 0; round < 24; ++round) {
        auto mesh = std::make_shared<formats::Mesh>(*box_mesh());
        for (glm::vec3& p : mesh->positions) p *= unit(random);
        if (round % 4 == 1) mesh->triangle_normals[3] = glm::vec3(NAN);
        mesh->parts.push_back({.first_triangle = 2, .triangle_count = 6, .centre = {0, 0, 1}, .radius = 2.5f});
        mesh->nodes[1] = node_showing(1);
        const std::shared_ptr<const formats::Mesh> copy = std::make_shared<formats::Mesh>(*mesh);
        for (const float scale : {1.5f, round % 3 == 0 ? 1.5f : 0.75f}) {
            for (const auto& shown : {std::shared_ptr<const formats::Mesh>(mesh), copy}) {
                std::vector<sim::Part> parts(1);
                parts[0].mesh = shown;
                parts[0].nodes.assign(3, formats::Pose{});
                parts[0].scale = scale;
                sim::Solid solid;
                rebuild_standing_from_parts(solid, parts, {}, 1, false);
                ASSERT_TRUE(solid.sources);
                ASSERT_EQ(solid.sources->size(), 3u);
                for (std::size_t n = 0; n < 3; ++n) {
                    const sim::SolidNode& node = solid.nodes[n];
                    const std::size_t first = shown->parts[(*solid.sources)[n].piece].first_triangle;
                    const auto fresh = sim::local_faces(*shown, first, node.faces.second - node.faces.first, scale);
                    EXPECT_TRUE(same((*solid.sources)[n].local, fresh)) << round << " " << n;
                    EXPECT_TRUE((*solid.sources)[n].vertices ==
                                sim::named_vertices(*shown, first, node.faces.second - node.faces.first))
                        << round << " " << n;
                    const auto [lowest, highest] = *(*solid.sources)[n].vertices;
                    const auto run = sim::scaled_run(*shown, lowest, highest, node.faces.second - node.faces.first, scale);
                    const auto& kept = (*solid.sources)[n].run;
                    EXPECT_TRUE(kept && run ? kept->first == run->first && kept->count == run->count &&
                                                  kept->x == run->x && kept->y == run->y && kept->z == run->z
                                            : !kept && !run)
                        << round << " " << n;
                    known += fresh.has_value();
                }
            }
        }
    }
    EXPECT_GT(known, 150);
}

// Faces whose mesh normals are the same to the bit share one turning: each face is handed its own
// normal back, the lanes are filled with the last, and a part whose faces share too few to save a
// lane, or lack normals, keeps no set.
TEST(PlaySolids, DistinctNormalsHandEachFaceItsOwn) {
    auto mesh = std::make_shared<formats::Mesh>(*box_mesh());
    mesh->triangle_normals[1] = mesh->triangle_normals[0] * glm::vec3(-1.0f, -1.0f, 1.0f);  // zeros of the other sign
    const auto set = sim::distinct_normals(*mesh, 0, 12);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->of_face.size(), 12u);
    ASSERT_EQ(set->x.size(), 8u);  // seven kinds, the last repeated
    ASSERT_TRUE(set->y.size() == 8u && set->z.size() == 8u);
    for (std::size_t i = 0; i < 12; ++i) {
        const std::uint32_t k = set->of_face[i];
        ASSERT_LT(k, 7u);
        const glm::vec3 n(static_cast<float>(set->x[k]), static_cast<float>(set->y[k]), static_cast<float>(set->z[k]));
        EXPECT_EQ(bits(n), bits(mesh->triangle_normals[i])) << i;
    }
    EXPECT_TRUE(set->x[7] == set->x[6] && set->y[7] == set->y[6] && set->z[7] == set->z[6]);
    EXPECT_EQ(sim::distinct_normals(*mesh, 4, 8)->x.size(), 4u);  // a range of the part's faces

    auto uneven = std::make_shared<formats::Mesh>(*mesh);
    for (std::size_t i = 0; i < 12; ++i) uneven->triangle_normals[i].x += 1e-3f * static_cast<float>(i + 1);
    EXPECT_FALSE(sim::distinct_normals(*uneven, 0, 12));
    mesh->triangle_normals.pop_back();
    EXPECT_FALSE(sim::distinct_normals(*mesh, 0, 12));
    EXPECT_FALSE(sim::distinct_normals(*mesh, 0, 0));
}

// The box as one part of three nodes at the origin, its first mesh normal unfit (a coordinate
// too small to turn), and the kept solid built from it.
sim::Solid kept_box_with_an_unfit_normal(std::vector<sim::Part>& parts) {
    parts.assign(1, {});
    auto mesh = std::make_shared<formats::Mesh>(*box_mesh());
    mesh->triangle_normals[0].x = 1e-25f;
    parts[0].mesh = mesh;
    parts[0].nodes.assign(3, formats::Pose{});
    parts[0].scale = 1.5f;
    sim::Solid kept;
    rebuild_standing_from_parts(kept, parts, {}, 1, false);
    return kept;
}

// A machine's re-posed nodes keep their corners and normals until something reads them, and the
// sweeps skip nodes by reaches from the pose alone: the sweeps answer, to the bit, as over a solid
// built afresh at each pose, the reach from the pose holds the one from the faces (none when a
// normal turned by the pose is unfit, as one of the box's is while it stands unturned), and the
// normals the reach turns and the corners placed late are the fresh ones.
TEST(PlaySolids, LateCornersAndReachesFromThePoseAnswerAsAFreshBuild) {
    std::vector<sim::Part> parts;
    sim::Solid kept = kept_box_with_an_unfit_normal(parts);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int late = 0, stale = 0, posed = 0, refused = 0, crossed = 0, pushed = 0;
    for (int round = 0; round < 40; ++round) {
        for (std::size_t k = 0; k < 3; ++k) {
            formats::Pose& pose = parts[0].nodes[k];
            if (random() % 4 == 0) continue;  // stands still
            pose.translation = glm::dvec3(unit(random), unit(random), unit(random)) * 4.0 + glm::dvec3(300, -120, 5);
            if (random() % 3 == 0) continue;  // the same rotation: its normals stand
            formats::Quat& q = pose.rotation;
            q = {unit(random), unit(random), unit(random), unit(random)};
            const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            const double by = round % 7 == 3 ? 1.2 : 1.0;  // not a unit: no reach from the pose
            q = {by * q.w / length, by * q.x / length, by * q.y / length, by * q.z / length};
            if (random() % 5 == 0) q = formats::Quat{};
        }
        rebuild_standing_from_parts(kept, parts, {}, 1, false);
        // Without face sources: the sweeps skip its nodes only by the reaches from the faces.
        const sim::Solid fresh = solid_from_parts(parts, {}, 1, false);
        ASSERT_EQ(kept.nodes.size(), 3u);
        for (std::size_t n = 0; n < 3; ++n) {
            const sim::SolidNode& node = kept.nodes[n];
            late += node.corners_stale;
            stale += node.normals_stale;
            if (!node.corners_stale) continue;
            sim::SolidNode faces_reach = fresh.nodes[n];
            sim::bound_node_reach(fresh, faces_reach);
            if (!sim::bound_posed_reach(kept, node)) {
                refused += faces_reach.reach_min.x == -std::numeric_limits<float>::infinity();
                continue;
            }
            EXPECT_TRUE(node.corners_stale) << round;  // the reach asked no corner
            ++posed;
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(kept.nodes[n].reach_min[i] <= faces_reach.reach_min[i] &&
                            kept.nodes[n].reach_max[i] >= faces_reach.reach_max[i])
                    << round << " " << n;
        }
        for (int k = 0; k < 60; ++k) {
            const sim::SolidFace& f = fresh.faces[random() % fresh.faces.size()];
            const glm::vec3 d(unit(random), unit(random), unit(random));
            const glm::vec3 at = f.a + (f.b - f.a) * 0.3f + (f.c - f.a) * 0.3f;
            const glm::vec3 s = k % 3 == 0 ? at + glm::vec3(unit(random), unit(random), 0) * 9.0f : at - d * 0.4f;
            const glm::vec3 e = s + d;
            const float r = 0.2f + 0.8f * static_cast<float>(k % 5) / 4.0f;
            for (const bool strict : {false, true}) {
                const glm::vec3 late_push = sim::sweep_solids(s, e, r, kept, strict);
                const glm::vec3 push = sim::sweep_solids(s, e, r, fresh, strict);
                ASSERT_EQ(bits(late_push), bits(push)) << round << " " << k;
                pushed += push != glm::vec3(0.0f);
                crossed += glm::length(push - (s - e)) < 1e-6f;
            }
        }
        sim::place_all_corners(kept);
        ASSERT_EQ(kept.faces.size(), fresh.faces.size());
        for (std::size_t i = 0; i < fresh.faces.size(); ++i)
            EXPECT_TRUE(bits(kept.faces[i].a) == bits(fresh.faces[i].a) && bits(kept.faces[i].b) == bits(fresh.faces[i].b) &&
                        bits(kept.faces[i].c) == bits(fresh.faces[i].c) &&
                        bits(kept.faces[i].normal) == bits(fresh.faces[i].normal))
                << round << " " << i;
    }
    EXPECT_GT(late, 60);
    EXPECT_GT(stale, 30);
    EXPECT_GT(posed, 40);
    EXPECT_GT(refused, 3);
    EXPECT_GT(pushed, 800);
    EXPECT_GT(crossed, 120);
}

// The reach from the pose of the node asked is worked out with those of the next stale nodes: each
// is the one it would get when asked alone, to the bit, one left unknown stays stale with its asks,
// and nodes past the lanes, open ones or those already known are left as they were.
TEST(PlaySolids, ReachesWorkedOutTogetherAreEachNodesOwn) {
    std::vector<sim::Part> parts(3);
    for (sim::Part& part : parts) {
        part.mesh = box_mesh();
        part.nodes.assign(3, formats::Pose{});
        part.scale = 1.25f;
    }
    sim::Solid kept;
    rebuild_standing_from_parts(kept, parts, {}, 1, false);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int together = 0, unknown = 0;
    for (int round = 0; round < 30; ++round) {
        for (sim::Part& part : parts)
            for (formats::Pose& pose : part.nodes) {
                pose.translation = glm::dvec3(unit(random), unit(random), unit(random)) * 50.0;
                formats::Quat& q = pose.rotation;
                q = {unit(random), unit(random), unit(random), unit(random)};
                const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
                const double by = random() % 4 == 0 ? 1.2 : 1.0;  // not a unit: no reach from the pose
                q = {by * q.w / length, by * q.x / length, by * q.y / length, by * q.z / length};
            }
        rebuild_standing_from_parts(kept, parts, {}, 1, false);
        ASSERT_EQ(kept.nodes.size(), 9u);
        const std::size_t asked = static_cast<std::size_t>(round % 3);
        sim::Solid all = kept;
        all.nodes[asked + 2].open = true;
        all.nodes[asked + 3].reach_min.x = 7.0f;
        sim::bound_posed_reach(all, all.nodes[asked]);
        std::size_t lanes = 0;
        for (std::size_t n = asked; n < all.nodes.size(); ++n) {
            sim::Solid alone = kept;
            for (std::size_t m = 0; m < alone.nodes.size(); ++m)
                if (m != n) alone.nodes[m].reach_min.x = 0.0f;
            const bool known = sim::bound_posed_reach(alone, alone.nodes[n]);
            const sim::SolidNode& node = all.nodes[n];
            const bool taken = n != asked + 2 && n != asked + 3 && lanes < 4;
            lanes += taken;
            if (n == asked + 3) {
                EXPECT_EQ(node.reach_min.x, 7.0f) << round;
            } else if (taken && known) {
                EXPECT_TRUE(bits(node.reach_min) == bits(alone.nodes[n].reach_min) &&
                            bits(node.reach_max) == bits(alone.nodes[n].reach_max))
                    << round << " " << n;
                together += n != asked;
            } else {
                EXPECT_TRUE(std::isnan(node.reach_min.x) && node.reach_max.x == 0.0f) << round << " " << n;
                unknown += taken;
            }
        }
    }
    EXPECT_GT(together, 40);
    EXPECT_GT(unknown, 10);
}

// The sweeps meet the kept solid's reaches stale, as each re-pose leaves them: those that pass a
// node by from its pose alone, and keep what they found till the next pose, answer as a fresh build.
TEST(PlaySolids, StaleReachesPassedByFromThePoseAnswerAsAFreshBuild) {
    std::vector<sim::Part> parts(1);
    parts[0].mesh = box_mesh();
    parts[0].nodes.assign(3, formats::Pose{});
    parts[0].scale = 1.5f;
    sim::Solid kept;
    rebuild_standing_from_parts(kept, parts, {}, 1, false);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int passed = 0, crossed = 0;
    for (int round = 0; round < 30; ++round) {
        for (formats::Pose& pose : parts[0].nodes) {
            pose.translation = glm::dvec3(unit(random), unit(random), unit(random)) * 3.0 + glm::dvec3(40, -20, 5);
            formats::Quat& q = pose.rotation;
            q = {unit(random), unit(random), unit(random), unit(random)};
            const double length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
            q = {q.w / length, q.x / length, q.y / length, q.z / length};
        }
        rebuild_standing_from_parts(kept, parts, {}, 1, false);
        const sim::Solid fresh = solid_from_parts(parts, {}, 1, false);
        for (int k = 0; k < 40; ++k) {
            const sim::SolidFace& f = fresh.faces[random() % fresh.faces.size()];
            const glm::vec3 d(unit(random), unit(random), unit(random));
            const glm::vec3 at = f.a + (f.b - f.a) * 0.3f + (f.c - f.a) * 0.3f;
            const glm::vec3 s = k % 2 == 0 ? at + glm::vec3(unit(random), unit(random), unit(random)) * 12.0f : at - d * 0.4f;
            const glm::vec3 e = s + d;
            const glm::vec3 late_push = sim::sweep_solids(s, e, 0.3f, kept, false);
            const glm::vec3 push = sim::sweep_solids(s, e, 0.3f, fresh, false);
            ASSERT_EQ(bits(late_push), bits(push)) << round << " " << k;
            crossed += glm::length(push - (s - e)) < 1e-6f;
            for (const sim::SolidNode& node : kept.nodes) passed += std::isnan(node.reach_min.x) && node.pass_radius >= 0;
        }
    }
    EXPECT_GT(passed, 100);
    EXPECT_GT(crossed, 20);
}

// What the reach finds of stale normals that it leaves stale holds for the pose's rotation: a
// re-pose that only moves the nodes keeps it, one that turns them, with no reader between, asks
// again (here of an unfit normal under no rotation), and the normals placed late are the fresh ones.
TEST(PlaySolids, StaleNormalsFoundFitHoldOnlyForTheirRotation) {
    std::vector<sim::Part> parts;
    sim::Solid kept = kept_box_with_an_unfit_normal(parts);
    const double l = std::sqrt(0.3 * 0.3 + 0.5 * 0.5 + 0.2 * 0.2 + 0.7 * 0.7);
    const formats::Quat turned{0.3 / l, 0.5 / l, -0.2 / l, 0.7 / l};
    struct Round {
        formats::Quat rotation;
        glm::dvec3 at;
        bool fit;
    };
    const std::array<Round, 4> rounds{{{turned, {40, -20, 5}, true},
                                       {turned, {41, -19, 6}, true},
                                       {formats::Quat{}, {41, -19, 6}, false},
                                       {formats::Quat{0.6, 0.0, 0.8, 0.0}, {42, -20, 5}, true}}};
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        for (formats::Pose& pose : parts[0].nodes) pose = {rounds[r].at, rounds[r].rotation};
        rebuild_standing_from_parts(kept, parts, {}, 1, false);
        ASSERT_EQ(kept.nodes.size(), 3u);
        EXPECT_EQ(sim::bound_posed_reach(kept, kept.nodes[0]), rounds[r].fit) << r;
        for (const sim::SolidNode& node : kept.nodes) EXPECT_EQ(node.normals_stale, rounds[r].fit) << r;
    }
    sim::place_all_corners(kept);
    const sim::Solid fresh = solid_from_parts(parts, {}, 1, false);
    ASSERT_EQ(kept.faces.size(), fresh.faces.size());
    for (std::size_t i = 0; i < fresh.faces.size(); ++i)
        EXPECT_TRUE(bits(kept.faces[i].a) == bits(fresh.faces[i].a) &&
                    bits(kept.faces[i].normal) == bits(fresh.faces[i].normal))
            << i;
}

sim::SolidNode range_node(std::size_t part, std::size_t node, std::size_t first, std::size_t end) {
    sim::SolidNode n;
    n.part = part;
    n.node = node;
    n.faces = {first, end};
    return n;
}

TEST(PlaySolids, FaceRemapsClampIntoTheSameNode) {
    const std::vector<sim::SolidNode> old_nodes{range_node(0, 0, 0, 4), range_node(0, 1, 4, 6), range_node(1, 0, 6, 8)};
    const std::vector<sim::SolidNode> new_nodes{range_node(0, 0, 0, 2), range_node(0, 1, 2, 6), range_node(1, 0, 6, 6)};
    EXPECT_EQ(remap_solid_face(old_nodes, new_nodes, 3), std::optional<std::size_t>(1));
    EXPECT_EQ(remap_solid_face(old_nodes, new_nodes, 5), std::optional<std::size_t>(3));
    EXPECT_FALSE(remap_solid_face(old_nodes, new_nodes, 7));  // its node is empty now
    EXPECT_FALSE(remap_solid_face(old_nodes, new_nodes, 9));  // in no node
    EXPECT_TRUE(solid_ranges_changed(old_nodes, new_nodes));
    EXPECT_FALSE(solid_ranges_changed(old_nodes, old_nodes));
    EXPECT_TRUE(solid_ranges_changed(old_nodes, std::span(old_nodes).first(2)));

    sim::Solid standing;
    standing.mass = 12;
    standing.present = false;
    sim::Solid rebuilt;
    rebuilt.nodes = new_nodes;
    rebuilt.radius = 4;
    rebuilt.ground = true;
    rebuilt.present = true;
    replace_standing_solid(standing, rebuilt);
    EXPECT_EQ(standing.mass, 12);
    EXPECT_FALSE(standing.present);
    EXPECT_EQ(standing.radius, 4);
    EXPECT_TRUE(standing.ground);
    EXPECT_EQ(standing.nodes.size(), 3u);
}

sim::Hit hit_on(std::size_t solid, std::size_t face) {
    sim::Hit h;
    h.solid = std::pair{solid, face};
    return h;
}

TEST(PlaySolids, RebuildsCarryWalkerHitsOnlyWhenRangesChange) {
    sim::Ground ground;
    sim::Solid old_solid;
    old_solid.nodes = {range_node(0, 0, 0, 4), range_node(0, 1, 4, 6)};
    old_solid.faces.resize(6);
    old_solid.mass = 3;
    old_solid.present = true;
    sim::add_standing(ground, sim::Solid{});
    sim::add_standing(ground, old_solid);

    sim::Walker a, b;
    a.ground = hit_on(1, 5);
    a.footholds = {hit_on(1, 3), hit_on(0, 3), std::nullopt, sim::Hit{}};
    b.ground = hit_on(1, 9);  // in no node: kept as it is
    const std::vector<sim::Walker*> walkers{&a, nullptr, &b};

    sim::Solid same = old_solid;
    same.centre = {100, 0, 0};
    same.mass = 0;
    rebuild_standing_solid(ground, 1, same, walkers);
    EXPECT_EQ(a.ground->solid->second, 5u);
    EXPECT_EQ(ground.standing[1].centre, glm::vec3(100, 0, 0));
    EXPECT_EQ(ground.standing[1].mass, 3);

    sim::Solid smaller;
    smaller.nodes = {range_node(0, 0, 0, 2), range_node(0, 1, 2, 3)};
    smaller.faces.resize(3);
    rebuild_standing_solid(ground, 1, smaller, walkers);
    EXPECT_EQ(a.ground->solid->second, 2u);
    EXPECT_EQ(a.footholds[0]->solid->second, 1u);
    EXPECT_EQ(a.footholds[1]->solid->second, 3u);  // on the other solid
    EXPECT_FALSE(a.footholds[2]);
    EXPECT_FALSE(a.footholds[3]->solid);
    EXPECT_EQ(b.ground->solid->second, 9u);
    EXPECT_EQ(ground.standing[1].faces.size(), 3u);
    EXPECT_TRUE(ground.standing[1].present);

    rebuild_standing_solid(ground, 7, smaller, walkers);  // no such standing solid
    EXPECT_EQ(ground.standing.size(), 2u);
}

class EyeInSolid : public test_game::SyntheticMission {};

// The headquarters' standing solid holds the point at its middle, not one above its roof, nor one
// beside it; a solid that is not present holds nothing.
TEST_F(EyeInSolid, APointIsInsideAStandingSolidOnlyWithinItsShape) {
    Play play = build_play();
    const std::uint64_t hq = by_logical_id(play, 10);
    ASSERT_LT(hq, play.ground.standing.size());
    sim::Solid& solid = play.ground.standing[hq];
    ASSERT_TRUE(solid.present);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const sim::SolidFace& f : solid.faces)
        for (const glm::vec3& c : {f.a, f.b, f.c}) {
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
        }
    const glm::vec3 middle = (lo + hi) * 0.5f;
    EXPECT_TRUE(point_in_solid(play, middle));
    EXPECT_FALSE(point_in_solid(play, {middle.x, middle.y, hi.z + 1.0f}));
    EXPECT_FALSE(point_in_solid(play, {hi.x + 1.0f, middle.y, middle.z}));
    solid.present = false;
    EXPECT_FALSE(point_in_solid(play, middle));
}

}  // namespace
}  // namespace halvore::world

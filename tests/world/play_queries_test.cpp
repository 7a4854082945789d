/*
 * Checks lookups over mission parameters, part lists, point lists and part meshes against small
 * inputs built in place. Apart from the point list test, the inputs mix usable entries with absent
 * or out-of-range ones, which must yield no entry or an empty optional.
 */
#include "world/play_queries.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/world/mesh_fixture.hpp"

namespace halvore::world {
namespace {

// The value goes in as raw bits, and the flag says how to read them: 4500 with true is an integer,
// while 120.5f needs a bit_cast and false.
formats::ObjectParam param(std::string name, bool integer, std::uint32_t bits) {
    formats::ObjectParam p;
    p.name = std::move(name);
    p.values[0] = {integer, bits};
    return p;
}

TEST(PlayQueries, InitialOreStocks) {
    formats::MissionData mission;
    mission.objects.resize(4);
    mission.objects[0].params = {param("MaximumOre", true, 4500), param("CurrentOre", false, std::bit_cast<std::uint32_t>(120.5f))};
    mission.objects[1].params = {param("MaximumOre", true, 0), param("CurrentOre", true, 0)};
    mission.objects[2].params = {param("CurrentOre", true, static_cast<std::uint32_t>(-30))};
    const std::vector<std::size_t> listed{2, 1, 0, 99, 3};
    const auto stocks = initial_ore_stocks(mission, listed);
    // Keys are positions in `listed`, not object indices: object 2 is listed first, so its -30
    // sits under 0. Object 1 with both stocks zero, index 99 and object 3 without parameters give
    // no entry.
    EXPECT_EQ(stocks, (std::map<std::size_t, OreStock>{{0, {-30, 0}}, {2, {120.5f, 4500}}}));
}

TEST(PlayQueries, PartListWalksResume) {
    const std::vector<std::vector<std::uint32_t>> lists{{1, 7}, {}, {7, 3, 7}};
    ListWalk walk;
    std::vector<std::pair<std::size_t, std::size_t>> found;
    while (const auto at = find_in_part_lists(lists, 7, walk)) found.push_back(*at);
    EXPECT_EQ(found, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {2, 0}, {2, 2}}));
    // The walk keeps its place past the last match, so a finished search doesn't start over.
    EXPECT_FALSE(find_in_part_lists(lists, 7, walk));
}

TEST(PlayQueries, WidenedPointLists) {
    const std::vector<glm::vec2> a{{0.1f, 2}}, b{{3, 4}, {5, 6}};
    const auto joined = widen_point_lists(a, b);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0].x, static_cast<double>(0.1f));
    EXPECT_EQ(joined[2], glm::dvec2(5, 6));
}

TEST(PlayQueries, VerticesAndAnchorsInTheWorld) {
    auto mesh = test_mesh::one_triangle({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}});
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    sim::Part part{.mesh = mesh, .nodes = {formats::Pose{{0, 0, 10}, {}}}, .scale = 2};

    const auto v = mesh_vertex_world(part, 0);
    ASSERT_TRUE(v);
    // (1, 0, 0) times the scale 2, plus the node's (0, 0, 10); the normal takes neither.
    EXPECT_EQ(v->position, glm::vec3(2, 0, 10));
    EXPECT_EQ(v->normal, glm::vec3(0, 0, 1));
    EXPECT_FALSE(mesh_vertex_world(part, 9));

    const auto at_node = effect_point_position(part, NodeAnchor{0});
    ASSERT_TRUE(at_node);
    EXPECT_EQ(at_node->position, glm::vec3(0, 0, 10));
    EXPECT_FALSE(effect_point_position(part, NodeAnchor{1}));
    EXPECT_TRUE(effect_point_position(part, VertexAnchor{{0, 1, 2}}));
    EXPECT_FALSE(effect_point_position(part, VertexAnchor{{0, 1, 7}}));

    // Without a node pose even a valid vertex index has no world position.
    part.nodes.clear();
    EXPECT_FALSE(mesh_vertex_world(part, 0));
}

}  // namespace
}  // namespace halvore::world

#pragma once
// Writes model mesh archives: one Vtar member per stream (3 positions, 4 normals, 5 and 18 texture
// coordinates, 6 triangles, 7 triangle records, 9 node names, 1 nodes, 2 parts, 8 key poses,
// 19 animation map, 13 batches, 10 labels). An empty list leaves its member out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

struct MeshTriRecord {
    std::uint16_t flags = 0;
    std::array<std::uint16_t, 3> links{0xFFFF, 0xFFFF, 0xFFFF};
    std::array<std::int16_t, 3> normal{0, 0, 32767};
};

struct MeshNodeRecord {
    std::string name{};
    std::uint16_t flags = 0;
    std::uint16_t parent = 0xFFFF;
    std::uint16_t animation_slot = 0xFFFF;
    std::uint16_t default_pose = 0xFFFF;
    std::array<std::uint16_t, 15> part_slots = filled();

    static constexpr std::array<std::uint16_t, 15> filled() {
        std::array<std::uint16_t, 15> a{};
        a.fill(0xFFFF);
        return a;
    }
};

struct MeshPartRecord {
    std::uint16_t first_triangle = 0, triangle_count = 0, first_batch = 0, batch_count = 0;
    std::array<float, 3> box_min{}, box_max{}, centre{};
    float radius = 0;
};

struct MeshKeyRecord {
    std::array<float, 3> translation{};
    float time = 0;
    std::array<std::int16_t, 4> rotation{32767, 0, 0, 0};
};

struct MeshBatchRecord {
    std::uint32_t flags = 0;
    std::uint8_t material = 0;
    std::uint16_t lightmap = 255;  // none
    std::uint16_t index_count = 0, first_index = 0, base_vertex = 0;
};

struct MeshFixture {
    std::vector<std::array<float, 3>> positions{};
    std::vector<std::array<std::int8_t, 3>> normals{};
    std::vector<std::array<std::uint16_t, 2>> uv1{}, uv2{};
    std::vector<std::array<std::uint16_t, 3>> triangles{};
    std::vector<MeshTriRecord> records{};
    std::vector<MeshNodeRecord> nodes{};
    std::optional<std::array<float, 4>> bounds{};  // centre and radius: writes the part header
    std::optional<std::array<float, 24>> header_values{};  // default: the corners of the positions' box
    std::vector<MeshPartRecord> parts{};
    std::vector<MeshKeyRecord> keys{};
    std::vector<std::uint16_t> animation_map{};
    std::uint32_t frame_count = 0;
    std::vector<MeshBatchRecord> batches{};
    std::vector<std::string> labels{};
};

// A box-like mesh of `triangles` triangles over a strip of vertices, with one node, one part and
// one batch covering them all.
MeshFixture strip_mesh(std::size_t triangles);

std::vector<VtarMember> mesh_members(const MeshFixture& mesh);
std::vector<std::uint8_t> write_mesh(const MeshFixture& mesh);

}  // namespace halvore::test

#pragma once
// Model meshes: a Vtar archive of typed streams, the last member of each type code counting and a
// missing one reading as no bytes. N = size of member 3 / 12 is the vertex count.
//   3  positions, three f32              4  normals, three i8 / 127 and a byte not read
//   5  uv1, two u16 / 1024 (4·N bytes or "short UV stream")   18  uv2, the same or nothing
//   6  triangles, three u16              7  16-byte records: u16 flags, three u16 links,
//                                            three i16 normal / 32767, two bytes not read
//   9  node names, 32 bytes each         1  nodes, 38 bytes: flags, parent, animation slot,
//                                            default pose, fifteen part slots (level-major)
//   2  a 140-byte header, then 68-byte parts      8  key poses, 24 bytes
//   19 animation map, u16 each, frame count in attr_b     13 batches, 20 bytes: u32 flags, u8
//                                            material, a byte kept, u16 lightmap (255 none), u16
//                                            index count, u16 first index, two bytes, u16 kept,
//                                            u16 base vertex, two bytes
//   10 labels: u32 length, the text and a NUL (length 0: the word alone)
// Member 1 and 2 records are read only when the member's length is exactly what attr_a says;
// key poses and batches stop at the first record that does not fit. Indices (corners, links,
// parents, part slots, key indices) are kept as stored, and every user checks them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/pose.hpp"
#include "formats/reader.hpp"

namespace halvore::formats {

inline constexpr std::uint16_t kNoIndex = 0xFFFF;
inline constexpr std::uint16_t kHiddenNode = 0x20;
inline constexpr std::uint32_t kTwoSidedBatch = 0x2;
inline constexpr std::uint16_t kNoLightmap = 255;

struct MeshNode {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t parent = kNoIndex;
    std::uint16_t animation_slot = kNoIndex;
    std::uint16_t default_pose = kNoIndex;
    std::array<std::uint16_t, 15> part_slots{};  // level * 5 + kind
};

struct MeshPart {
    std::uint16_t first_triangle = 0;
    std::uint16_t triangle_count = 0;
    std::uint16_t first_batch = 0;
    std::uint16_t batch_count = 0;
    glm::vec3 box_min{};
    glm::vec3 box_max{};
    glm::vec3 centre{};
    float radius = 0;
    std::array<std::uint8_t, 8> part_tail{};
};

struct MeshBatch {
    std::uint32_t batch_flags = 0;
    std::uint8_t material = 0;  // index into the labels
    std::uint8_t batch_byte = 0;
    std::uint16_t lightmap = kNoLightmap;  // index into the lightmap names
    std::uint16_t index_count = 0;
    std::uint16_t first_index = 0;
    std::uint16_t batch_word = 0;
    std::uint16_t base_vertex = 0;
};

// A ball in node space about the points where a segment can meet one of a part's triangles: where
// it crosses the triangle's plane inside the triangle as seen along the triangle's own normal (the
// stored one, which need not match the corners), with room for the float rounding of that test.
// A radius below 0: no such ball (a value not finite or too large, a triangle that is a sliver or
// worse seen along its normal).
struct HitSphere {
    glm::dvec3 centre{0.0};
    double radius = -1;
    bool two_sided = false;  // some triangle is met from behind as well
};

struct Mesh {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::dvec3> normals;
    std::vector<glm::dvec2> uv1;
    std::vector<glm::dvec2> uv2;
    std::vector<std::array<std::uint16_t, 3>> triangles;
    std::vector<std::uint8_t> two_sided;
    std::vector<std::uint16_t> triangle_flags;
    std::vector<std::array<std::uint16_t, 3>> triangle_links;
    std::vector<glm::vec3> triangle_normals;
    std::vector<MeshNode> nodes;
    std::vector<MeshPart> parts;
    std::vector<MeshBatch> batches;
    std::vector<KeyPose> key_poses;
    std::vector<std::uint16_t> animation_map;
    std::uint32_t frame_count = 0;
    std::optional<glm::vec3> bounding_centre;
    float bounding_radius = 0;
    std::optional<std::array<float, 24>> header_values;
    // One per node, about the parts it shows at every damage level, from the positions, triangles,
    // normals, sides, parts and nodes: made once where a mesh is kept for the world's models (not
    // by read_mesh, whose readers need not pay for them). A mesh changed in those afterwards needs
    // them made again, or cleared (none: every node is tested).
    std::vector<HitSphere> node_spheres;
};

// Node chains are walked per node, so a mesh may hold at most this many nodes; no model of the
// game comes near it.
inline constexpr std::uint32_t kMaxMeshNodes = 4096;

FormatResult<Mesh> read_mesh(Bytes bytes, std::string_view name);
FormatResult<std::vector<std::string>> read_mesh_labels(Bytes bytes, std::string_view name);

std::vector<HitSphere> bound_mesh_parts(const Mesh& mesh);  // one per part
std::vector<HitSphere> bound_mesh_nodes(const Mesh& mesh);  // one per node, from the parts' spheres

std::optional<std::uint16_t> node_lod_slot(const MeshNode& node, unsigned kind, unsigned level);
std::vector<std::int32_t> vertex_node_map(const Mesh& mesh);
std::vector<glm::dvec3> posed_mesh_vertices(const Mesh& mesh);
std::optional<double> lowest_posed_height(const Mesh& mesh);

// Node poses. A node index outside the node table gives the identity pose.
Pose node_rest_pose(const Mesh& mesh, std::size_t node);
Pose node_model_pose(const Mesh& mesh, std::size_t node);
Pose sample_node_pose(const Mesh& mesh, std::size_t node, double time);
Pose blend_node_pose(const Mesh& mesh, std::size_t node, double time_a, double time_b, double weight);
// As blend_node_pose; node 0 keeps only its rotation.
Pose animated_node_pose(const Mesh& mesh, std::size_t node, double time_a, double time_b, double weight);
// Starts loading the keys sample_node_pose reads for the node at that time; no other effect. Many
// nodes' loads overlap this way, where sampling them one after another waits for each in turn.
void prefetch_node_keys(const Mesh& mesh, std::size_t node, double time);
Pose root_node_pose(const Mesh& mesh);

}  // namespace halvore::formats

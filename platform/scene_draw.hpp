#pragma once
// The world as the renderer draws it: the model set (models of triangles in batches, each batch
// with its material, and the placed uses of the models) and the landscape's terrain mesh (one
// vertex and index list with draw groups, the cut outlines of the building bases and the water).
// Plain records that the scene builds from the world's files and the renderer uploads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/material.hpp"

namespace halvore::platform {

struct ModelVertex {
    std::array<float, 2> uv{0, 0};
    std::array<float, 2> lightmap_uv{0, 0};
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> normal{0, 0, 1};
    bool operator==(const ModelVertex&) const = default;
};

inline constexpr std::uint8_t kNotAPortal = 2;

// A run of a model's indices drawn with one material.
struct ModelBatch {
    WorldMaterial material;
    std::optional<std::size_t> lightmap;  // texture index of the baked light
    std::array<float, 3> portal_point{0, 0, 0};
    std::uint8_t portal_kind = kNotAPortal;  // 0 far portal, 1 near portal
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    bool transparent = false;
    bool operator==(const ModelBatch&) const = default;
};

struct SceneModel {
    std::string name;
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::vector<ModelBatch> batches;
    // The batches' own materials while a skin covers them.
    std::optional<std::vector<WorldMaterial>> saved_materials;
};

// One drawn use of a model.
struct SceneInstance {
    std::size_t model = 0;
    std::array<float, 3> position{0, 0, 0};
    float yaw = 0;  // about the z axis, radians
    float scale = 1;
    bool hidden = false;
    bool reflected = false;  // drawn into the water's reflection
};

// Models are only appended, so a model's index never changes; instances and their keys go
// together, position for position.
struct SceneModels {
    std::vector<SceneModel> models;
    std::vector<SceneInstance> instances;
    std::vector<std::int64_t> instance_keys;  // -1: made by the scene
};

struct TerrainVertex {
    std::array<float, 2> uv1{0, 0};
    std::array<float, 2> uv2{0, 0};
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> normal{0, 0, 1};
    float blend = 0;
    bool operator==(const TerrainVertex&) const = default;
};

// Triangles that share their materials and flags.
struct TerrainGroup {
    WorldMaterial layer1;
    std::optional<std::size_t> micro1;  // texture indices of the micro-textures
    std::optional<std::size_t> micro2;
    std::optional<WorldMaterial> layer2;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    bool water = false;
    bool hidden = false;  // kept, never drawn
    bool base = false;    // a building base's patch, never cut away
};

struct TerrainWater {
    std::array<float, 4> box{0, 0, 0, 0};  // x0, y0, x1, y1
    float height = 0;
    bool operator==(const TerrainWater&) const = default;
};

using Outline = std::vector<std::array<float, 2>>;

struct TerrainMesh {
    std::vector<TerrainVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<TerrainGroup> groups;  // in draw order
    std::vector<Outline> cut_outlines;
    std::optional<TerrainWater> water;
};

}  // namespace halvore::platform

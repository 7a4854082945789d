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

// ---- One frame's lighting, sky and placements, as the scene fills them and the renderer takes
// them.

inline constexpr float kNoFog = 3.4028235e38f;  // the largest f32: no fog
inline constexpr std::size_t kMaxPointLights = 64;

struct ScenePointLight {
    std::array<float, 3> position{0, 0, 0};
    float range = 0;
    std::array<float, 3> colour{0, 0, 0};
    std::array<float, 3> attenuation{1, 0, 0};  // constant, linear, quadratic
    std::uint32_t owner = 0;  // 0 lights everything; otherwise only instances of that owner
    bool operator==(const ScenePointLight&) const = default;
};

struct SceneLighting {
    std::array<float, 3> sun_direction{-0.35f, -0.45f, -0.82f};
    std::array<float, 3> sun_colour{0.85f, 0.85f, 0.8f};
    std::array<float, 3> second_direction{0, 0, -1};
    std::array<float, 3> second_colour{0, 0, 0};
    double clock_ms = 0;
    std::array<ScenePointLight, kMaxPointLights> points{};
    std::size_t shared_points = 0;
    std::size_t point_count = 0;
    std::array<float, 3> scene_colour{0.2f, 0.2f, 0.2f};
    std::array<float, 3> fog_colour{0.05f, 0.06f, 0.08f};
    float fog_start = 0;
    float fog_end = kNoFog;
    std::array<float, 3> eye{0, 0, 0};
    float field_of_view = 1.3f;
    bool infrared = false;
};

// A texture of the world by index; none, or an index beyond the set, draws with white.
using TextureRef = std::optional<std::size_t>;

// A sun or moon quad of this frame.
struct SkyBody {
    TextureRef skin;
    float width = 0;  // angular sizes: half-extents at distance 10000 are tan(0.1625 × size) × 10000
    float height = 0;
    std::array<float, 2> uv_origin{0, 0};
    std::array<float, 2> uv_size{1, 1};
    std::array<float, 4> tint{1, 1, 1, 1};
    std::array<float, 3> direction{0, 0, 1};  // from the eye toward the body
    bool operator==(const SkyBody&) const = default;
};
inline constexpr std::size_t kMaxSkyBodies = 4;  // only the first four of a list are drawn

struct FlareSkin {
    TextureRef skin;
    std::array<float, 2> uv_origin{0, 0};
    std::array<float, 2> uv_size{1, 1};
    bool operator==(const FlareSkin&) const = default;
};

// The lens flare of this frame; no flare is an absent input, not a zero brightness.
struct FlareInput {
    std::array<FlareSkin, 2> skins;  // for ghosts of texture choice 0 and 1
    std::array<float, 3> sun_direction{0, 0, 1};
    float brightness = 0;
    bool operator==(const FlareInput&) const = default;
};

// The dome's textures and the clouds' colour of this frame.
struct DomeSettings {
    TextureRef nebula;
    TextureRef clouds;
    std::array<float, 3> clouds_colour{1, 1, 1};
    bool operator==(const DomeSettings&) const = default;
};

using Transform = std::array<float, 16>;  // four columns of four

// An instance's transform and visibility of this frame.
struct InstancePlacement {
    std::size_t instance = 0;
    Transform transform{};
    bool visible = false;
};
// Whose an instance is (0 nobody, 1 the hero, id + 2 a unit) and whether it stands inside.
struct InstanceOwner {
    std::size_t instance = 0;
    std::uint32_t owner = 0;
    bool unlit = false;
};
// A model whose material animation a device's phase drives.
struct ModelPhase {
    std::size_t model = 0;
    bool driven = false;
    float phase = 0;
};

// One effect, trail or weather quad of a frame, drawn as the triangles (0, 1, 2) and (0, 2, 3).
struct SpriteQuad {
    std::array<std::array<float, 3>, 4> corners{};
    // rgb, and in w the lighting: 0 skin ambient × tint; 1 scene colour + tint; 2 tint alone,
    // unfogged; 3 skin ambient × tint, unfogged.
    std::array<float, 4> tint{1, 1, 1, 0};
    std::uint64_t skin = 0;  // index into the sprite skins
    float alpha = 1;         // exactly 0: not drawn
    float distance = 0;      // from the eye: the order within layer 6, and the fog of a whole quad
    std::uint8_t own_uvs = 0;  // bit 0: `uvs` holds the corners' coordinates
    std::array<std::array<float, 2>, 4> uvs{};
    std::uint8_t layer = 6;          // lower first: 3 trails, 6 effect sprites, 8 weather
    std::uint8_t blend_variant = 0;  // 0 depth-tested, 1 over everything
    std::uint8_t distance_fog = 0;   // nonzero: fogged at `distance`, else per fragment
};
inline constexpr std::uint8_t kTrailLayer = 3, kEffectLayer = 6, kWeatherLayer = 8;

struct ScenePlacements {
    std::vector<InstancePlacement> placed;  // in order: later entries win
    std::vector<InstanceOwner> owners;
    std::vector<ModelPhase> phases;
    std::vector<ScenePointLight> lights;
    std::array<float, 3> eye{0, 0, 0};  // the lights are kept nearest to it
    std::vector<SpriteQuad> sprites;    // effects, then trails, then weather
};

}  // namespace halvore::platform

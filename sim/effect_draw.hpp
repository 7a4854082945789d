#pragma once
// Effect drawing: once per drawn frame the scene asks each shown instance for its sprites, which
// the renderer turns into camera-facing quads, beams, sphere caps and small meshes. Trails,
// fountains, streams and debris give one sprite per piece; the random values of a fountain's or
// debris emitter's particles come from a generator seeded afresh each frame, so a particle keeps
// them from frame to frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <span>

#include <glm/vec2.hpp>

#include "sim/effects.hpp"
#include "sim/random.hpp"

namespace halvore::sim {

// Axes a facing step chose, in world space, spanning the sprite's quad: `u` across the sprite and
// `v` along it (types 0 and 2), or `u` along the beam and `v` across it (type 1); `reach` the
// length of the facing direction. A trail's sprites carry their segment in `u` and their width in
// `reach`.
struct FacingAxes {
    glm::vec4 u{0.0f};
    glm::vec4 v{0.0f};
    float reach = 0;
};

// How a debris chunk was placed: its shape, its spin and how far it has fallen in how long, so that
// it can be placed again where something stops its fall (debris_chunk_triangles).
struct ChunkFall {
    std::size_t corners = 4;  // of debris_shape
    glm::vec3 size{0.0f};     // the shape's scale, times the instance scale
    glm::vec3 axis{0, 0, 1};  // the spin's unit axis
    float spin = 0;           // radians per second of fall time
    float time = 0;           // seconds fallen
    float drop = 0;           // how far it fell in them
    std::array<glm::vec3, 3> axes{};  // the instance frame's
};

struct EffectSprite {
    // Every member has its own initial value; a user-provided constructor keeps a list's
    // emplace_back from zeroing the whole record first.
    EffectSprite() {}

    std::string texture;
    std::vector<std::array<glm::vec3, 3>> chunk;  // a debris chunk's triangles, world space, outward
    std::uint32_t oriented = 0;
    glm::vec4 axis_a{0.0f};
    glm::vec4 axis_b{0.0f};
    float turn = 0;  // the third extent
    std::uint32_t facing = 0;
    FacingAxes facing_axes;
    glm::vec3 position{0.0f};
    std::array<float, 5> extent{};  // x, y, z sizes times the instance scale; a trail: width, segment length
    float opacity = 0;
    float age_ms = 0;
    float cycle = 0;
    std::uint8_t light = 0;
    std::uint8_t template_bit = 0;
    std::uint8_t sphere = 2;  // 2 none; kind 9: 1 fixed texture coordinates, 0 planar
    std::array<std::uint8_t, 2> sphere_counts{};
    ChunkFall fall;  // a debris chunk's
};

// Appends the instance's sprites for this frame; advances the instance first (see sim/effects).
// `force` says that the effect's light is visible: light-only effects draw only then.
void step_effects(Instance& instance, double now_ms, std::optional<glm::vec3> eye, bool force, std::uint8_t level,
                  std::vector<EffectSprite>& out);

EffectSprite build_effect_sprite(const Instance& instance, const formats::Emitter& emitter, const Placement& placement,
                                 glm::vec3 offset, glm::vec3 extent, float opacity, float age_ms, float cycle);

enum class Facing : std::uint8_t { Faced = 0, Hidden = 1, AsBuilt = 2 };
struct FacingResult {
    Facing result = Facing::AsBuilt;
    FacingAxes axes;
};
// `offset` and `direction` are in the instance frame's axes, as the emitter gives them.
FacingResult face_effect_sprite(const Instance& instance, std::uint32_t type, glm::vec3 offset, glm::vec3 extent,
                                glm::vec3 direction, std::optional<glm::vec3> eye);

// A debris chunk's texture: the emitter's name, else one of the owner's materials chosen by u,
// else the stock chunk material.
inline constexpr std::string_view kStockChunkMaterial = "NE_Gibs_Stn";
std::string debris_texture(const Instance& instance, const formats::Emitter& emitter, float u);

// The unit chunk of 4, 6, 8, 12 or 18 corners (a tetrahedron, an octahedron, a cube, an
// icosahedron, three rings of six), its triangles wound outward; other counts give the 4-corner one.
const std::vector<std::array<glm::vec3, 3>>& debris_shape(std::size_t corners);

// A debris chunk's triangles around `position`, turned by its spin over `time` seconds of fall.
std::vector<std::array<glm::vec3, 3>> debris_chunk_triangles(const ChunkFall& fall, glm::vec3 position, float time);

// A built-in point shape's points, each moved by a jitter of up to half its own coordinates and
// scaled: a new jitter (three draws of the 16-bit generator) every `period` points, starting with
// the first. The generator is the caller's and stays advanced. A period of 0 counts as 1.
std::vector<glm::vec3> jittered_points(std::span<const glm::vec3> points, std::uint32_t period, float scale,
                                       Rng16& jitter);

struct MeshTriangle {
    std::array<glm::vec2, 3> uv{};
    std::array<glm::vec3, 3> corners{};
    float shade = 0;
};

// An effect mesh's triangles ready to draw: `place` gives the placed position of a mesh corner,
// `axes` are the effect frame's three axis vectors. The shade grows from 0.6 on an upright
// triangle to 1.0 on one lying in the frame's horizontal plane. A triangle naming a corner past the
// positions or the texture points is left out.
std::vector<MeshTriangle> shaded_mesh_triangles(std::span<const std::array<std::uint16_t, 3>> triangles,
                                                std::span<const glm::vec3> positions,
                                                std::span<const glm::vec2> texture_points,
                                                const std::array<glm::vec3, 3>& axes,
                                                const std::function<glm::vec3(std::size_t)>& place);

}  // namespace halvore::sim

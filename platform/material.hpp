#pragma once
// A material of the world as its loaders resolve it and the renderer draws it: the look of one
// moment (texture index, texture cell, colours, alpha, specular power) and an animation of looks
// over time, with the sampling both sides share. Plain records and pure arithmetic.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace halvore::platform {

// What a material looks like at one moment.
struct MaterialLook {
    std::optional<std::size_t> texture;  // texture index
    std::array<float, 4> cell{0, 0, 1, 1};  // u, v, du, dv of the part of the texture used
    std::array<float, 3> diffuse{1, 1, 1};
    std::array<float, 3> ambient{0, 0, 0};
    std::array<float, 3> specular{0, 0, 0};
    float alpha = 1;
    std::uint8_t power = 0;
    bool operator==(const MaterialLook&) const = default;
};

// A look and the moment its span ends, in ms from the start of the animation.
struct MaterialKey {
    MaterialLook look;
    float time = 0;
    bool operator==(const MaterialKey&) const = default;
};

// Animation modes; 4 to 7 behave as loop.
inline constexpr std::uint32_t kMaterialLoop = 0, kMaterialPingPong = 1, kMaterialClamp = 2, kMaterialRandom = 3;
// Parts of the look blended between keys; texture, cell and power switch at key boundaries.
inline constexpr std::uint32_t kBlendAmbient = 1, kBlendDiffuse = 2, kBlendSpecular = 4, kBlendAlpha = 16;

struct WorldMaterial {
    MaterialLook look;
    std::string name;                        // as asked for
    std::optional<std::vector<MaterialKey>> keys;  // an animation of two keys or more
    std::uint32_t mode = 0;
    std::uint32_t flags = 0;
    std::uint8_t blend = 0;  // 0..5, for the model pipelines
    bool operator==(const WorldMaterial&) const = default;
};

// The key shown at `time_ms` and how far it has blended toward the next one (0..1).
std::pair<std::size_t, float> material_animation_frame(std::span<const MaterialKey> keys, std::uint32_t mode,
                                                       double time_ms);
MaterialLook animate_material(std::span<const MaterialKey> keys, std::uint32_t mode, std::uint32_t flags,
                              double time_ms);
// A phase outside 0..1 (or undefined) shows the middle of the animation.
MaterialLook animate_material_at_phase(std::span<const MaterialKey> keys, std::uint32_t mode, std::uint32_t flags,
                                       float phase);
bool material_fades(const WorldMaterial& material);

}  // namespace halvore::platform

/*
 * Finds the key an animation is in at a given moment and mixes its look with the next key's.
 * material_animation_frame folds the clock into the animation's length by mode and gives a key
 * index and a blend fraction; animate_material turns these into a look, and the phase variant
 * first converts its phase to a time. Nothing here keeps state.
 */
#include "platform/material.hpp"

#include <algorithm>
#include <cmath>

#include "platform/arith.hpp"

namespace halvore::platform {
namespace {

std::array<float, 3> mix(const std::array<float, 3>& a, const std::array<float, 3>& b, float f) {
    return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
}

}  // namespace

std::pair<std::size_t, float> material_animation_frame(std::span<const MaterialKey> keys, std::uint32_t mode,
                                                       double time_ms) {
    // The negated test catches a NaN end time along with zero and negative ones.
    if (keys.empty() || !(keys.back().time > 0)) return {0, 0.0f};
    const double T = keys.back().time;
    double t = time_ms > 0 ? time_ms : 0.0;  // an undefined clock counts as 0
    switch (mode) {
        case kMaterialPingPong:
            t = std::fmod(t, 2 * T);
            // The way back mirrors the way out: with T = 300, a clock of 400 shows 200.
            if (t > T) t = 2 * T - t;
            break;
        case kMaterialClamp:
            if (t >= T) return {keys.size() - 1, 0.0f};
            break;
        case kMaterialRandom: {
            // At least 1, since a shorter animation would truncate to a modulus of 0.
            const auto m = saturate_cast<std::uint64_t>(std::max(T, 1.0));
            const auto n = saturate_cast<std::uint64_t>(t);
            const std::uint64_t h = n * 0x9E3779B97F4A7C15ull;
            const std::uint64_t r = (h | 1) ^ (h >> 29);
            t = static_cast<double>(r % m);
            break;
        }
        default: t = std::fmod(t, T); break;
    }
    if (!std::isfinite(t)) t = 0;  // an endless clock in a repeating mode
    const float tf = static_cast<float>(t);
    std::size_t index = 0;
    float start = 0;
    if (keys.size() > 1 && !(tf < keys[0].time)) {
        for (std::size_t i = 1; i < keys.size(); ++i) {
            // Key i runs from the previous key's end up to, but not including, its own: with ends
            // 100 and 300, time 150 gives index 1 and (150 - 100) / 200 = 0.25.
            if (keys[i - 1].time <= tf && tf < keys[i].time) {
                index = i;
                start = keys[i - 1].time;
                break;
            }
        }
    }
    const float span = keys[index].time - start;
    if (!(span > 0)) return {index, 0.0f};
    return {index, std::clamp((tf - start) / span, 0.0f, 1.0f)};
}

MaterialLook animate_material(std::span<const MaterialKey> keys, std::uint32_t mode, std::uint32_t flags,
                              double time_ms) {
    if (keys.empty()) return MaterialLook{};
    const auto [i, f] = material_animation_frame(keys, mode, time_ms);
    // The last key blends toward the first.
    const std::size_t j = i + 1 < keys.size() ? i + 1 : 0;
    const MaterialLook& a = keys[i].look;
    const MaterialLook& b = keys[j].look;
    MaterialLook out = a;
    if (flags & kBlendAmbient) out.ambient = mix(a.ambient, b.ambient, f);
    if (flags & kBlendDiffuse) out.diffuse = mix(a.diffuse, b.diffuse, f);
    if (flags & kBlendSpecular) out.specular = mix(a.specular, b.specular, f);
    if (flags & kBlendAlpha) out.alpha = a.alpha + f * (b.alpha - a.alpha);
    return out;
}

MaterialLook animate_material_at_phase(std::span<const MaterialKey> keys, std::uint32_t mode, std::uint32_t flags,
                                       float phase) {
    const double duration = keys.empty() ? 0.0 : keys.back().time;
    // In loop mode a phase of 1 is a full turn and shows the start again; clamp holds the last key
    // there.
    const double time = (phase >= 0.0f && phase <= 1.0f) ? phase * duration : 0.5 * duration;
    return animate_material(keys, mode, flags, time);
}

bool material_fades(const WorldMaterial& material) {
    // A blended alpha lies between those of two keys, so testing the keys covers the moments
    // between them.
    if (material.look.alpha < 1) return true;
    if (material.keys)
        for (const auto& k : *material.keys)
            if (k.look.alpha < 1) return true;
    return false;
}

}  // namespace halvore::platform

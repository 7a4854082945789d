#pragma once
// Synthetic effect templates for the effect tests and benchmark: one emitter of each kind with
// round parameters, written through the FXID writer and read back, so that the records are the
// reader's own.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/fxid.hpp"
#include "tests/support/fxid_writer.hpp"

namespace halvore::test {

struct EmitterBuilder {
    EmitterFixture spec;

    explicit EmitterBuilder(std::uint32_t kind, std::string name = {}) { spec.kind = kind, spec.name = std::move(name); }
    EmitterBuilder& f(std::size_t at, float v) {
        spec.values.emplace_back(at, v);
        return *this;
    }
    EmitterBuilder& v(std::size_t at, float x, float y, float z) { return f(at, x).f(at + 4, y).f(at + 8, z); }
    EmitterBuilder& u(std::size_t at, std::uint32_t v) {
        spec.words.emplace_back(at, v);
        return *this;
    }
    EmitterBuilder& span(float t0, float t1) {
        static constexpr std::size_t at[] = {0, 8, 8, 32, 32, 12, 0, 20, 16, 32, 20};
        return f(at[spec.kind & 0xFF], t0).f(at[spec.kind & 0xFF] + 4, t1);
    }
    operator EmitterFixture() const { return spec; }
};

inline std::shared_ptr<const formats::EffectTemplate> effect_of(const FxidFixture& spec) {
    auto t = formats::read_fxid_effects(write_fxid(spec), "fx");
    if (!t) throw std::runtime_error(t.error().to_string());
    return std::make_shared<const formats::EffectTemplate>(std::move(*t));
}

// A ten-second effect whose phase is its age over ten seconds.
inline FxidFixture ten_seconds(std::vector<EmitterFixture> emitters, std::uint32_t flags = 0, std::uint32_t detail = 0) {
    return FxidFixture{.default_mode = 1, .duration = 10.0f, .flags = flags, .detail_word = detail, .emitters = std::move(emitters)};
}

// Light of type 1 moving from z 1 to z 3, red to blue, range 2.
inline EmitterBuilder light_emitter() {
    return EmitterBuilder(1).u(4, 1).span(0, 1).v(16, 0, 0, 1).v(28, 0, 0, 3).v(40, 2, 0, 0).v(52, 2, 0, 0)
        .v(64, 1, 0, 0).v(80, 0, 0, 1).f(112, 1).f(116, 1).v(124, 1, 0.5f, 0.25f);
}
inline EmitterBuilder once_sound() { return EmitterBuilder(2, "boom").span(0.3f, 0.5f).f(64, 10).f(68, 100); }
inline EmitterBuilder loop_sound() { return EmitterBuilder(2, "hum").u(4, 2).span(0.5f, 0.7f); }
// Kinds 3, 4 and 9: active from phase 0.2 to 0.6, moving 10 along x, fading from 1 to 0.5.
inline EmitterBuilder single_sprite(std::uint32_t kind) {
    return EmitterBuilder(kind, "spark").span(0.2f, 0.6f).u(4, kind == 3 ? 2 : 3).v(52, 10, 0, 0).v(64, 1, 1, 1)
        .v(76, 0, 0, 1).v(88, 0, 0, 1).v(100, 1, 1, 1).v(112, 3, 3, 3).v(124, 1, 1, 1).f(12, 1).f(16, 1)
        .f(20, 1).f(24, 0.5f).f(28, 1);
}
// One sprite per 5 units of the way from the start point, width 2.
inline EmitterBuilder trail_emitter() {
    return EmitterBuilder(5, "smoke").span(0, 1).u(20, 100).f(36, 5).f(24, 2).f(28, 2).f(4, 1).f(8, 1);
}
// 4 generations of 8 particles, life 0.5, in a box 2 wide around (0, 0, 5), falling.
inline EmitterBuilder fountain_emitter() {
    return EmitterBuilder(7, "fire").span(0, 1).u(36, 4).u(40, 8).f(28, 0.5f).f(8, 1).f(12, 1).f(16, 1)
        .v(56, 0, 0, 5).v(68, 2, 2, 2).v(80, 1, 1, 1).v(92, 1, 1, 1).v(104, 1, 1, 1).v(128, 1, 1, 1).f(140, 0.1f);
}
// A particle every 0.1 s, 20 kept, rising to z 10 over their life.
inline EmitterBuilder stream_emitter() {
    return EmitterBuilder(8, "steam").span(0, 1).f(24, 0.1f).f(28, 0.1f).u(36, 20).v(100, 0, 0, 10).v(112, 2, 2, 0)
        .v(124, 1, 1, 1).v(136, 1, 1, 1).v(148, 2, 2, 2).v(172, 1, 1, 1).f(4, 1).f(8, 1).f(12, 1);
}
// Stone debris without a texture of its own: 2 generations of 3 chunks, life 1, falling.
inline EmitterBuilder debris_emitter() {
    return EmitterBuilder(10).span(0, 1).u(4, 32).u(36, 2).u(40, 3).f(28, 1).f(8, 1).f(12, 1).f(16, 1)
        .v(56, 0, 0, 1).v(68, 1, 1, 1).v(80, 1, 1, 1).v(92, 1, 1, 1).v(116, 0.5f, 0.5f, 0.5f).f(140, 1);
}

}  // namespace halvore::test

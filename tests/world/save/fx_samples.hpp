#pragma once
// Running effects for the save tests and the save fuzz target: a template with a light, a looping
// sound, a stream and a fountain, and an effects state whose instances fill every kind of field.
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/fxid.hpp"
#include "sim/effects.hpp"
#include "world/play/play_fx.hpp"

namespace halvore::world::save::sample {

inline formats::Emitter emitter_of(std::uint32_t kind, std::size_t length, const char* name = "") {
    formats::Emitter e;
    e.kind = kind;
    e.name = name;
    e.record.assign(length, 0);
    std::memcpy(e.record.data(), &kind, 4);
    return e;
}

// Emitters 0 light, 1 looping sound, 2 stream keeping 4 particles, 3 fountain.
inline std::shared_ptr<const formats::EffectTemplate> sparks_template() {
    auto t = std::make_shared<formats::EffectTemplate>();
    t->name = "sparks";
    t->duration = 2.0f;
    t->emitters = {emitter_of(1, 132), emitter_of(2, 72, "hum.wav"), emitter_of(8, 184), emitter_of(7, 200)};
    const std::uint32_t kept = 4;
    std::memcpy(t->emitters[2].record.data() + 36, &kept, 4);
    return t;
}

inline sim::StreamParticle live_particle() {
    sim::StreamParticle p;
    p.time = 0.25f;
    p.random = 0.5f;
    p.threshold = 0.75f;
    p.position = {1, 2, 3};
    p.offset = {0, 0, 10};
    p.extent = {2, 2, 0};
    p.axes = {glm::vec3(1, 0, 0), glm::vec3(0, 2, 0), glm::vec3(0, 0, 3)};
    p.state = 1;
    return p;
}

// One instance of every optional and list filled, one as new, each under another owner.
inline Fx fx(std::shared_ptr<const formats::EffectTemplate> effect) {
    Fx out;
    sim::Instance full;
    full.effect = effect;
    full.frame = {{4, 5, 6}, {glm::vec3(2, 0, 0), glm::vec3(0, 2, 0), glm::vec3(0, 0, 2)}, 1};
    full.start_ms = 1000;
    full.end_ms = 3000;
    full.mode = 2;
    full.value = 0.5f;
    full.start_point = {4, 5, 0};
    full.owner_materials = std::vector<std::string>{"STONE", "METAL"};
    full.seed = 0xDEADBEEF;
    full.arm = true;
    full.rng = {0x1234, 0x5678};
    full.light_jitter = {{{0.1f, -0.1f, 0.2f}, 0.5f}};
    full.deadline_ms = 1050;
    full.passed_ms = 1040.0;
    full.id = 7;
    full.by_day = true;
    full.heard_t = 0.25f;
    full.looping = {1};
    sim::StreamParticle dead;
    dead.state = sim::kParticleDead;
    full.streams = {{2, 0.5f, 0.1f, {dead, live_particle(), dead}}};
    full.bursts = {{3, {0.5f, 0.25f}}};
    full.updated = sim::Updated{0.5f, {4, 5, 6}};
    out.instances.push_back({owner::Building{2, 0x10003}, full});
    sim::Instance fresh;
    fresh.effect = effect;
    fresh.deadline_ms = -std::numeric_limits<double>::infinity();
    fresh.id = 8;
    out.instances.push_back({owner::World{}, fresh});
    out.instances.push_back({owner::Shield{1, 2}, fresh});
    out.rng = {0x4321, 0x8765};
    out.seed = 0x87654321;
    out.next_id = 9;
    out.stops = {{"hum.wav", {4, 5, 6}, 0, 0, {6, 1}, sim::CueKind::Stop}};
    out.light_template = "LIGHT";
    out.owner_materials = {"STONE"};
    return out;
}

}  // namespace halvore::world::save::sample

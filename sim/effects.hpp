#pragma once
// Running effects: an Instance of an effect template, its phase, its advance, its bounding sphere
// and detail level, the ground marks it casts, and its sound cues and point lights. Drawing is in
// sim/effect_draw.
//
// When things happen: the scene steps each shown instance once per drawn frame (`step_effects`
// advances it first, so an instance moves on only while it is shown); the world asks for sound
// cues once per world step and for lights once per drawn frame. Phases are computed from the
// clock whenever asked, so whether an effect is finished never depends on how often it was drawn.
//
// Emitter parameters are read at fixed byte positions of the emitter's raw record (F20 = the f32
// at byte 20, V40 = three f32 at byte 40, U36 = the u32 at byte 36); a value past a record's end
// reads as 0, so a short or foreign record never faults.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/fxid.hpp"
#include "formats/pose.hpp"
#include "sim/combat.hpp"
#include "sim/ground.hpp"
#include "sim/random.hpp"

namespace halvore::sim {

// Template flag bits.
inline constexpr std::uint32_t kFxJitterWithLight = 0x1;
inline constexpr std::uint32_t kFxFinishAtEnd = 0x2;
inline constexpr std::uint32_t kFxTriangle = 0x20;
inline constexpr std::uint32_t kFxSpawnOff = 0x40;
inline constexpr std::uint32_t kFxDayOnly = 0x80;
inline constexpr std::uint32_t kFxNightOnly = 0x100;
inline constexpr std::uint32_t kFxScaleByTime = 0x200;
inline constexpr std::uint32_t kFxLightOnly = 0x400;
inline constexpr std::uint32_t kFxTemplateBit = 0x2000;
// The bit of an emitter's kind word (above the kind byte) that marks it as giving the effect a
// light to test for visibility.
inline constexpr std::uint32_t kEmitterLightBit = 0x100;

// Bounds on the work one emitter can ask for, whatever its record says.
inline constexpr std::size_t kMaxStreamRing = 1024;     // particles kept, and emitted per advance
inline constexpr std::size_t kMaxTrailSprites = 1024;
inline constexpr std::size_t kMaxGenerations = 1024;    // fountain and debris generations
inline constexpr std::size_t kMaxBurstParticles = 1024;  // generations x particles per generation

enum class EmitterKind : std::uint8_t {
    Light = 1,
    Sound = 2,
    Sprite = 3,
    FadingSprite = 4,
    Trail = 5,
    None = 6,
    Fountain = 7,
    Stream = 8,
    Sphere = 9,
    Debris = 10,
};
inline std::uint8_t emitter_kind(const formats::Emitter& e) { return static_cast<std::uint8_t>(e.kind & 0xFF); }
inline std::uint32_t emitter_u32(const formats::Emitter& e, std::size_t offset) { return formats::emitter_word(e, offset); }

// Three steps, x then y then z: centre_k + (v * 2^-16 * size_k - size_k / 2), v the new b word.
// The same in two halves, for a caller that may not need the point: the three words, then the point.
// Inline: every particle of every drawn frame takes them, and the generator's state stays in registers.
using BoxDraws = std::array<std::uint16_t, 3>;
inline BoxDraws box_draws(Rng16& rng) {
    const std::uint16_t x = rng16_step(rng);
    const std::uint16_t y = rng16_step(rng);
    const std::uint16_t z = rng16_step(rng);
    return {x, y, z};
}
inline glm::vec3 box_point(glm::vec3 centre, glm::vec3 size, const BoxDraws& draws) {
    glm::vec3 out;
    for (int k = 0; k < 3; ++k) {
        const float v = static_cast<float>(draws[static_cast<std::size_t>(k)]);
        out[k] = centre[k] + (v * (1.0f / 65536.0f) * size[k] - size[k] * 0.5f);
    }
    return out;
}
inline glm::vec3 random_in_box(glm::vec3 centre, glm::vec3 size, Rng16& rng) { return box_point(centre, size, box_draws(rng)); }

struct Placement {
    glm::vec3 position{0.0f};
    std::array<glm::vec3, 3> axes{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};  // scaled
    std::uint8_t flag = 0;  // 1: sprites take these axes
    bool operator==(const Placement&) const = default;
};
// position + axis0 * v.x + axis1 * v.y + axis2 * v.z
inline glm::vec3 placement_point(const Placement& frame, glm::vec3 v) {
    return frame.position + (frame.axes[0] * v.x + frame.axes[1] * v.y + frame.axes[2] * v.z);
}

struct LightJitter {
    glm::vec3 colour{0.0f};
    float range = 0;
    bool operator==(const LightJitter&) const = default;
};

inline constexpr std::uint8_t kParticleDead = 2;

struct StreamParticle {
    float time = 0;       // emission, seconds of instance age
    float random = 0;     // 0..1
    float threshold = 0;  // detail threshold
    glm::vec3 position{0.0f};
    glm::vec3 offset{0.0f};  // random target of the offset curve
    glm::vec3 extent{0.0f};  // random target of the extent curve
    std::array<glm::vec3, 3> axes{};
    std::uint8_t state = 0;  // 0 or 1 alive (the placement's flag), 2 dead
    bool operator==(const StreamParticle&) const = default;
};

struct Stream {
    std::uint64_t emitter = 0;
    float last = 0;  // 0: not started
    float interval = 0;
    std::deque<StreamParticle> ring;  // oldest first
    bool operator==(const Stream&) const = default;
};

struct Burst {
    std::uint64_t emitter = 0;
    std::vector<float> out;  // fall time per generation, seconds
    bool operator==(const Burst&) const = default;
};

struct Updated {
    float age = 0;
    glm::vec3 position{0.0f};
    bool operator==(const Updated&) const = default;
};

struct Instance {
    // The fields that the world step reads of every instance (the phase, the sounds, the finish
    // and the arms) come first, so that a walk over many instances touches two cache lines of
    // each, not all of them. The saved form names the fields and keeps its own order.
    std::shared_ptr<const formats::EffectTemplate> effect;  // none behaves as a template without emitters
    double start_ms = 0;
    double end_ms = 0;
    std::uint32_t mode = 0;
    float value = 0;
    float speed = 0;
    float spin = 0;
    float life = 1;
    float jitter = 0;
    float heard_t = 0;
    bool on = true;
    bool hidden = false;
    bool by_day = false;
    bool silent = false;
    bool back_to_own = false;
    bool arm = false;
    bool drawn = true;
    std::vector<std::uint64_t> looping;
    std::vector<std::uint64_t> sounding;
    Placement frame;
    float scale = 1;
    glm::vec3 start_point{0.0f};
    std::uint32_t seed = 0;
    Rng16 rng;
    Rng16 detail_rng;
    Rng16 light_rng;
    double deadline_ms = 0;
    std::optional<double> passed_ms;
    std::uint64_t id = 0;
    std::optional<std::vector<std::string>> owner_materials;
    std::vector<LightJitter> light_jitter;
    std::vector<Stream> streams;
    std::vector<Burst> bursts;
    std::optional<Updated> updated;
};

const formats::EffectTemplate& effect_template(const Instance& instance);
// The burst or stream state of the instance's emitter, or none.
const Burst* burst_of(const Instance& instance, std::size_t emitter);
const Stream* stream_of(const Instance& instance, std::size_t emitter);
// The template's detail class, 0 to 3.
std::size_t effect_detail_class(const formats::EffectTemplate& effect);
// u * A[class] - B[class]: a particle is drawn at levels up to its threshold.
inline float detail_threshold(std::size_t detail_class, float u) {
    constexpr std::array<float, 4> scale{3.0f, 3.0f, 3.5f, 5.5f};
    constexpr std::array<float, 4> shift{0.0f, 0.0f, -2.0f, -3.0f};
    const std::size_t k = detail_class < 3 ? detail_class : 3;
    return u * scale[k] - shift[k];
}
// The emitter's local progress when its active span holds the phase.
inline std::optional<float> emitter_progress(const formats::Emitter& emitter, float phase) {
    const auto span = formats::emitter_span(emitter);
    if (!span) return std::nullopt;
    const auto [t0, t1] = *span;
    if (!(t0 <= phase && phase <= t1)) return std::nullopt;
    if (t0 >= t1) return 1.0f;
    return (phase - t0) / (t1 - t0);
}
// The particles a stream keeps: max(U36, 1) from a record of at least 40 bytes, else 1, at most
// kMaxStreamRing.
std::size_t stream_capacity(const formats::Emitter& emitter);

// What a new instance starts with: a burst record for every fountain or debris emitter whose
// value at byte 140 is not 0 (one fall time per generation, at most kMaxGenerations), and a
// stream record for every stream emitter, each naming its emitter's index.
std::vector<Burst> new_bursts(const std::vector<formats::Emitter>& emitters);
std::vector<Stream> new_streams(const std::vector<formats::Emitter>& emitters);
Instance spawn_effect_instance(std::shared_ptr<const formats::EffectTemplate> effect, const Placement& placement,
                               float spawn_scale, double now_ms, bool override_mode, std::uint32_t override_value,
                               std::uint32_t id);

struct Phase {
    float clamped = 0;
    float unclamped = 0;
};
Phase effect_phase(const Instance& instance, double now_ms);
bool effect_finished(const Instance& instance, double now_ms);
// Returns the phase at now_ms after the advance, as effect_phase gives it.
float advance_effect_instance(Instance& instance, double now_ms);
// The part of the advance that the world step may take without drawing: an instance sent back to
// its own mode starts over once its time is up. Its lights and sounds follow the clock when asked.
void finish_effect_instance(Instance& instance, double now_ms);
// finish_effect_instance, then whether the instance runs on past now (not effect_finished).
bool effect_runs_on(Instance& instance, double now_ms);

Placement placement_facing(glm::vec3 position, glm::vec3 direction, float scale);
Placement placement_from_triangle(const std::array<glm::vec3, 3>& corners, const std::array<glm::vec3, 3>& normals);
// The index-th point carried through scale, rotation and placement; an index outside the list
// stands for the origin, so it lands on the placement's position.
glm::vec3 transform_effect_point(const Placement& frame, const formats::Quat& rotation, glm::vec3 scale,
                                 std::span<const glm::vec3> points, std::size_t index);

// Detail and ground marks.
inline constexpr std::uint8_t kNotDrawn = 8;
float emitter_extent(const formats::Emitter& emitter, std::size_t base);
std::optional<Sphere> effect_bounding_sphere(const Instance& instance, double now_ms);
std::uint8_t effect_detail_level(const Instance& instance, double now_ms, glm::vec3 eye, float default_angle,
                                 float angle_scale);

struct MarkVertex {
    glm::vec3 position{0.0f};
    float u = 0;
    float v = 0;
};
std::vector<MarkVertex> clip_mark_to_triangle(const std::array<glm::vec3, 3>& triangle, glm::vec3 centre, float radius);
struct GroundMark {
    std::size_t face = 0;
    std::vector<MarkVertex> vertices;
};
// The mark clipped to every land triangle under its square, in ascending face order; faces with
// a corner outside the positions are skipped.
std::vector<GroundMark> clip_mark_to_ground(const Ground& ground, glm::vec3 centre, float radius);

// Sounds and lights.
enum class CueKind : std::uint8_t { Once = 0, Loop = 1, Stop = 2, Move = 3 };
struct CueKey {
    std::uint64_t id = 0;
    std::uint64_t emitter = 0;
    bool operator==(const CueKey&) const = default;
};
struct Cue {
    std::string sound;
    glm::vec3 position{0.0f};
    float near = 0;
    float far = 0;
    CueKey key;
    CueKind kind = CueKind::Once;
    bool operator==(const Cue&) const = default;
};
std::vector<Cue> effect_sound_cues(Instance& instance, double now_ms);
// The same cues appended to `out`.
void effect_sound_cues_into(Instance& instance, double now_ms, std::vector<Cue>& out);
// effect_sound_cues_into, then effect_runs_on.
bool effect_sounds_and_end(Instance& instance, double now_ms, std::vector<Cue>& out);
std::vector<Cue> take_pending_emissions(Instance& instance);
// A `Move` cue for every looping sound now playing, at the frame's position: the world asks for
// them after it has moved an instance with its owner, so that playing loops follow it.
std::vector<Cue> looping_sound_moves(const Instance& instance);

struct PointLight {
    glm::vec3 position{0.0f};
    glm::vec3 colour{0.0f};
    float range = 0.01f;
    std::uint32_t flags = 0;
    glm::vec3 falloff{0.0f};  // a0, a1, a2
};
void effect_lights(const Instance& instance, double now_ms, std::vector<PointLight>& out);
std::optional<glm::vec3> effect_light_position(const Instance& instance);

// What an effect instance belongs to, with the owner's value.
enum class OwnerKind : std::uint8_t { World, Round, Turret, Chassis, Building, Gun, Shot, Lode, Shield, Lightning };
struct Owner {
    OwnerKind kind = OwnerKind::World;
    std::uint64_t value = 0;
};

// One light point of a running effect as the world gathers them; `node` < 0 sits on no mesh node.
struct EffectLightPoint {
    std::int32_t node = -1;
    PointLight light;
};
struct EffectLightRecord {
    Owner owner;
    std::uint64_t instance_value = 0;
    EffectLightPoint point;
};
// class 0: on a mesh node; 1: on a building, gun, shot or shield; 2: on a turret or chassis.
struct LightItem {
    std::uint32_t light_class = 0;
    std::uint64_t owner_value = 0;
    EffectLightPoint point;
};
std::vector<LightItem> classify_effect_lights(std::span<const EffectLightRecord> records);

}  // namespace halvore::sim

#pragma once
// Saved forms of the running effects: the effects state with its instances and their owners, and
// under each instance its placement, particle streams, bursts, light jitter, generators and sound
// cues.
//
// Layout (maps keyed by field names in this order):
//   Fx archive, templates (null: the fresh mission's); instances [(Owner, Instance)];
//     rng: RandState; seed: u32; next_id: u64; stops [Cue]; light_template: text?;
//     owner_materials [text]
//   Instance effect: u32 (a position in the effect names of Named); frame: EffectFrame; scale:
//     f32; start_ms, end_ms: f64; mode: u32; value, speed, spin, life: f32; start_point [f32; 3];
//     owner_materials [text]?; seed: u32; arm: EffectOwnerKind; rng, detail_rng: RandState;
//     jitter: f32; light_rng: RandState; light_jitter [LightJitter]; drawn; deadline_ms: f64;
//     passed_ms: f64?; id: u64; on, hidden, by_day, back_to_own, silent; heard_t: f32; looping,
//     sounding [u64]; streams [Stream]; bursts [Burst]; updated (f32, [f32; 3])?
//   EffectFrame origin [f32; 3]; axes [[f32; 3]; 3]; points: bool
//   Stream emitter: u64; last, interval: f32; ring [Particle?] oldest first, null for a slot
//     whose emission made no particle
//   Particle born: f32; frame: EffectFrame; drawn, detail: f32; high, size_high [f32; 3]
//   Burst emitter: u64; out [f32]     LightJitter colour [f32; 3]; range: f32
//   RandState lo, hi: u16              Cue sound; position; near, far: f32; key (u64, u64); kind
// The world keeps a particle's placement flag as its state (2 for an empty slot) and an
// instance's arm as a flag (set for a building). The effects library and the template cache are
// the mission's: a load takes them from the mission built afresh, and the working parts the
// effects fill as they draw (skins, the light's skin, the skin cache) start empty.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/effects.hpp"
#include "world/play/play_fx.hpp"
#include "world/save/context.hpp"
#include "world/save/kinds.hpp"
#include "world/save/owner.hpp"
#include "world/save/record.hpp"
#include "world/save/world_records.hpp"

namespace halvore::world::save {

// A placement as the saves name it; the world's flag is 0 or 1.
struct SavedEffectFrame {
    glm::vec3 origin{0.0f};
    std::array<glm::vec3, 3> axes{};
    bool points = false;
    static constexpr std::string_view record_name = "EffectFrame";
    static constexpr auto fields() {
        using F = SavedEffectFrame;
        return std::tuple{field("origin", &F::origin), field("axes", &F::axes), field("points", &F::points)};
    }
    bool operator==(const SavedEffectFrame&) const = default;
};
template <>
struct SavedAs<SavedEffectFrame, sim::Placement> {
    static SavedEffectFrame to(const sim::Placement& v) { return {v.position, v.axes, v.flag != 0}; }
    static DecodeStatus from(const SavedEffectFrame& v, sim::Placement& out) {
        out = {v.origin, v.axes, static_cast<std::uint8_t>(v.points ? 1 : 0)};
        return {};
    }
};

struct SavedParticle {
    float born = 0;
    SavedEffectFrame frame;
    float drawn = 0;
    float detail = 0;
    std::array<float, 3> high{};
    std::array<float, 3> size_high{};
    static constexpr std::string_view record_name = "Particle";
    static constexpr auto fields() {
        using P = SavedParticle;
        return std::tuple{field("born", &P::born),     field("frame", &P::frame), field("drawn", &P::drawn),
                          field("detail", &P::detail), field("high", &P::high),   field("size_high", &P::size_high)};
    }
    bool operator==(const SavedParticle&) const = default;
};
using SavedRing = std::vector<std::optional<SavedParticle>>;
template <>
struct SavedAs<SavedRing, std::deque<sim::StreamParticle>> {
    static SavedRing to(const std::deque<sim::StreamParticle>& v);
    static DecodeStatus from(const SavedRing& v, std::deque<sim::StreamParticle>& out);
};

template <>
struct SavedAs<RandState, sim::Rng16> {
    static RandState to(sim::Rng16 v) { return {v.a, v.b}; }
    static DecodeStatus from(const RandState& v, sim::Rng16& out) {
        out = {v.lo, v.hi};
        return {};
    }
};
template <>
struct SavedAs<EffectOwnerKind, bool> {
    static EffectOwnerKind to(bool building) { return building ? EffectOwnerKind::Building : EffectOwnerKind::Robot; }
    static DecodeStatus from(EffectOwnerKind v, bool& out) {
        out = v == EffectOwnerKind::Building;
        return {};
    }
};
template <>
struct SavedAs<std::pair<float, glm::vec3>, sim::Updated> {
    static std::pair<float, glm::vec3> to(const sim::Updated& v) { return {v.age, v.position}; }
    static DecodeStatus from(const std::pair<float, glm::vec3>& v, sim::Updated& out) {
        out = {v.first, v.second};
        return {};
    }
};
template <>
struct SavedAs<std::pair<std::uint64_t, std::uint64_t>, sim::CueKey> {
    static std::pair<std::uint64_t, std::uint64_t> to(const sim::CueKey& v) { return {v.id, v.emitter}; }
    static DecodeStatus from(const std::pair<std::uint64_t, std::uint64_t>& v, sim::CueKey& out) {
        out = {v.first, v.second};
        return {};
    }
};
// The instances with their owners, each an array of the two.
template <>
struct SavedAs<std::vector<std::pair<Owner, sim::Instance>>, std::vector<FxEntry>> {
    static std::vector<std::pair<Owner, sim::Instance>> to(const std::vector<FxEntry>& v);
    static DecodeStatus from(const std::vector<std::pair<Owner, sim::Instance>>& v, std::vector<FxEntry>& out);
};

constexpr auto describe_record(Of<sim::LightJitter>) {
    using L = sim::LightJitter;
    return record("LightJitter", field("colour", &L::colour), field("range", &L::range));
}
constexpr auto describe_record(Of<sim::Stream>) {
    using S = sim::Stream;
    return record("Stream", field("emitter", &S::emitter), field("last", &S::last), field("interval", &S::interval),
                  field_with<As<SavedRing>>("ring", &S::ring));
}
constexpr auto describe_record(Of<sim::Burst>) {
    using B = sim::Burst;
    return record("Burst", field("emitter", &B::emitter), field("out", &B::out));
}
constexpr auto describe_record(Of<sim::Cue>) {
    using C = sim::Cue;
    return record("Cue", field("sound", &C::sound), field("position", &C::position), field("near", &C::near),
                  field("far", &C::far), field_with<As<std::pair<std::uint64_t, std::uint64_t>>>("key", &C::key),
                  field("kind", &C::kind));
}

constexpr auto describe_record(Of<sim::Instance>) {
    using I = sim::Instance;
    using Rand = As<RandState>;
    return record(
        "Instance", field_with<EffectTemplateRef>("effect", &I::effect),
        field_with<As<SavedEffectFrame>>("frame", &I::frame), field("scale", &I::scale),
        field("start_ms", &I::start_ms), field("end_ms", &I::end_ms), field("mode", &I::mode),
        field("value", &I::value), field("speed", &I::speed), field("spin", &I::spin), field("life", &I::life),
        field("start_point", &I::start_point),
        field("owner_materials", &I::owner_materials), field("seed", &I::seed),
        field_with<As<EffectOwnerKind>>("arm", &I::arm), field_with<Rand>("rng", &I::rng),
        field_with<Rand>("detail_rng", &I::detail_rng), field("jitter", &I::jitter),
        field_with<Rand>("light_rng", &I::light_rng), field("light_jitter", &I::light_jitter),
        field("drawn", &I::drawn), field("deadline_ms", &I::deadline_ms), field("passed_ms", &I::passed_ms),
        field("id", &I::id), field("on", &I::on), field("hidden", &I::hidden), field("by_day", &I::by_day),
        field("back_to_own", &I::back_to_own), field("silent", &I::silent), field("heard_t", &I::heard_t),
        field("looping", &I::looping), field("sounding", &I::sounding), field("streams", &I::streams),
        field("bursts", &I::bursts),
        field_with<As<std::optional<std::pair<float, glm::vec3>>>>("updated", &I::updated));
}
inline constexpr std::size_t instance_key_count = 34;

// The effects library of the mission built afresh; a read without a mission fails.
struct MissionEffects {
    static constexpr std::string_view missing = "the mission has no effects";
    static bool take(Play& m, std::shared_ptr<const formats::VtarArchive>& out) {
        out = m.fx.archive;
        return true;
    }
};
// The templates the fresh mission found; none without a mission.
struct RelinkedTemplates {
    using Map = std::unordered_map<std::string, SharedTemplate>;
    static std::string description() { return "unit"; }
    static EncodeStatus write(Encoder& e, const Map&) {
        e.write_null();
        return {};
    }
    static DecodeStatus read(Decoder& d, Map& out) {
        if (auto s = d.read_null(); !s) return s;
        const Play* mission = save_mission();
        out = mission ? mission->fx.templates : Map{};
        return {};
    }
    static void dump(Dumper& out, const Map&) { out.leaf("relinked"); }
};

// The scene's skins of the effects and the count of archive walks, made again for a loaded world.
constexpr auto runtime_members(Of<Fx>) {
    return std::tuple{&Fx::light_skin, &Fx::skins, &Fx::skin_cache, &Fx::archive_lookups};
}
constexpr auto describe_record(Of<Fx>) {
    return record("Fx", field_with<Relinked<MissionEffects>>("archive", &Fx::archive),
                  field_with<RelinkedTemplates>("templates", &Fx::templates),
                  field_with<As<std::vector<std::pair<Owner, sim::Instance>>>>("instances", &Fx::instances),
                  field_with<As<RandState>>("rng", &Fx::rng), field("seed", &Fx::seed),
                  field("next_id", &Fx::next_id), field("stops", &Fx::stops),
                  field("light_template", &Fx::light_template), field("owner_materials", &Fx::owner_materials));
}

// Built once, in effects.cpp (see robot.hpp).
template <>
struct Codec<sim::Instance> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const sim::Instance& v);
    static DecodeStatus read(Decoder& d, sim::Instance& out);
    static void dump(Dumper& out, const sim::Instance& v);
};
template <>
struct Codec<Fx> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Fx& v);
    static DecodeStatus read(Decoder& d, Fx& out);
    static void dump(Dumper& out, const Fx& v);
};

EncodeStatus write_fx_state(Encoder& e, const Fx& fx);
DecodeResult<Fx> read_fx_state(Decoder& d);
EncodeStatus write_effect_instance(Encoder& e, const sim::Instance& instance);
DecodeResult<sim::Instance> read_effect_instance(Decoder& d);

// The loaded effects' references: every instance has its template, its streams and bursts name
// emitters of their kind in it and keep no more than those emitters do, its sounds and light
// jitter stay within its emitters, and the objects their owners name are among the `objects`
// (the units and the hero). None, or what points outside.
std::optional<std::string> check_effects(const Fx& fx, std::uint64_t objects);

}  // namespace halvore::world::save

/*
 * Turns running effects into their saved form and back, and checks that a loaded Fx fits its
 * templates and its world. The to functions flatten particle rings and effect entries for writing,
 * and the from functions rebuild them in the same order without judging the contents. That
 * judgement is left to check_effects, a separate step that needs the world's object count and so
 * runs on a finished Fx.
 */
#include "world/save/effects.hpp"

#include <algorithm>
#include <tuple>
#include <variant>

namespace halvore::world::save {

// Stops the build when a field is added to or removed from the Instance record without
// instance_key_count following it.
static_assert(std::tuple_size_v<decltype(describe_record(Of<sim::Instance>{}).fields)> == instance_key_count);

// Gives one slot per particle, dead ones included, so the ring keeps its length and each particle
// its position.
SavedRing SavedAs<SavedRing, std::deque<sim::StreamParticle>>::to(const std::deque<sim::StreamParticle>& v) {
    SavedRing out;
    out.reserve(v.size());
    for (const sim::StreamParticle& p : v) {
        if (p.state == sim::kParticleDead) {
            // An empty slot stands for a dead particle; its remaining values are dropped and come
            // back as defaults.
            out.emplace_back();
            continue;
        }
        // The state shrinks to one flag: 1 is saved as true, any other live state as false, which
        // reads back as 0.
        out.push_back(SavedParticle{p.time, {p.position, p.axes, p.state == 1}, p.random, p.threshold,
                                    {p.offset.x, p.offset.y, p.offset.z}, {p.extent.x, p.extent.y, p.extent.z}});
    }
    return out;
}

DecodeStatus SavedAs<SavedRing, std::deque<sim::StreamParticle>>::from(const SavedRing& v,
                                                                        std::deque<sim::StreamParticle>& out) {
    // Whatever the ring held before is discarded, so out ends up with exactly one particle per
    // saved slot.
    out.clear();
    for (const auto& slot : v) {
        sim::StreamParticle p;
        if (!slot) {
            p.state = sim::kParticleDead;
        } else {
            p.time = slot->born;
            p.random = slot->drawn;
            p.threshold = slot->detail;
            p.position = slot->frame.origin;
            p.offset = {slot->high[0], slot->high[1], slot->high[2]};
            p.extent = {slot->size_high[0], slot->size_high[1], slot->size_high[2]};
            p.axes = slot->frame.axes;
            p.state = slot->frame.points ? 1 : 0;
        }
        out.push_back(p);
    }
    return {};
}

// A list of pairs rather than a map keeps the order of the entries and lets one owner appear
// several times.
std::vector<std::pair<Owner, sim::Instance>> SavedAs<std::vector<std::pair<Owner, sim::Instance>>,
                                                     std::vector<FxEntry>>::to(const std::vector<FxEntry>& v) {
    std::vector<std::pair<Owner, sim::Instance>> out;
    out.reserve(v.size());
    for (const FxEntry& entry : v) out.emplace_back(entry.owner, entry.instance);
    return out;
}

DecodeStatus SavedAs<std::vector<std::pair<Owner, sim::Instance>>, std::vector<FxEntry>>::from(
    const std::vector<std::pair<Owner, sim::Instance>>& v, std::vector<FxEntry>& out) {
    out.clear();
    out.reserve(v.size());
    for (const auto& [owner, instance] : v) out.push_back(FxEntry{owner, instance});
    return {};
}

// Both types get the same four forwarding members, which instantiate their RecordCodec here.
#define HALVORE_SAVE_CODEC_BODY(T)                                                                         \
    std::string Codec<T>::description() { return RecordCodec<T>::description(); }                         \
    EncodeStatus Codec<T>::write(Encoder& e, const T& v) { return RecordCodec<T>::write(e, v); }           \
    DecodeStatus Codec<T>::read(Decoder& d, T& out) { return RecordCodec<T>::read(d, out); }              \
    void Codec<T>::dump(Dumper& out, const T& v) { RecordCodec<T>::dump(out, v); }
HALVORE_SAVE_CODEC_BODY(sim::Instance)
HALVORE_SAVE_CODEC_BODY(Fx)
#undef HALVORE_SAVE_CODEC_BODY

EncodeStatus write_fx_state(Encoder& e, const Fx& fx) { return write_value(e, fx); }
DecodeResult<Fx> read_fx_state(Decoder& d) { return read_value<Fx>(d); }
EncodeStatus write_effect_instance(Encoder& e, const sim::Instance& instance) { return write_value(e, instance); }
DecodeResult<sim::Instance> read_effect_instance(Decoder& d) { return read_value<sim::Instance>(d); }

namespace {

using formats::Emitter;
using sim::EmitterKind;

bool is_kind(const Emitter& e, EmitterKind kind) { return sim::emitter_kind(e) == static_cast<std::uint8_t>(kind); }

// Returns the first mismatch as text, or nothing when the instance fits. The template is tested
// first because every later test looks into its emitters.
std::optional<std::string> check_instance(const sim::Instance& in) {
    if (!in.effect) return "it has no template";
    const auto& emitters = in.effect->emitters;
    const auto emitter = [&](std::uint64_t index) -> const Emitter* {
        // The full 64-bit index is compared before it is narrowed. With 3 emitters, index 2 gives
        // the last one and 3 gives null.
        return index < emitters.size() ? &emitters[static_cast<std::size_t>(index)] : nullptr;
    };
    for (const sim::Stream& s : in.streams) {
        const Emitter* e = emitter(s.emitter);
        if (!e || !is_kind(*e, EmitterKind::Stream)) return "a stream names no stream emitter of its template";
        // Dead slots count towards the size too; a ring exactly at capacity passes.
        if (s.ring.size() > sim::stream_capacity(*e)) return "a stream holds more particles than its emitter keeps";
    }
    for (const sim::Burst& b : in.bursts) {
        const Emitter* e = emitter(b.emitter);
        if (!e || !(is_kind(*e, EmitterKind::Fountain) || is_kind(*e, EmitterKind::Debris)))
            return "a burst names no burst emitter of its template";
        if (b.out.size() > sim::kMaxGenerations) return "a burst holds more generations than a burst can";
    }
    // Both lists hold emitter indices and follow the same rule.
    for (const auto* sounds : {&in.looping, &in.sounding})
        for (const std::uint64_t i : *sounds) {
            const Emitter* e = emitter(i);
            if (!e || !is_kind(*e, EmitterKind::Sound)) return "a sound names no sound emitter of its template";
        }
    // Jitter entries are checked by number only, not by emitter: with 2 lights, 0 to 2 entries
    // pass and 3 are refused.
    const auto lights = static_cast<std::size_t>(
        std::count_if(emitters.begin(), emitters.end(), [](const Emitter& e) { return is_kind(e, EmitterKind::Light); }));
    if (in.light_jitter.size() > lights) return "it jitters more lights than its template has";
    return std::nullopt;
}

// The object an owner names, where it names one.
std::optional<std::uint64_t> owner_object(const Owner& owner) {
    // Owners of any other kind fall through to nullopt, and check_effects then skips the range
    // test for them.
    if (const auto* o = std::get_if<owner::Building>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Gun>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Shot>(&owner)) return o->object;
    if (const auto* o = std::get_if<owner::Shield>(&owner)) return o->first;
    return std::nullopt;
}

}  // namespace

// Stops at the first bad effect and names it by its position, counted from 0. Here objects is a
// count, so with 10 objects an owner may name 0 to 9, and 10 is refused.
std::optional<std::string> check_effects(const Fx& fx, std::uint64_t objects) {
    for (std::size_t i = 0; i < fx.instances.size(); ++i) {
        const FxEntry& entry = fx.instances[i];
        const auto object = owner_object(entry.owner);
        if (object && *object >= objects)
            return "effect " + std::to_string(i) + ": its owner's object is beyond the world's objects";
        if (auto bad = check_instance(entry.instance)) return "effect " + std::to_string(i) + ": " + *bad;
    }
    return std::nullopt;
}

}  // namespace halvore::world::save

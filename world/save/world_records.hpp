#pragma once
// Saved forms of the small records that only the world holds, and of the world-level records
// under it: units and their designations, effects on turrets and chassis, flying pieces, the
// grazing state, the target cycle, what each unit heard, the lens, the selector and voice pick,
// the fallen view, the outside and command cameras, the commander, the attitudes, the statics'
// building outlines and the weather's particles.
//
// Layout (maps keyed by field names in this order):
//   Designation size_class, chassis_type: u8; battery, negative_battery, shielded, repair,
//     detection_shield: bool (held as bytes, 0 or 1)
//   Unit clan, named_clan: i64?; type_word: u32; logical_id: i32; kind: u32; announced: bool;
//     designation
//   TurretEffect name; points [u64; 3]; id: i32; driven_by: u64?   NodeEffect name; node: u64; id
//   Flight target, part, node: u64; start_ms: f64; centre, velocity, axis: [f32; 3]; radius: f32;
//     landed: bool; base [(u64, Pose)]
//   ClanPasture current: u64?; until_ms: f64      Grazing clans [ClanPasture]; seed: u32
//   Targets listed [u64]; current: u64?; hostile_listed   Hearing contacts [u64]; next_ms: f64
//   Lens width, pixels_per_radian: f32    Selector state: SelectorState; chosen [u64]
//   VoicePick state: u16; last: u64?      Eye position, forward, up: [f32; 3]; fov_x, near, far
//   OuterCamera unit: u64?; step: u64; goal, now: [f32; 3]; moving; since_ms: f64
//   CommandCamera position; yaw; tilt; field; zoomed; held [f32; 3]?; follows Follow?; distance;
//     keys [bool; 6]; edges Edges; rates [Rate; 5]; moved f64?
//     Follow at, reach   Edges left, right, top, bottom   Rate value: f32; push: i8; since: f64
//   Commander units; lodes [Lode]; researched [bool; 7]?; owned_marks [bool; 7]; paths [text];
//     pick_mode; pending Pending?; points {u64: [[f32; 3]]}; ghost Ghost?; missed;
//     lines {u64: [text]?}
//     Lode position, found   Ghost type_word, path, at, yaw, valid, placed
//     Pending unit: u64; kind: CommanderOrderKind
//   Attitudes pairs [[Pair]]; due [f64]; seed: u32    Pair attitude, down, up: f32; word: u32
//   a building outline [Contour, [[f32; 2]]]
//   Downfall world, before [[f32; 3]]; reach: Reach?; last_ms: f64?; rand: u32; flutter {lo, hi: u16}
//     Reach across, up: f32      Storm state: WeatherPhase; rand: u32
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/ops.hpp"
#include "sim/relations.hpp"
#include "sim/weather.hpp"
#include "world/play/pick.hpp"
#include "world/play/play.hpp"
#include "world/save/kinds.hpp"
#include "world/save/points.hpp"
#include "world/save/record.hpp"
#include "world/save/saved_kinds.hpp"

namespace halvore::world::save {

// Designation flags are bytes in memory and booleans in the save.
template <>
struct SavedAs<bool, std::uint8_t> {
    static bool to(std::uint8_t v) { return v != 0; }
    static DecodeStatus from(bool v, std::uint8_t& out) {
        out = v ? 1 : 0;
        return {};
    }
};

// A hash map saved as an ordered one: ascending keys, so the bytes never follow the table.
template <class K, class V, class H, class E, class A>
struct SavedAs<std::map<K, V>, std::unordered_map<K, V, H, E, A>> {
    static std::map<K, V> to(const std::unordered_map<K, V, H, E, A>& v) { return {v.begin(), v.end()}; }
    static DecodeStatus from(const std::map<K, V>& v, std::unordered_map<K, V, H, E, A>& out) {
        out = {v.begin(), v.end()};
        return {};
    }
};
// Maps whose values are saved in another form, value by value; a hash map in ascending key order.
template <class K, class S, class Map>
struct SavedMapOf {
    static std::map<K, S> to(const Map& v) {
        std::map<K, S> out;
        for (const auto& [key, value] : v) out.emplace(key, SavedAs<S, typename Map::mapped_type>::to(value));
        return out;
    }
    static DecodeStatus from(const std::map<K, S>& v, Map& out) {
        out.clear();
        for (const auto& [key, value] : v)
            if (auto s = SavedAs<S, typename Map::mapped_type>::from(value, out[key]); !s) return s;
        return {};
    }
};
template <class K, class S, class E>
    requires(!std::same_as<S, E>)
struct SavedAs<std::map<K, S>, std::map<K, E>> : SavedMapOf<K, S, std::map<K, E>> {};
template <class K, class S, class E, class H, class Q, class A>
    requires(!std::same_as<S, E>)
struct SavedAs<std::map<K, S>, std::unordered_map<K, E, H, Q, A>> : SavedMapOf<K, S, std::unordered_map<K, E, H, Q, A>> {};

constexpr auto describe_record(Of<Designation>) {
    using D = Designation;
    using Flag = As<bool>;
    return record("Designation", field("size_class", &D::size_class), field("chassis_type", &D::chassis_type),
                  field_with<Flag>("battery", &D::battery), field_with<Flag>("negative_battery", &D::negative_battery),
                  field_with<Flag>("shielded", &D::shielded), field_with<Flag>("repair", &D::repair),
                  field_with<Flag>("detection_shield", &D::detection_shield));
}

constexpr auto describe_record(Of<Unit>) {
    return record("Unit", field("clan", &Unit::clan), field("named_clan", &Unit::named_clan),
                  field("type_word", &Unit::type_word), field("logical_id", &Unit::logical_id),
                  field("kind", &Unit::kind), field("announced", &Unit::announced),
                  field("designation", &Unit::designation));
}

constexpr auto describe_record(Of<TurretEffect>) {
    using T = TurretEffect;
    return record("TurretEffect", field("name", &T::name),
                  field_with<As<std::array<std::uint64_t, 3>>>("points", &T::points), field("id", &T::id),
                  field_with<As<std::optional<std::uint64_t>>>("driven_by", &T::driven_by));
}

constexpr auto describe_record(Of<NodeEffect>) {
    using N = NodeEffect;
    return record("NodeEffect", field("name", &N::name), field_with<As<std::uint64_t>>("node", &N::node),
                  field("id", &N::id));
}

constexpr auto describe_record(Of<Flight>) {
    using F = Flight;
    return record("Flight", field("target", &F::target), field("part", &F::part), field("node", &F::node),
                  field("start_ms", &F::start_ms), field("centre", &F::centre), field("velocity", &F::velocity),
                  field("axis", &F::axis), field("radius", &F::radius), field("landed", &F::landed),
                  field("base", &F::base));
}

constexpr auto describe_record(Of<ClanPasture>) {
    return record("ClanPasture", field("current", &ClanPasture::current), field("until_ms", &ClanPasture::until_ms));
}
constexpr auto describe_record(Of<Grazing>) {
    return record("Grazing", field("clans", &Grazing::clans), field("seed", &Grazing::seed));
}
constexpr auto describe_record(Of<Targets>) {
    return record("Targets", field("listed", &Targets::listed), field("current", &Targets::current),
                  field("hostile_listed", &Targets::hostile_listed));
}
constexpr auto describe_record(Of<HeardEntry>) {
    return record("Hearing", field("contacts", &HeardEntry::contacts), field("next_ms", &HeardEntry::next_ms));
}
constexpr auto describe_record(Of<Lens>) {
    return record("Lens", field("width", &Lens::width), field("pixels_per_radian", &Lens::pixels_per_radian));
}
constexpr auto describe_record(Of<sim::Selector>) {
    return record("Selector", field("state", &sim::Selector::state), field("chosen", &sim::Selector::chosen));
}
constexpr auto describe_record(Of<VoicePick>) {
    return record("VoicePick", field("state", &VoicePick::state), field("last", &VoicePick::last));
}
constexpr auto describe_record(Of<Eye>) {
    return record("Eye", field("position", &Eye::position), field("forward", &Eye::forward), field("up", &Eye::up),
                  field("fov_x", &Eye::fov_x), field("near", &Eye::near), field("far", &Eye::far));
}
constexpr auto describe_record(Of<OuterCamera>) {
    using O = OuterCamera;
    return record("OuterCamera", field("unit", &O::unit), field("step", &O::step), field("goal", &O::goal),
                  field("now", &O::now), field("moving", &O::moving), field("since_ms", &O::since_ms));
}

constexpr auto describe_record(Of<CameraFollow>) {
    return record("Follow", field("at", &CameraFollow::at), field("reach", &CameraFollow::reach));
}
constexpr auto describe_record(Of<CameraEdges>) {
    using E = CameraEdges;
    return record("Edges", field("left", &E::left), field("right", &E::right), field("top", &E::top),
                  field("bottom", &E::bottom));
}
constexpr auto describe_record(Of<CameraRate>) {
    using R = CameraRate;
    return record("Rate", field("value", &R::value), field("push", &R::push), field("since", &R::since));
}
constexpr auto describe_record(Of<CommandCamera>) {
    using C = CommandCamera;
    return record("CommandCamera", field("position", &C::position), field("yaw", &C::yaw), field("tilt", &C::tilt),
                  field("field", &C::field), field("zoomed", &C::zoomed), field("held", &C::held),
                  field("follows", &C::follows), field("distance", &C::distance), field("keys", &C::keys),
                  field("edges", &C::edges), field("rates", &C::rates), field("moved", &C::moved));
}

// The commander's pending order: the unit beside the order's kind.
struct SavedPending {
    std::uint64_t unit = 0;
    CommanderOrderKind kind;
    static constexpr std::string_view record_name = "Pending";
    static constexpr auto fields() {
        return std::tuple{field("unit", &SavedPending::unit), field("kind", &SavedPending::kind)};
    }
    bool operator==(const SavedPending&) const = default;
};
template <>
struct SavedAs<SavedPending, Pending> {
    static SavedPending to(const Pending& v);
    static DecodeStatus from(const SavedPending& v, Pending& out);
};

constexpr auto describe_record(Of<LodeMark>) {
    return record("Lode", field("position", &LodeMark::position), field("found", &LodeMark::found));
}
constexpr auto describe_record(Of<Ghost>) {
    return record("Ghost", field("type_word", &Ghost::type_word), field("path", &Ghost::path), field("at", &Ghost::at),
                  field("yaw", &Ghost::yaw), field("valid", &Ghost::valid), field("placed", &Ghost::placed));
}
constexpr auto describe_record(Of<Commander>) {
    using C = Commander;
    return record("Commander", field("units", &C::units), field("lodes", &C::lodes),
                  field("researched", &C::researched), field("owned_marks", &C::owned_marks),
                  field("paths", &C::paths), field("pick_mode", &C::pick_mode),
                  field_with<As<std::optional<SavedPending>>>("pending", &C::pending), field("points", &C::points),
                  field("ghost", &C::ghost), field("missed", &C::missed), field("lines", &C::lines));
}

constexpr auto describe_record(Of<sim::Pair>) {
    using P = sim::Pair;
    return record("Pair", field("attitude", &P::attitude), field("down", &P::down), field("up", &P::up),
                  field("word", &P::word));
}
constexpr auto describe_record(Of<sim::Attitudes>) {
    using A = sim::Attitudes;
    return record("Attitudes", field("pairs", &A::pairs), field("due", &A::due), field("seed", &A::seed));
}

// The state of a generator of two 16-bit halves: the effects' and the snow's flutter.
struct RandState {
    std::uint16_t lo = 0;
    std::uint16_t hi = 0;
    static constexpr std::string_view record_name = "RandState";
    static constexpr auto fields() { return std::tuple{field("lo", &RandState::lo), field("hi", &RandState::hi)}; }
    bool operator==(const RandState&) const = default;
};

// The view the particles were scattered for: half its width and height 50 ahead of the eye.
struct Reach {
    float across = 0;
    float up = 0;
    static constexpr std::string_view record_name = "Reach";
    static constexpr auto fields() { return std::tuple{field("across", &Reach::across), field("up", &Reach::up)}; }
    bool operator==(const Reach&) const = default;
};

// The particles as the world holds them: no reach until they are scattered for a view, no time
// before their first step.
struct SavedDownfall {
    std::vector<glm::vec3> world;
    std::vector<glm::vec3> before;
    std::optional<Reach> reach;
    std::optional<double> last_ms;
    std::uint32_t rand = 0;
    RandState flutter;
    static constexpr std::string_view record_name = "Downfall";
    static constexpr auto fields() {
        using D = SavedDownfall;
        return std::tuple{field("world", &D::world),     field("before", &D::before), field("reach", &D::reach),
                          field("last_ms", &D::last_ms), field("rand", &D::rand),     field("flutter", &D::flutter)};
    }
    bool operator==(const SavedDownfall&) const = default;
};
template <>
struct SavedAs<SavedDownfall, sim::WeatherParticles> {
    static SavedDownfall to(const sim::WeatherParticles& v);
    static DecodeStatus from(const SavedDownfall& v, sim::WeatherParticles& out);
};

// The lightning timer: its phase with the time it holds, and its generator.
struct SavedStorm {
    WeatherPhase state = weather_phase::Ready{};
    std::uint32_t rand = 0;
    static constexpr std::string_view record_name = "Storm";
    static constexpr auto fields() {
        return std::tuple{field("state", &SavedStorm::state), field("rand", &SavedStorm::rand)};
    }
    bool operator==(const SavedStorm&) const = default;
};
template <>
struct SavedAs<SavedStorm, sim::Storm> {
    static SavedStorm to(const sim::Storm& v);
    static DecodeStatus from(const SavedStorm& v, sim::Storm& out);
};

// A building's outline: its contour kind and its points on the ground plane.
template <>
struct Codec<ObjectOutline> {
    using Saved = std::pair<Contour, std::vector<glm::vec2>>;
    static std::string description() { return TupleOfSize<2>::text(); }
    static EncodeStatus write(Encoder& e, const ObjectOutline& v);
    static DecodeStatus read(Decoder& d, ObjectOutline& out);
    static void dump(Dumper& out, const ObjectOutline& v);
};

EncodeStatus write_commander_state(Encoder& e, const Commander& commander);
DecodeResult<Commander> read_commander_state(Decoder& d);
EncodeStatus write_command_camera(Encoder& e, const CommandCamera& camera);
DecodeResult<CommandCamera> read_command_camera(Decoder& d);

}  // namespace halvore::world::save

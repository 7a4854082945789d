#pragma once
// Saved forms of the battle: the combat record with its round kinds, rounds in flight, targets,
// parts, devices, shields and life updates, and the battle's per-object and per-kind lists.
//
// Layout: Combat a map of 10 (kinds [RoundKind], rounds [Round], targets [Target], hero: Target?,
// fired: u64, absent, gone [u64] ascending, bursts [([f32; 3], f32, f32, u64)], walks [(Round,
// bool)], life_jitter: Stride). RoundKind a map of 16 (name, top_speed, side_speed [f32; 2],
// acceleration, command [f32; 3], range, radius, hit_points, hit, range_end: Explosion?, seeker:
// Seeker?, turn_rate [f32; 3], mode: i32, lasts_ms: f32, node_sphere ([f32; 3], f32), nodes
// [RoundNode]); RoundNode (hit_points, blast: Explosion?, centre); Seeker (cone, reach, lock_ms).
// Target a map of 15 (parts [Part], centre, radius, alive, position, aim, aim_radius, shield:
// Shield?, agent_sphere, construction: ([f32; 3], f32)?, bubble_floor: f32?, level_ratio, devices
// [Device], gear [(u64, u64)], life_update: LifeUpdate); Part (mesh: u32, nodes [Pose], scale,
// life: Life?, host: (u64, u64)?, portals [bool]); Device (class: i32, node: (u64, u64)); Shield a
// map of 13; LifeUpdate (scenery, critical: Critical?, clock: (f64, f64)?); Critical (mark, on,
// seen).
// Battle a map of 10 (combat, objects [u64], kinds [Loaded], pools [[u64]], explosions
// [[[Explosion?]]], wears [[[text]]], placed_kinds [u32], meshes [[u32]], death_ms [f64], kind_of
// {text: u64} in ascending key order); Loaded a map of 7 (record, frame_flags: i32, effects
// [RoundEffect], points [ControlPoint], ends [[EffectCommand]; 3], death_ms: f64, wear [text]);
// RoundEffect (name, points [i32; 3], id: i32).
// Meshes are positions in the mesh table of Named. Indices into the combat's own lists are
// checked by the loaded world's check, not here.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/combat.hpp"
#include "world/save/context.hpp"
#include "world/save/events.hpp"
#include "world/save/machine.hpp"
#include "world/save/owner.hpp"
#include "world/save/points.hpp"
#include "world/save/robot.hpp"
#include "world/save/world_records.hpp"
#include "world/units/battle.hpp"

namespace halvore::world::save {

// A combat part's mesh: the mesh of an entry of the mesh table, shared with the entry.
struct CombatMeshRef {
    static std::string description() { return "u32"; }
    static EncodeStatus write(Encoder& e, const std::shared_ptr<const formats::Mesh>& mesh);
    static DecodeStatus read(Decoder& d, std::shared_ptr<const formats::Mesh>& out);
    static void dump(Dumper& out, const std::shared_ptr<const formats::Mesh>& mesh);
};

// One entry of the battle's mesh lists, saved as its position in the mesh table.
struct MeshSlot {
    MeshHandle mesh;
};
template <>
struct Codec<MeshSlot> {
    static std::string description() { return SharedMeshRef::description(); }
    static EncodeStatus write(Encoder& e, const MeshSlot& v) { return SharedMeshRef::write(e, v.mesh); }
    static DecodeStatus read(Decoder& d, MeshSlot& out) { return SharedMeshRef::read(d, out.mesh); }
    static void dump(Dumper& out, const MeshSlot& v) { SharedMeshRef::dump(out, v.mesh); }
};
template <>
struct SavedAs<MeshSlot, MeshHandle> {
    static MeshSlot to(const MeshHandle& v) { return {v}; }
    static DecodeStatus from(MeshSlot v, MeshHandle& out) {
        out = std::move(v.mesh);
        return {};
    }
};

// A sphere saved as (centre, radius), as a robot part keeps it.
using SavedSphere = std::pair<glm::vec3, float>;

// A queued blast saved as (point, radius, damage, round).
using SavedBurst = std::tuple<glm::vec3, float, float, std::uint64_t>;
template <>
struct SavedAs<SavedBurst, sim::RoundBurst> {
    static SavedBurst to(const sim::RoundBurst& b) { return {b.point, b.radius, b.amount, b.round}; }
    static DecodeStatus from(SavedBurst v, sim::RoundBurst& out) {
        out = {std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)};
        return {};
    }
};

// A round kind's end action as the effect command it stands for: Start carries the effect's
// number and its level, Switch the number and the flag, Delete the number.
template <>
struct SavedAs<EffectCommand, RoundEndAction> {
    static EffectCommand to(const RoundEndAction& a);
    static DecodeStatus from(EffectCommand v, RoundEndAction& out);
};

constexpr auto describe_record(Of<sim::Rng16>) {
    return record("Stride", field("a", &sim::Rng16::a), field("b", &sim::Rng16::b));
}

constexpr auto describe_record(Of<sim::Seeker>) {
    using S = sim::Seeker;
    return record("Seeker", field("cone", &S::cone), field("reach", &S::reach), field("lock_ms", &S::lock_ms));
}

constexpr auto describe_record(Of<sim::RoundNode>) {
    using N = sim::RoundNode;
    return record("RoundNode", field("hit_points", &N::hit_points), field("blast", &N::blast),
                  field("centre", &N::centre));
}

constexpr auto describe_record(Of<sim::RoundKind>) {
    using K = sim::RoundKind;
    return record("RoundKind", field("name", &K::name), field("top_speed", &K::top_speed),
                  field("side_speed", &K::side_speed), field("acceleration", &K::acceleration),
                  field("command", &K::command), field("range", &K::range), field("radius", &K::radius),
                  field("hit_points", &K::hit_points), field("hit", &K::hit), field("range_end", &K::range_end),
                  field("seeker", &K::seeker), field("turn_rate", &K::turn_rate), field("mode", &K::mode),
                  field("lasts_ms", &K::lasts_ms), field_with<As<SavedSphere>>("node_sphere", &K::node_sphere),
                  field("nodes", &K::nodes));
}

constexpr auto describe_record(Of<sim::Shield>) {
    using S = sim::Shield;
    return record("Shield", field("max", &S::max), field("recharge", &S::recharge), field("cost", &S::cost),
                  field("shield_power", &S::shield_power), field("deflector_power", &S::deflector_power),
                  field("coefficients", &S::coefficients), field("fills", &S::fills), field("effect", &S::effect),
                  field("shield_node", &S::shield_node), field("deflector_node", &S::deflector_node),
                  field("level", &S::level), field("shield_condition", &S::shield_condition),
                  field("deflector_condition", &S::deflector_condition));
}

constexpr auto describe_record(Of<sim::Critical>) {
    using C = sim::Critical;
    return record("Critical", field("mark", &C::mark), field("on", &C::on), field("seen", &C::seen));
}

constexpr auto describe_record(Of<sim::LifeUpdate>) {
    using L = sim::LifeUpdate;
    return record("LifeUpdate", field("scenery", &L::scenery), field("critical", &L::critical),
                  field("clock", &L::clock));
}

constexpr auto describe_record(Of<sim::Device>) {
    using D = sim::Device;
    return record("Device", field("class", &D::class_), field("node", &D::node));
}

constexpr auto describe_record(Of<sim::Part>) {
    using P = sim::Part;
    return record("Part", field_with<CombatMeshRef>("mesh", &P::mesh), field("nodes", &P::nodes),
                  field("scale", &P::scale), field("life", &P::life), field("host", &P::host),
                  field("portals", &P::portals));
}

// The periodic step's kept life total, summed again after a load, and the lives' stamp and totals.
constexpr auto runtime_members(Of<sim::Target>) {
    return std::tuple{&sim::Target::life_memo, &sim::Target::lives_memo};
}
constexpr auto describe_record(Of<sim::Target>) {
    using T = sim::Target;
    return record("Target", field("parts", &T::parts), field("centre", &T::centre), field("radius", &T::radius),
                  field("alive", &T::alive), field("position", &T::position), field("aim", &T::aim),
                  field("aim_radius", &T::aim_radius), field("shield", &T::shield),
                  field_with<As<SavedSphere>>("agent_sphere", &T::agent_sphere),
                  field_with<As<std::optional<SavedSphere>>>("construction", &T::construction),
                  field("bubble_floor", &T::bubble_floor), field("level_ratio", &T::level_ratio),
                  field("devices", &T::devices), field("gear", &T::gear), field("life_update", &T::life_update));
}

constexpr auto describe_record(Of<sim::Combat>) {
    using C = sim::Combat;
    return record("Combat", field("kinds", &C::kinds), field("rounds", &C::rounds), field("targets", &C::targets),
                  field("hero", &C::hero), field("fired", &C::fired), field("absent", &C::absent),
                  field("gone", &C::gone), field_with<As<std::vector<SavedBurst>>>("bursts", &C::bursts),
                  field("walks", &C::walks), field("life_jitter", &C::life_jitter));
}
template <>
struct Codec<sim::Combat> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const sim::Combat& v);
    static DecodeStatus read(Decoder& d, sim::Combat& out);
    static void dump(Dumper& out, const sim::Combat& v);
};

constexpr auto describe_record(Of<RoundEffect>) {
    using R = RoundEffect;
    return record("RoundEffect", field("name", &R::member), field("points", &R::values), field("id", &R::extra));
}

// g++ 12 cannot count the members of these two (Loaded holds an array of lists); each binding
// names every member, so one added later fails to compile here.
constexpr std::size_t member_count(Of<Loaded>) {
    [[maybe_unused]] constexpr auto every = [](const Loaded& l) {
        const auto& [record, effects, points, ends, death_ms, frame_flags, wear] = l;
        return &record;
    };
    return 7;
}
constexpr std::size_t member_count(Of<Battle>) {
    [[maybe_unused]] constexpr auto every = [](const Battle& b) {
        const auto& [combat, objects, kinds, pools, explosions, wears, placed_kinds, meshes, death_ms, kind_of] = b;
        return &combat;
    };
    return 10;
}

constexpr auto describe_record(Of<Loaded>) {
    using L = Loaded;
    return record("Loaded", field("record", &L::record), field("frame_flags", &L::frame_flags),
                  field("effects", &L::effects), field("points", &L::points),
                  field_with<As<std::array<std::vector<EffectCommand>, 3>>>("ends", &L::ends),
                  field("death_ms", &L::death_ms), field("wear", &L::wear));
}

constexpr auto describe_record(Of<Battle>) {
    using B = Battle;
    return record("Battle", field("combat", &B::combat), field("objects", &B::objects), field("kinds", &B::kinds),
                  field("pools", &B::pools), field("explosions", &B::explosions), field("wears", &B::wears),
                  field("placed_kinds", &B::placed_kinds),
                  field_with<As<std::vector<std::vector<MeshSlot>>>>("meshes", &B::meshes),
                  field("death_ms", &B::death_ms),
                  field_with<As<std::map<std::string, std::uint64_t>>>("kind_of", &B::kind_of));
}
template <>
struct Codec<Battle> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Battle& v);
    static DecodeStatus read(Decoder& d, Battle& out);
    static void dump(Dumper& out, const Battle& v);
};

EncodeStatus write_combat_state(Encoder& e, const sim::Combat& combat);
DecodeResult<sim::Combat> read_combat_state(Decoder& d);
EncodeStatus write_battle_state(Encoder& e, const Battle& battle);
DecodeResult<Battle> read_battle_state(Decoder& d);

// The indices the combat and the battle's lists hold into each other and into the world's
// objects: none, or what points outside.
std::optional<std::string> check_battle(const Battle& battle, std::uint64_t units);

}  // namespace halvore::world::save

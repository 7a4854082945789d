#pragma once
// Saved form of the construction state: build schemes, the caches by building type, where every
// building stands, the spheres over buildings going up, upgrades, ore lodes, buildings not yet
// set into the ground, building machines and the hidden units.
//
// Layout (maps keyed by field names in this order; hash maps in ascending key order):
//   Construction schemes [BuildScheme]?; plans {text: BaseOutline}; placements {u64: ([f32; 3],
//     f32)}; spheres [Sphere]; upgrades [Upgrading]; lodes [Lode]; costs {u32: f32?}; ways: Ways;
//     exits {text: [[f32; 3]]?}; unplaced {u64: UnplacedBuilding}; machines {u64: BuildingMachine};
//     hidden [u64] ascending
//   BaseOutline inner, outer [[f32; 3]]
//   Sphere target: u64; centre [f32; 3]; radius: f32; phases: u8 (which constant phase list);
//     phase: u64; phase_ms: f64; effects [(i32, text)]
//   Upgrading builder, building: u64; since_ms: f64; made: u64?
//   Lode position [f32; 3]; amount: f32
//   Ways hall_ways {text: HallWay}; leaving {u64: f64?}
//   UnplacedBuilding cut: Cut?; effects [BuildingEffects]
//   BuildingMachine controller; costs [f32]; current: u64?; queue [u64] front first; clock_ms: f64;
//     code: i32; sphere ([f32; 3], f32); jitter: Jitter
// The world holds a sphere's phase list as the list's number, so the writer never meets a list
// that is none of the three. A machine whose transition costs were never worked out writes them
// as an empty list, and an empty list reads back as not worked out (the machine works them out
// again from its controller on its next step).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/bases/construction.hpp"
#include "world/save/bases.hpp"
#include "world/save/body.hpp"
#include "world/save/hallway.hpp"
#include "world/save/resources.hpp"
#include "world/save/robot.hpp"
#include "world/save/world_records.hpp"

namespace halvore::world::save {

template <>
struct SavedAs<std::uint8_t, PhaseList> {
    static std::uint8_t to(PhaseList v) { return static_cast<std::uint8_t>(v); }
    static DecodeStatus from(std::uint8_t v, PhaseList& out) {
        if (v > static_cast<std::uint8_t>(PhaseList::Upgraded))
            return decode_fail(DecodeError::mismatch("no phases " + std::to_string(v)));
        out = static_cast<PhaseList>(v);
        return {};
    }
};

template <>
struct SavedAs<std::pair<std::array<float, 3>, float>, Placement> {
    static std::pair<std::array<float, 3>, float> to(const Placement& v) {
        return {{v.position.x, v.position.y, v.position.z}, v.yaw};
    }
    static DecodeStatus from(const std::pair<std::array<float, 3>, float>& v, Placement& out) {
        out = {{v.first[0], v.first[1], v.first[2]}, v.second};
        return {};
    }
};

// Transition costs never worked out are the empty list.
struct CostsOrEmpty {
    using Costs = std::shared_ptr<const std::vector<float>>;
    static std::string description() { return Codec<std::vector<float>>::description(); }
    static EncodeStatus write(Encoder& e, const Costs& v) { return Codec<std::vector<float>>::write(e, v ? *v : std::vector<float>{}); }
    static DecodeStatus read(Decoder& d, Costs& out) {
        std::vector<float> costs;
        if (auto s = Codec<std::vector<float>>::read(d, costs); !s) return s;
        out.reset();
        if (!costs.empty()) out = std::make_shared<const std::vector<float>>(std::move(costs));
        return {};
    }
    static void dump(Dumper& out, const Costs& v) { Codec<std::vector<float>>::dump(out, v ? *v : std::vector<float>{}); }
};

using SavedPoints = std::vector<std::array<float, 3>>;

constexpr auto describe_record(Of<PlanOutline>) {
    return record("BaseOutline", field_with<As<SavedPoints>>("inner", &PlanOutline::inner),
                  field_with<As<SavedPoints>>("outer", &PlanOutline::outer));
}
constexpr auto describe_record(Of<ConstructionSphere>) {
    using S = ConstructionSphere;
    return record("Sphere", field("target", &S::target), field_with<As<std::array<float, 3>>>("centre", &S::centre),
                  field("radius", &S::radius), field_with<As<std::uint8_t>>("phases", &S::phases),
                  field("phase", &S::phase), field("phase_ms", &S::phase_ms), field("effects", &S::effects));
}
constexpr auto describe_record(Of<Upgrading>) {
    using U = Upgrading;
    return record("Upgrading", field("builder", &U::builder), field("building", &U::building),
                  field("since_ms", &U::since_ms), field("made", &U::made));
}
constexpr auto describe_record(Of<Lode>) {
    return record("Lode", field_with<As<std::array<float, 3>>>("position", &Lode::position),
                  field("amount", &Lode::amount));
}
constexpr auto describe_record(Of<Ways>) {
    return record("Ways", field_with<As<HallWayMap>>("hall_ways", &Ways::hall_ways),
                  field_with<As<std::map<std::uint64_t, std::optional<double>>>>("leaving", &Ways::leaving));
}
constexpr auto describe_record(Of<Unplaced>) {
    return record("UnplacedBuilding", field("cut", &Unplaced::cut), field("effects", &Unplaced::effects));
}
constexpr auto describe_record(Of<BuildingMachine>) {
    using M = BuildingMachine;
    return record("BuildingMachine", field("controller", &M::controller), field_with<CostsOrEmpty>("costs", &M::costs),
                  field("current", &M::current), field("queue", &M::queue), field("clock_ms", &M::clock_ms),
                  field("code", &M::code),
                  field_with<As<std::pair<std::array<float, 3>, float>>>("sphere", &M::sphere),
                  field("jitter", &M::jitter));
}
constexpr auto describe_record(Of<Construction>) {
    using C = Construction;
    using Exits = std::map<std::string, std::optional<SavedPoints>>;
    using Placements = std::map<std::uint64_t, std::pair<std::array<float, 3>, float>>;
    return record("Construction", field("schemes", &C::schemes),
                  field_with<As<std::map<std::string, PlanOutline>>>("plans", &C::plans),
                  field_with<As<Placements>>("placements", &C::placements), field("spheres", &C::spheres),
                  field("upgrades", &C::upgrades), field("lodes", &C::lodes),
                  field_with<As<std::map<std::uint32_t, std::optional<float>>>>("costs", &C::costs),
                  field("ways", &C::ways), field_with<As<Exits>>("exits", &C::exits),
                  field_with<As<std::map<std::uint64_t, Unplaced>>>("unplaced", &C::unplaced),
                  field_with<As<std::map<std::uint64_t, BuildingMachine>>>("machines", &C::machines),
                  field("hidden", &C::hidden));
}

// Built once, in construction.cpp (see robot.hpp).
template <>
struct Codec<Construction> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Construction& v);
    static DecodeStatus read(Decoder& d, Construction& out);
    static void dump(Dumper& out, const Construction& v);
};

EncodeStatus write_construction_record(Encoder& e, const Construction& construction);
DecodeResult<Construction> read_construction_record(Decoder& d);

}  // namespace halvore::world::save

#pragma once
// Saved forms of the bases' records: buildings with their doors, pods and fitted devices; the
// places of buildings with their occupants and moving parts; factories with their projects,
// builds and costs; the clans' design stores; research trees, states and centres; and the effect
// records of building parts.
//
// Layout (maps keyed by field names in this order):
//   Building target, part: u64; place, mount: Pose; scale: f32; doors [Door]; pod: Pod?;
//     running [Item]; fitted [Fitted]; zone ([f32; 3], f32)?; controller: Controller?
//   Door item; nodes [u32]; phase: DoorPhase; opened_ms: f64; held
//   Pod item; node: u32; phase: DoorPhase; occupant: Child?; fired; closed_ms: f64
//   Fitted part: u64; items [(Item, u64?)]
//   Places target, part: u64; places [Place]; parts [PlacePart]; landing: Vertex?; due_ms: f64;
//     last_ms: f64?; rand: u32
//   Place index: u64; vertex; occupants [u64]; due_ms: f64; working
//   PlacePart node: i32; started, stopped [[i32; 3]] (the u32 words by their bits); on; running;
//     step_ms: f64
//   Factory target: u64; logic_id: i32; size: u8; free_bots: i32; creation [f32; 3]?;
//     projects [Project]; selected: u64?; build: Build?; queue [Project]; batch: u8;
//     efficiency, level, use_power: f32
//   Build project; construct: BuildCost; request: f32
//   BuildCost seconds, ore_cost, power_cost, time, ore, power: f32; free
//   Project path, name: text; type_word: u32; chassis_size: u8; ore, power: f32; lines [text]?;
//     sphere ([f32; 3], f32)?
//   Design project; parts [text]; researched; size_class: u8; hit_points, guns, speed: f32
//   DesignStore designs [Design]
//   Research trees [ClanTree?]; full; centres [Centre]; reported, version: u64
//   ClanTree tree [Item]; state: ResearchNode
//   ResearchNode states [u8]; progress [f32]; requires, unlocks [[u64]]; costs [[f32; 2]]
//   Centre target: u64; grants: ResearchGrants; orders [u64]; task: ResearchTask?; started_ms
//   ResearchGrants free_technologies: i32; free_time: f32
//   ResearchTask list [u64]; current: ResearchCurrent?; request: f32
//   ResearchCurrent item: u64; cost, got [f32; 3]
//   BuildingEffects target, part: u64; points [ControlPoint]; effects [Placed]; starts
//     [(i32, u32)]; critical, recovered [Reference]
//   Placed name; on: EffectAnchor; id: i32; timed_by: u64?
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "world/bases/buildings.hpp"
#include "world/bases/factory.hpp"
#include "world/bases/research.hpp"
#include "world/play/play.hpp"
#include "world/save/controller.hpp"
#include "world/save/gun.hpp"
#include "world/save/hallway.hpp"
#include "world/save/kinds.hpp"
#include "world/save/machine.hpp"
#include "world/save/points.hpp"
#include "world/save/research.hpp"
#include "world/save/robot.hpp"
#include "world/units/profiles.hpp"

namespace halvore::world::save {

// Door and pod phases are bytes in memory.
template <>
struct SavedAs<DoorPhase, std::uint8_t> {
    static DoorPhase to(std::uint8_t v) { return static_cast<DoorPhase>(v & 3); }
    static DecodeStatus from(DoorPhase v, std::uint8_t& out) {
        out = static_cast<std::uint8_t>(v);
        return {};
    }
};

// A fitted device is its item and the mesh node its component sits on, never negative.
template <>
struct SavedAs<std::pair<sim::Item, std::optional<std::uint64_t>>, FittedDevice> {
    static std::pair<sim::Item, std::optional<std::uint64_t>> to(const FittedDevice& v) {
        std::optional<std::uint64_t> node;
        if (v.node) node = static_cast<std::uint64_t>(std::max(*v.node, 0));
        return {v.item, node};
    }
    static DecodeStatus from(const std::pair<sim::Item, std::optional<std::uint64_t>>& v, FittedDevice& out) {
        if (v.second && *v.second > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return decode_fail(invalid_value("integer `" + std::to_string(*v.second) + "`", "a mesh node"));
        out.item = v.first;
        out.node.reset();
        if (v.second) out.node = static_cast<std::int32_t>(*v.second);
        return {};
    }
};

template <>
struct SavedAs<std::pair<glm::vec3, float>, BuildingZone> {
    static std::pair<glm::vec3, float> to(const BuildingZone& v) { return {v.centre, v.radius}; }
    static DecodeStatus from(const std::pair<glm::vec3, float>& v, BuildingZone& out) {
        out = {v.first, v.second};
        return {};
    }
};

// A shared value that may be missing: null then.
struct SharedOrNull {
    template <class T>
    static EncodeStatus write(Encoder& e, const std::shared_ptr<const T>& v) {
        if (!v) {
            e.write_null();
            return {};
        }
        return Codec<T>::write(e, *v);
    }
    template <class T>
    static DecodeStatus read(Decoder& d, std::shared_ptr<const T>& out) {
        std::optional<T> value;
        if (auto s = Codec<std::optional<T>>::read(d, value); !s) return s;
        out.reset();
        if (value) out = std::make_shared<const T>(std::move(*value));
        return {};
    }
    template <class T>
    static void dump(Dumper& out, const std::shared_ptr<const T>& v) {
        if (!v) out.leaf("null");
        else Codec<T>::dump(out, *v);
    }
};

constexpr auto describe_record(Of<Door>) {
    return record("Door", field("item", &Door::item), field("nodes", &Door::nodes),
                  field_with<As<DoorPhase>>("phase", &Door::phase), field("opened_ms", &Door::opened_ms),
                  field("held", &Door::held));
}
constexpr auto describe_record(Of<Pod>) {
    return record("Pod", field("item", &Pod::item), field("node", &Pod::node),
                  field_with<As<DoorPhase>>("phase", &Pod::phase), field("occupant", &Pod::occupant),
                  field("fired", &Pod::fired), field("closed_ms", &Pod::closed_ms));
}
constexpr auto describe_record(Of<Fitted>) {
    using Items = As<std::vector<std::pair<sim::Item, std::optional<std::uint64_t>>>>;
    return record("Fitted", field("part", &Fitted::part), field_with<Items>("items", &Fitted::devices));
}
constexpr auto describe_record(Of<Building>) {
    using B = Building;
    return record("Building", field("target", &B::target), field("part", &B::part), field("place", &B::place),
                  field("mount", &B::mount), field("scale", &B::scale), field("doors", &B::doors),
                  field("pod", &B::pod), field("running", &B::running), field("fitted", &B::fitted),
                  field_with<As<std::optional<std::pair<glm::vec3, float>>>>("zone", &B::zone),
                  field_with<SharedOrNull>("controller", &B::controller));
}

constexpr auto describe_record(Of<Place>) {
    return record("Place", field("index", &Place::index), field("vertex", &Place::vertex),
                  field("occupants", &Place::occupants), field("due_ms", &Place::due_ms),
                  field("working", &Place::working));
}
constexpr auto describe_record(Of<PlacePart>) {
    using P = PlacePart;
    using Triples = As<std::vector<std::array<std::int32_t, 3>>>;
    return record("PlacePart", field("node", &P::node), field_with<Triples>("started", &P::started),
                  field_with<Triples>("stopped", &P::stopped), field("on", &P::on), field("running", &P::running),
                  field("step_ms", &P::step_ms));
}
constexpr auto describe_record(Of<Places>) {
    using P = Places;
    return record("Places", field("target", &P::target), field("part", &P::part), field("places", &P::places),
                  field("parts", &P::parts), field("landing", &P::landing), field("due_ms", &P::due_ms),
                  field("last_ms", &P::last_ms), field("rand", &P::rand));
}

constexpr auto describe_record(Of<Project>) {
    using P = Project;
    return record("Project", field("path", &P::path), field("name", &P::name), field("type_word", &P::type_word),
                  field("chassis_size", &P::chassis_size), field("ore", &P::ore), field("power", &P::power),
                  field("lines", &P::lines),
                  field_with<As<std::optional<std::pair<glm::vec3, float>>>>("sphere", &P::sphere));
}
constexpr auto describe_record(Of<BuildCosts>) {
    using C = BuildCosts;
    return record("BuildCost", field("seconds", &C::seconds), field("ore_cost", &C::ore_cost),
                  field("power_cost", &C::power_cost), field("time", &C::time), field("ore", &C::ore),
                  field("power", &C::power), field("free", &C::free));
}
constexpr auto describe_record(Of<FactoryBuild>) {
    using B = FactoryBuild;
    return record("Build", field("project", &B::project), field("construct", &B::construct),
                  field("request", &B::request));
}
constexpr auto describe_record(Of<Factory>) {
    using F = Factory;
    return record("Factory", field("target", &F::target), field("logic_id", &F::logic_id), field("size", &F::size),
                  field("free_bots", &F::free_bots), field("creation", &F::creation), field("projects", &F::projects),
                  field("selected", &F::selected), field("build", &F::build), field("queue", &F::queue),
                  field("batch", &F::batch), field("efficiency", &F::efficiency), field("level", &F::level),
                  field("use_power", &F::use_power));
}
constexpr auto describe_record(Of<Design>) {
    using D = Design;
    return record("Design", field("project", &D::project), field("parts", &D::parts),
                  field("researched", &D::researched), field("size_class", &D::size_class),
                  field("hit_points", &D::hit_points), field("guns", &D::guns), field("speed", &D::speed));
}
constexpr auto describe_record(Of<DesignStore>) {
    return record("DesignStore", field("designs", &DesignStore::designs));
}

constexpr auto describe_record(Of<ClanTree>) {
    return record("ClanTree", field("tree", &ClanTree::tree), field("state", &ClanTree::state));
}
constexpr auto describe_record(Of<Grants>) {
    return record("ResearchGrants", field("free_technologies", &Grants::free_technologies),
                  field("free_time", &Grants::free_time));
}
constexpr auto describe_record(Of<ResearchCurrent>) {
    using C = ResearchCurrent;
    return record("ResearchCurrent", field("item", &C::item), field("cost", &C::cost), field("got", &C::got));
}
constexpr auto describe_record(Of<CentreTask>) {
    using T = CentreTask;
    return record("ResearchTask", field("list", &T::list), field("current", &T::current),
                  field("request", &T::request));
}
constexpr auto describe_record(Of<Centre>) {
    using C = Centre;
    return record("Centre", field("target", &C::target), field("grants", &C::grants), field("orders", &C::orders),
                  field("task", &C::task), field("started_ms", &C::started_ms));
}
constexpr auto describe_record(Of<Research>) {
    using R = Research;
    return record("Research", field("trees", &R::trees), field("full", &R::full), field("centres", &R::centres),
                  field("reported", &R::reported), field("version", &R::version));
}

constexpr auto describe_record(Of<Placed>) {
    return record("Placed", field("name", &Placed::name), field("on", &Placed::on), field("id", &Placed::id),
                  field("timed_by", &Placed::timed_by));
}
constexpr auto describe_record(Of<BuildingEffects>) {
    using B = BuildingEffects;
    return record("BuildingEffects", field("target", &B::target), field("part", &B::part),
                  field("points", &B::points), field("effects", &B::effects), field("starts", &B::starts),
                  field("critical", &B::critical), field("recovered", &B::recovered));
}

// The codecs of the Play fields these records fill are built once, in bases.cpp (see robot.hpp).
#define HALVORE_SAVE_CODEC_OUT_OF_LINE(T)                                \
    template <>                                                          \
    struct Codec<T> {                                                    \
        static std::string description();                                \
        static EncodeStatus write(Encoder& e, const T& v);               \
        static DecodeStatus read(Decoder& d, T& out);                    \
        static void dump(Dumper& out, const T& v);                       \
    }
HALVORE_SAVE_CODEC_OUT_OF_LINE(Building);
HALVORE_SAVE_CODEC_OUT_OF_LINE(Places);
HALVORE_SAVE_CODEC_OUT_OF_LINE(Factory);
HALVORE_SAVE_CODEC_OUT_OF_LINE(DesignStore);
HALVORE_SAVE_CODEC_OUT_OF_LINE(Research);
HALVORE_SAVE_CODEC_OUT_OF_LINE(BuildingEffects);
#undef HALVORE_SAVE_CODEC_OUT_OF_LINE

// The writers of one building and its pieces; a key's writer appends the key, then its value.
EncodeStatus write_building_record(Encoder& e, const Building& building);
EncodeStatus write_door(Encoder& e, const Door& door);
EncodeStatus write_fitted(Encoder& e, const Fitted& fitted);
EncodeStatus write_door_phase(Encoder& e, DoorPhase phase);
EncodeStatus write_child(Encoder& e, const PodOccupant& child);
EncodeStatus write_building_zone(Encoder& e, const std::optional<BuildingZone>& zone);
EncodeStatus write_building_controller(Encoder& e, const std::shared_ptr<const formats::Controller>& controller);
DecodeResult<Building> read_building_record(Decoder& d);
DecodeResult<Door> read_door_record(Decoder& d);
DecodeResult<Fitted> read_fitted_record(Decoder& d);

}  // namespace halvore::world::save

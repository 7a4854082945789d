#pragma once
// Saved forms of the small enumerations: one table of variant names each, in saved order (the
// order every "unknown variant" message lists them in), with the payload of the variants that
// carry one.
//
// Unit variants only, held as C++ enums (a variant's value is its place in the table):
//   RoundEnd Hit Edge Range; SelectorState Off Picking Ordering; CueKind Once Loop Stop Move;
//   EffectOwnerKind Robot Building; BuildState Start Going Arrived; UpgradeState Going Arrived
//   Working; Refit Walking Docked Leaving Landing; Contour Nothing Ring Octagon; PickMode Free
//   AttackTarget Building Guard PlaceFb Route PlaceFm; PlacementKind Held Placed Machine; Sender
//   System Training Information; DoorPhase Shut Opening Open Closing; CarrierLeg Planning ToMine
//   Loading ToStorage Unloading Waiting.
// With payloads (newtype unless said):
//   WeatherPhase Rest(f64) Ready Due(f64); Search Enemies Capture(u32) Building(i32); Guarded
//   Place([f32; 3]) Building(i32) Unit(i32); LimitAnchor Place([f32; 3]) Unit(i32);
//   BehaviourTargetMode None Fixed(i32) Nearest; CommanderOrderKind Route Guard Build(u32); Mode
//   OnFoot Driving(u64) HqCommand(u64) Command(u64) Factory(u64) Manual(u64) GameMenu; Child Hero
//   Robot(u64).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "sim/combat.hpp"
#include "sim/effects.hpp"
#include "sim/ops.hpp"
#include "sim/tasks.hpp"
#include "world/bases/buildings.hpp"
#include "world/bases/economy.hpp"
#include "world/play/pick.hpp"
#include "world/play/play.hpp"
#include "world/save/saved_kinds.hpp"
#include "world/save/variants.hpp"

namespace halvore::world::save {

template <>
struct UnitNames<sim::RoundEnd> {
    static constexpr std::string_view enum_name = "RoundEnd";
    static constexpr std::array<std::string_view, 3> names = {"Hit", "Edge", "Range"};
};
template <>
struct UnitNames<sim::SelectorState> {
    static constexpr std::string_view enum_name = "SelectorState";
    static constexpr std::array<std::string_view, 3> names = {"Off", "Picking", "Ordering"};
};
template <>
struct UnitNames<sim::CueKind> {
    static constexpr std::string_view enum_name = "CueKind";
    static constexpr std::array<std::string_view, 4> names = {"Once", "Loop", "Stop", "Move"};
};
template <>
struct UnitNames<EffectOwnerKind> {
    static constexpr std::string_view enum_name = "EffectOwnerKind";
    static constexpr std::array<std::string_view, 2> names = {"Robot", "Building"};
};
template <>
struct UnitNames<sim::BuildState> {
    static constexpr std::string_view enum_name = "BuildState";
    static constexpr std::array<std::string_view, 3> names = {"Start", "Going", "Arrived"};
};
template <>
struct UnitNames<sim::UpgradeState> {
    static constexpr std::string_view enum_name = "UpgradeState";
    static constexpr std::array<std::string_view, 3> names = {"Going", "Arrived", "Working"};
};
template <>
struct UnitNames<sim::Refit> {
    static constexpr std::string_view enum_name = "Refit";
    static constexpr std::array<std::string_view, 4> names = {"Walking", "Docked", "Leaving", "Landing"};
};
template <>
struct UnitNames<Contour> {
    static constexpr std::string_view enum_name = "Contour";
    static constexpr std::array<std::string_view, 3> names = {"Nothing", "Ring", "Octagon"};
};
template <>
struct UnitNames<PickMode> {
    static constexpr std::string_view enum_name = "PickMode";
    static constexpr std::array<std::string_view, 7> names = {"Free",    "AttackTarget", "Building", "Guard",
                                                              "PlaceFb", "Route",        "PlaceFm"};
};
template <>
struct UnitNames<PlacementKind> {
    static constexpr std::string_view enum_name = "PlacementKind";
    static constexpr std::array<std::string_view, 3> names = {"Held", "Placed", "Machine"};
};
template <>
struct UnitNames<Sender> {
    static constexpr std::string_view enum_name = "Sender";
    static constexpr std::array<std::string_view, 3> names = {"System", "Training", "Information"};
};
template <>
struct UnitNames<DoorPhase> {
    static constexpr std::string_view enum_name = "DoorPhase";
    static constexpr std::array<std::string_view, 4> names = {"Shut", "Opening", "Open", "Closing"};
};
template <>
struct UnitNames<CarrierLeg> {
    static constexpr std::string_view enum_name = "CarrierLeg";
    static constexpr std::array<std::string_view, 6> names = {"Planning",  "ToMine",    "Loading",
                                                              "ToStorage", "Unloading", "Waiting"};
};

constexpr auto describe_enum(Of<WeatherPhase>) {
    namespace w = weather_phase;
    return enumeration("WeatherPhase", newtype<w::Rest>("Rest", &w::Rest::since_ms), unit<w::Ready>("Ready"),
                       newtype<w::Due>("Due", &w::Due::at_ms));
}

constexpr auto describe_enum(Of<sim::Search>) {
    namespace s = sim::search;
    return enumeration("Search", unit<s::Enemies>("Enemies"), newtype<s::Capture>("Capture", &s::Capture::mask),
                       newtype<s::Building>("Building", &s::Building::id));
}

constexpr auto describe_enum(Of<sim::Guarded>) {
    namespace g = sim::guarded;
    return enumeration("Guarded", newtype<g::Place>("Place", &g::Place::point), newtype<g::Building>("Building", &g::Building::id),
                       newtype<g::Unit>("Unit", &g::Unit::id));
}

constexpr auto describe_enum(Of<sim::LimitAnchor>) {
    namespace a = sim::anchor;
    return enumeration("LimitAnchor", newtype<a::Place>("Place", &a::Place::point), newtype<a::Unit>("Unit", &a::Unit::id));
}

constexpr auto describe_enum(Of<sim::BehaviourTargetMode>) {
    namespace f = sim::fire_mode;
    return enumeration("BehaviourTargetMode", unit<f::None>("None"), newtype<f::Fixed>("Fixed", &f::Fixed::id),
                       unit<f::Nearest>("Nearest"));
}

constexpr auto describe_enum(Of<CommanderOrderKind>) {
    namespace c = commander_order;
    return enumeration("CommanderOrderKind", unit<c::Route>("Route"), unit<c::Guard>("Guard"),
                       newtype<c::Build>("Build", &c::Build::type_word));
}

constexpr auto describe_enum(Of<PodOccupant>) {
    namespace o = pod_occupant;
    return enumeration("Child", unit<o::Hero>("Hero"), newtype<o::Robot>("Robot", &o::Robot::id));
}

// The mode stack's entries hold their variant as a tag beside one object id.
struct ModeVariant {
    std::string_view name;
    bool holds_object;
};
inline constexpr std::array<ModeVariant, 7> mode_variants = {{{"OnFoot", false},
                                                              {"Driving", true},
                                                              {"HqCommand", true},
                                                              {"Command", true},
                                                              {"Factory", true},
                                                              {"Manual", true},
                                                              {"GameMenu", false}}};

template <>
struct Codec<Mode> {
    static constexpr auto names = [] {
        std::array<std::string_view, mode_variants.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = mode_variants[i].name;
        return out;
    }();
    static std::string description() { return "enum Mode"; }
    static EncodeStatus write(Encoder& e, const Mode& v);
    static DecodeStatus read(Decoder& d, Mode& out);
    static void dump(Dumper& out, const Mode& v);
};

// The value readers by the names the loader knows them by.
DecodeResult<sim::RoundEnd> read_round_end(Decoder& d);
DecodeResult<sim::SelectorState> read_selector_state(Decoder& d);
DecodeResult<sim::CueKind> read_cue_kind(Decoder& d);
DecodeResult<EffectOwnerKind> read_effect_owner_kind(Decoder& d);
DecodeResult<WeatherPhase> read_weather_phase(Decoder& d);
DecodeResult<sim::BuildState> read_build_state(Decoder& d);
DecodeResult<sim::Search> read_search_enum(Decoder& d);
DecodeResult<sim::Guarded> read_guarded_enum(Decoder& d);
DecodeResult<sim::UpgradeState> read_upgrade_state(Decoder& d);
DecodeResult<sim::LimitAnchor> read_limit_anchor(Decoder& d);
DecodeResult<sim::Refit> read_refit_state(Decoder& d);
DecodeResult<sim::BehaviourTargetMode> read_behaviour_target_mode(Decoder& d);
DecodeResult<Contour> read_contour(Decoder& d);
DecodeResult<CommanderOrderKind> read_commander_order_kind(Decoder& d);
DecodeResult<PickMode> read_pick_mode(Decoder& d);
DecodeResult<Mode> read_mode(Decoder& d);
DecodeResult<PlacementKind> read_placement_kind_enum(Decoder& d);
DecodeResult<Sender> read_sender_enum(Decoder& d);
DecodeResult<PodOccupant> read_child(Decoder& d);
DecodeResult<DoorPhase> read_door_phase(Decoder& d);
DecodeResult<CarrierLeg> read_carrier_leg(Decoder& d);
// The `faces` of a solid node: a map of exactly the keys "start" and "end".
DecodeResult<Range<std::uint64_t>> read_range_record(Decoder& d);

}  // namespace halvore::world::save

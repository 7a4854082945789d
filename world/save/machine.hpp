#pragma once
// Saved forms of what a machine carries beside its walker and guns: its driving controls, power,
// weight model, animated devices, damage state, behaviour, radar and order.
//
// Layout (maps keyed by field names in this order):
//   MachineControls rows [Action]; sensitivity: f32; invert [f32; 2]; filter LookFilter; shift;
//     walks [bool; 2]; walking; strafing [bool; 2]; active [[Action, f64]]; clock_ms: f64;
//     last_update_ms: u32?; fire; selects [i32]; switches MachineSwitches; held [text];
//     walk_straight      LookFilter previous [f32; 2]      MachineSwitches repair, camouflage, infrared
//   Power batteries [[Battery, [u64, u64]?]]; repair [Repair, [u64, u64]?]?;
//     engines [[f32, [u64, u64]?]]; detection [f32, f32, [u64, u64]?]?; cuts [f32; 4]; camouflaged;
//     asks, levels [f32; 6]; devices [[u8, f32, [u64, u64]?]]; next_ms, last_ms: f64
//   Battery capacity, output, charge: f32      Repair rate, cost, power: f32
//   Heft payload: f32; nodes [HeftNode]; per_area, devices: f32; engines [[f32, u64]]
//   HeftNode part, node: u64; weight, area, volume, devices: f32; flags: i32; root
//   Item component: u64; flags: u32; gains [f32; 2]; entries [u64]; channels [Channel]; state: i32;
//     progress: f32; start_ms, end_ms: f64; started; now, from, to [f32]
//   Life nodes [NodeLife]; parents [u64?]; vital [bool]; armour [f32; 2]?; building; marked; dead;
//     flights [[u64, f64]]
//   NodeLife life, max: f32; destroyed; stages, stage: u8; status: u32; checked, lost: f32
//   Behaviour tasks [Task]; fire; patrol_loop [[f32; 3]]; hurt_by: i32?; interrupt_ms: f64; repair;
//     camouflage; camouflage_sent: bool?; fired_ms, takt_ms, check_ms: f64; timers: u32;
//     walked_in; seed: u32
//   Radar range, period_ms: f32; sensitivity [f32; 3]; level: f32; broken; contacts [u64]; next_ms
//   Order code, parameter: i32; target OrderTarget (NotDefined, Any by name; LogicId i32,
//     TypeMask u32, Place [f32; 3], Placement [f32; 4], Select u32 as one-entry maps)
// Words held unsigned (a node's figure flags, a device's state) are saved signed by their bits.
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "sim/damage.hpp"
#include "sim/device.hpp"
#include "sim/machine.hpp"
#include "sim/targeting.hpp"
#include "sim/tasks.hpp"
#include "world/save/controller.hpp"
#include "world/save/kinds.hpp"
#include "world/save/resources.hpp"
#include "world/save/tasks.hpp"
#include "world/units/power.hpp"

namespace halvore::world::save {

using SavedDetection = std::tuple<float, float, std::optional<sim::NodeRef>>;
using SavedDevice = std::tuple<std::uint8_t, float, std::optional<sim::NodeRef>>;

template <>
struct SavedAs<SavedDetection, Detection> {
    static SavedDetection to(const Detection& v) { return {v.base, v.extra, v.node}; }
    static DecodeStatus from(const SavedDetection& v, Detection& out) {
        out = {std::get<0>(v), std::get<1>(v), std::get<2>(v)};
        return {};
    }
};
template <>
struct SavedAs<SavedDevice, PoweredDevice> {
    static SavedDevice to(const PoweredDevice& v) { return {v.class_, v.power, v.node}; }
    static DecodeStatus from(const SavedDevice& v, PoweredDevice& out) {
        out = {std::get<1>(v), std::get<0>(v), std::get<2>(v)};
        return {};
    }
};
template <>
struct SavedAs<std::pair<float, std::uint64_t>, HeftEngine> {
    static std::pair<float, std::uint64_t> to(const HeftEngine& v) { return {v.value, v.node}; }
    static DecodeStatus from(const std::pair<float, std::uint64_t>& v, HeftEngine& out) {
        out = {v.first, v.second};
        return {};
    }
};
template <>
struct SavedAs<std::pair<formats::Action, double>, sim::ActiveAction> {
    static std::pair<formats::Action, double> to(const sim::ActiveAction& v) { return {v.action, v.start_ms}; }
    static DecodeStatus from(const std::pair<formats::Action, double>& v, sim::ActiveAction& out) {
        out = {v.first, v.second};
        return {};
    }
};

constexpr auto describe_record(Of<sim::MouseFilter>) {
    return record("LookFilter", field_with<As<std::array<float, 2>>>("previous", &sim::MouseFilter::previous));
}
constexpr auto describe_record(Of<sim::ControlSwitches>) {
    using S = sim::ControlSwitches;
    return record("MachineSwitches", field("repair", &S::repair), field("camouflage", &S::camouflage),
                  field("infrared", &S::infrared));
}
constexpr auto describe_record(Of<sim::MachineControls>) {
    using C = sim::MachineControls;
    return record("MachineControls", field("rows", &C::rows), field("sensitivity", &C::sensitivity),
                  field_with<As<std::array<float, 2>>>("invert", &C::invert), field("filter", &C::filter),
                  field("shift", &C::shift), field("walks", &C::walks), field("walking", &C::walking),
                  field("strafing", &C::strafing),
                  field_with<As<std::vector<std::pair<formats::Action, double>>>>("active", &C::active),
                  field("clock_ms", &C::clock_ms), field("last_update_ms", &C::last_update_ms),
                  field("fire", &C::fire), field("selects", &C::selects), field("switches", &C::switches),
                  field("held", &C::held), field("walk_straight", &C::walk_straight));
}

constexpr auto describe_record(Of<Battery>) {
    return record("Battery", field("capacity", &Battery::capacity), field("output", &Battery::output),
                  field("charge", &Battery::charge));
}
constexpr auto describe_record(Of<RepairUnit>) {
    return record("Repair", field("rate", &RepairUnit::rate), field("cost", &RepairUnit::cost),
                  field("power", &RepairUnit::power));
}
constexpr auto describe_record(Of<Power>) {
    using P = Power;
    return record("Power", field("batteries", &P::batteries), field("repair", &P::repair),
                  field("engines", &P::engines),
                  field_with<As<std::optional<SavedDetection>>>("detection", &P::detection), field("cuts", &P::cuts),
                  field("camouflaged", &P::camouflaged), field("asks", &P::asks), field("levels", &P::levels),
                  field_with<As<std::vector<SavedDevice>>>("devices", &P::devices), field("next_ms", &P::next_ms),
                  field("last_ms", &P::last_ms));
}

constexpr auto describe_record(Of<HeftNode>) {
    using N = HeftNode;
    return record("HeftNode", field("part", &N::part), field("node", &N::node), field("weight", &N::weight),
                  field("area", &N::area), field("volume", &N::volume), field("devices", &N::devices),
                  field_with<As<std::int32_t>>("flags", &N::flags), field("root", &N::root));
}
// Sums kept from the lives, read again after a load.
constexpr auto runtime_members(Of<Heft>) { return std::tuple{&Heft::memo}; }
constexpr auto describe_record(Of<Heft>) {
    return record("Heft", field("payload", &Heft::payload), field("nodes", &Heft::nodes),
                  field("per_area", &Heft::per_area), field("devices", &Heft::devices),
                  field_with<As<std::vector<std::pair<float, std::uint64_t>>>>("engines", &Heft::engines));
}

constexpr auto describe_record(Of<sim::Item>) {
    using I = sim::Item;
    return record("Item", field("component", &I::component), field("flags", &I::flags), field("gains", &I::gains),
                  field("entries", &I::entries), field("channels", &I::channels),
                  field_with<As<std::int32_t>>("state", &I::state), field("progress", &I::progress),
                  field("start_ms", &I::start_ms), field("end_ms", &I::end_ms), field("started", &I::started),
                  field("now", &I::now), field("from", &I::from), field("to", &I::to));
}

constexpr auto describe_record(Of<sim::NodeLife>) {
    using N = sim::NodeLife;
    return record("NodeLife", field("life", &N::life), field("max", &N::max), field("destroyed", &N::destroyed),
                  field("stages", &N::stages), field("stage", &N::stage), field("status", &N::status),
                  field("checked", &N::checked), field("lost", &N::lost));
}
// The life step's shortcut and the sums kept with it, dropped by a loaded life until its next step.
constexpr auto runtime_members(Of<sim::Life>) { return std::tuple{&sim::Life::settled, &sim::Life::sums}; }
constexpr auto describe_record(Of<sim::Life>) {
    using L = sim::Life;
    return record("Life", field("nodes", &L::nodes), field("parents", &L::parents), field("vital", &L::vital),
                  field("armour", &L::armour), field("building", &L::building), field("marked", &L::marked),
                  field("dead", &L::dead), field("flights", &L::flights));
}

constexpr auto describe_record(Of<sim::Behaviour>) {
    using B = sim::Behaviour;
    return record("Behaviour", field("tasks", &B::tasks), field("fire", &B::fire),
                  field("patrol_loop", &B::patrol_loop), field("hurt_by", &B::hurt_by),
                  field("interrupt_ms", &B::interrupt_ms), field("repair", &B::repair),
                  field("camouflage", &B::camouflage), field("camouflage_sent", &B::camouflage_sent),
                  field("fired_ms", &B::fired_ms), field("takt_ms", &B::takt_ms), field("check_ms", &B::check_ms),
                  field("timers", &B::timers), field("walked_in", &B::walked_in), field("seed", &B::seed));
}

constexpr auto describe_record(Of<sim::Radar>) {
    using R = sim::Radar;
    return record("Radar", field("range", &R::range), field("period_ms", &R::period_ms),
                  field_with<As<std::array<float, 3>>>("sensitivity", &R::sensitivity), field("level", &R::level),
                  field("broken", &R::broken),
                  field("contacts", &R::contacts), field("next_ms", &R::next_ms));
}

constexpr auto describe_enum(Of<sim::OrderTarget>) {
    namespace o = sim::order_target;
    return enumeration("OrderTarget", unit<o::NotDefined>("NotDefined"), unit<o::Any>("Any"),
                       newtype<o::LogicId>("LogicId", &o::LogicId::id),
                       newtype<o::TypeMask>("TypeMask", &o::TypeMask::mask),
                       newtype_with<As<std::array<float, 3>>>("Place", &o::Place::point),
                       newtype_with<As<std::array<float, 4>>>("Placement", &o::Placement::placement),
                       newtype<o::Select>("Select", &o::Select::value));
}
constexpr auto describe_record(Of<sim::Order>) {
    using O = sim::Order;
    return record("Order", field("code", &O::code), field("parameter", &O::parameter), field("target", &O::target));
}

EncodeStatus write_machine_controls(Encoder& e, const sim::MachineControls& controls);
DecodeResult<sim::MachineControls> read_machine_controls(Decoder& d);
EncodeStatus write_power(Encoder& e, const Power& power);
DecodeResult<Power> read_power(Decoder& d);
EncodeStatus write_heft(Encoder& e, const Heft& heft);
DecodeResult<Heft> read_heft(Decoder& d);
EncodeStatus write_behaviour_state(Encoder& e, const sim::Behaviour& behaviour);
DecodeResult<sim::Behaviour> read_behaviour_state(Decoder& d);
EncodeStatus write_radar_state(Encoder& e, const sim::Radar& radar);
DecodeResult<sim::Radar> read_radar_state(Decoder& d);

}  // namespace halvore::world::save

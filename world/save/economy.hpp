#pragma once
// Saved form of the ore and power economy: the ore stocks, one site per working building, the
// clans' step clocks and power sums, the carriers' rounds, the carriers' transfer rates and the
// three generators that space the steps, so that a loaded game goes on with the same steps.
//
// Layout (maps keyed by field names in this order; hash maps in ascending key order):
//   Economy ore {u64: (f32, f32)} (stock, capacity); sites [Site]; steps {i64: (f64, f64)} (next,
//     last); power {i64: (f32, f32)}; rounds {u64: CarrierRound}; unit_rates {u32: (f32, f32)}
//     (on board, off board); step_rand: u32; jitter: Jitter; takt_rand: u32
//   Site target: u64; type_word: u32; power_out, use_power, use_ore, off_board, on_board,
//     efficiency, level: f32; battery: Battery; battery_node: u64?; usage: f32; next_power_ms,
//     last_power_ms: f64; mine: MineClaim?; digging; repair (Repair, u64?)?; repairing;
//     next_takt_ms, last_takt_ms: f64; takt_due; takt_dt: f32
//   MineClaim to_mine, total: f32
//   CarrierRound leg: CarrierLeg; mine, storage: u64
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "world/bases/economy.hpp"
#include "world/save/kinds.hpp"
#include "world/save/machine.hpp"
#include "world/save/robot.hpp"
#include "world/save/world_records.hpp"

namespace halvore::world::save {

// Records of two numbers saved as a pair, first member first.
template <class T, class A, class B, A T::*First, B T::*Second>
struct SavedPairOf {
    static std::pair<A, B> to(const T& v) { return {v.*First, v.*Second}; }
    static DecodeStatus from(const std::pair<A, B>& v, T& out) {
        out.*First = v.first;
        out.*Second = v.second;
        return {};
    }
};
template <>
struct SavedAs<std::pair<float, float>, OreStock> : SavedPairOf<OreStock, float, float, &OreStock::amount, &OreStock::maximum> {};
template <>
struct SavedAs<std::pair<double, double>, ClanStep> : SavedPairOf<ClanStep, double, double, &ClanStep::next_ms, &ClanStep::last_ms> {};
template <>
struct SavedAs<std::pair<float, float>, ClanPower> : SavedPairOf<ClanPower, float, float, &ClanPower::produced, &ClanPower::free> {};
template <>
struct SavedAs<std::pair<float, float>, CarrierRates>
    : SavedPairOf<CarrierRates, float, float, &CarrierRates::on_board, &CarrierRates::off_board> {};

using SavedRepair = std::pair<RepairUnit, std::optional<std::uint64_t>>;
template <>
struct SavedAs<SavedRepair, Repair> {
    static SavedRepair to(const Repair& v) { return {v.unit, v.node}; }
    static DecodeStatus from(const SavedRepair& v, Repair& out) {
        out = {v.first, v.second};
        return {};
    }
};

constexpr auto describe_record(Of<Mine>) {
    return record("MineClaim", field("to_mine", &Mine::to_mine), field("total", &Mine::total));
}
constexpr auto describe_record(Of<OreRound>) {
    return record("CarrierRound", field("leg", &OreRound::leg), field("mine", &OreRound::mine),
                  field("storage", &OreRound::storage));
}
constexpr auto describe_record(Of<Site>) {
    using S = Site;
    return record("Site", field("target", &S::target), field("type_word", &S::type_word),
                  field("power_out", &S::power_out), field("use_power", &S::use_power), field("use_ore", &S::use_ore),
                  field("off_board", &S::off_board), field("on_board", &S::on_board),
                  field("efficiency", &S::efficiency), field("level", &S::level), field("battery", &S::battery),
                  field("battery_node", &S::battery_node), field("usage", &S::usage),
                  field("next_power_ms", &S::next_power_ms), field("last_power_ms", &S::last_power_ms),
                  field("mine", &S::mine), field("digging", &S::digging),
                  field_with<As<std::optional<SavedRepair>>>("repair", &S::repair), field("repairing", &S::repairing),
                  field("next_takt_ms", &S::next_takt_ms), field("last_takt_ms", &S::last_takt_ms),
                  field("takt_due", &S::takt_due), field("takt_dt", &S::takt_dt));
}
constexpr auto describe_record(Of<Economy>) {
    using E = Economy;
    using Floats = std::pair<float, float>;
    return record("Economy", field_with<As<std::map<std::uint64_t, Floats>>>("ore", &E::ore),
                  field("sites", &E::sites),
                  field_with<As<std::map<std::int64_t, std::pair<double, double>>>>("steps", &E::steps),
                  field_with<As<std::map<std::int64_t, Floats>>>("power", &E::power),
                  field_with<As<std::map<std::uint64_t, OreRound>>>("rounds", &E::rounds),
                  field_with<As<std::map<std::uint32_t, Floats>>>("unit_rates", &E::unit_rates),
                  field("step_rand", &E::step_rand), field("jitter", &E::jitter), field("takt_rand", &E::takt_rand));
}

// Built once, in economy.cpp (see robot.hpp).
template <>
struct Codec<Economy> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Economy& v);
    static DecodeStatus read(Decoder& d, Economy& out);
    static void dump(Dumper& out, const Economy& v);
};

EncodeStatus write_economy_record(Encoder& e, const Economy& economy);
DecodeResult<Economy> read_economy_record(Decoder& d);
EncodeStatus write_carrier_round(Encoder& e, const OreRound& round);
DecodeResult<OreRound> read_carrier_round(Decoder& d);

}  // namespace halvore::world::save

#pragma once
// The economy's records: one site per working building with its profile figures, battery, repair
// and timers; the ore stock of every building and carrier; the clans' step clocks and power sums;
// the carriers' rounds; the transfer rates of the carrier kinds; and the states of the three
// generators that space the steps, so that a loaded game goes on with the same sequence.
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "world/bases/buildings.hpp"
#include "world/units/power.hpp"

namespace halvore::world {

struct Repair {
    RepairUnit unit;                    // values 0 and 1 of the component, and its power
    std::optional<std::uint64_t> node;  // none when the component names none
};

// The ore a mine's lodes still hold, and what it has dug.
struct Mine {
    float to_mine = 0;
    float total = 0;
    bool operator==(const Mine&) const = default;
};

struct Site {
    std::uint64_t target = 0;
    std::uint32_t type_word = 0;
    float power_out = 0;
    float use_power = 0;
    float use_ore = 0;
    float off_board = 0;
    float on_board = 0;
    float efficiency = 1;
    float level = 1;
    Battery battery;
    std::optional<std::uint64_t> battery_node;
    float usage = 0;  // power drawn per second besides the base request
    double next_power_ms = 0;
    double last_power_ms = 0;
    std::optional<Mine> mine;
    bool digging = false;
    std::optional<Repair> repair;
    bool repairing = false;
    double next_takt_ms = 0;
    double last_takt_ms = 0;
    bool takt_due = false;
    float takt_dt = 0;  // seconds
};

struct OreStock {
    float amount = 0;
    float maximum = 0;
    bool operator==(const OreStock&) const = default;
};

struct CarrierRates {
    float on_board = 0;
    float off_board = 0;
};

// The next and the last time of a clan's step.
struct ClanStep {
    double next_ms = 0;
    double last_ms = 0;
    bool operator==(const ClanStep&) const = default;
};

// The power a clan's last step produced and the free battery room it had to fill.
struct ClanPower {
    float produced = 0;
    float free = 0;
    bool operator==(const ClanPower&) const = default;
};

enum class CarrierLeg : std::uint8_t { Planning, ToMine, Loading, ToStorage, Unloading, Waiting };

// An ore carrier's round between a mine and a storage (object ids).
struct OreRound {
    std::uint64_t mine = 0;
    std::uint64_t storage = 0;
    CarrierLeg leg = CarrierLeg::Planning;
    bool operator==(const OreRound&) const = default;
};

// Object id -> ore stock. An id without an entry holds 0 and has no limit; entries are never
// removed.
using StockMap = std::unordered_map<std::uint64_t, OreStock>;

// The stock's capacity, 0 without an entry; makes none.
float stock_capacity(const StockMap& map, std::uint64_t id);
// Adds to (or takes from) the amount, making the entry first; nothing keeps it from going below 0.
void stock_add(StockMap& map, std::uint64_t id, float x);
void stock_remove(StockMap& map, std::uint64_t id, float x);
// Moves at most x from one stock to another, never more than the source holds nor more than the
// destination has room for (a capacity of 0 or less is no limit); the amount moved. Nothing moves,
// and no entry is made, when that comes to 0 or less.
float transfer_ore_step(StockMap& map, std::uint64_t from, std::uint64_t to, float x);

struct Economy {
    StockMap ore;                                                // by object id
    std::vector<Site> sites;                                     // in order of creation
    std::unordered_map<std::int64_t, ClanStep> steps;            // by clan
    std::map<std::int64_t, ClanPower> power;                     // by clan, shown in clan order
    std::unordered_map<std::uint64_t, OreRound> rounds;          // by carrier id
    std::unordered_map<std::uint32_t, CarrierRates> unit_rates;  // by carrier type word
    std::uint32_t step_rand = 1;
    Stride jitter{0xF491, 0x2545};
    std::uint32_t takt_rand = 1;
};

struct Play;

inline constexpr std::uint32_t kMineWord = 0x80000004;
inline constexpr std::uint32_t kStorageWord = 0x80000008;
// How far from a mine, in the plane, a lode still feeds it.
inline constexpr float kMineReach = 250.0f;

// Gives every building unit without a site its site, in ascending object id; a mine claims the ore
// of the lodes within its reach, and a factory takes its site's efficiency and power use.
void add_new_sites(Play& play, double now_ms);

// The economy's step, paused or not: new sites, then every site's work takt (64 to 127 ms apart;
// due while its building stands and belongs to a clan that is not neutral to all), then the
// factories take their sites' levels.
void economy_tick(Play& play, double now_ms, float dt_s);

}  // namespace halvore::world

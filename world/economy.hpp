#pragma once
// The economy's records as far as buildings and carriers take part in them: one site per working
// building with its profile figures, battery, repair and timers; the ore stock of every unit; the
// transfer rates of the carrier kinds; and the jitter pair that spreads the sites' power ticks.
// Maps are ordered so that saves and dumps come out the same every time.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "world/power.hpp"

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

struct Economy {
    std::vector<Site> sites;
    std::map<std::uint64_t, OreStock> ore;              // by unit id
    std::map<std::uint32_t, CarrierRates> unit_rates;  // by carrier type word
    std::pair<std::uint16_t, std::uint16_t> jitter{};
};

struct Play;

inline constexpr std::uint32_t kMineWord = 0x80000004;
// How far from a mine, in the plane, a lode still feeds it.
inline constexpr float kMineReach = 250.0f;

// Gives every building unit without a site its site, in ascending object id; a mine claims the ore
// of the lodes within its reach, and a factory takes its site's efficiency and power use.
void add_new_sites(Play& play, double now_ms);

}  // namespace halvore::world

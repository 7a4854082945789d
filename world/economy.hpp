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
    std::uint32_t usage = 0;
    double next_power_ms = 0;
    double last_power_ms = 0;
    std::optional<std::uint64_t> mine;
    bool digging = false;
    std::optional<Repair> repair;
    bool repairing = false;
    double next_takt_ms = 0;
    double last_takt_ms = 0;
    bool takt_due = false;
    std::uint32_t takt_dt = 0;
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

// Gives every building unit without a site its site, in ascending object id; a factory takes its
// site's efficiency and power use.
void add_new_sites(Play& play, double now_ms);

}  // namespace halvore::world

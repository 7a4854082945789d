#pragma once
// A gun's firing state: its barrels (controller channels) each run a recoil cycle of four stages
// (recoil ramp, shot, return ramp, end), the gun locks on to what its sight holds, spends rounds
// and capacitor charge, and reports why it cannot fire. The robot's aiming code fills the sight;
// the world turns the shots into rounds.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/control.hpp"

namespace halvore::sim {

// One call of step_gun handles at most this many due events; a gun far behind catches up over
// several steps.
inline constexpr int kGunRoundsPerStep = 64;
// A trigger held for a single shot: cleared when the cycle ends.
inline constexpr std::uint32_t kSingleShot = 512;

struct Barrel {
    std::uint64_t channel = 0;
    float rate = 0;  // ramp units per second
    std::uint8_t step = 0;  // 0 idle, else the stage the next barrel step runs
    float from = 0;
    float to = 0;
    double start_ms = 0;
    double end_ms = 0;
};

struct GunGate {
    float range = 0;     // 0 or less: no range test
    float cone_cos = -1;  // 0 or less: no cone test
    float lock_s = -1;   // 0 or less: no lock-on
};

struct GunSight {
    glm::vec3 unit{0.0f};
    glm::vec3 barrel{0.0f};
    std::optional<glm::vec3> target;
};

struct Gun {
    std::uint64_t component = 0;
    std::vector<Barrel> barrels;
    std::uint64_t current = 0;
    std::int32_t magazine = 0;  // -1: unlimited
    std::int32_t rounds = 0;
    float capacitor = 0;  // 0 or less: needs no charge
    float charge = 0;
    float shot_energy = 0;
    float power = 0;
    float interval_ms = 0;
    bool salvo = false;
    std::uint32_t state = 0;  // trigger: 0 released
    bool selected = false;
    bool ready = true;
    float round_speed = 0;
    bool falls = false;
    GunGate gate;
    GunSight sight;
    std::optional<std::uint64_t> target;
    float lock = -1;
    std::uint32_t report = 2;
    std::uint32_t round_flags = 0;
    float round_damage = 0;
    float lock_share = 0;
    bool broken = false;
    std::vector<std::uint64_t> stroked;
    double last_wake_ms = 0;
    double start_ms = 0;
    double next_ms = 0;
    bool started = false;
};

struct Shot {
    std::uint64_t barrel = 0;
    double time_ms = 0;
};

Gun new_gun(std::uint64_t component_index, const formats::Component& component,
            const std::vector<formats::Channel>& channels);
std::vector<Shot> step_gun(Gun& gun, double now_ms);
void step_barrel(Gun& gun, std::uint64_t barrel, double time_ms, std::vector<Shot>& shots);
std::uint32_t gun_status(const Gun& gun, double now_ms);
float ramp_value_at(const Barrel& barrel, double time_ms);

}  // namespace halvore::sim

#pragma once
// Small operations that the world calls on records of its own: shields charging and drawing
// power, a power source shared between requests, factory build times, view directions, the
// action kinds a selection allows, the wingman selector, cached candidate lists and the mapping
// of node indices between two part tables. The selector is the world's record; it is defined here
// because the simulation cannot see the world.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/shield.hpp"

namespace halvore::sim {

// --- Shields ---------------------------------------------------------------------------------

float shield_charge(const Shield& shield);
float shield_strength(const Shield& shield);
struct ShieldDemand {
    float total = 0;      // recharge and deflector together
    float deflector = 0;
};
ShieldDemand shield_demand(const Shield& shield, float dt);
// The charge a step may add: the empty room of the faces or what the generator gives in dt,
// whichever is less; the generator's figure when the room is not a number.
float shield_refill(const Shield& shield, float dt);
void apply_shield_change(Shield& shield, float x);
// Raises the mean fill by x, not past 1.
void charge_shield(Shield& shield, float x);

// --- Power -----------------------------------------------------------------------------------

struct PowerSource {
    float capacity = 0;  // L
    float rate = 0;      // R
    float level = 0;     // S, 0 to 1
};

struct PowerShare {
    std::vector<float> fractions;  // of each request, in order
    float used = 0;
};
PowerShare share_power(PowerSource& source, std::span<const float> requests, float p, float dt);
float raise_power_level(PowerSource& source, float x);

// --- Factory timing --------------------------------------------------------------------------

struct BuildTiming {
    std::array<float, 3> values{};  // build seconds and two more
    std::array<std::uint32_t, 3> words{};
    bool running = false;
};
BuildTiming build_timing(std::uint32_t factory_kind, std::uint32_t size_class, bool running, float a, float b);

// --- Directions ------------------------------------------------------------------------------

// (0, 1, 0) turned by Rx(-a0) x Ry(-a1), then about z by the heading.
glm::vec3 look_direction(glm::vec2 angles, float heading);
glm::vec3 rotate_by_look(glm::vec3 vector, glm::vec2 angles, float heading);

// --- Kinds and actions -----------------------------------------------------------------------

struct ActionKindRow {
    std::uint32_t mask = 0;     // category mask
    std::uint32_t text_id = 0;  // index into the game's text tables
    std::uint8_t kind = 0;
};
std::optional<ActionKindRow> kind_info(std::uint32_t kind);
// Status bytes beyond the given ones count as 0.
std::vector<std::uint8_t> available_actions(std::span<const std::uint32_t> masks, std::span<const std::uint8_t> status);

// --- Selector --------------------------------------------------------------------------------

enum class SelectorState { Off, Picking, Ordering };

struct Selector {
    SelectorState state = SelectorState::Off;
    std::vector<std::uint64_t> chosen;  // wingman indices
};

// n counts from 1; the index n - 1 wraps for n = 0 and then matches no wingman.
std::pair<SelectorState, std::uint64_t> selector_toggle(Selector& selector, std::uint64_t n, std::uint64_t count);
SelectorState selector_select_all(Selector& selector, bool pick, std::uint64_t count);

// --- Lists -----------------------------------------------------------------------------------

template <class T>
struct ListSelection {
    bool chosen = false;
    T value{};
    std::vector<T> list;
};

// Moves to the entry after the chosen one, wrapping; true when the value changed or nothing had
// been chosen.
template <class T>
bool cycle_to_next(ListSelection<T>& s) {
    if (s.list.empty()) return false;
    const bool was = s.chosen;
    const T old = s.value;
    std::size_t next = 0;
    if (was) {
        for (std::size_t i = 0; i < s.list.size(); ++i)
            if (s.list[i] == old) {
                next = (i + 1) % s.list.size();
                break;
            }
    }
    s.value = s.list[next];
    s.chosen = true;
    return !(s.value == old) || !was;
}

struct ListCache {
    bool on = true;
    double next_ms = 0;
    std::vector<std::uint64_t> list;
};

// Rebuilt from the indices [begin, end) that pass the test when due; unchanged between rebuilds.
const std::vector<std::uint64_t>& refresh_target_list(ListCache& cache, double now_ms, double period_ms,
                                                      std::uint64_t begin, std::uint64_t end,
                                                      const std::function<bool(std::uint64_t)>& test);
// As refresh_target_list; a cache switched off is also made due at once for when it comes back.
const std::vector<std::uint64_t>& refresh_contact_list(ListCache& cache, double now_ms, double period_ms,
                                                       std::uint64_t begin, std::uint64_t end,
                                                       const std::function<bool(std::uint64_t)>& test);

struct NodeRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // one past the last node
    std::array<std::uint32_t, 2> key{};
};
std::optional<std::uint64_t> map_node_index(std::span<const NodeRange> table_a, std::span<const NodeRange> table_b,
                                            std::uint64_t i);

}  // namespace halvore::sim

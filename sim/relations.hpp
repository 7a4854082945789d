#pragma once
// The clans' attitudes towards each other: a value from 0 to 1 per ordered pair of clans, read in
// three bands, that drifts towards its band's resting value on per-clan timers and jumps when the
// world adds pending changes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvore::sim {

struct Pair {
    float attitude = 0;
    float down = 0;  // pending decrease, applied at the clan's next update
    float up = 0;    // pending increase
    std::uint32_t word = 0;  // band: 0 below 0.3333, 1 below 0.6666, 2 above
};

struct Attitudes {
    std::vector<std::vector<Pair>> pairs;  // row per clan, one pair per clan
    std::vector<double> due;               // world time (ms) of each clan's next update
    std::uint32_t seed = 0x2545F491;       // xorshift32 state
};

// The starting pair of a relation kind: attitude 0.16665 for kind 0, 0.49995 for 1, 0.8333 for
// every other (negative kinds taken as unsigned), nothing pending, the kind as its band word.
Pair initial_relation(std::uint32_t kind);
// One row of starting pairs per row of the clans' relation matrix.
std::vector<std::vector<Pair>> initial_relation_rows(const std::vector<std::vector<std::uint32_t>>& rows);

// `table` is the mission's clan relation table: `count` rows of at least `count` codes each
// (missing cells count as 0).
Attitudes new_attitudes(const std::vector<std::vector<std::uint32_t>>& table, std::size_t count);

// Updates every clan whose timer is due; true when any band changed.
bool step_relations(Attitudes& attitudes, double now_ms);

// The bands, one row per clan.
std::vector<std::vector<std::uint32_t>> copy_relation_rows(const Attitudes& attitudes);

}  // namespace halvore::sim

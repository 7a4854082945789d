#pragma once
// The damage state of a target's mesh nodes: one life per node of a part's mesh, how the nodes
// hang on each other, and the part-level marks. The combat rules drain and stage these; the
// ground and hit queries read only which nodes are hidden and at which damage stage each shows.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace halvore::sim {

// Status bits of a node life.
inline constexpr std::uint32_t kNodeVital = 0x01;      // destroying it marks the life
inline constexpr std::uint32_t kNodeFixed = 0x02;      // never knocked off, never hidden
inline constexpr std::uint32_t kNodeHeld = 0x0c;       // never knocked off (two bits, set outside combat)
inline constexpr std::uint32_t kNodeDestroyed = 0x10;  // drained to zero
inline constexpr std::uint32_t kNodeHidden = 0x20;     // at its last damage stage: no geometry left
inline constexpr std::uint32_t kNodeFlying = 0x40;     // knocked off, its flight timer runs
inline constexpr std::uint32_t kNodeDropped = 0x80;    // fell with a flying or dropped parent
inline constexpr std::uint32_t kNodeFallen = 0x100;    // its flight ended, or it fell with its parent

struct NodeLife {
    float life = 0;
    float max = 0;
    bool destroyed = false;
    std::uint8_t stages = 0;  // damage stages of the node's model; 0 reads as 1
    std::uint8_t stage = 0;   // 0 intact
    std::uint32_t status = 0;
    float checked = 0;  // life at the last life step
    float lost = 0;     // life lost in the last life step
};

// The sums of a life's nodes' life and max, each taken in the nodes' order.
struct LifeSums {
    bool held = false;
    float life = 0;
    float max = 0;
};

struct Life {
    std::vector<NodeLife> nodes;  // one per mesh node; may be shorter (missing entries are level 0)
    std::vector<std::optional<std::uint64_t>> parents;  // the node each hangs on
    std::vector<bool> vital;
    std::optional<std::array<float, 2>> armour;  // coefficients a, b of the hit reduction
    bool building = false;  // nodes never fall off, and a lost vital node does not kill
    bool marked = false;    // a vital node was destroyed
    bool dead = false;      // marked, and not a building
    std::vector<std::pair<std::uint64_t, double>> flights;  // knocked-off nodes and when they land (ms)
    // Not saved (a loaded life starts unsettled): the last life step changed and reported nothing
    // and nothing has touched the life since, so the next one would do nothing either. The functions
    // here that change nodes clear it; code that writes the nodes, parents or flights itself calls
    // stir_life.
    bool settled = false;
    // Not saved: the nodes' sums, taken while the life was settled. They hold while it stays so: the
    // life step drops them on meeting it unsettled, before it can settle again.
    mutable LifeSums sums;
};

// The nodes' sums, kept while the life stays settled.
LifeSums summed_life(const Life& life);
inline LifeSums life_sums(const Life& life) { return life.settled && life.sums.held ? life.sums : summed_life(life); }

inline void stir_life(Life& life) { life.settled = false; }

// One node life per entry of `parents`: life = max = checked = hit points (0 past the end of the
// list) x a x b, status the node's vital byte (0 past the end), one stage.
Life new_life(const std::vector<float>& hit_points, std::vector<std::optional<std::uint64_t>> parents,
              const std::vector<std::uint8_t>& vital, float a, float b);
// Stage counts from the model (0 or missing reads as 1) and the fixed bit where the flag is 1.
Life set_node_stages(Life life, const std::vector<std::uint8_t>& stages, const std::vector<std::uint8_t>& fixed);

// Takes life from one node; true when that destroyed it. Nothing happens to a destroyed node, to
// an index outside the list, or for an amount that is not above 0.
bool drain_node(Life& life, std::uint64_t node, float amount);
// Drains by the node's whole life, leaving it at 0.
bool drain_node_fully(Life& life, std::uint64_t node);
// Armour first, then drain_node.
bool damage_node(Life& life, std::uint64_t node, float amount);

enum class NodeReport : std::uint8_t { Staged = 0, Hidden = 1, KnockedOff = 2, Restored = 3 };

// The per-step update of one part's life: landings, knocking off, stages and falling children.
// Nodes that no chain of parents joins to a root (a parent outside the list, a cycle) take no part.
// Always does the whole update (it does not trust `settled`) and sets `settled` afterwards.
std::vector<std::pair<NodeReport, std::uint64_t>> apply_node_damage(Life& life, double now_ms);

float life_total(const Life& life);
float life_max_total(const Life& life);

// Damage in proportion to life over several lives; per life, the nodes it destroyed.
std::vector<std::vector<std::uint64_t>> split_over_lives(std::span<Life* const> lives, float amount);
// Damage taken from the last listed (life, node) pair backwards; the pairs it destroyed.
std::vector<std::pair<std::uint64_t, std::uint64_t>> spread_over_nodes(
    std::span<Life* const> lives, std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs, float amount);
// Sets every node to one fraction of its maximum: the old fraction plus the amount, at most 1.
float level_node_lives(std::span<Life* const> lives, float amount);

}  // namespace halvore::sim

#pragma once
// The pieces of applying the scripts' orders that stand without the world: which kind of effect
// an order asks for, a research centre's plan from the clan's desk, the draw that picks a
// factory's design, and the per-clan count of robots started for the scripts.
#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include "world/progress.hpp"

namespace halvore::world {

inline constexpr std::int32_t kResearchOrderCode = 16;
inline constexpr std::int32_t kBuildOrderCode = 12;
// A build selection that takes the store's design without a random draw.
inline constexpr std::uint32_t kUndrawnSelection = 6;

namespace script_order_kind {
struct Research {
    std::uint32_t selection = 0;
    bool operator==(const Research&) const = default;
};
struct Build {
    std::uint32_t selection = 0;
    bool operator==(const Build&) const = default;
};
struct Task {
    bool operator==(const Task&) const = default;
};
struct Dropped {  // a research or build order without a selection
    bool operator==(const Dropped&) const = default;
};
}  // namespace script_order_kind
using ScriptOrderKind = std::variant<script_order_kind::Research, script_order_kind::Build, script_order_kind::Task,
                                     script_order_kind::Dropped>;

ScriptOrderKind classify_script_order(const ScriptOrder& order);
// The items of goal `selection` that clan's desk has not researched, each once; empty without a desk.
std::vector<std::uint64_t> research_plan(const Progression& progression, std::int64_t clan, std::uint32_t selection);
// 0 for the undrawn selection, else a draw from the clan's planner.
std::uint32_t build_design_draw(Progression& progression, std::int64_t clan, std::uint32_t selection);
void count_reserved(std::map<std::int64_t, std::uint64_t>& reserved, std::int64_t clan);

}  // namespace halvore::world

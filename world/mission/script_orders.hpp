#pragma once
// Applying the scripts' orders to the world: research orders become a centre's plan from the
// clan's desk, build orders a factory build of a design from the clan's store, every other order
// a task in the unit's queue. Orders that name nothing they can act on are dropped.
#include <cstdint>
#include <variant>
#include <vector>

#include "world/mission/progress.hpp"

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

struct Play;

// One more robot started for the clan's scripts since its last takt.
void count_reserved(Play& play, std::int64_t clan);
// Applies and empties the progression's orders; orders queued meanwhile wait for the next call.
void apply_script_orders(Play& play);

}  // namespace halvore::world

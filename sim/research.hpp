#pragma once
// Research progress: per clan the state of every research item (enabled, available, researched)
// and its progress, the items a completion makes available (free ones complete at once), the
// project a research centre works on, and the computer clans' research goals.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/research.hpp"

namespace halvore::sim {

// State bits of an item.
inline constexpr std::uint8_t kItemAvailable = 0x01;
inline constexpr std::uint8_t kItemResearched = 0x02;
inline constexpr std::uint8_t kItemEnabled = 0x04;
inline constexpr std::size_t kMaxAvailableProjects = 50;

struct TreeState {
    std::vector<std::uint8_t> states;
    std::vector<float> progress;
    std::vector<std::vector<std::uint64_t>> requires_;  // saved as `requires`
    std::vector<std::vector<std::uint64_t>> unlocks;
    std::vector<std::array<float, 2>> costs;  // values[0], values[1] of the item
};

struct ResearchTask {
    std::uint64_t project = 0;
    float time = 0;                  // seconds
    std::array<float, 2> cost{};     // stock cost, rate cost
    float elapsed = 0;               // seconds
    std::array<float, 2> spent{};
};

struct ResearchOrders {
    std::optional<ResearchTask> task;
    std::vector<std::uint64_t> orders;
    float wanted = 0;
};

struct ResearchGrants {
    std::int32_t free = 0;  // projects that cost nothing
    float time = 0;         // the research time of every project
};

namespace research_step {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct InProgress {
    float wanted = 0;
    bool operator==(const InProgress&) const = default;
};
struct Completed {
    std::vector<std::uint64_t> items;
    bool operator==(const Completed&) const = default;
};
}  // namespace research_step
using ResearchStep = std::variant<research_step::Idle, research_step::InProgress, research_step::Completed>;

struct ResearchGoal {
    std::string name;
    std::vector<std::optional<std::uint64_t>> requirements;  // none: a name the tables do not know
    bool done = false;
};

struct ResearchGoals {
    std::vector<ResearchGoal> goals;
    std::size_t chosen = 0;
    bool all_done = false;
};

TreeState build_research_tree(std::span<const formats::Item> items);
std::vector<std::uint64_t> complete_research(TreeState& tree, std::uint64_t item);
std::vector<std::uint64_t> available_projects(const TreeState& tree);
std::span<const std::uint64_t> unlocks_of(const TreeState& tree, std::uint64_t item);
// The items that `item` requires; empty for an item outside the table.
std::span<const std::uint64_t> research_requirements(const TreeState& tree, std::uint64_t item);
ResearchOrders new_research_orders(std::uint64_t item);
// `stock` is taken whole (set to 0).
ResearchStep step_research_centre(ResearchOrders& centre, TreeState& tree, ResearchGrants& grants,
                                  std::array<float, 3> rates, float dt, float& stock);

std::vector<std::uint64_t> missing_requirements(const ResearchGoals& goals, std::size_t goal, const TreeState& tree);
void choose_research_goal(ResearchGoals& goals, const TreeState& tree);
struct GoalPending {
    bool pending = false;
    std::size_t chosen = 0;
};
GoalPending goal_pending(const ResearchGoals& goals);
bool goal_done_by_name(const ResearchGoals& goals, std::string_view name);

}  // namespace halvore::sim

#pragma once
// A computer clan's planner: the table of problems its script reports and works on, the units
// assigned to each, reserved, critical and released units, unit groups, and the planner's own
// generator. Slots keep their index for the problem's life; empty slots are reused. Every
// operation tolerates a bad slot, group or unit id by doing nothing.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/progression.hpp"

namespace halvore::sim {

struct Action {
    std::uint32_t action = 0;  // 1..5
    std::uint32_t kind = 0;    // 0: target is a unit id; 1: a group index
    std::int32_t target = 0;
};

struct Problem {
    std::uint32_t code = 0;
    std::string name;
    float weight = 0;
    std::int64_t life = 0;
    std::int64_t reload = 0;
    std::int64_t drain = 0;
    std::array<std::uint32_t, 3> p{};  // (code, p[0], p[1]) identifies a problem
    std::uint32_t state = 0;           // 0 new, 1 active, 2 and 3 end it
    std::vector<std::optional<std::int32_t>> units;
    std::uint64_t held = 0;  // counted entries at the front of `units`
    bool lost_critical = false;
    std::vector<Action> actions;
};

struct Group {
    std::uint64_t problem = 0;
    std::vector<std::int32_t> units;
};

struct Planner {
    std::vector<std::optional<Problem>> problems;
    std::vector<std::optional<Group>> groups;
    std::optional<std::uint64_t> running;
    std::set<std::int32_t> reserved;
    std::map<std::int32_t, std::uint64_t> on;
    std::set<std::int32_t> critical;
    std::vector<std::uint32_t> left;
    std::vector<std::int32_t> released;
    glm::vec2 base{0.0f};
    float radius = 0;
    std::uint32_t spread = 0;
    std::string handler = "Problems0";
    bool store_loaded = false;
    std::uint32_t seed = 1;
};

// Problem-state values that end a problem, and the type bits of units that can form groups.
inline constexpr std::uint32_t kProblemActive = 1;
inline constexpr std::uint32_t kGroupTypeBits = 0x01000000u | 0x00008000u;
inline constexpr std::uint32_t kPlainUnitType = 0x01008000u;

Planner new_planner(glm::vec2 base, std::uint32_t seed);

std::size_t report_problem(Planner& planner, std::string name, std::uint32_t code, float weight, std::int64_t life,
                           std::int64_t drain, std::array<std::uint32_t, 3> p);
bool has_problem(const Planner& planner, std::uint32_t code, std::uint32_t subject);
std::uint32_t problem_state(const Planner& planner, std::uint64_t slot);
std::vector<std::size_t> top_problems(const Planner& planner);
std::vector<std::size_t> active_problems(const Planner& planner);
void remove_problem(Planner& planner, std::uint64_t slot);
void close_problem(Planner& planner, std::uint64_t slot);

// On the running problem.
void set_running_state(Planner& planner, std::uint32_t state);
void close_running_problem(Planner& planner);
void add_action(Planner& planner, const Action& action);
void assign_unit(Planner& planner, std::int32_t unit, std::uint32_t mode);

struct FormedGroup {
    std::optional<std::size_t> group;
    float sum = 0;  // kind 2: the `full` of the units taken
};
FormedGroup form_group(Planner& planner, std::uint32_t kind, std::span<const ListedEntity> candidates, float amount);

struct HeldMatch {
    bool found = false;
    std::int32_t unit = 0;
};
HeldMatch held_unit_matching(const Planner& planner, std::int32_t order, std::span<const ListedEntity> records);
float held_full_total(const Planner& planner, std::span<const ListedEntity> candidates);

// Units.
void reserve_unit(Planner& planner, std::int32_t unit, bool on);
void forget_unit(Planner& planner, std::int32_t unit);
void release_group(Planner& planner, std::uint64_t group);
bool id_is_vacant(const Planner& planner, std::int32_t unit);
bool unit_available(const Planner& planner, std::uint32_t mode, std::uint32_t type_word, const ListedEntity& c);
std::optional<std::int32_t> pick_unit(const Planner& planner, std::uint32_t mode, std::uint32_t type_word,
                                      std::optional<glm::vec2> position, std::span<const ListedEntity> candidates);

std::string start_handler_name(const Problem& problem);
std::string continue_handler_name(const Problem& problem);

// The planner's generator: a draw below n (0 for n = 0, which still advances the state).
std::uint32_t planner_draw(Planner& planner, std::uint32_t n);

}  // namespace halvore::sim

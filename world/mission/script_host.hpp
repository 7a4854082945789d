#pragma once
// The script host: what a mission script's host calls see of the world and may change. Every
// call is answered from the mission's `Progression` (the progress lists, the running clan's
// planner, the orders, console calls and counters), so the host needs no world of its own; the
// world later applies what the scripts queued.
//
// Scripts are untrusted: what one handler run and one world step may append (orders, console
// calls, problems, groups, notices) is capped, and so are the nodes a step may run. The first
// overflow of each kind in a step is logged; later ones are dropped quietly.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/progression.hpp"
#include "sim/script.hpp"
#include "world/mission/progress.hpp"

namespace halvore::world {

enum class Appended : std::uint8_t { Orders, Console, Problems, Groups, Notices };
inline constexpr std::size_t kAppendedKinds = 5;

struct AppendCaps {
    std::uint32_t per_run = 0;
    std::uint32_t per_step = 0;
    std::uint32_t held = 0;  // what the list may hold in all, across steps
};
// Far above what the game's scripts queue: a handful of orders and problems per takt.
inline constexpr std::array<AppendCaps, kAppendedKinds> kAppendCaps{{
    {256, 1024, 4096},  // orders, applied and emptied every step
    {64, 256, 1024},    // console calls
    {64, 256, 1024},    // live problem slots
    {64, 256, 1024},    // live group slots
    {256, 1024, 1024},  // notices of one run
}};
// Nodes that all handler runs of one world step may execute together.
inline constexpr std::uint32_t kMaxNodesPerStep = 2'000'000;
// Distinct unserved host function numbers that are remembered.
inline constexpr std::size_t kMaxUnanswered = 256;

// One world step's share of the caps, handed from run to run.
struct ScriptBudget {
    std::uint32_t nodes_left = kMaxNodesPerStep;
    std::array<std::uint32_t, kAppendedKinds> step_counts{};
    std::array<bool, kAppendedKinds> overflowed{};
    bool nodes_overflowed = false;
    bool unknown_clan_logged = false;
    bool ids_spent_logged = false;
};

struct ScriptLimit {
    std::uint32_t mask = 0;
    std::uint32_t maximum = 0;
    bool operator==(const ScriptLimit&) const = default;
};

// The record through which one handler run reaches the mission. Built afresh for every run.
class ProgressHost final : public sim::ScriptHost {
public:
    // `holder` is none for the player clan's script, else an index into `others`; the holder's
    // script must be present.
    ProgressHost(Progression& progression, std::optional<std::size_t> holder, ScriptBudget& budget);

    std::int32_t call_host(std::uint32_t function, sim::HostArgs& args) override;

    // True when one more item of `kind` may be appended; the first refusal of a step is logged.
    bool admit(Appended kind);
    void count(Appended kind);

    Progression& progression;
    ScriptBudget& budget;
    std::vector<ScriptLimit> limits;
    sim::Planner& planner;
    const std::vector<std::string>& handlers;
    std::vector<sim::ProgressNotice> notices;
    std::int64_t clan = 0;
    std::uint64_t clan_free_minds = 0;
    Desk* desk = nullptr;
    std::uint32_t clock_s = 0;
    float clan_power = 0;
    bool computer = false;
    std::array<std::uint32_t, kAppendedKinds> run_counts{};
};

// The script's limit variables that it declares, as (type mask, maximum) pairs.
std::vector<ScriptLimit> collect_script_limits(const sim::Interpreter& script);

// The slot of a per-clan list that `clan` names, none when it names none.
std::optional<std::size_t> clan_slot(std::size_t list_size, std::int64_t clan);

std::int32_t dispatch_script_host_call(ProgressHost& host, std::uint32_t index, sim::HostArgs& args);

float clan_strength_within(const sim::MissionProgress& progress, std::int64_t clan, glm::vec2 at, float radius);
float hostile_strength_within(const ProgressHost& host, glm::vec2 at, float radius);
bool is_hostile(const formats::RelationTable& relations, std::int64_t running, std::int64_t other);

// A site's class by its type word: generator 0, plant 1, mine 2, institute 3, storage 4, else 5.
std::size_t site_class(std::uint32_t type_word);
struct SiteForce {
    std::int32_t id = 0;
    float force = 0;
    bool operator==(const SiteForce&) const = default;
};
// Of the sites of the wanted class, in list order, the one with the least hostile force within
// the radius around it (the earlier on a tie); none without a site of that class.
std::optional<SiteForce> least_force_site(const ProgressHost& host, std::span<const sim::ListedEntity> sites,
                                          std::size_t wanted_class, float radius);
std::optional<glm::vec2> target_point_from_args(const ProgressHost& host, const sim::HostArgs& args, std::size_t i);
ScriptOrder order_from_args(const sim::HostArgs& args);
std::uint32_t place_script_order(ProgressHost& host, std::int32_t id, const sim::Order& order, std::uint32_t insert);
void order_released_units(ProgressHost& host);
void run_console_line(ProgressHost& host, std::string_view key);

}  // namespace halvore::world

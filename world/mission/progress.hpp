#pragma once
// The mission's script and planner state: the player clan's interpreter, planner and takt, the
// computer clans' scripts, the mission progress, the per-clan counters the scripts read and
// write, the messages, sounds and strings of the mission, its console lines and queued console
// calls, and the clans' research desks. Fields are declared in their saved order.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>

#include "formats/mission.hpp"
#include "formats/pe.hpp"
#include "sim/planner.hpp"
#include "sim/progression.hpp"
#include "sim/research.hpp"
#include "sim/script.hpp"
#include "sim/tasks.hpp"
#include "world/mission/mission_files.hpp"

namespace halvore::world {

// When a script holder's takt runs next.
struct ScriptTakt {
    double next_ms = 0;
    std::uint32_t clock_s = 0;
    std::uint32_t seed = 1;  // multiplier 1103515245, addend 12345
    bool operator==(const ScriptTakt&) const = default;
};

// The first takt of a clan's script is due at once; its generator starts odd.
ScriptTakt first_takt(std::int64_t clan);

struct ClanScript {
    std::int64_t clan = 0;
    glm::vec2 base{0.0f};
    sim::Interpreter script;
    std::vector<std::string> handlers;
    ScriptTakt takt;
    sim::Planner planner;
};

struct ScriptOrder {
    std::int32_t id = 0;
    sim::Order order;
    std::uint32_t insert = 0;
    bool operator==(const ScriptOrder&) const = default;
};

// A clan's research: its tree from the clan's behaviour tables, and its state with the chosen goal.
struct Desk {
    sim::TreeState book;
    sim::ResearchGoals state;
};

// The console commands of mission.cfg's script lines.
namespace console_command {
struct Create {
    static constexpr std::string_view name = "Create";
    std::int32_t x = 0, y = 0, heading = 0, clan = 0;
    std::string file;
    bool operator==(const Create&) const = default;
};
struct BCreate {
    static constexpr std::string_view name = "BCreate";
    std::int32_t x = 0, y = 0, z = 0, clan = 0;
    std::string file;
    bool operator==(const BCreate&) const = default;
};
struct Death {
    static constexpr std::string_view name = "Death";
    std::int32_t x = 0, y = 0, radius = 0;
    bool operator==(const Death&) const = default;
};
}  // namespace console_command
using Command = std::variant<console_command::Create, console_command::BCreate, console_command::Death>;

struct ConsoleLine {
    std::string key;
    std::optional<Command> command;
    std::uint32_t type_word = 0;
    bool operator==(const ConsoleLine&) const = default;
};

struct ConsoleCall {
    Command command;
    std::uint32_t type_word = 0;
    std::int64_t id = 0;
    bool operator==(const ConsoleCall&) const = default;
};

struct NextIds {
    std::int32_t plain = 1;
    std::int32_t generated = static_cast<std::int32_t>(0x80000001u);
    bool operator==(const NextIds&) const = default;
};

struct Progression {
    std::optional<sim::Interpreter> script;
    std::vector<std::string> handlers;
    ScriptTakt takt;
    sim::Planner planner;
    std::vector<ClanScript> others;
    std::vector<ScriptOrder> orders;
    sim::MissionProgress progress;
    std::int64_t clan = 0;
    glm::vec2 base{0.0f};
    formats::RelationTable relations;
    std::vector<std::uint64_t> free_minds;
    std::vector<std::uint64_t> reserved;
    std::vector<std::int64_t> swept;
    std::vector<float> power;
    std::vector<MissionMessage> messages;  // not saved: taken from the fresh mission
    FolderCfg sounds;                      // not saved
    std::optional<formats::StringTable> strings;  // not saved
    std::set<std::uint32_t> unanswered;
    std::vector<std::string> objective_texts;
    std::vector<ConsoleLine> console_lines;
    std::vector<ConsoleCall> console;
    NextIds next_ids;
    std::vector<std::optional<Desk>> desks;
    std::uint64_t desks_version = 0;
};

// The next plain and generated object ids after the mission's logical ids; -1 counts as no id.
NextIds first_next_ids(std::span<const std::int32_t> logical_ids);
NextIds first_next_ids(const formats::MissionData& mission);

// Every new logical id, the scripts' console calls' and the world's own (a factory's robot, a
// constructed building), is drawn from the one pair of counters, so an id promised to a script
// but not yet made is never given to another object. Plain ids run from 0 to 0x7FFFFFFF and
// generated ones from 0x80000001 to 0xFFFFFFFE (all bits set is no id). A draw hands out the
// counter's id, raised to `least` when that is further, and moves the counter past it; a counter
// never wraps onto ids in use: once its range is spent it gives none.
inline constexpr std::uint32_t kFirstGeneratedId = 0x80000001u;
std::optional<std::int32_t> draw_plain_id(std::int32_t& counter, std::int32_t least = 0);
std::optional<std::int32_t> draw_generated_id(std::int32_t& counter,
                                              std::int32_t least = static_cast<std::int32_t>(kFirstGeneratedId));
// Each counter at the further of the two: counters only move forward, so an id that was drawn is
// never drawn again, even when its object was never made or is gone.
NextIds later_next_ids(const NextIds& a, const NextIds& b);
// Moves the counters past an id the world gave out.
void pass_next_ids(NextIds& ids, std::int32_t used);

// Bit 0x1000000 of a type word marks a unit that takes a mind of its clan.
inline constexpr std::uint32_t kMindfulTypeBit = 0x1000000;
// Per clan: its minds less its listed objects whose type word has kMindfulTypeBit, never below 0.
std::vector<std::uint64_t> first_free_minds(std::span<const formats::Clan> clans,
                                            const sim::MissionProgress& progress);

// The progress record as a mission starts it, before its objects are listed: one objective per
// exempt flag, one played mark per distinct message key.
sim::MissionProgress new_mission_progress(sim::ProgressAreals areals, const std::vector<bool>& exempt,
                                          std::span<const MissionMessage> messages);

// A sound or voice key through the mission's sounds.
std::optional<std::pair<std::filesystem::path, std::string>> play_sound_path(const Progression& progression,
                                                                             std::string_view key);

}  // namespace halvore::world

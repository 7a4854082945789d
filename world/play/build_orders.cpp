/*
 * Answers whether the player's clan can put up a building kind and at what price, and turns a yes
 * into a task for a robot. The list is read on first use, a kind's answer is worked out from it
 * once and then kept in the play's construction state, and the order asks for that answer before
 * it looks for the robot.
 */
#include "world/play/build_orders.hpp"

#include <algorithm>

#include "formats/control_names.hpp"
#include "formats/gamefolder.hpp"
#include "platform/files.hpp"
#include "world/bases/research.hpp"
#include "world/play/play.hpp"
#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

namespace {

// Far beyond any build list.
constexpr std::uint64_t kMaxBuildListBytes = 1u << 20;
// Researched and available.
constexpr std::uint8_t kBuildableState = 6;

std::vector<formats::BuildScheme> read_build_lists(const std::filesystem::path& folder) {
    const auto path = formats::resolve_game_path(folder, "BuildDat.lst");
    if (!path) return {};
    const auto bytes = platform::read_file(*path, kMaxBuildListBytes);
    if (!bytes) return {};
    auto schemes = formats::read_build_schemes(*bytes, "BuildDat.lst");
    return schemes ? std::move(*schemes) : std::vector<formats::BuildScheme>{};
}

std::optional<float> compute_cost(Play& play, std::uint32_t type_word) {
    const formats::BuildScheme* entry = find_build_scheme(play, type_word);
    if (!entry || entry->members.empty()) return std::nullopt;
    if (!read_unit_definition(play.assembly, entry->members[0])) return std::nullopt;
    const auto tree = clan_research_tree(play.research, play.player_clan);
    if (!tree) return std::nullopt;
    float sum = 0;
    for (const std::string& part : read_unit_components(play.assembly, entry->members[0])) {
        const formats::Item* item = find_tree_item(*tree, part);
        // Both bits of the state, 2 and 4, must be set: a category of 2 or 4 alone refuses the
        // building, one of 7 passes. One failing component refuses the whole building.
        if (!item || (item->category & kBuildableState) != kBuildableState) return std::nullopt;
        sum += item->values[3];
    }
    return sum;
}

}  // namespace

const std::vector<formats::BuildScheme>& load_build_lists(Play& play) {
    auto& schemes = play.construction.schemes;
    // An empty list is stored as well, so a failed read is not tried again at the next call.
    if (!schemes) schemes = read_build_lists(play.assembly.folder);
    return *schemes;
}

const formats::BuildScheme* find_build_scheme(Play& play, std::uint32_t type_word) {
    const auto& schemes = load_build_lists(play);
    const auto entry = std::find_if(schemes.begin(), schemes.end(), [&](const formats::BuildScheme& s) {
        return formats::building_kind_flag(s.name) == type_word;
    });
    return entry == schemes.end() ? nullptr : &*entry;
}

std::pair<bool, float> building_cost(Play& play, std::uint32_t type_word) {
    auto& costs = play.construction.costs;
    auto known = costs.find(type_word);
    // A refusal is kept as an empty optional, so it is worked out once too and stands until the
    // entry is removed.
    if (known == costs.end()) known = costs.emplace(type_word, compute_cost(play, type_word)).first;
    return known->second ? std::pair{true, *known->second} : std::pair{false, 0.0f};
}

bool order_build(Play& play, std::uint64_t unit, std::uint32_t type_word, glm::vec3 position, float yaw) {
    if (!building_cost(play, type_word).first) return false;
    const auto robot =
        std::find_if(play.robots.begin(), play.robots.end(), [&](const auto& entry) { return entry.first == unit; });
    if (robot == play.robots.end()) return false;
    const sim::Order order{7, static_cast<std::int32_t>(type_word),
                           sim::order_target::Placement{{position.x, position.y, position.z, yaw}}};
    // The robot's own order is written after the queue has accepted the task, so a refused task
    // leaves the old order in place.
    if (!sim::queue_task(robot->second.behaviour, order, 3)) return false;
    robot->second.order = order;
    return true;
}

}  // namespace halvore::world

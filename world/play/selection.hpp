#pragma once
// Which of the player's units the selection and the commander's pages may offer, and two removals
// from the world's maps keyed by object id.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "sim/tasks.hpp"

namespace halvore::world {

struct Play;

// Not 0, and no bit outside the mask: a type word of 0 fits no mask, not even 0xFFFFFFFF.
constexpr bool type_fits_mask(std::uint32_t type_word, std::uint32_t mask) {
    return type_word != 0 && (type_word & ~mask) == 0;
}

// A unit, present in the combat targets with its target alive, and not deleted.
bool object_live(const Play& play, std::uint64_t id);

// The player's live finished buildings (none of them the target of a build sphere) of ids
// `first` to `end` (exclusive) whose type word fits the mask, in id order.
std::vector<std::uint64_t> collect_free_player_units_of_kind(const Play& play, std::uint64_t first, std::uint64_t end,
                                                             std::uint32_t mask);

// The player's finished buildings of exactly that type word; nothing for the kinds the commander
// has no group of (generators, hangars and the hidden specials).
std::vector<std::uint64_t> units_of_type(const Play& play, std::uint32_t type_word);

// The kinds the commander builds, in the order of his pages: mine, storage, plant, hangar,
// institute, medium and large tower.
inline constexpr std::array<std::uint32_t, 7> kBuildableKinds = {0x80000004u, 0x80000008u, 0x80000010u, 0x80000040u,
                                                                 0x80000400u, 0x80100000u, 0x80200000u};
// For each buildable kind, whether the player has a unit of it.
std::array<bool, 7> unit_groups_available(const Play& play);

// The ore-lode markers of the map, each owned by its lode's index: a lode with a building of a
// live target less than 80 from it (in the plane) loses its marker; one without gets "env_mineral"
// on the ground under it (or at its own height where there is no ground).
inline constexpr float kLodeCoverReach = 80.0f;
void update_lode_markers(Play& play, double now_ms);

// The unit's type word fits the mask and it is not the hero's own unit. The id must name a unit:
// another is the caller's fault.
bool unit_type_fits_mask(const Play& play, std::uint32_t mask, std::uint64_t id);

// The candidates that are the player's live robots, in their order (duplicates kept).
std::vector<std::uint64_t> collect_player_units(const Play& play, std::span<const std::uint64_t> candidates);
// The player's live robots of ids `first` to `end` (exclusive), not the hero's, whose type word
// fits the mask, in id order.
std::vector<std::uint64_t> collect_player_units_of_kind(const Play& play, std::uint64_t first, std::uint64_t end,
                                                        std::uint32_t mask);
// Every such robot of the world.
std::vector<std::uint64_t> collect_units_of_type(const Play& play, std::uint32_t mask);
// The unit's size class; 0 for an id that names no unit.
std::uint8_t unit_designation(const Play& play, std::uint64_t id);
// The player's finished buildings of exactly that type whose next level is built of researched
// parts, in id order; none for the kinds that have no upgrades (the HQ, hangars and the specials).
std::vector<std::uint64_t> available_units_of_type(Play& play, std::uint32_t type_word);
// Of those, the one nearest in the plane to object `id` (ties keep the first); none when `id`
// has no combat target.
std::optional<std::uint64_t> nearest_unit_of_type(Play& play, std::uint32_t type_word, std::uint64_t id);

// What a panel button asks that it cannot give at once: 7 a route, 8 a guard target, 9 a build
// site for `type_word`; 10 follows the upgrade orders given for `type_word`.
struct PanelRequest {
    std::uint8_t tag = 0;
    std::uint32_t type_word = 0;
    bool operator==(const PanelRequest&) const = default;
};
using PanelAnswer = std::variant<std::monostate, sim::Order, PanelRequest>;
// A commander panel's button for the selection: an order given to every robot of it (and
// returned), or what the button waits for; the upgrade buttons (17 to 23) send each robot to the
// nearest building of their kind that can be upgraded, dropping its drawn route.
PanelAnswer panel_command(Play& play, std::uint8_t command);
// The order a button gives at once, when it gives one.
std::optional<sim::Order> order_selected_units(Play& play, std::uint8_t command);

// What the commander's panel knows of the selection, in the byte order the action table reads:
// a lode not yet found, the first selected unit a builder, the seven buildable kinds that may be
// built and that may be upgraded, and the first selected unit's size class. The researched flags
// come from the commander's cache (none counts as nothing researched), which the cockpit fills;
// a kind may be upgraded while a building of it can be.
std::array<std::uint8_t, 17> commander_panel_state(Play& play);
// The order kinds the selected robots can take, ascending, each once.
std::vector<std::uint8_t> selection_status(Play& play);

// The design statistics lines the panel shows, kept in the commander's cache for each id that has
// no entry yet: rated against the player's research, none for a design that cannot be read.
void cache_design_lines(Play& play, std::span<const std::uint64_t> ids);
// The statistics lines of the player's robots among `selection`, for the commander's robot page.
void refresh_unit_stats(Play& play, std::span<const std::uint64_t> selection);

namespace detail {
inline std::vector<std::uint64_t> sorted_ids(std::span<const std::uint64_t> ids) {
    std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
}  // namespace detail

// Removes, in key order, the entries that `drop` names, and gives them back.
template <class Value, class Drop>
std::vector<std::pair<std::uint64_t, Value>> drain_entries_if(std::map<std::uint64_t, Value>& map, Drop drop) {
    std::vector<std::pair<std::uint64_t, Value>> out;
    for (auto it = map.begin(); it != map.end();) {
        if (!drop(it->first)) {
            ++it;
            continue;
        }
        auto node = map.extract(it++);
        out.emplace_back(node.key(), std::move(node.mapped()));
    }
    return out;
}

// The entries whose key is in `ids`.
template <class Value>
std::vector<std::pair<std::uint64_t, Value>> drain_listed_keys(std::map<std::uint64_t, Value>& map,
                                                               std::span<const std::uint64_t> ids) {
    const auto sorted = detail::sorted_ids(ids);
    return drain_entries_if(map, [&](std::uint64_t key) { return std::binary_search(sorted.begin(), sorted.end(), key); });
}

// The contact lists of objects that are no longer listeners (given by their object ids).
template <class Value>
std::vector<std::pair<std::uint64_t, Value>> drop_stale_contact_lists(std::map<std::uint64_t, Value>& lists,
                                                                      std::span<const std::uint64_t> listeners) {
    const auto sorted = detail::sorted_ids(listeners);
    return drain_entries_if(lists, [&](std::uint64_t key) { return !std::binary_search(sorted.begin(), sorted.end(), key); });
}

}  // namespace halvore::world

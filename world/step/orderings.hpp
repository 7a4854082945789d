#pragma once
// The orders in which the world sorts its lists before it uses them. Every sort here is stable
// and no comparison can fail: float keys go by IEEE total order (a NaN key takes its place at an
// end: -NaN first, +NaN after +inf; -0 before +0), names by unsigned bytes or case-free
// (platform/text). Keys from positions use x and y alone. The operations that own each list call
// these; they sort by nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/arith.hpp"
#include "platform/text.hpp"
#include "sim/combat.hpp"
#include "sim/progression.hpp"
#include "sim/script.hpp"

namespace halvore::world {

// The positions of the items in ascending total order of their keys; equal keys keep list order.
std::vector<std::size_t> float_key_order(std::span<const float> keys);

// The items rearranged stably by a float key taken once from each.
template <class T, class Key>
void stable_sort_by_float_key(std::vector<T>& items, Key key) {
    if (items.size() < 2) return;
    std::vector<float> keys;
    keys.reserve(items.size());
    for (const T& item : items) keys.push_back(key(item));
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t at : float_key_order(keys)) sorted.push_back(std::move(items[at]));
    items = std::move(sorted);
}

// Stable by a name taken from each item.
template <class T, class Name>
void stable_sort_case_free(std::vector<T>& items, Name name) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return platform::case_free_less(name(a), name(b)); });
}
template <class T, class Name>
void stable_sort_byte_order(std::vector<T>& items, Name name) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return platform::byte_order_less(name(a), name(b)); });
}

// ---- Script candidates ----

// The single-precision hypot of the planar differences (no overflow of the squares).
float planar_hypot(glm::vec2 a, glm::vec2 b);

// Ascending by travel time to the point at the candidate's contact speed; candidates that do not
// move come after every one that does, in list order.
void sort_by_arrival(std::vector<sim::ListedEntity>& candidates, glm::vec2 point);
// Ascending by planar distance to the point, nearest first.
void sort_by_distance(std::vector<sim::ListedEntity>& candidates, glm::vec2 point);

// The point a host call sorts its candidates from, or none (and then the list stays as built).
// Host functions 13 and 14 sort when argument 0 is 4 and read their selector from argument 1;
// host function 25 sorts when argument 0 is 2 and reads it from argument 2. Selector 513 takes
// the next argument as the id of a live listed unit or building and its position; 514 the next
// two arguments as x and y.
std::optional<glm::vec2> script_sort_point(std::uint32_t host_function, const sim::HostArgs& args,
                                           const sim::MissionProgress& progress);

// ---- The economy ----

// Ore-site candidates (object ids) nearest first from the transport's own combat entry, by
// sqrt(dx*dx + dy*dy) in single precision. Without an entry for the transport the list stays as
// built; a candidate without one goes last.
void sort_ore_site_candidates(std::vector<std::uint64_t>& candidates, std::uint64_t transport,
                              const sim::Combat& combat);

// ---- Designs and geometry ----

// Whether child a of a design's part tree comes before child b: children of kind 1 or 4 after
// all others, then by number (signed).
constexpr bool design_child_before(std::int32_t kind_a, std::int32_t number_a, std::int32_t kind_b,
                                   std::int32_t number_b) {
    const bool last_a = kind_a == 1 || kind_a == 4, last_b = kind_b == 1 || kind_b == 4;
    if (last_a != last_b) return last_b;
    return number_a < number_b;
}

// The parameters at which an outline edge crosses ground edges, from its start to its end.
void sort_crossing_parameters(std::vector<float>& parameters);

// ---- Files and names ----

// Longer than three characters and ending in ".dat" in any case.
bool is_dat_file_name(std::string_view name);
// The unit files of a listing of the computer clans' unit folder, in listing order: each entry's
// name as text (invalid pieces replaced) when it is a ".dat" name.
std::vector<std::string> collect_ai_unit_files(std::span<const std::filesystem::path> listing);
// The names of a folder listing that end in ".dat" (in any case), case-free, listing order on
// ties: the order in which the AI unit files are taken.
std::vector<std::string> dat_file_names_in_order(std::vector<std::string> listing);

// ---- The cockpit ----

// One robot (its object index) or the hero (none), and the number it is counted by.
struct PanelUnitKey {
    std::optional<std::uint64_t> object;
    std::uint64_t key = 0;
    bool operator==(const PanelUnitKey&) const = default;
};
// The robots (object indices of the units of kind 1, in index order) and then the hero, ordered
// by their entries in the battle's objects (all bits set past its end) and the hero's machine
// object, as unsigned numbers.
std::vector<PanelUnitKey> panel_unit_order(std::span<const std::uint64_t> robot_objects,
                                           std::span<const std::uint64_t> battle_objects, std::uint64_t hero_object);

}  // namespace halvore::world

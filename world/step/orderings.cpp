/*
 * Computes the sort orders and sort points that other parts of the world use, keeping no state
 * between calls. The float sorts pass through stable_sort_by_float_key, which takes each key once
 * and then moves the items into the order float_key_order returns. The remaining functions pick
 * the point a script call sorts from, filter and order file names, and merge the hero into the
 * robots' panel order.
 */
#include "world/step/orderings.hpp"

#include <cmath>
#include <limits>

#include "platform/desktop.hpp"
#include "platform/math.hpp"

namespace halvore::world {

// Returns indices, not keys: {3, 1, 2} gives {1, 2, 0}. A plain less-than would break the ordering
// std::stable_sort requires once a key is NaN; the total order does not.
std::vector<std::size_t> float_key_order(std::span<const float> keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return platform::total_order_less(keys[a], keys[b]); });
    return order;
}

float planar_hypot(glm::vec2 a, glm::vec2 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return platform::math::hypot(dx, dy);
}

void sort_by_arrival(std::vector<sim::ListedEntity>& candidates, glm::vec2 point) {
    stable_sort_by_float_key(candidates, [&](const sim::ListedEntity& c) { return sim::weighted_distance(c, point); });
}

void sort_by_distance(std::vector<sim::ListedEntity>& candidates, glm::vec2 point) {
    stable_sort_by_float_key(candidates, [&](const sim::ListedEntity& c) { return planar_hypot(c.position, point); });
}

// The selector's position depends on the function, and its operands follow it directly. Function
// 25 with arguments 2, 0, 514, 30, 40 reads 514 at index 2 and returns (30, 40); function 13 with
// 4, 513, 7 returns the position of entity 7.
std::optional<glm::vec2> script_sort_point(std::uint32_t host_function, const sim::HostArgs& args,
                                           const sim::MissionProgress& progress) {
    std::size_t selector_at;
    if (host_function == 13 || host_function == 14) {
        if (args.arg_int(0) != 4) return std::nullopt;
        selector_at = 1;
    } else if (host_function == 25) {
        if (args.arg_int(0) != 2) return std::nullopt;
        selector_at = 2;
    } else {
        return std::nullopt;
    }
    switch (args.arg_int(selector_at)) {
        case 513: {
            const auto entity = sim::find_listed_entity(progress, args.arg_int(selector_at + 1));
            // An id that is not found gives no point, the same result as an unknown selector.
            if (!entity) return std::nullopt;
            return entity->position;
        }
        case 514:
            return glm::vec2(static_cast<float>(args.arg_int(selector_at + 1)),
                             static_cast<float>(args.arg_int(selector_at + 2)));
        default: return std::nullopt;
    }
}

void sort_ore_site_candidates(std::vector<std::uint64_t>& candidates, std::uint64_t transport,
                              const sim::Combat& combat) {
    const sim::Target* own = sim::target_at(combat, transport);
    if (!own) return;
    const glm::vec2 p(own->position.x, own->position.y);
    stable_sort_by_float_key(candidates, [&](std::uint64_t id) {
        const sim::Target* t = sim::target_at(combat, id);
        // This NaN is positive, so the total order puts it after every real distance, even
        // infinity. Several such candidates keep their list order.
        if (!t) return std::numeric_limits<float>::quiet_NaN();
        const float dx = t->position.x - p.x;
        const float dy = t->position.y - p.y;
        const float xx = dx * dx;
        const float yy = dy * dy;
        return std::sqrt(xx + yy);
    });
}

void sort_crossing_parameters(std::vector<float>& parameters) {
    stable_sort_by_float_key(parameters, [](float t) { return t; });
}

bool is_dat_file_name(std::string_view name) {
    // The length test runs first because size() - 4 would wrap around for shorter names. The bare
    // name ".dat" passes.
    return name.size() > 3 && platform::ascii_lower(name.substr(name.size() - 4)) == ".dat";
}

std::vector<std::string> collect_ai_unit_files(std::span<const std::filesystem::path> listing) {
    std::vector<std::string> names;
    for (const std::filesystem::path& entry : listing)
        if (std::string name = platform::path_display(entry.filename()); is_dat_file_name(name)) names.push_back(std::move(name));
    return names;
}

// Takes the list by value, so the filter and the sort work on the function's own strings.
std::vector<std::string> dat_file_names_in_order(std::vector<std::string> listing) {
    std::erase_if(listing, [](const std::string& name) { return !is_dat_file_name(name); });
    stable_sort_case_free(listing, [](const std::string& name) -> std::string_view { return name; });
    return listing;
}

// Robots 0 and 2 with battle objects {9, 5} and hero object 7 get the keys 9 and, past the end,
// the maximum, so the order is hero, robot 0, robot 2. The hero is appended last, so on an equal
// key it follows the robots.
std::vector<PanelUnitKey> panel_unit_order(std::span<const std::uint64_t> robot_objects,
                                           std::span<const std::uint64_t> battle_objects, std::uint64_t hero_object) {
    std::vector<PanelUnitKey> out;
    out.reserve(robot_objects.size() + 1);
    for (const std::uint64_t i : robot_objects)
        out.push_back({i, i < battle_objects.size() ? battle_objects[i] : std::numeric_limits<std::uint64_t>::max()});
    out.push_back({std::nullopt, hero_object});
    std::stable_sort(out.begin(), out.end(), [](const PanelUnitKey& a, const PanelUnitKey& b) { return a.key < b.key; });
    return out;
}

}  // namespace halvore::world

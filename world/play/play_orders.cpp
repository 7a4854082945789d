/*
 * Carries out the player's orders to wingmen and factories, and works out whether a clan has room
 * and research for another robot. A wingman digit goes through the selector, and once that is in
 * its ordering state the chosen robots get the row's order and the menu closes. Factory actions
 * find the factory by its unit id and start or stop a run. Each start reserves one robot slot for
 * the clan and each stop here gives one back, and the reserved count is part of what the free
 * slots are reckoned from.
 */
#include "world/play/play_orders.hpp"

#include <algorithm>

#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/bases/research.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {

namespace {

bool hero_lives(const Play& play) {
    const Robot& body = play.hero.robot;
    // Without a life record for the chassis the hero counts as living.
    if (body.chassis_part >= play.hero.lives.size()) return true;
    const auto& life = play.hero.lives[body.chassis_part];
    return !(life && life->dead);
}

}  // namespace

std::uint64_t free_robot_slots(const Play& play, std::int64_t clan) {
    const auto slot = clan_slot(play.clans.size(), clan);
    // A clan without a slot has a limit of 0, so it has no free robot slots whatever it owns.
    const std::uint64_t limit = slot ? play.clans[*slot].minds : 0;
    const auto& targets = play.battle.combat.targets;
    const std::size_t n = std::min(play.units.size(), targets.size());
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Unit& u = play.units[i];
        if (u.clan != clan || !(u.type_word & kMindfulTypeBit) || !targets[i].alive) continue;
        // Units listed as mindless take no slot, even when their type word has the mindful bit.
        if (std::find(play.mindless.begin(), play.mindless.end(), i) != play.mindless.end()) continue;
        ++used;
    }
    if (clan == play.player_clan && hero_lives(play)) ++used;
    if (const auto r = play.reserved.find(clan); r != play.reserved.end()) used += r->second;
    // With 8 minds, 3 living robots, the living hero and 1 reserved, 3 slots are left. The
    // comparison comes first because the unsigned difference would wrap when more are used than
    // allowed.
    return used >= limit ? 0 : limit - used;
}

bool design_by_name_for_clan(Play& play, std::int64_t clan, std::string_view path) {
    const std::vector<std::string> components = read_unit_components(play.assembly, path);
    // An empty list has to be refused here, because the test of all components below would pass
    // for it.
    if (components.empty()) return false;
    const auto tree = clan_research_tree(play.research, clan);
    if (!tree) return false;
    constexpr std::uint8_t kAll = sim::kItemAvailable | sim::kItemResearched | sim::kItemEnabled;
    return std::all_of(components.begin(), components.end(), [&](const std::string& part) {
        // All three bits must be set; a component that is missing from the tree or lacks one bit
        // rules out the whole design.
        const formats::Item* item = find_tree_item(*tree, part);
        return item && (item->category & kAll) == kAll;
    });
}

namespace {

struct Wingmen {
    std::vector<std::size_t> list;    // positions in `robots`
    std::vector<std::size_t> chosen;  // positions in `robots` of the chosen ones
};

Wingmen wingmen_of(const Play& play) {
    Wingmen out{collect_player_robot_indices(play), {}};
    out.chosen = collect_listed_units(play.selector.chosen, out.list);
    return out;
}

bool all_small(const Play& play, const Wingmen& w) {
    // True when nobody is chosen, as a test over an empty list is.
    return std::all_of(w.chosen.begin(), w.chosen.end(), [&](std::size_t i) {
        const std::uint8_t size = play.robots[i].second.size_class;
        return size == 1 || size == 2;
    });
}

// The pilot's current target as an order names it; side 2 when there is none.
sim::PickedObject order_target(const Play& play) {
    const auto id = play.targets.current;
    if (!id || *id >= play.units.size()) return {};
    const Unit& unit = play.units[*id];
    return sim::PickedObject{.id = unit.logical_id,
                             .type_mask = unit.type_word,
                             .flag = unit.kind == 0,
                             .side = static_cast<std::uint8_t>(unit.clan == play.player_clan ? 1 : 0)};
}

std::int32_t commander_logical_id(const Play& play) {
    // The commander is the controlled robot, or the hero when there is none or its id is past the
    // units.
    if (const auto id = controlled_robot_id(play); id && *id < play.units.size()) return play.units[*id].logical_id;
    return play.hero_id;
}

std::int64_t factory_clan(const Play& play, std::uint64_t id) {
    // A factory whose unit is out of range or has no clan is treated as the player's.
    if (id < play.units.size() && play.units[id].clan) return *play.units[id].clan;
    return play.player_clan;
}

}  // namespace

bool order_wingmen(Play& play, std::uint8_t digit) {
    // Taken before the selector sees the digit, so an order goes to the wingmen who were chosen
    // before this key.
    const Wingmen w = wingmen_of(play);
    if (play.selector.state == sim::SelectorState::Off) return false;
    const auto [state, row] = sim::selector_toggle(play.selector, digit, w.list.size());
    if (state != sim::SelectorState::Ordering) return true;
    const bool small = all_small(play, w);
    const sim::PickedObject target = order_target(play);
    if (w.chosen.empty()) return true;
    const auto mode = static_cast<std::uint32_t>(row);
    // A refused order returns true as well: the digit was used by the menu, and the choice is kept
    // for another try.
    if (!sim::order_allowed(mode, target, small)) return true;
    const auto order = sim::order_for_mode(mode, commander_logical_id(play), target);
    if (!order) return true;
    for (const std::size_t i : w.chosen) {
        Robot& robot = play.robots[i].second;
        // The order is stored on the robot and also handed to its behaviour as a task.
        robot.order = *order;
        sim::assign_task(robot.behaviour, *order);
    }
    // Clearing the selector leaves w.chosen alone, which holds its own robot positions. It is not
    // empty here, so its last robot can acknowledge.
    play.selector.chosen.clear();
    play.selector.state = sim::SelectorState::Off;
    acknowledge_order(play, play.robots[w.chosen.back()].second.size_class);
    return true;
}

std::vector<std::pair<std::uint32_t, bool>> collect_allowed_orders(std::span<const std::uint32_t> items, const Play& play,
                                                                   bool all_small) {
    const sim::PickedObject target = order_target(play);
    std::vector<std::pair<std::uint32_t, bool>> rows;
    for (std::size_t k = 0; k < items.size(); ++k)
        rows.emplace_back(items[k], sim::order_allowed(static_cast<std::uint32_t>(k), target, all_small));
    return rows;
}

std::optional<WingmanMenuView> wingman_menu_view(const Play& play) {
    const Wingmen w = wingmen_of(play);
    if (w.list.empty()) return std::nullopt;
    WingmanMenuView view;
    const auto& chosen = play.selector.chosen;
    // The selector holds positions in the wingman list, not unit ids, so k is what is searched
    // for. Position 0 is shown as digit 1.
    for (std::size_t k = 0; k < w.list.size() && k < 16; ++k)
        view.entries.push_back({k + 1, play.robots[w.list[k]].first, std::find(chosen.begin(), chosen.end(), k) != chosen.end()});
    if (play.selector.state == sim::SelectorState::Ordering) view.rows = collect_allowed_orders(kWingmanRows, play, all_small(play, w));
    view.picking = play.selector.state == sim::SelectorState::Picking;
    return view;
}

bool start_factory_production(Play& play, std::size_t index, bool batch) {
    if (index >= play.factories.size()) return false;
    const std::int64_t clan = factory_clan(play, play.factories[index].target);
    const std::uint64_t slots = free_robot_slots(play, clan);
    const Project* project = selected_project(play.factories[index]);
    const bool allowed = project && design_by_name_for_clan(play, clan, project->path);
    if (!start_selected_project(play.factories[index], batch ? 1 : 0, slots != 0, allowed)) return false;
    // Reserved only after the start has succeeded, and by one for a batch as for a single run.
    play.reserved.try_emplace(clan, 0).first->second += 1;
    return true;
}

void factory_order(Play& play, std::uint64_t id, std::uint8_t action, std::uint64_t value) {
    const std::int64_t clan = factory_clan(play, id);
    const auto it = std::find_if(play.factories.begin(), play.factories.end(),
                                 [&](const Factory& f) { return f.target == id; });
    if (it == play.factories.end()) return;
    Factory& factory = *it;
    switch (action) {
        case 1:
        case 2: {
            const bool batch = action == 2;
            if (!factory.build) {
                start_factory_production(play, static_cast<std::size_t>(it - play.factories.begin()), batch);
            } else if ((factory.batch != 0) == batch) {
                factory.build.reset();
                factory.batch = 0;
                // A selection that is unset or past the projects falls back to the first one:
                // index 5 of 3 projects becomes 0.
                if ((!factory.selected || *factory.selected >= factory.projects.size()) && !factory.projects.empty())
                    factory.selected = 0;
                // Gives back the slot taken at the start; the test keeps the count from going
                // below 0.
                if (auto r = play.reserved.find(clan); r != play.reserved.end() && r->second > 0) --r->second;
            }
            break;
        }
        case 3: factory.selected = value; break;
        case 4: factory.selected.reset(); break;
        case 5: leave_current_mode(play); break;
        default: break;
    }
}

}  // namespace halvore::world

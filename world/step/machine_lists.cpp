/*
 * Builds the tables that robots and emplacements share within a step, and derives one machine's
 * radar contacts from them. prepare_machine_lists fills them in one go behind the ready flag;
 * prepare_view_lists fills a smaller set in two stages behind flags of its own. machine_contacts
 * reads these tables, so the matching preparation has to run first. Each clan's view of the rows
 * is added on its first request and then reused.
 */
#include "world/step/machine_lists.hpp"

#include <algorithm>
#include <iterator>

#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/play/readings.hpp"
#include "world/step/radar_view.hpp"

namespace halvore::world {

void prepare_machine_lists(const Play& play, MachineStepLists& lists) {
    // Tested here as well as in the overload, so that the target entries are not built for
    // nothing.
    if (lists.ready) return;
    prepare_machine_lists(play, lists, target_entries_with_hero(play));
}

const Robot* first_robot_of(const Play& play, const MachineStepLists& lists, std::uint64_t id) {
    if (id >= lists.first_robot.size()) return nullptr;
    const std::uint32_t k = lists.first_robot[id];
    // Range and id are checked against the robots as they are now, so an outdated table gives null
    // and not another object's robot.
    return k < play.robots.size() && play.robots[k].first == id ? &play.robots[k].second : nullptr;
}

void prepare_machine_lists(const Play& play, MachineStepLists& lists, std::span<const TargetEntry> entries) {
    if (lists.ready) return;
    lists.ready = true;
    // The seen rows come first because the lookup, contact rows and agents below are all made from
    // them.
    visible_objects_for_into(play, lists.seen);
    lists.seen_lookup = index_seen_rows(lists.seen);
    lists.contact_rows = contact_rows(lists.seen, lists.seen_lookup, play);
    lists.first_robot = first_robot_indices(play);
    lists.first_sites = FirstSites(play);
    std::vector<Agent> agents = world_agents(play, lists.seen);
    // One agent per seen row, in row order: the rows' index by logical id is the agents'.
    lists.agents = agents.size() == lists.seen.size() ? AgentTable(std::move(agents), lists.seen_lookup.by_logical)
                                                      : AgentTable(std::move(agents));
    lists.agents.index_blockers(play.battle.placed_kinds);
    // These entries were made from the previous rows and must not outlive them.
    lists.clan_contacts.clear();
    lists.candidates = radar_candidates(entries);
}

void prepare_view_lists(const Play& play, ViewLists& view, const Robot& robot) {
    MachineStepLists& lists = view.lists;
    if (!view.rows) {
        visible_objects_for_into(play, lists.seen, false);
        lists.seen_lookup = index_seen_rows(lists.seen);
        lists.contact_rows = contact_rows(lists.seen, lists.seen_lookup, play);
        lists.first_robot = first_robot_indices(play);
        lists.first_sites = FirstSites(play);
        lists.clan_contacts.clear();
        lists.candidates.clear();
        view.rows = true;
    }
    // refresh_radar reads the candidates only from a working radar whose time has come.
    if (!view.candidates && !robot.radar.broken && !(robot.time_ms < robot.radar.next_ms)) {
        // A radar is due at the exact time too: time_ms 1000 with next_ms 1000 gets here. Later
        // robots reuse the candidates until drop.
        lists.candidates = radar_candidates(target_entries_with_hero(play));
        view.candidates = true;
    }
}

sim::SeenObjects machine_contacts(Play& play, std::size_t index, bool emplacement, MachineStepLists& lists,
                                  std::int32_t logical_id, std::optional<std::int64_t> clan) {
    // The radar's object ids stand for nearby_units_of_robot's logical ids: the rows are found by object.
    const std::span<const std::uint64_t> contacts = refresh_machine_radar(play, index, emplacement, lists.candidates);
    // Empty clans compare equal, so machines without a clan share one entry.
    auto base = std::find_if(lists.clan_contacts.begin(), lists.clan_contacts.end(),
                             [&](const auto& c) { return c.clan == clan; });
    if (base == lists.clan_contacts.end()) {
        std::vector<sim::SeenObject> rows = clan_contact_rows(lists.seen, clan, play);
        auto enemies = std::make_unique<EnemyContactRows>(lists.contact_rows, rows);
        // The enemies are made before rows is moved from. They sit behind a unique_ptr, so their
        // address holds when clan_contacts grows.
        lists.clan_contacts.push_back({clan, std::move(rows), std::move(enemies)});
        // push_back may have invalidated the iterator, so it is taken again.
        base = std::prev(lists.clan_contacts.end());
    }
    return radar_contacts(lists.seen, lists.seen_lookup, lists.contact_rows, base->enemies.get(), base->rows, logical_id,
                          play, contacts);
}

}  // namespace halvore::world

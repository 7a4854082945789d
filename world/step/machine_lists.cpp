#include "world/step/machine_lists.hpp"

#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"

namespace halvore::world {

void prepare_machine_lists(const Play& play, MachineStepLists& lists) {
    if (lists.ready) return;
    prepare_machine_lists(play, lists, target_entries_with_hero(play));
}

void prepare_machine_lists(const Play& play, MachineStepLists& lists, std::span<const TargetEntry> entries) {
    if (lists.ready) return;
    lists.ready = true;
    visible_objects_for_into(play, lists.seen);
    lists.seen_lookup = index_seen_rows(lists.seen);
    lists.agents = world_agents(play, lists.seen);
    lists.candidates.clear();
    lists.candidates.reserve(entries.size());
    for (const TargetEntry& e : entries) {
        sim::TargetCandidate c;
        c.position = e.position;
        c.signature = glm::vec3(e.weight[0], e.weight[1], e.weight[2]);
        c.alive = e.present;
        c.hostile = e.hostile;
        c.own_clan = e.friendly;
        lists.candidates.push_back(c);
    }
}

std::vector<std::int32_t> nearby_units_of_robot(Play& play, std::size_t index, bool emplacement,
                                                const MachineStepLists& lists) {
    auto& list = emplacement ? play.emplacements : play.robots;
    if (index >= list.size()) return {};
    Robot& robot = list[index].second;
    sim::refresh_radar(robot.radar, robot.time_ms, robot.walker.body.position, lists.candidates, std::nullopt);
    std::vector<std::int32_t> out;
    out.reserve(robot.radar.contacts.size());
    for (const std::uint64_t id : robot.radar.contacts) {
        if (id < play.units.size()) out.push_back(play.units[id].logical_id);
        else if (id == play.units.size()) out.push_back(play.hero_id);
    }
    return out;
}

std::vector<sim::SeenObject> machine_contacts(Play& play, std::size_t index, bool emplacement,
                                              const MachineStepLists& lists, std::int32_t logical_id,
                                              std::optional<std::int64_t> clan) {
    auto& list = emplacement ? play.emplacements : play.robots;
    if (index >= list.size()) return collect_radar_contacts(lists.seen, lists.seen_lookup, logical_id, clan, play, {});
    Robot& robot = list[index].second;
    sim::refresh_radar(robot.radar, robot.time_ms, robot.walker.body.position, lists.candidates, std::nullopt);
    return collect_radar_contacts(lists.seen, lists.seen_lookup, logical_id, clan, play, robot.radar.contacts);
}

}  // namespace halvore::world

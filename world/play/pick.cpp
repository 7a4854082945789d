/*
 * Makes a commander's starting record from a mission: a mark for each ore lode and one type name
 * per id, empty where the id maps to no object.
 */
#include "world/play/pick.hpp"

namespace halvore::world {

Commander new_commander(std::span<const std::size_t> object_of_id, const formats::MissionData& mission) {
    Commander commander;
    for (const formats::OreLode& lode : formats::mission_lodes(mission))
        commander.lodes.push_back(LodeMark{lode.position, lode.found});
    commander.paths.reserve(object_of_id.size());
    for (const std::size_t o : object_of_id)
        commander.paths.push_back(o < mission.objects.size() ? mission.objects[o].type_name : std::string());
    return commander;
}

}  // namespace halvore::world

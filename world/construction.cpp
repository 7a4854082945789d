/*
 * Starts a construction record from the given lodes and a placement, position and yaw, for each id
 * whose mission object is of kind 0.
 */
#include "world/construction.hpp"

namespace halvore::world {

Construction new_construction(std::span<const std::size_t> object_of_id, const formats::MissionData& mission,
                              std::vector<Lode> lodes) {
    Construction construction;
    construction.lodes = std::move(lodes);
    for (std::size_t id = 0; id < object_of_id.size(); ++id) {
        // An id whose index lies past the mission's objects gets no placement.
        if (object_of_id[id] >= mission.objects.size()) continue;
        const formats::MissionObject& object = mission.objects[object_of_id[id]];
        if (object.kind != 0) continue;
        construction.placements[id] = Placement{object.position, object.yaw};
    }
    return construction;
}

}  // namespace halvore::world

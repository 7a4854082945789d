/*
 * Keeps the fixed phase lists for putting up and upgrading buildings, fills a new mission's
 * construction state from its objects and lodes, and works out which outline state a sphere's
 * phases decide. The lists are constants of static lifetime, so the spans given out stay valid,
 * and the look back for the outline walks those same spans.
 */
#include "world/bases/construction.hpp"

#include <algorithm>
#include <array>

namespace halvore::world {

namespace {

constexpr std::array<BuildPhase, 5> kNewBuilding = {{{1, 5, false, 0},
                                                     {std::nullopt, 25, true, -1},
                                                     {std::nullopt, 5, true, 2},
                                                     {2, 5, false, -1},
                                                     {0, 1, false, -1}}};
constexpr std::array<BuildPhase, 3> kUpgrade = {{{777, 25, true, -1}, {std::nullopt, 1, false, 2}, {8, 90, false, -1}}};
constexpr std::array<BuildPhase, 2> kUpgraded = {{{10, 3, false, 2}, {0, 1, false, -1}}};

}  // namespace

std::span<const BuildPhase> build_phases(PhaseList list) {
    switch (list) {
    case PhaseList::NewBuilding: return kNewBuilding;
    case PhaseList::Upgrade: return kUpgrade;
    case PhaseList::Upgraded: return kUpgraded;
    }
    return {};
}

Construction new_construction(std::span<const std::size_t> object_of_id, const formats::MissionData& mission) {
    Construction construction;
    for (const formats::OreLode& lode : formats::mission_lodes(mission))
        construction.lodes.push_back(Lode{lode.position, lode.amount});
    for (std::size_t id = 0; id < object_of_id.size(); ++id) {
        // An id that maps beyond the mission's objects is passed over and so has no entry in
        // placements.
        if (object_of_id[id] >= mission.objects.size()) continue;
        const formats::MissionObject& object = mission.objects[object_of_id[id]];
        if (object.kind != 0) continue;
        construction.placements[id] = Placement{object.position, object.yaw};
    }
    return construction;
}

std::optional<std::uint8_t> sphere_outline_state(const ConstructionSphere& sphere) {
    const std::span<const BuildPhase> phases = build_phases(sphere.phases);
    // A finished sphere stands one past its last phase: the look back starts at the last one.
    const std::size_t looked = std::min<std::uint64_t>(sphere.phase + 1, phases.size());
    // NewBuilding at phase 5 has looked 5 and from 4: two stages of -1 are passed over and the 2
    // of phase 2 is returned. Upgrade at phase 0 sees only its -1 and gives none. With an empty
    // list looked is 0, so the wrapped size() - 1 never indexes anything.
    const std::size_t from = std::min<std::uint64_t>(sphere.phase, phases.size() - 1);
    for (std::size_t k = 0; k < looked; ++k) {
        const auto state = static_cast<std::uint8_t>(phases[from - k].stage);
        if (state != 255) return state;
    }
    return std::nullopt;
}

}  // namespace halvore::world

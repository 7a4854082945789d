#pragma once
// Phases 11 to 13 of the world step, also while paused. Phase 11 probes who stands in which
// building (the hero on foot, every living robot), steps each building's doors, pod and devices,
// re-poses its parts when a channel moved, and notes the buildings whose solid must be rebuilt and
// the captures the pods reported; phase 12 rebuilds those solids, after every building stepped;
// phase 13 hands each captured building to the capturer's clan, in building order.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "world/bases/mechanisms.hpp"

namespace halvore::world {

struct Play;

// What phase 11 leaves for phases 12 and 13 of the same step.
struct BuildingStepLists {
    std::vector<std::uint64_t> rebuild;  // object ids, in building order
    std::vector<Capture> captures;       // in building order
};

// (building object id, probe) of everyone standing in a building: the hero first, when he is not
// down and drives nothing, then the living robots in list order.
std::vector<std::pair<std::uint64_t, OccupantProbe>> building_probes(const Play& play);

void building_mechanisms_phase(Play& play, BuildingStepLists& lists);
void object_solids_phase(Play& play, const BuildingStepLists& lists);
// Phase 13: the captures in order; the list is emptied.
void owner_changes_phase(Play& play, BuildingStepLists& lists);
void apply_capture(Play& play, const Capture& capture);

}  // namespace halvore::world

#pragma once
// The working lists that the robot and emplacement passes of one step share: what every object
// looks like to the robots this step (seen-object rows, the target choice's agents, the radar's
// candidates from the target entries with the hero) and the guns' firing requests collected by a
// pass for its firing phase. Built and dropped within the step; nothing of them is saved.
#include <cstddef>
#include <span>
#include <vector>

#include "sim/targeting.hpp"
#include "world/play/robot_fire.hpp"
#include "world/step/behaviour_lists.hpp"
#include "world/step/building_step.hpp"
#include "world/step/filters.hpp"
#include "world/step/unit_effects.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

struct MachineFiring {
    std::size_t index = 0;  // in robots, or in emplacements
    std::vector<GunShot> requests;
};

struct MachineStepLists {
    bool ready = false;
    std::vector<SeenRow> seen;
    SeenLookup seen_lookup;  // of `seen`
    std::vector<Agent> agents;
    std::vector<sim::TargetCandidate> candidates;  // index = object id, the hero's last
    std::vector<MachineFiring> robot_firing;
    std::vector<MachineFiring> emplacement_aims;
    std::vector<FiredGun> fired;  // one per shot of the firing phases, for the gun effects
    std::vector<GunShot> hero_firing;  // asked for by the hero's step, fired by the third pass
    BuildingStepLists buildings;  // from phase 11 for phases 12 and 13
};

// Fills the views once per step: at the end of the contacts phase, or in the first pass that needs
// them when that phase did not run.
void prepare_machine_lists(const Play& play, MachineStepLists& lists);
// The same with the target entries with the hero that `play` gives now, made already.
void prepare_machine_lists(const Play& play, MachineStepLists& lists, std::span<const TargetEntry> entries);

// The logical ids on the machine's radar, refreshed when due from the step's candidates: robots[i],
// or emplacements[i] with `emplacement`.
std::vector<std::int32_t> nearby_units_of_robot(Play& play, std::size_t index, bool emplacement,
                                                const MachineStepLists& lists);

// The step's seen rows as contacts of the machine with `logical_id` and `clan`, marked detected
// from its radar as nearby_units_of_robot refreshes and names it.
std::vector<sim::SeenObject> machine_contacts(Play& play, std::size_t index, bool emplacement,
                                              const MachineStepLists& lists, std::int32_t logical_id,
                                              std::optional<std::int64_t> clan);

}  // namespace halvore::world

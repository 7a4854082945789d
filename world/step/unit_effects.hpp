#pragma once
// Phase 23: the effects that hang on buildings, on the hero's chassis and on the guns of robots
// and emplacements. Building effects follow their anchors, take their value from the building's
// mechanism or the robot's device and hide when their node is damaged; effects of a robot take its
// speed and turning; building and chassis effects carry their owner's life ratio, and a unit that
// turned critical or recovered runs its controller's list for it; each gun's effects are made once
// and follow the gun, and the shots of the step start shot effects or act on the turret's effects.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// Object id -> robot; a later duplicate id replaces an earlier one. Emplacements are not in it.
class RobotIndex {
public:
    explicit RobotIndex(std::span<const std::pair<std::uint64_t, Robot>> robots);
    // The robot with the id, or none.
    const Robot* find(std::uint64_t id) const;

private:
    std::vector<const Robot*> by_id_;  // the ids below a bound that no sound world reaches
    std::vector<std::pair<std::uint64_t, const Robot*>> beyond_;  // the others, in list order
};
RobotIndex index_robot_records(std::span<const std::pair<std::uint64_t, Robot>> robots);

// The shots of one gun in a step.
struct FiredGun {
    std::uint64_t object = 0;
    std::uint64_t gun = 0;
    bool operator==(const FiredGun&) const = default;
};

// (effect number, on) of the kind 18 (on) and 19 (off) references active under the switches.
std::vector<std::pair<std::int32_t, bool>> collect_controller_links(const std::vector<formats::Reference>& references,
                                                                    const formats::Switches& switches);

// Places, values and hides the building effects from their parts as they now stand.
void apply_building_point_states(Play& play, const RobotIndex& robots);
// Life ratios and critical turns of buildings and of the hero's chassis; `critical_turns` is
// emptied.
void apply_life_and_critical_turns(Play& play);
// Makes, places and fires the gun effects; `fired` holds one entry per shot of the step.
void step_gun_effects(Play& play, std::span<const FiredGun> fired);

void unit_effects_phase(Play& play, std::span<const FiredGun> fired);

}  // namespace halvore::world

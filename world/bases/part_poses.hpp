#pragma once
// A building's parts hang in a tree: the root part stands where the building was placed, every
// other part on a node of a part before it. These pose every node of every part in the world from
// the building's mechanism channels (the root) and fitted devices (the others). A part whose chain
// of hosts does not lead back to the root keeps the poses it had.
#include <span>

#include "sim/combat.hpp"
#include "world/bases/buildings.hpp"

namespace halvore::world {

struct Robot;

void place_building_meshes(const Building& building, std::span<sim::Part> parts);
// A building as it is made: its pod's zone read from the root part's poses as they stand, then
// every part posed.
void place_new_building(Building& building, std::span<sim::Part> parts);
// The same, leaving alone the parts that the emplacement on the building poses itself: its turret
// part and every part whose chain of parents leads to it.
void update_building_meshes(const Building& building, std::span<sim::Part> parts, const Robot* emplacement);

}  // namespace halvore::world

#pragma once
// What the player sees: one Eye a frame, the HQ camera's while he commands, otherwise the turret
// camera of the machine he controls; a fixed eye while the hero lies fallen. Beside it the
// controlled machine's controls kept in time with the world, and the placements of the hero that the start switches use.
//
// The eyes are view records; the program's cameras turn them into projections.
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "world/units/robot.hpp"

namespace halvore::world {

struct Play;

// The HQ camera's eye: forward and up from its yaw and tilt, its field as fov_x, near 3, far 700.
Eye command_camera_eye(float yaw, float tilt, float field, glm::vec3 position);

Eye pilot_eye(const Play& play);
// The fallen eye while the hero lies fallen; the outer camera's while it is on for the active
// mode; else the pilot's.
Eye current_eye(const Play& play);

struct OuterCamera;
// Behind and below the pilot's eye by the camera's offset, scaled by the subject's size and
// turned by its angle about the eye's heading; pulled in front of whatever blocks the line from
// the pilot (the followed object never does: none is the hero). The pilot's directions.
Eye outer_camera_eye(const OuterCamera& outer, const Eye& pilot, float size, std::optional<std::uint64_t> followed,
                     const Play& play);

struct CameraEdges;
// The HQ camera's step for a drawn frame while the top mode is HqCommand or Command: in
// HqCommand it first takes the commanded object's position as the point it follows. `now` in
// seconds.
void update_command_camera(Play& play, double now, const CameraEdges& edges);

// The controlled machine's controls advanced to its clock (the driven machine's with the
// effective driver's copies); a driven machine in neither list is skipped.
void update_machine_keys(Play& play);

// Whether the point lies in the box of a node of an object that stands on the ground, at the
// node's current pose.
bool point_inside_object(const Play& play, glm::vec3 point);

void place_hero(Play& play, glm::vec3 point, float yaw);
// On the ground under (x, y) found below `limit`, 2 above it.
bool place_hero_at(Play& play, float x, float y, float limit, float yaw);
// The first of sixteen points around the object whose ground is above its height less 9.
bool place_hero_near(Play& play, std::uint64_t id, float radius, float angle);
// At the zone of the building whose target is `id`, 4 above it, keeping his yaw. False without
// such a building, with its part beyond the target's parts, or without a zone.
bool place_hero_at_building(Play& play, std::uint64_t id);

}  // namespace halvore::world

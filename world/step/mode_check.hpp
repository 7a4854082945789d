#pragma once
// Phase 8 of the world step, also while paused: the modes whose object can no longer carry them
// are left, so that the hero, the camera and the interface of the same step see a valid mode. An
// object has lost its camera when it has no camera mount, or its mount's node is destroyed.
#include <cstdint>

namespace halvore::world {

struct Play;
struct Robot;

// No mount, or a mount whose node the target's part life lists as destroyed; a mount that names
// a part or node out of range still has its camera.
bool camera_lost(const Play& play, std::uint64_t id, const Robot& machine);

void mode_check_phase(Play& play);

}  // namespace halvore::world

#pragma once
// Phase 3 of the world step: the contact lists of the player's forces, the standing solids of
// objects that stand, the outlines of the objects, and the target entries with the hero that the
// robot pass reads.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/targeting.hpp"
#include "world/step/step.hpp"

namespace halvore::world {

struct Play;

// One object whose radar keeps a contact list in the world's heard map.
struct Listener {
    std::uint64_t id = 0;
    glm::vec3 position{0.0f};
    const sim::Radar* radar = nullptr;
};

// The living robots and then emplacements of the player's clan, then the hero unless he is down
// (aboard a robot of the stack, he listens from that robot).
std::vector<Listener> contact_listeners(const Play& play);

// Phase 3. The entries with the hero are left in the step's state for the robot pass.
void contacts_phase(Play& play, StepState& state);

}  // namespace halvore::world

#pragma once
// The body the player drives, for the phases that aim its guns.
#include "world/play/play.hpp"

namespace halvore::world {

// The robot or emplacement of `driving`, when it is found; else the hero's machine.
Robot& driven_body(Play& play);

}  // namespace halvore::world

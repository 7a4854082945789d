/*
 * Resolves the driven body from `driving` alone; the mode stack is not consulted.
 */
#include "world/play/gun_lock.hpp"

namespace halvore::world {

Robot& driven_body(Play& play) {
    if (play.driving)
        if (Robot* robot = find_robot(play, play.driving->target)) return *robot;
    return play.hero.robot;
}

}  // namespace halvore::world

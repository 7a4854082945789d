#pragma once
// The robot install with a hero. "UNITS/HERO/Hero.def" is the walker with the hero's own parts:
// chassis HCHM (the walker's chassis controller with an armour component of values 0.5, 0.25,
// and the key table hero.tbl), LOST (no mesh), turret HTUR (the walker's turret with node records
// of 10, 20, 30 and 40 hit points) and gun GUN on the turret's pitch node. Beside it in
// UNITS/HERO: "Blind.def" (a turret drive with no camera), "Plain.def" (a chassis alone),
// "NoKeys.def" (the walker, whose chassis names no key table, in a folder without M1.TBL) and
// "Broken.def" (a turret whose controller does not read). The game ini sets MOUSE_SENS to 50.
//
// hero.tbl binds: W forward (1, released 0); mouse x to the turret's yaw angle (scale 1) and the
// body's turn command (0.75); mouse y to the camera's pitch angle (scale 1) and toggles of
// camouflage, repair and infrared; the left button to fire; 1 and 2 to gun selections, 0 to all.
#include "tests/support/temp_dir.hpp"

namespace halvore::test {

inline constexpr float kHeroMouseSensitivity = 50.0f;
inline constexpr float kHeroArmourA = 0.5f;
inline constexpr float kHeroArmourB = 0.25f;
inline constexpr float kHeroTurnCommand = 0.75f;

void write_hero_install(const TempDir& dir);

}  // namespace halvore::test

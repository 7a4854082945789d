#pragma once
// The robot install with guns. "UNITS/Gunner.def" is the walker's chassis CHM, turret GTUR (the
// walker's turret with three guns after its own three components: index 3 fires SHELL from node 2,
// index 4 fires NOSUCH, an object that does not exist, from node -1, index 5 fires SLUG from node
// 3) and PGUN on the turret's pitch node, a part with its own guns: index 0 fires SLUG from node 1
// with shot group 1, index 1 fires SHELL from node -1 with no shot group.
//
// Round objects: SHELL (top speed 300, range 800, mode 3, one group so its rounds fall, frame
// flags 4, a seeker of cone 0.5, reach 600 and lock-on 1500 ms, a hit explosion of damage 55) and
// SLUG (a bare controller: speed 120, no range, no seeker, no node records).
//
// PGUN's controller: group 0 (slot 0) holds a start (4 = 3, 5 = -1), a node effect "spark" on
// node 1 with id 11, a points effect "flash" on points (0, -2, 1) with id 12, a points effect with
// no name, and a reference of kind 14 that moves effect 12 to node 5; group 1 holds a start
// (7, 2), a points effect "trail" on points (5, 0, 0) with id 13 and a kind 14 reference. Its
// control point 0 has the node word 6.
#include "tests/support/temp_dir.hpp"

namespace halvore::test {

inline constexpr float kShellSpeed = 300.0f;
inline constexpr float kShellDamage = 55.0f;
inline constexpr float kSlugSpeed = 120.0f;

void write_refit_install(const TempDir& dir);

}  // namespace halvore::test

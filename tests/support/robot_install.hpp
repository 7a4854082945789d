#pragma once
// A small game folder for machine assembly, poses and aiming, with figures that can be worked by
// hand. The walker "UNITS/Walker.def" is a chassis CHM, a part LOST whose mesh is missing from its
// library, a turret TUR on chassis node 1 and a gun GUN on the turret's pitch node.
//
// Chassis mesh: node 0 at the origin, node 1 (the socket) at (0, 0, 2), node 2 at (1, 0, 0) raised
// by 1 over frames 0 to 1 (driven by the chassis device's channel), node 3 at (0, 30, 0); bounding
// sphere radius 12. Turret mesh: node 1 at (0, 0, 0.5) turns about z from -90 to +90 degrees over
// frames 0 to 2 (the yaw channel: heading (u - 0.5) pi at value u), node 2 at (0, 0.5, 0) under it
// tilts about x from -45 to +45 degrees (the pitch channel: elevation (u - 0.5) pi / 2), node 3 at
// (0, 0, 0.3) under node 1 carries the camera. Turret points: 0 the yaw origin on node 1, 1 the
// barrel on node 2 at (0, 1, 0), 2 the camera eye (up reference +z) and 3 its aim (+y), both on
// node 3. Gun mesh: node 1 (the muzzle) at (0, 2, 0).
//
// Further units, each one fault away from the walker: "UNITS/Fort.def" (a chassis without a
// controller, with the turret), "UNITS/BadChassis.def" (a chassis controller that does not read),
// "UNITS/BadTurret.def" (a turret candidate whose controller does not read), "UNITS/BadPoints.def"
// (turret points that do not read), "UNITS/NoLibrary.def" (a turret controller in a library that
// is not there), "UNITS/TurretGone.def" (a turret whose mesh is missing) and "UNITS/Plain.def" (a
// chassis alone, with no turret drive anywhere), "UNITS/Solo.def" (a chassis SOLO whose own
// controller has the turret drive, on node 1), "UNITS/DriveThenCamera.def" and "UNITS/TwoDrives.def"
// (two turret candidates on chassis nodes 1 and 2: DRIVE, a turret drive alone, then TUR or DRIVE).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/control_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

inline constexpr float kTurretYawRate = 1.0f;    // channel units per second
inline constexpr float kTurretPitchRate = 0.5f;
inline constexpr float kChassisPayload = 100.0f;

// Members added to bots.rlb and objects added to objects.rlb, after the install's own.
struct RobotInstallExtras {
    std::vector<VtarMember> members;
    std::vector<ObjectFixture> objects;
};

void write_robot_install(const TempDir& dir, const RobotInstallExtras& extras = {});

// The walker's chassis and turret controllers with further components appended.
std::vector<std::uint8_t> robot_chassis_controller(const std::vector<CtlComponentFixture>& more = {});
std::vector<std::uint8_t> robot_turret_controller(const std::vector<CtlComponentFixture>& more = {});

}  // namespace halvore::test

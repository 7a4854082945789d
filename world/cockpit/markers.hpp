#pragma once
// In the command modes the robots the player works with (the selection and the robot under the
// pointer) carry on-screen markers: brackets sized by their distance from the camera, coloured by
// their clan's standing, life and power bars below, and for clans that take part the clan's
// emblem, a kind icon and, for the player's own, the robot's name.
#include <array>
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

// The point's normalised device coordinates when the sphere is inside all six view planes and
// the projected w exceeds 1e-6.
std::optional<UiPoint> box_in_view(const std::array<float, 16>& camera, glm::vec3 point, float radius);

void draw_unit_markers(const Cockpit& cockpit, UiPainter& painter, const Play& play, const std::array<float, 16>& camera,
                       std::optional<std::uint64_t> under_pointer);

}  // namespace halvore::world

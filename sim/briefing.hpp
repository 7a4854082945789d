#pragma once
// The briefing's camera flight: the steps of the briefing cfg are waypoints that the camera reaches
// along spline, linear or jump edges, after orbiting or waiting at each; fades and zooms run from
// step to step and each step entered queues its sound.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/briefing.hpp"

namespace halvore::sim {

using formats::BriefingEntry;

// Times are in the unit of the clock handed to the steps.
struct BriefingState {
    std::optional<std::size_t> current;
    std::optional<std::size_t> next;
    std::vector<BriefingEntry> entries;
    std::vector<std::string> cues;  // sound names queued for the briefing screen to play
    double entry_began = 0;
    double edge_began = 0;
    glm::dvec3 edge_from_camera{}, edge_from_target{};
    glm::dvec3 edge_to_camera{}, edge_to_target{};
    glm::dvec3 start_tangent{}, end_tangent{};  // of a spline edge
    glm::dvec3 camera_velocity{};
    double fade_start = 0, fade_end = 0;
    double zoom_start = 0, zoom_end = 0;
    double orbit_angle = 0, orbit_radius = 0, orbit_height = 0;
    glm::dvec3 camera{}, target{};
    double fade = 0, zoom = 0;
    bool edge_set_up = false;
    bool finished = false;
};

BriefingState new_briefing_state(std::vector<BriefingEntry> entries);
// The frame's call: enters the first step when none is current, then advances.
void step_briefing_state(BriefingState& state, double now);
// Moves on by at most one step per call.
void advance_briefing_timeline(BriefingState& state, double now);
std::optional<std::string> current_briefing_text(const BriefingState& state);

}  // namespace halvore::sim

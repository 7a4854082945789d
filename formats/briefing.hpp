#pragma once
// Briefing steps: every object of the briefing cfg that mission.cfg names is one step of the
// camera tour. Infallible: a missing or malformed value gives its default.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/cfg.hpp"

namespace halvore::formats {

// Fields follow the keys of the step object (CameraX → camera_x, TextResID → text_res_id).
struct BriefingEntry {
    std::string name;
    double camera_x = 0.0, camera_y = 0.0, camera_z = 0.0;
    double target_x = 0.0, target_y = 0.0, target_z = 0.0;
    std::string edge_type;
    std::string wait_type;
    double edge_time = 0.0;
    double waypoint_time = 0.0;
    double rotate_time = 0.0;
    double fade_time = 0.0;
    double zoom_time = 0.0;
    bool wait_for_text = false;
    bool wait_for_sound = false;
    bool wait_for_time = false;
    bool wait_for_click = false;
    std::string text_res_id;
    std::string sound_res_id;
    double noise_percent = 0.0;
    double fade_percent = 0.0;
    bool zoom_on = false;
    bool night_vision_on = false;
    std::int64_t loop_index = -1;
};

std::vector<BriefingEntry> read_briefing_entries(const CfgText& cfg);

}  // namespace halvore::formats

/*
 * Turns each object of a parsed cfg into one BriefingEntry, in the objects' own order.
 * read_briefing_entries wraps each object in a StepReader, which finds keys by exact name and
 * converts their text through the shared cfg readings. Nothing here can fail: a missing key gives
 * a fallback that depends on the kind of field.
 */
#include "formats/briefing.hpp"

namespace halvore::formats {

namespace {

// Reads one step object; keys are exact (case matters) and looked up in the object's last values.
class StepReader {
public:
    // Keeps only a reference, so the object must outlive the reader; the loop below makes a new
    // reader for each object.
    explicit StepReader(const CfgObject& object) : object_(object) {}
    double number(std::string_view key) const {
        const auto v = cfg_value(object_, key);
        return v ? cfg_number(*v) : 0.0;
    }
    bool flag(std::string_view key) const {
        const auto v = cfg_value(object_, key);
        return v && cfg_flag(*v);
    }
    std::string text(std::string_view key) const { return std::string(cfg_value(object_, key).value_or("")); }
    // A missing key gives -1, but a key whose value is no number gives 0, because cfg_whole_number
    // answers that case. So no LoopIndex line reads as -1, "LoopIndex = x" as 0 and "LoopIndex =
    // 2.9" as 2.
    std::int64_t whole(std::string_view key) const {
        const auto v = cfg_value(object_, key);
        return v ? cfg_whole_number(*v) : -1;
    }

private:
    const CfgObject& object_;
};

}  // namespace

std::vector<BriefingEntry> read_briefing_entries(const CfgText& cfg) {
    std::vector<BriefingEntry> out;
    out.reserve(cfg.objects.size());
    for (const auto& object : cfg.objects) {
        const StepReader r(object);
        BriefingEntry e;
        e.name = object.name;
        e.camera_x = r.number("CameraX");
        e.camera_y = r.number("CameraY");
        e.camera_z = r.number("CameraZ");
        e.target_x = r.number("TargetX");
        e.target_y = r.number("TargetY");
        e.target_z = r.number("TargetZ");
        e.edge_type = r.text("EdgeType");
        e.wait_type = r.text("WaitType");
        e.edge_time = r.number("EdgeTime");
        e.waypoint_time = r.number("WaypointTime");
        e.rotate_time = r.number("RotateTime");
        e.fade_time = r.number("FadeTime");
        e.zoom_time = r.number("ZoomTime");
        e.wait_for_text = r.flag("WaitForText");
        e.wait_for_sound = r.flag("WaitForSound");
        e.wait_for_time = r.flag("WaitForTime");
        e.wait_for_click = r.flag("WaitForClick");
        e.text_res_id = r.text("TextResID");
        e.sound_res_id = r.text("SoundResID");
        e.noise_percent = r.number("NoisePercent");
        e.fade_percent = r.number("FadePercent");
        e.zoom_on = r.flag("ZoomOn");
        e.night_vision_on = r.flag("NightVisionOn");
        e.loop_index = r.whole("LoopIndex");
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace halvore::formats

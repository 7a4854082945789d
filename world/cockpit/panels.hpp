#pragma once
// The two targeter panels in the HUD's bottom corners: the current target on the left, the body
// the player is in on the right. Each shows a back plate, life and energy bars, the shield's six
// faces, a 3-D view of the unit (asked of the interface scene as a TargeterView), its name and a
// status line; the left one adds the range and a bracket around the target in the world view.
// The same module speaks the HUD's warning voices, names every world object once per mission and
// steps the satellite map's opacity.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

// The body the player is in: the driven robot, the robot of a stack that opens OnFoot, Driving,
// else the hero. `robot` is never null.
struct PlayerBody {
    const Robot* robot = nullptr;
    bool hero = true;
};
PlayerBody player_body(const Play& play);

// The standing colour of a clan toward the player (RGB 0 to 255): own clan blue, no clan or a
// clan of kind 0 yellow, kind 3 grey, else by the relation: hostile red, neutral magenta,
// friendly cyan, anything else yellow.
std::array<std::uint8_t, 3> standing_colour(const Play& play, const std::optional<std::int64_t>& clan);
Rgba standing_rgba(const Play& play, const std::optional<std::int64_t>& clan);

// Life against the node maxima over the parts that carry a life; 0 when the maxima sum to 0.
float target_life_share(const sim::Target& target);
float hero_life_share(const Play& play);
// The share of an object index: the hero's for the index equal to the target list's length, 0
// past it.
float object_life_share(const Play& play, std::uint64_t object);

std::vector<TargeterView> targeter_panels(Cockpit& cockpit, UiPainter& painter, const Play& play,
                                          const std::array<float, 16>& view_proj, double now);
// Side 0 the left panel (the target), 1 the right (the player's body).
std::optional<TargeterView> targeter_panel(Cockpit& cockpit, UiPainter& painter, const Play& play, int side,
                                           const std::array<float, 16>& view_proj, double now);

std::vector<std::string_view> panel_voice_warnings(PanelState& panel, const Play& play, double now);

struct PanelNames {
    std::vector<std::string> names;  // by object index
    std::string hero_name;
};
PanelNames build_panel_names(const Play& play, const std::map<std::uint32_t, std::string>& texts);
std::string unit_call_sign(std::uint32_t type_word, const Designation& designation, std::uint64_t number,
                           const std::map<std::uint32_t, std::string>& texts);
std::string object_display_name(const Play& play, std::uint64_t object, const std::map<std::uint32_t, std::string>& texts);
std::uint32_t task_caption_id(const Play& play, std::uint64_t object);
std::array<float, 3> life_colour(float share);
void adjust_map_alpha(MapState& map, bool raise, double now);

// The game text of the id in the table, or the empty string.
std::string game_string(const std::map<std::uint32_t, std::string>& texts, std::uint32_t id);
// clip = M (x, y, z, 1) for a column-major matrix.
std::array<float, 4> project_point(const std::array<float, 16>& m, glm::vec3 p);
// A line one window pixel thick (q interface units) centred on the segment a-b.
void push_ui_line(UiPainter& painter, UiPoint a, UiPoint b, float q, Rgba colour);
// An untextured quad over the box.
void push_flat(UiPainter& painter, UiRect rect, Rgba colour);

}  // namespace halvore::world

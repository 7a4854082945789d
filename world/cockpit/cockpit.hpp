#pragma once
// The in-game interface of a running mission, rebuilt every drawn frame (immediate mode). The
// `Cockpit` keeps only what must survive between frames; each frame the program calls, in order:
//
//   update_cockpit(cockpit, play, world_ms)        upkeep of the screen flags
//   build_cockpit_frame(cockpit, play, screen, vp)  batches, text runs and cues of the frame
//   draw_tooltip(cockpit, screen, clock_ms)          the tooltip, appended after the frame
//
// The top of the mode stack chooses one family of drawers: the game menu or the help screen, the
// mission objectives, the factory screen, the commander pages, or the play HUD. The cockpit
// never plays a sound; it returns the names for the program to play. Every clock it reads is the
// world time or its own `clock_ms`, both handed in by the program, never the wall clock.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font.hpp"
#include "platform/ui_draw.hpp"
#include "world/cockpit/hud.hpp"
#include "world/play/play.hpp"
#include "world/units/designer.hpp"

namespace halvore::world {

// One row of a help screen tab.
struct HelpRow {
    std::string text;
    std::optional<std::string> extra;  // second column: a command's key labels
    std::uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
    float spacing = 1.0f;               // line height factor
    bool operator==(const HelpRow&) const = default;
};

struct HelpState {
    std::array<std::vector<HelpRow>, 3> rows;  // mission tips, keys, messages
    std::vector<std::pair<std::uint8_t, std::string>> entries;  // the message log: (kind, text)
    std::uint8_t held_dir = 0;                  // the scroll button held: 0 up, 1 down
    std::optional<double> held_since;           // cockpit clock when the held button last moved
    std::uint64_t tab = 0;
    std::array<std::uint64_t, 3> pos{};         // first visible line per tab
    std::uint64_t max = 0;                      // end of the scroll range of the tab last drawn
    bool open = false;                          // shown in place of the game menu
    bool follow_end = false;
};

// The targeter panels' memory: warning clocks, the repair switch seen last frame, the panel
// names fixed when the cockpit is built, and the start of the target bracket's zoom-in.
struct RepairSeen {
    bool on_robot = false;
    std::uint64_t object = 0;
    bool on = false;
};
struct PanelState {
    std::optional<double> life_warned_ms;
    std::optional<double> battery_warned_ms;
    std::optional<RepairSeen> repair_seen;
    std::vector<std::string> names;  // by object index
    std::string hero_name;
    double bracket_ms = 0.0;
};

// Per gun: the warnings raised last frame (rounds out, charge out).
struct WeaponWarning {
    bool rounds_out = false;
    bool charge_out = false;
};

// The satellite map's memory.
struct MapState {
    std::int32_t alpha = 128;
    bool shown = false;
    std::optional<double> alpha_changed_ms;
};

// The research page's memory: the listed items (tree indices of the player's clan), the chosen one
// with its turning preview, the scroll offset and the research state's version the list was built
// from.
struct ResearchView {
    std::optional<std::uint64_t> selected;
    std::vector<std::uint64_t> items;
    std::optional<std::string> picture;  // the chosen item's model
    double picture_ms = 0.0;             // world time the picture was last set
    std::optional<sim::Sphere> picture_sphere;
    std::uint64_t scroll = 0;
    std::uint64_t version = 0;
    bool batch_flash = false;  // the batch button shows pressed for one drawn frame
    bool shown = false;        // shown in the previous update
};

// The commander pages' memory: the open page (0 none, 1 to 3 robots, 4 research, 5 to 8
// buildings), the page bar's animation and the order list of the selection.
struct CommanderView {
    std::optional<double> opened_ms;                              // the order list's last refresh
    std::optional<std::pair<std::uint8_t, double>> pressed_order;  // order kind and when
    std::vector<std::uint8_t> orders;                             // kinds the selection takes, ascending
    std::array<bool, 16> row_available{};
    std::array<bool, 16> row_current{};
    double bar_moved_ms = 0.0;
    std::uint8_t page = 0;
    std::uint8_t rows_open = 16;  // 0 collapsed, 16 open
    std::int8_t bar_motion = 0;   // +1 opening, -1 closing
    std::uint8_t cursor_kind = 1;
    ResearchView research;
};

// The game menu's save-slot dialog (world/cockpit/game_menu draws it and takes its input).
struct SlotDialog {
    std::optional<std::uint64_t> selected;  // the chosen slot, 0 to 5
    std::array<std::string, 6> names;       // empty: a free slot
    std::optional<std::string> failure;     // why the last save failed
    bool editing = false;                   // the chosen slot's name is being typed
};

// What an object preview's model is built from: the previews of consecutive frames with equal
// keys share their models.
struct PreviewKey {
    std::string model;
    std::uint64_t revision = 0;
    std::uint32_t kind = 0;
    bool operator==(const PreviewKey&) const = default;
};

struct Cockpit {
    PanelState panel;
    MapState map;
    bool factory_shown = false;
    std::uint64_t factory_object = 0;
    CommanderView commander;
    bool research_shown = false;  // the research view was shown in the last update
    bool was_command_mode = false;
    std::optional<std::array<float, 2>> pointer;  // interface units from the window's top-left corner
    std::optional<std::array<UiPoint, 2>> drag_box;  // corners, as the pointer
    // The factory page's turning preview and the top bar's levels, moving toward the clan's.
    std::optional<std::string> factory_preview;
    double factory_preview_ms = 0.0;
    std::array<std::int32_t, 2> shown_levels{};
    double levels_step_ms = 0.0;
    std::optional<SlotDialog> slot_dialog;
    // The program's additions to the game menu: the row the menu keys chose (drawn as under the
    // pointer) and a fifth row that plays the mission again.
    std::optional<std::uint8_t> menu_key_row;
    bool menu_again_row = false;
    HelpState help;
    std::optional<std::string> message;
    double message_ms = 0.0;
    std::uint8_t message_kind = 0;
    bool message_hidden = false;
    bool objectives_open = false;
    bool objectives_auto_close = false;
    bool objectives_just_opened = false;
    double objectives_ms = 0.0;
    Skin skin;
    std::map<std::uint32_t, std::string> texts;
    std::map<std::string, std::string, std::less<>> key_labels;
    std::map<std::string, std::uint16_t, std::less<>> page_index;
    std::map<std::string, std::string, std::less<>> weapon_names;
    double radar_ping_ms = 0.0;
    std::vector<WeaponWarning> weapon_warnings;  // by gun index of the body shown
    double last_target_sound_ms = 0.0;
    std::optional<std::uint64_t> hovered_object;  // the object under the pointer, written by the play frame
    std::array<float, 2> tooltip_point{};
    double tooltip_since_ms = 0.0;
    std::optional<std::uint32_t> hot_spot;
    double clock_ms = 0.0;  // milliseconds since the play session began, written by the program
    float water_level = 0.0f;
    bool hardware_cursor = true;
    platform::BitmapFont game_font;
    platform::BitmapFont menu_font;
    platform::BitmapFont tool_font;
    bool stretch = false;
    DesignerArea designer;  // the robot designer, drawn over everything while open
    // The keys of the previous frame's object previews, whose models the renderer holds.
    std::vector<PreviewKey> preview_keys;
};

struct PreviewRequest {
    std::array<float, 16> view_proj{};
    std::array<float, 16> transform{};
    std::array<float, 4> viewport{};  // x, y, width, height in window pixels
    std::optional<std::array<float, 3>> paint_colour;
    std::array<std::array<float, 3>, 2> lights{};
    std::string model;
    std::uint64_t revision = 0;
    std::uint32_t kind = 0;  // 0 a building, 1 a unit definition, 3 a single part
};

struct TargeterView {
    std::uint64_t kind = 0;  // 0 the hero, 1 a world object
    std::uint64_t object = 0;
    std::array<float, 4> viewport{};  // x0, y0, x1, y1 in interface units
    std::array<float, 2> anchor{};
    std::array<float, 2> screen_origin{};
    std::array<float, 2> screen_size{};
    std::array<float, 4> key_light{};  // direction and intensity
    std::array<float, 4> fill_light{};
    std::array<float, 3> eye{};
    std::array<float, 3> look_at{};
    float fov = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
};

struct CockpitFrame {
    std::vector<platform::UiBatch> batches;
    std::vector<platform::TextRun> game_text;  // text slot 2
    std::vector<platform::TextRun> menu_text;  // text slot 3
    std::vector<TargeterView> targeter_views;
    std::vector<PreviewRequest> previews;
    std::vector<std::string_view> voices;
    std::vector<std::string_view> sounds;
};

struct TooltipFrame {
    std::vector<platform::UiBatch> batches;
    std::vector<platform::TextRun> text;  // text slot 4: one run or none
};

struct MissionResultText {
    std::string title;
    std::vector<std::string> lines;
    bool won = false;
};

// Building type words the dispatcher tells apart.
inline constexpr std::uint32_t kFactoryType = 0x80000010u;
inline constexpr std::uint32_t kResearchCentreType = 0x80000400u;
// A message older than this (world time) is gone from the hint box.
inline constexpr double kMessageLifeMs = 20000.0;

// The world time the cockpit reads: the hero's clock, which every world step advances.
double cockpit_world_ms(const Play& play);
// The game text of that id, or the empty string.
std::string cockpit_text(const Cockpit& cockpit, std::uint32_t id);
// The game text of that id, or `fallback` when the table lacks it.
std::string cockpit_text_or(const Cockpit& cockpit, std::uint32_t id, std::string_view fallback);

void update_cockpit(Cockpit& cockpit, Play& play, double now);
CockpitFrame build_cockpit_frame(Cockpit& cockpit, const Play& play, UiScreen screen,
                                 const std::array<float, 16>& view_proj);
TooltipFrame draw_tooltip(Cockpit& cockpit, UiScreen screen, double now);
TooltipFrame tooltip_box(UiScreen screen, UiPoint point, std::string_view text, const platform::BitmapFont& font,
                         float drop);
// True when the cockpit used the key; otherwise the program leaves the current mode (or opens the
// game menu on foot).
bool escape_key(Cockpit& cockpit, Play& play);
// The whole of an Esc press in play: the cockpit's use of it, else leaving the current mode, or
// on foot opening the game menu.
void escape_pressed(Cockpit& cockpit, Play& play);
std::optional<MissionResultText> mission_result_text(const std::optional<Progression>& progression);

// At a mission's start the objectives show in their self-closing form (7 s of world time from
// their first drawn frame).
void open_start_objectives(Cockpit& cockpit);

// The program's command handling of the cockpit's own commands; false for any other name.
bool cockpit_command(Cockpit& cockpit, Play& play, std::string_view command);

}  // namespace halvore::world

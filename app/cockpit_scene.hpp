#pragma once
// The cockpit hooked to the renderer. When a mission's play session is built, `build_cockpit`
// hands the interface pages and the cockpit's three fonts (text slots 2 GAME_FONT, 3 MENU_FONT,
// 4 TOOL_FONT) to the renderer and makes the `Cockpit`. Every drawn frame, after the world's
// steps and the scene, the play frame calls `draw_cockpit`, which updates the cockpit at the world
// time, builds its frame from the mode stack, adds the tooltip, hands the batches and text runs
// to the renderer and returns the names of the sounds and voices for the frame to play.
//
// Before the call the play frame writes `cockpit.clock_ms` (milliseconds since the session began)
// and `cockpit.pointer` (the mouse in interface units from the window's top-left corner, none when
// outside); Esc goes to `world::escape_pressed`, a command name to `world::cockpit_command` before
// the world, the frame's result cues to `world::add_cue_messages`, and at a mission's start
// `world::open_start_objectives` shows the objectives.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/options.hpp"
#include "platform/error.hpp"
#include "render/renderer.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/scene/scene.hpp"
#include "world/shell/briefing_overlay.hpp"

namespace halvore::app {

inline constexpr size_t kOverlayMenuSlot = 0;
inline constexpr size_t kOverlayGameSlot = 1;
inline constexpr size_t kCockpitGameSlot = 2;
inline constexpr size_t kCockpitMenuSlot = 3;
inline constexpr size_t kCockpitToolSlot = 4;

struct CockpitCues {
    std::vector<std::string_view> sounds;
    std::vector<std::string_view> voices;
};

// The designer keeps its designs in "units" of the user folder (of the game folder with
// --save-to-game) and lists the game's own "units" beside them; --stretch-hud stretches the
// interface to the window.
platform::Result<world::Cockpit> build_cockpit(render::Renderer& renderer, const render::Gpu& gpu,
                                               const std::filesystem::path& game,
                                               const std::filesystem::path& mission_folder, const world::Play& play,
                                               const Options& options);

// With `show` clear the cockpit's batches, text slots and model views are emptied and nothing is
// cued. The targeters' views of units need the scene (none: no unit views); the previews are lit
// by `preview_lighting`, the frame's sky light without the infrared.
CockpitCues draw_cockpit(render::Renderer& renderer, const render::Gpu& gpu, world::Cockpit& cockpit,
                         world::Play& play, const world::Scene* scene, uint32_t width, uint32_t height,
                         const render::Mat4& view_proj, const std::optional<platform::SceneLighting>& preview_lighting,
                         bool show);

// MENU_FONT into slot 0 and GAME_FONT into slot 1; a font that does not load is logged and its
// slot stays as it was.
void load_overlay_fonts(render::Renderer& renderer, const render::Gpu& gpu, const std::filesystem::path& game);
// Empties the HUD quads and text slots 0 and 1.
void clear_overlay(render::Renderer& renderer, const render::Gpu& gpu);
// The briefing's fade, bands and texts in place of the HUD quads and slots 0 and 1; nothing until
// slot 1 holds a font.
void draw_briefing_overlay(render::Renderer& renderer, const render::Gpu& gpu, const world::BriefingOverlayInput& briefing,
                           uint32_t width, uint32_t height, bool stretch);

struct ResultBanner {
    platform::HudQuad box;
    std::vector<platform::TextRun> title;  // slot 0
    std::vector<platform::TextRun> lines;  // slot 1
};
// The banner in the 640 x 480 space: the title centred at (320, 50), each non-empty line below
// it, over a box that reaches 30 units beyond the widest text.
ResultBanner result_banner(const world::MissionResultText& result, const platform::BitmapFont& title_font,
                           const platform::BitmapFont& line_font, uint32_t width, uint32_t height);
// The won or lost banner over the frame; false, with slots 0 and 1 emptied, while the mission
// goes on.
bool draw_mission_result(render::Renderer& renderer, const render::Gpu& gpu, const world::Play& play, uint32_t width,
                         uint32_t height);

}  // namespace halvore::app

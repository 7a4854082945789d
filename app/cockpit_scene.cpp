/*
 * Connects the cockpit, the briefing overlay and the mission result to the renderer, sharing its
 * text slots: 0 and 1 for the overlays, 2 to 4 for the cockpit. build_cockpit and
 * load_overlay_fonts put the fonts into those slots and come first. After that draw_cockpit runs
 * once per frame, turning the play state into batches, texts and model views and handing back the
 * cues. The briefing and result functions read their fonts back from the slots, and both write the
 * same HUD quads and slots 0 and 1, so the later call replaces the earlier one's content.
 */
#include "app/cockpit_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/cockpit_previews.hpp"
#include "formats/log.hpp"
#include "world/cockpit/cockpit_state.hpp"
#include "world/cockpit/messages.hpp"
#include "world/mission/minimap.hpp"
#include "world/shell/font.hpp"
#include "world/shell/skin.hpp"
#include "world/units/saved_designs.hpp"

namespace halvore::app {

// Missing pages, a missing font or a failed cockpit state ends the build with an error, while a
// missing minimap is only logged. Pages and fonts reach the renderer along the way, so a late
// failure leaves those already handed over in place.
platform::Result<world::Cockpit> build_cockpit(render::Renderer& renderer, const render::Gpu& gpu,
                                               const std::filesystem::path& game,
                                               const std::filesystem::path& mission_folder, const world::Play& play,
                                               const Options& options) {
    HV_TRY_ASSIGN(world::UiTextures pages, world::load_game_ui_textures(game));
    // load_minimap is given the pages themselves, so it has to run before set_ui_pages hands them
    // to the renderer.
    if (const auto minimap = world::load_minimap(pages, game, mission_folder); !minimap)
        formats::log_fault(fmt::format("no minimap: {}", minimap.error().one_line()));
    renderer.set_ui_pages(gpu, pages.pages);
    // The order matters twice: each name goes to the slot beside it, and fonts[0] to fonts[2] are
    // later moved into the cockpit by position.
    constexpr std::array<std::pair<std::string_view, size_t>, 3> kFonts{
        {{"GAME_FONT", kCockpitGameSlot}, {"MENU_FONT", kCockpitMenuSlot}, {"TOOL_FONT", kCockpitToolSlot}}};
    std::array<platform::BitmapFont, 3> fonts;
    for (size_t i = 0; i < kFonts.size(); ++i) {
        auto font = world::load_menu_fonts_640x480(game, kFonts[i].first);
        if (!font) return platform::fail(fmt::format("no {}: {}", kFonts[i].first, font.error().one_line()));
        renderer.set_font(gpu, kFonts[i].second, *font);
        // Comes after set_font, since the move empties the loaded font. The cockpit keeps its own
        // copy beside the renderer's slot.
        fonts[i] = std::move(*font);
    }
    HV_TRY_ASSIGN(world::Cockpit cockpit, world::build_cockpit_state(game, pages, play));
    world::read_mission_tips(cockpit.help.rows[0], mission_folder);
    world::set_units_folders(cockpit.designer, game, formats::user_folder(), options.save_to_game);
    cockpit.game_font = std::move(fonts[0]);
    cockpit.menu_font = std::move(fonts[1]);
    cockpit.tool_font = std::move(fonts[2]);
    cockpit.stretch = options.stretch_hud;
    return cockpit;
}

namespace {

// The targeters' views of units (the hero's models moved to where he stands), then one view per
// object preview over the preview set, whose models are built only when the requests change.
void set_cockpit_views(render::Renderer& renderer, const render::Gpu& gpu, world::Cockpit& cockpit, world::Play& play,
                       const world::Scene* scene, const world::CockpitFrame& frame,
                       const std::optional<platform::SceneLighting>& preview_lighting) {
    UnitViews units;
    // Without a scene only the targeter views are dropped; the previews have their own model set
    // and go on.
    if (scene) units = collect_model_views(frame.targeter_views, *scene, play, preview_lighting);
    for (const auto& [instance, transform] : units.moves) renderer.move_instance(gpu, instance, transform);
    // Has to come before the placing below: a rebuild replaces the preview set, and instance i
    // exists only once the set matches this frame's requests.
    update_preview_models(renderer, gpu, cockpit, play, frame.previews);
    // Done every frame, even without a rebuild, because the transform is not part of the preview
    // keys.
    for (size_t i = 0; i < frame.previews.size(); ++i)
        renderer.place_preview_instance(gpu, i, frame.previews[i].transform, true);
    std::vector<render::ModelView> views = std::move(units.views);
    for (render::ModelView& view : place_preview_instances(frame.previews, preview_lighting))
        views.push_back(std::move(view));
    // Hands over the full list in one call, targeter views first and previews after them.
    renderer.set_model_views(gpu, std::move(views));
}

}  // namespace

CockpitCues draw_cockpit(render::Renderer& renderer, const render::Gpu& gpu, world::Cockpit& cockpit,
                         world::Play& play, const world::Scene* scene, uint32_t width, uint32_t height,
                         const render::Mat4& view_proj, const std::optional<platform::SceneLighting>& preview_lighting,
                         bool show) {
    // A hidden cockpit is not updated either, so its state stands still until it is shown again.
    // Slots 0 and 1 are left alone because they belong to the overlays.
    if (!show) {
        renderer.set_ui_batches(gpu, width, height, {});
        for (const size_t slot : {kCockpitGameSlot, kCockpitMenuSlot, kCockpitToolSlot}) renderer.set_text(gpu, slot, {});
        renderer.set_model_views(gpu, {});
        return {};
    }
    const world::UiScreen screen{static_cast<float>(width), static_cast<float>(height), cockpit.stretch};
    // The update runs on world time, while the tooltip below runs on cockpit.clock_ms, which the
    // caller must have written for this frame. The update comes first so that the frame is built
    // from the new state.
    world::update_cockpit(cockpit, play, world::cockpit_world_ms(play));
    world::CockpitFrame frame = world::build_cockpit_frame(cockpit, play, screen, view_proj);
    world::TooltipFrame tooltip = world::draw_tooltip(cockpit, screen, cockpit.clock_ms);
    // The tooltip's batches go at the end of the list, after the cockpit's own, and must be added
    // before the list is handed over.
    std::move(tooltip.batches.begin(), tooltip.batches.end(), std::back_inserter(frame.batches));
    renderer.set_ui_batches(gpu, width, height, frame.batches);
    renderer.set_text(gpu, kCockpitGameSlot, frame.game_text);
    renderer.set_text(gpu, kCockpitMenuSlot, frame.menu_text);
    renderer.set_text(gpu, kCockpitToolSlot, tooltip.text);
    set_cockpit_views(renderer, gpu, cockpit, play, scene, frame, preview_lighting);
    // The lists are moved out of the frame, so this has to stay the last use of it.
    return {std::move(frame.sounds), std::move(frame.voices)};
}

// Unlike in build_cockpit a missing font is no error here: the overlays test for their fonts and
// draw nothing without them.
void load_overlay_fonts(render::Renderer& renderer, const render::Gpu& gpu, const std::filesystem::path& game) {
    for (const auto& [name, slot] : {std::pair<std::string_view, size_t>{"MENU_FONT", kOverlayMenuSlot},
                                     std::pair<std::string_view, size_t>{"GAME_FONT", kOverlayGameSlot}}) {
        auto font = world::load_menu_fonts_640x480(game, name);
        if (font) renderer.set_font(gpu, slot, *font);
        else formats::log_fault(fmt::format("no {}: {}", name, font.error().one_line()));
    }
}

void clear_overlay(render::Renderer& renderer, const render::Gpu& gpu) {
    renderer.set_hud_quads(gpu, {});
    renderer.set_text(gpu, kOverlayMenuSlot, {});
    renderer.set_text(gpu, kOverlayGameSlot, {});
}

void draw_briefing_overlay(render::Renderer& renderer, const render::Gpu& gpu, const world::BriefingOverlayInput& briefing,
                           uint32_t width, uint32_t height, bool stretch) {
    const render::TextPart* font = renderer.text_slot(kOverlayGameSlot);
    // The title needs slot 0 and the layout needs the font of slot 1. Returning here changes
    // nothing, so whatever the quads and slots held before stays.
    if (renderer.text_slot_count() < 2 || !font) return;
    const world::BriefingOverlay overlay = world::build_briefing_text_overlay(
        briefing, static_cast<float>(width), static_cast<float>(height), stretch, font->font);
    renderer.set_hud_quads(gpu, overlay.quads);
    renderer.set_text(gpu, kOverlayMenuSlot, overlay.title_runs);
    renderer.set_text(gpu, kOverlayGameSlot, overlay.subtitle_runs);
}

// Lays the banner out without touching the renderer. Positions are in 640 x 480 units and turned
// into device coordinates at the end, with the screen unstretched.
ResultBanner result_banner(const world::MissionResultText& result, const platform::BitmapFont& title_font,
                           const platform::BitmapFont& line_font, uint32_t width, uint32_t height) {
    const world::UiScreen screen{static_cast<float>(width), static_cast<float>(height), false};
    // Text grows with the window's height alone: at 960 pixels the scale is 2.
    const float scale = static_cast<float>(height) / 480.0f;
    const auto run = [&](const std::string& text, float y, std::array<float, 4> colour) {
        return platform::TextRun{.text = text, .wrap = std::nullopt,
                                 .anchor = world::ui_point_to_ndc(screen, {320.0f, y}, 0.5f, 0.5f), .colour = colour,
                                 .scale = scale, .align = platform::TextAlign::Centre};
    };
    constexpr float kPale = 0.39215687f;
    ResultBanner banner;
    banner.title.push_back(run(result.title, 50.0f, result.won ? std::array{kPale, 1.0f, kPale, 1.0f}
                                                               : std::array{1.0f, kPale, kPale, 1.0f}));
    // m is the leftmost edge of any text so far. A centred title 200 wide starts at 320 - 100 =
    // 220, and a wider line below moves m further left.
    float m = 320.0f - platform::measure_text_width(title_font, result.title) / 2.0f;
    float y = 75.0f;
    for (const std::string& line : result.lines) {
        // An empty line takes no room either, since y does not advance.
        if (line.empty()) continue;
        banner.lines.push_back(run(line, y, {0.9411765f, 0.9411765f, 0.9411765f, 1.0f}));
        m = std::min(m, 320.0f - platform::measure_text_width(line_font, line) / 2.0f);
        // y ends one step below the last line. With a line height of 14 two lines stand at 75 and
        // 90, y ends at 105 and the box reaches down to 120.
        y += line_font.line_height + 1.0f;
    }
    // The box is symmetrical about 320, so one edge is enough: m = 220 gives u = 190 and a right
    // edge of 450. Text wider than 580 would push u below 0, so the box stops at the full 640.
    const float u = std::max(m - 30.0f, 0.0f);
    banner.box = {.colour = {0.0f, 0.0f, 0.0f, 0.6f},
                  .corner_a = world::ui_point_to_ndc(screen, {u, 35.0f}, 0.5f, 0.5f),
                  .corner_b = world::ui_point_to_ndc(screen, {640.0f - u, y + 15.0f}, 0.5f, 0.5f)};
    return banner;
}

bool draw_mission_result(render::Renderer& renderer, const render::Gpu& gpu, const world::Play& play, uint32_t width,
                         uint32_t height) {
    const auto result = world::mission_result_text(play.progression);
    const render::TextPart* title_font = renderer.text_slot(kOverlayMenuSlot);
    const render::TextPart* line_font = renderer.text_slot(kOverlayGameSlot);
    // A missing font slot is treated like an undecided mission. The HUD quads are not cleared on
    // this path; clear_overlay does that.
    if (!result || !title_font || !line_font) {
        renderer.set_text(gpu, kOverlayMenuSlot, {});
        renderer.set_text(gpu, kOverlayGameSlot, {});
        return false;
    }
    const ResultBanner banner = result_banner(*result, title_font->font, line_font->font, width, height);
    // The renderer takes a list of quads, so the one box is passed as a span of length 1. It
    // replaces any briefing quads.
    renderer.set_hud_quads(gpu, std::span(&banner.box, 1));
    renderer.set_text(gpu, kOverlayMenuSlot, banner.title);
    renderer.set_text(gpu, kOverlayGameSlot, banner.lines);
    return true;
}

}  // namespace halvore::app

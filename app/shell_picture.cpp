/*
 * Draws one front-end screen off screen and writes it to a PNG. The screen name is parsed first,
 * then a headless GPU, the shell session and a renderer are made, and the session is brought to
 * the wanted state with scripted input and a fixed clock. The drawing calls only load the renderer
 * with the interface; the capture that follows makes the pixels. The clock and the transition
 * variant are constants, so neither depends on the moment of the run.
 */
#include "app/shell_picture.hpp"

#include "app/shell_session.hpp"
#include "app/slots.hpp"
#include "app/window.hpp"
#include "formats/log.hpp"
#include "render/gpu.hpp"
#include "render/png.hpp"
#include "render/renderer.hpp"
#include "world/save/container.hpp"
#include "world/keys/settings.hpp"

namespace halvore::app {

namespace {

// The picture's fixed clock: long after every opening transition has ended.
constexpr double kSettledMs = 60000.0;
// The start variant of the picture's transitions (a windowed run takes it from the clock).
constexpr std::uint32_t kPictureVariant = 5;

// Fills in what a windowed run asks of its window. The mode list is the fixed kWindowSizes table
// and the surface is the size from the options, while the adapter name comes from the GPU in use.
VideoInfo picture_video(const render::Gpu& gpu, const Options& options, const std::filesystem::path& game_folder) {
    VideoInfo video;
    video.adapter_name = gpu.adapter_info.name;
    for (const Size& s : kWindowSizes) video.display_modes.emplace_back(s.width, s.height);
    video.surface_size = {options.size.width, options.size.height};
    const world::DisplaySettings flags = world::read_display_settings(game_folder);
    video.video = {options.size.width, options.size.height, flags.fullscreen, flags.reflections, flags.subtitles};
    return video;
}

// The renderer of the picture, with the menus' interface pages: the 8-bit RGBA sRGB target the
// PNG is read back from.
render::Renderer make_shell_renderer(const ShellSession& session, const render::Gpu& gpu) {
    // This format must agree with what the PNG writer is given at the end: four bytes a pixel, red
    // first.
    render::Renderer renderer = render::Renderer::create(gpu, render::wgpu::texture_format::RGBA8UnormSrgb);
    renderer.smooth_ui = true;
    renderer.set_ui_pages(gpu, session.textures.textures.pages);
    return renderer;
}

// The order matters: the clock settles first, the screen is shown next because showing it clears
// the focus, and only then do keys and pointer act on it.
void set_up_shell_screen(ShellSession& session, const Options& options, const ScreenChoice& choice) {
    world::shell_tick(session.shell, kSettledMs);
    if (!options.game_keys) load_shell_bindings(session);
    world::set_saved_games_list(session.shell, fill_save_slot_labels(formats::user_path("SAVE"), session.game_folder,
                                                                     0, world::save::slot_count));
    // Jumps straight to the screen with no transition. Scripted keys sent before this would lose
    // their focus changes.
    show_shell_screen(session.shell, choice.screen);
    for (const ScriptedKey& entry : options.keys)
        if (const auto* menu = std::get_if<key_action::Menu>(&entry.action))
            world::shell_key_input(session.shell, to_shell_key(menu->key));
    // The option gives the point in the shell's own coordinates, but the session keeps window
    // coordinates, which drawing converts back. So the stored pointer is converted here and the
    // shell gets the point unchanged.
    if (options.cursor) {
        const world::ShellView screen = ui_screen(options.size.width, options.size.height, options.stretch_hud);
        const glm::vec2 point{options.cursor->x, options.cursor->y};
        const world::UiPoint at = world::shell_to_window_coords(screen, {point.x, point.y});
        session.pointer_known = true;
        session.pointer = {at[0], at[1]};
        world::shell_pointer_move(session.shell, point);
    }
    // Pictures the quit transition part of the way through: with wipe_ms at 250 the second tick is
    // at 60250, 250 ms after the settled clock.
    if (options.wipe_ms) {
        world::shell_begin_quit(session.shell);
        world::shell_tick(session.shell, kSettledMs + *options.wipe_ms);
    }
}

}  // namespace

// The caller must have set both options.menu and options.screenshot, as they are read without a
// test.
platform::Status run_shell_picture(const std::filesystem::path& game_folder, const Options& options) {
    const std::string& name = *options.menu;
    const auto choice = parse_screen_name(name);
    // Checked before the GPU is opened, so a mistyped name fails at once.
    if (!choice) return platform::fail("--menu: no screen " + name);
    HV_TRY_ASSIGN(render::Gpu gpu, render::open_gpu_headless());
    install_gpu_watch(gpu.events);  // the device's faults are never silent
    VideoInfo video = picture_video(gpu, options, game_folder);
    const world::GameSettings settings = world::read_game_settings(game_folder);
    world::CampaignProgress progress = world::read_dispatcher(world::dispatcher_path(game_folder, options.save_to_game));
    if (options.all_missions) progress.all_available = true;
    HV_TRY_ASSIGN(ShellSession session, build_shell(game_folder, settings, std::move(video), progress, std::nullopt,
                                                    options.stretch_hud, kPictureVariant, false));
    render::Renderer renderer = make_shell_renderer(session, gpu);
    const std::uint32_t width = options.size.width, height = options.size.height;
    // The loading screen takes its stages, 0 to 6, all at once, so the picture shows it complete.
    // Scripted keys, cursor and wipe do not apply to it.
    if (choice->loading) {
        world::LoadingScreen loading = world::loading_title(session.shell.texts);
        for (std::uint8_t stage = 0; stage <= 6; ++stage) world::push_loading_stage(loading, stage, session.shell.texts);
        draw_loading_frame(session, renderer, gpu, width, height, loading);
    } else {
        set_up_shell_screen(session, options, *choice);
        draw_shell_frame(session, renderer, gpu, width, height);
    }
    HV_TRY_ASSIGN(const render::CapturedFrame frame, renderer.capture_frame(gpu, width, height, render::kIdentity));
    return render::write_screenshot_png(*options.screenshot, frame.width, frame.height, frame.rgba);
}

}  // namespace halvore::app

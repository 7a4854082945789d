/*
 * Builds the rows of the video options screen from the shell's state and carries out the actions
 * those rows and buttons hold. Changes go into `edited_video` and are posted as previews straight
 * away, while `video` keeps the accepted settings until Accept overwrites it. Both functions
 * compare display modes by pixel area, so an arrow is offered just when a step that way can find a
 * mode.
 */
#include "world/shell/video.hpp"

#include <fmt/format.h>

#include "world/shell/menu.hpp"

namespace halvore::world {

namespace {

using shell_action::VideoEdit;

// Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
std::uint64_t area(std::uint32_t w, std::uint32_t h) { return std::uint64_t{w} * h; }
std::uint64_t area(const WindowSize& s) { return area(s.first, s.second); }

ShellRow checkbox(std::string caption, bool ticked, std::optional<ShellAction> action, float y) {
    ShellRow row = plain_row(std::move(caption), std::move(action), y);
    row.style = RowStyle::Checkbox;
    row.checked = ticked;
    return row;
}

ShellRow fixed_arrows(std::string caption, float y) {
    ShellRow row = plain_row(std::move(caption), std::nullopt, y);
    row.style = RowStyle::Arrows;
    return row;
}

}  // namespace

ShellMenu video_options_screen(const Shell& s) {
    ShellMenu menu;
    menu.left = 42;
    menu.right = 590;
    menu.top = 42;
    menu.background = "Opts";
    menu.title = shell_caption(s.texts, 6106, "Video options");
    const VideoSettings& e = s.edited_video;

    ShellRow size = fixed_arrows(fmt::format("{}x{}x32", s.window_size.first, s.window_size.second), 101);
    // In fullscreen neither arrow gets an action, so the size can't be stepped from this row.
    if (!e.fullscreen) {
        const std::uint64_t a = area(e.width, e.height);
        bool smaller = false, larger = false;
        // Compared strictly, so modes with the same area as the edited size count for neither
        // arrow.
        for (const auto& mode : s.display_modes) {
            smaller = smaller || area(mode) < a;
            larger = larger || area(mode) > a;
        }
        if (smaller) size.left_action = VideoEdit{VideoAction::ResolutionDown};
        if (larger) size.right_action = VideoEdit{VideoAction::ResolutionUp};
        size.enabled = true;
    }
    ShellRow fullscreen =
        checkbox("Fullscreen (Alt+Enter)", e.fullscreen, VideoEdit{VideoAction::ToggleFullscreen}, 300);
    fullscreen.enabled = true;

    menu.rows.push_back(fixed_arrows(s.adapter_name, 73));
    menu.rows.push_back(std::move(size));
    menu.rows.push_back(fixed_arrows(shell_caption(s.texts, 6105, "Render quality : High"), 129));
    menu.rows.push_back(checkbox(shell_caption(s.texts, 6107, "Water reflections"), e.reflections,
                                 VideoEdit{VideoAction::ToggleReflections}, 157));
    // This row and the next two are shown unticked whatever the settings, and carry no action.
    menu.rows.push_back(checkbox(shell_caption(s.texts, 6108, "Environment bump mapping (EMBM)"), false, std::nullopt, 185));
    menu.rows.push_back(checkbox(shell_caption(s.texts, 6109, "Emboss bump mapping"), false, std::nullopt, 213));
    menu.rows.push_back(checkbox(shell_caption(s.texts, 6111, "Hardware cursor"), false, std::nullopt, 241));
    menu.rows.push_back(checkbox(shell_caption(s.texts, 6160, "Briefing text subtitles"), e.subtitles,
                                 VideoEdit{VideoAction::ToggleSubtitles}, 269));
    menu.rows.push_back(std::move(fullscreen));
    menu.buttons.emplace(std::vector<ShellButton>{{VideoEdit{VideoAction::Accept}, "ok_button"},
                                                  {VideoEdit{VideoAction::Cancel}, "cancel_button"}},
                         std::vector<ShellButton>{});
    menu.bar_top = 331;
    return menu;
}

void video_action(Shell& shell, VideoAction action) {
    VideoSettings& e = shell.edited_video;
    // Reads the edited settings through a reference, so it must be called after the change it is
    // to show.
    const auto preview = [&] { post_event<shell_event::VideoPreview>(shell, e); };
    switch (action) {
        case VideoAction::ResolutionUp:
        case VideoAction::ResolutionDown: {
            const std::uint64_t a = area(e.width, e.height);
            const WindowSize* pick = nullptr;
            // Up stops at the first larger mode and Down keeps the last smaller one, so these are
            // the nearest sizes only if the modes are listed by ascending area. With 640x480,
            // 800x600 and 1024x768, a step from 800x600 gives 1024x768 up and 640x480 down.
            for (const auto& mode : shell.display_modes) {
                if (action == VideoAction::ResolutionUp && area(mode) > a) {
                    pick = &mode;
                    break;
                }
                if (action == VideoAction::ResolutionDown && area(mode) < a) pick = &mode;
            }
            // At either end of the list nothing changes and no preview is posted.
            if (!pick) return;
            e.width = pick->first;
            e.height = pick->second;
            preview();
            return;
        }
        case VideoAction::ToggleFullscreen: e.fullscreen = !e.fullscreen; preview(); return;
        case VideoAction::ToggleReflections: e.reflections = !e.reflections; preview(); return;
        case VideoAction::ToggleSubtitles: e.subtitles = !e.subtitles; preview(); return;
        case VideoAction::Accept:
            // Stored before the event is posted, since the event is given the accepted settings
            // from here.
            shell.video = e;
            post_event<shell_event::VideoAccepted>(shell, shell.video);
            return_to_options(shell);
            return;
        case VideoAction::Cancel:
            // Previews have already gone out for the edits, so the accepted settings are previewed
            // again to undo them; with no difference there is nothing to undo.
            if (!(e == shell.video)) post_event<shell_event::VideoPreview>(shell, shell.video);
            return_to_options(shell);
            return;
    }
}

}  // namespace halvore::world

// The Program's part of playing: starting a mission or loading a saved game from the shell with its
// loading screen, the play state's frame with its quick load, a won mission recorded, and the way
// back to the menus.
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/crash.hpp"
#include "app/program.hpp"
#include "app/runs.hpp"
#include "app/slots.hpp"
#include "formats/log.hpp"
#include "formats/notices.hpp"
#include "world/keys/settings.hpp"
#include "world/play/loading.hpp"
#include "world/save/container.hpp"
#include "world/shell/missions.hpp"

namespace halvore::app {

namespace {

using namespace program_state;

// The loading screen while a mission is built: each stage drawn, at most one every 29 ms.
struct LoadProgress {
    // Kept across stages: each stage adds to this screen and draw shows it as it then stands.
    world::LoadingScreen screen;
    Clock::time_point last_stage;
    // Borrowed, as is the window. The caller holds the owning pointers and must keep both alive
    // until the build has returned.
    ShellSession* shell = nullptr;
    GameWindow* window = nullptr;

    void draw() {
        // Measured again for each draw, so the frame is laid out for the window's size at that
        // moment.
        const Size surface = window->client_size();
        draw_loading_frame(*shell, window->renderer(), window->gpu(), surface.width, surface.height, screen);
        window->draw_and_present(render::kIdentity);
    }
    // Waits first, then adds the stage and draws it, so the stage before stays up for its full
    // time. The wait blocks the calling thread, here the one that answers window events.
    void stage(std::uint8_t s) {
        if (const auto wait = loading_stage_wait(last_stage, Clock::now()); wait > Clock::duration::zero())
            std::this_thread::sleep_for(wait);
        world::push_loading_stage(screen, s, shell->shell.texts);
        draw();
        // Taken after the frame is presented, so the time spent drawing does not shorten the
        // stage's 29 ms on screen.
        last_stage = Clock::now();
    }
};

// Holds a finished session with its renderer until the caller commits to them. Nothing is
// installed on the window before that, so a failed start leaves the window's own renderer in
// place.
struct Started {
    std::unique_ptr<PlaySession> session;
    render::Renderer renderer;
};

// The new session's renderer and interface on the window; with a loading screen, stages 11 to 13.
platform::Result<Started> prepare_started(std::unique_ptr<PlaySession> session, GameWindow& window,
                                          LoadProgress* progress) {
    // Only the GPU and target format come from the window. Its current renderer must stay
    // installed, since the stages below still draw the loading screen through it.
    render::Renderer renderer = prepare_play_scene(*session, window.gpu(), window.renderer().target_format());
    if (progress) progress->stage(11);
    HV_TRY(prepare_play_hud(*session, renderer, window.gpu()));
    if (progress) {
        // These two come back to back with no work between them, so the second waits out nearly
        // the whole pace.
        progress->stage(12);
        progress->stage(13);
    }
    return Started{std::move(session), std::move(renderer)};
}

// The saved game of a slot taken up; a saved-game error's own text goes to `save_error`.
platform::Result<std::unique_ptr<PlaySession>> take_up_slot(const std::filesystem::path& game_folder,
                                                            const Options& options,
                                                            const std::optional<std::filesystem::path>& save_folder,
                                                            std::size_t slot, std::optional<SoundSystem> sound,
                                                            const std::function<void(std::uint8_t)>& on_stage,
                                                            std::optional<std::string>& save_error) {
    auto saved = world::save::read_slot(save_folder, slot);
    if (!saved) {
        save_error = world::save::save_error_text(saved.error());
        const auto path = world::save::slot_path(save_folder, slot);
        // A slot without a path still gives a proper error, built with an empty path.
        return std::unexpected(world::save::save_failure(saved.error(), path.value_or(std::filesystem::path())));
    }
    return restart_play(game_folder, options, std::move(*saved), std::move(sound), on_stage, &save_error);
}

// Building and preparing run inside one capture_panics call, so the caller has a single result to
// test. `sound` is consumed whether or not the start succeeds; `progress` must have its shell and
// window set.
platform::Result<Started> start_mission_from_shell(const std::filesystem::path& game_folder, const Options& options,
                                                   const std::string& path, std::optional<SoundSystem> sound,
                                                   LoadProgress& progress) {
    return capture_panics([&]() -> platform::Result<Started> {
        HV_TRY_ASSIGN(std::unique_ptr<PlaySession> session,
                      start_mission(game_folder, options, path, std::move(sound),
                                    [&](std::uint8_t s) { progress.stage(s); }));
        return prepare_started(std::move(session), *progress.window, &progress);
    });
}

platform::Result<Started> load_game_from_shell(const std::filesystem::path& game_folder, const Options& options,
                                               const std::optional<std::filesystem::path>& save_folder,
                                               std::size_t slot, std::optional<SoundSystem> sound,
                                               LoadProgress& progress, std::optional<std::string>& save_error) {
    return capture_panics([&]() -> platform::Result<Started> {
        HV_TRY_ASSIGN(std::unique_ptr<PlaySession> session,
                      take_up_slot(game_folder, options, save_folder, slot, std::move(sound),
                                   [&](std::uint8_t s) { progress.stage(s); }, save_error));
        return prepare_started(std::move(session), *progress.window, &progress);
    });
}

// The quick load after the frame: no loading screen, the running mission's last frame stays up.
// The view lends its GPU and surface format only.
platform::Result<Started> load_pending_slot(const std::filesystem::path& game_folder, const Options& options,
                                            const std::optional<std::filesystem::path>& save_folder,
                                            std::size_t slot, GameWindow& view,
                                            std::optional<std::string>& save_error) {
    return capture_panics([&]() -> platform::Result<Started> {
        // The running session is left untouched here: no sound is taken from it and the stage
        // callback does nothing, so after a failure play can simply go on.
        HV_TRY_ASSIGN(std::unique_ptr<PlaySession> session,
                      take_up_slot(game_folder, options, save_folder, slot, std::nullopt, [](std::uint8_t) {},
                                   save_error));
        return prepare_started(std::move(session), view, nullptr);
    });
}

}  // namespace

Clock::duration loading_stage_wait(Clock::time_point last_stage, Clock::time_point now) {
    // With 10 ms gone since the last stage the wait is 19 ms; at 29 ms or more it is zero, so slow
    // stages are never delayed further.
    const auto since = now - last_stage;
    return since < kLoadingStagePace ? kLoadingStagePace - since : Clock::duration::zero();
}

namespace {

// The open designer in the trace: its tab, the name being typed and the names offered to load.
std::string designer_status(const world::DesignerState& s) {
    std::string text = fmt::format(", designer on tab {}", s.tab);
    if (s.acceptable) text += ", acceptable";
    // An entry that is open but still blank shows as naming "", which tells it apart from no entry
    // at all. The load list does the same with [].
    if (s.name_entry) text += fmt::format(", naming \"{}\"", *s.name_entry);
    if (s.load_list) text += fmt::format(", load list [{}]", fmt::join(*s.load_list, ", "));
    return text;
}

// The projects the player's research centres work on or wait for, and the factories' builds, in the
// trace.
std::string research_status(const world::Play& play) {
    std::string text;
    const std::int64_t clan = play.player_clan;
    const auto& trees = play.research.trees;
    // The sign is tested before the cast, as a negative clan would turn into a huge index. A clan
    // without a tree ends the text here, before the factories as well.
    if (clan < 0 || static_cast<std::uint64_t>(clan) >= trees.size() || !trees[static_cast<std::size_t>(clan)]) return text;
    const world::ClanTree& tree = *trees[static_cast<std::size_t>(clan)];
    for (const world::Centre& centre : play.research.centres) {
        // The index is checked before the unit is read, so a centre whose target lies outside the
        // unit list is passed over. The factories below get the same check.
        if (centre.target >= play.units.size() || play.units[centre.target].clan != clan) continue;
        for (const std::uint64_t item : centre.orders)
            if (item < tree.tree.size()) text += fmt::format(", researching {}", tree.tree[item].code);
    }
    // The robots the player's factories build, and how far each has come.
    for (const world::Factory& factory : play.factories) {
        if (!factory.build || factory.target >= play.units.size() || play.units[factory.target].clan != clan) continue;
        const world::BuildCosts& c = factory.build->construct;
        // Both times are rounded to whole seconds: 12.4 of 60 reads "12 of 60 s".
        text += fmt::format(", building {} {:.0f} of {:.0f} s", factory.build->project.path, c.time, c.seconds);
    }
    return text;
}

}  // namespace

std::string play_status_text(std::string_view mission, const PlaySession* session) {
    // Tested before the play, so a session still in its briefing never reports research or an
    // outcome.
    if (session && session->briefing) return fmt::format("{}, its briefing", mission);
    std::string text = fmt::format("{}, its play", mission);
    if (!session || !session->play) return text;
    const world::Play& play = *session->play;
    // Only the topmost mode counts: a game menu with another mode above it is not reported as
    // open.
    const bool menu = !play.modes.empty() && play.modes.back().tag == world::ModeTag::GameMenu;
    if (session->cockpit && session->cockpit->designer.state) text += designer_status(*session->cockpit->designer.state);
    text += research_status(play);
    if (!menu) {
        // Three cases: won, lost, or no outcome yet, which adds nothing. The outcome is left out
        // while the game menu is on top.
        if (const std::optional<bool> outcome = play_outcome(*session)) text += *outcome ? ", won" : ", lost";
        return text;
    }
    text += fmt::format(", game menu on {}", game_menu_label(chosen_item(session->menu)));
    if (session->cockpit && session->cockpit->slot_dialog) {
        const world::SlotDialog& dialog = *session->cockpit->slot_dialog;
        text += ", save page";
        // Slots count from 0 inside and from 1 in the text, so selected 0 reads "on slot 1".
        if (dialog.selected) text += fmt::format(" on slot {}{}", *dialog.selected + 1, dialog.editing ? " typing" : "");
        if (dialog.failure) text += ", not saved";
    }
    return text;
}

// Empty when no mission is in play or the play has no outcome yet, so callers must compare with
// true and not merely test for a value.
std::optional<bool> Program::won_now() const {
    const auto* play = std::get_if<InPlay>(&state_);
    if (!play || !play->session) return std::nullopt;
    return play_outcome(*play->session);
}

void Program::record_win() {
    auto* play = std::get_if<InPlay>(&state_);
    if (!play || win_recorded) return;
    // Set before the file is written, so this runs once per session even if called every frame,
    // and a failed write is not tried again each time.
    win_recorded = true;
    // The progress in memory is marked first and keeps the win even if the ini cannot be written;
    // return_to_shell hands this same progress to the menus.
    world::mark_mission_complete(progress, play->mission);
    if (auto marked = world::mark_complete_in_ini(dispatcher_path, play->mission); !marked)
        formats::notice_setting_not_kept("the win", marked.error());
}

// The session must not be null. Assigning the state destroys whatever it held, so after a quick
// load any reference to the earlier session is dead.
void Program::enter_play(std::unique_ptr<PlaySession> session) {
    session->save_folder = save_folder;
    // The flag belongs to one session; without this reset a win in the next mission would go
    // unrecorded.
    win_recorded = false;
    std::string mission = session->mission_path;
    state_ = InPlay{std::move(mission), std::move(session)};
}

// The state changes only once the shell is open and its saved games are listed. On an error it
// stays as the caller left it, and the caller must keep the error.
platform::Status Program::return_to_shell(std::unique_ptr<GameWindow> window, const std::optional<ReturnTarget>& target) {
    HV_TRY_ASSIGN(std::unique_ptr<ShellSession> shell, open_shell(game_folder, options, std::move(window), progress, target));
    world::set_saved_games_list(shell->shell, fill_save_slot_labels(save_folder, game_folder, 0, world::save::slot_count));
    state_ = InShell{std::move(shell)};
    return {};
}

void Program::start_from_shell(LoopControl& loop, const std::string& path) {
    auto* in = std::get_if<InShell>(&state_);
    if (!in || !in->shell) return;
    // Leaves the state as InShell with no shell while loading, which the check above turns away.
    // The old shell dies when this function returns, so callers must not touch it afterwards.
    std::unique_ptr<ShellSession> shell = std::move(in->shell);
    // Must come before the start, which reads the level from these options.
    options.level = shell->shell.settings.level;
    std::optional<SoundSystem> sound = std::move(shell->sound);
    // Moving from an optional leaves it engaged around a moved-from value; the reset makes it
    // truly empty.
    shell->sound.reset();
    formats::clear_notices();
    // The window leaves the shell, but the shell itself must live on through the build, because
    // the loading screen draws with it and its texts.
    std::unique_ptr<GameWindow> window = std::move(shell->window);
    LoadProgress loading{world::loading_title(shell->shell.texts), Clock::now(), shell.get(), window.get()};
    loading.draw();
    auto started = start_mission_from_shell(game_folder, options, path, std::move(sound), loading);
    if (started) {
        // The renderer goes on while `window` is still owned here; attach_view then takes the
        // window, and enter_play takes the session last.
        window->set_renderer(std::move(started->renderer));
        attach_view(*started->session, std::move(window));
        enter_play(std::move(started->session));
        return;
    }
    // The window was not given away on this path, so the menus reopen in it, aimed at the mission
    // that failed. If they fail too, the error is kept.
    formats::notice_mission_not_started(path, started.error());
    if (auto back = return_to_shell(std::move(window), ReturnTarget{path, false}); !back)
        keep_error(std::move(back.error()), loop);
}

void Program::load_from_shell(LoopControl& loop, std::size_t slot) {
    auto* in = std::get_if<InShell>(&state_);
    if (!in || !in->shell) return;
    std::unique_ptr<ShellSession> shell = std::move(in->shell);
    formats::clear_notices();
    std::unique_ptr<GameWindow> window = std::move(shell->window);
    LoadProgress loading{world::loading_title(shell->shell.texts), Clock::now(), shell.get(), window.get()};
    loading.draw();
    options.level = shell->shell.settings.level;
    std::optional<SoundSystem> sound = std::move(shell->sound);
    shell->sound.reset();
    // Stays empty when the failure has no saved-game text of its own; the notice below gets it
    // beside the general error.
    std::optional<std::string> save_error;
    auto loaded = load_game_from_shell(game_folder, options, save_folder, slot, std::move(sound), loading, save_error);
    if (loaded) {
        window->set_renderer(std::move(loaded->renderer));
        attach_view(*loaded->session, std::move(window));
        enter_play(std::move(loaded->session));
        return;
    }
    formats::notice_load_failed(slot + 1, loaded.error(), save_error);
    if (auto back = return_to_shell(std::move(window), std::nullopt); !back)
        return keep_error(std::move(back.error()), loop);
    // Looked up afresh, because return_to_shell has put a new shell into the state. The player
    // lands on the load screen again.
    if (auto* now = std::get_if<InShell>(&state_); now && now->shell)
        show_shell_screen(now->shell->shell, world::ShellScreen{world::ShellScreenKind::Load});
}

void Program::play_frame(LoopControl& loop, PlaySession& session, const WindowEvent& event) {
    session.leaving_ends_program = !back_to_shell;
    session.window_event(event);
    // The exchange clears the request before the load is tried, so a failed load is reported once
    // and not repeated every frame. It also clears when there is no view.
    if (std::exchange(session.pending_load, false) && session.view) {
        std::optional<std::string> save_error;
        auto loaded =
            load_pending_slot(game_folder, options, save_folder, session.pending_load_slot, *session.view, save_error);
        if (!loaded) {
            add_text_message(session,
                             formats::save_load_failed_text(session.pending_load_slot + 1, loaded.error(), save_error));
        } else {
            // The new session takes the window over; the old one goes with its world.
            std::unique_ptr<GameWindow> view = std::move(session.view);
            view->set_renderer(std::move(loaded->renderer));
            attach_view(*loaded->session, std::move(view));
            enter_play(std::move(loaded->session));
            // `session` was destroyed by enter_play, so nothing below may run for this event.
            return;
        }
    }
    // A win is recorded at once, or with play_on only when the session finishes. It must precede
    // leave_play, which replaces the state that record_win reads the mission from.
    if (won_now() == true && (session.finished || !session.options.play_on)) record_win();
    if (session.finished) leave_play(loop, session);
}

void Program::leave_play(LoopControl& loop, PlaySession& session) {
    // Once set it stays set, so a program that started straight in a mission also returns to the
    // menus from later ones.
    if (session.to_shell) back_to_shell = true;
    // Must run while the session still holds its window, which is moved out further down.
    if (!back_to_shell) save_window_size(*this);
    formats::log_line("mission left, {}", outcome_text(session));
    // The outcome, flag and mission name are copied out now, because `session` is destroyed when
    // the state is replaced below.
    const bool won = play_outcome(session) == true;
    const bool to_shell = session.to_shell;
    const std::string mission = session.mission_path;
    std::unique_ptr<GameWindow> view = std::move(session.view);
    if (!back_to_shell || !view) {
        state_ = Nothing{};
        return;
    }
    // The session goes before the shell comes: the two never live at once.
    state_ = InShell{};
    view->set_grab(0);
    view->apply_cursor(0);
    std::optional<ReturnTarget> target;
    // The flag is true only for a win without same_row; a loss or an unfinished mission gives
    // false. A player who asked for the shell gets no target and is shown the load screen instead.
    if (!to_shell) target = ReturnTarget{mission, won && !options.same_row};
    if (auto back = return_to_shell(std::move(view), target); !back) return keep_error(std::move(back.error()), loop);
    if (auto* now = std::get_if<InShell>(&state_); to_shell && now && now->shell)
        show_shell_screen(now->shell->shell, world::ShellScreen{world::ShellScreenKind::Load});
}

}  // namespace halvore::app

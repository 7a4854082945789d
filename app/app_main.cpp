/*
 * Turns the command line into one run and an exit status. app_main answers a version request
 * itself and passes everything else to run, which parses the options, prepares the log and the
 * panic hook for windowed runs, settles the game folder and picks the kind of run. Ordinary
 * failures travel back as a Status that end_run logs and turns into a number, while a panic that
 * unwinds is caught in app_main. The dialogs flag is set inside run and read by end_run, so both
 * see the same decision.
 */
#include "app/app_main.hpp"

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "app/crash.hpp"
#include "app/program.hpp"
#include "app/shell_picture.hpp"
#include "app/slots.hpp"
#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "platform/desktop.hpp"
#include "platform/panic.hpp"

namespace halvore::app {

namespace fs = std::filesystem;
using platform::fail;
using platform::Status;

namespace {

// Feeds both has_test_option and run_is_attended: a switch added here silences the message boxes
// and, without --menu, also marks the run as unattended. A ticks value of 0 counts as not given.
bool has_start_switch(const Options& o) {
    return o.face || o.at || o.pod || o.drive || o.hq || o.take || o.build || o.capture || o.wingmen ||
           o.ticks != 0 || !o.hold.empty() || !o.taps.empty();
}

// --screenshot or --headless without the shell picture: a mission's picture or its text run.
Status run_mission_branch(const fs::path& game_folder, const Options& options) {
    std::optional<LoadedSave> save;
    if (options.load) {
        HV_TRY_ASSIGN(save, load_save_slot(*options.load));
    }
    // A loaded save names its own mission, so it wins over --mission; the default applies when
    // neither is given.
    const std::string mission = save ? save->head.mission : options.mission.value_or(kDefaultMission);
    HV_TRY_ASSIGN(const MissionRecord data, load_mission_data(game_folder, mission));
    print_mission_line(mission, data);
    if (options.screenshot && !options.headless)
        return run_special_mode(data, game_folder, options, save, *options.screenshot);
    HV_TRY_ASSIGN(std::optional<TextPlay> play, make_text_play(game_folder, data, options, save));
    if (!play) return fail("the mission has no hero to play");
    run_text_play(*play, data, options);
    print_status_line(*play);
    return {};
}

// Steps 2 to 7 of the start-up: everything after the version check.
Status run(const std::vector<std::string>& args, bool& dialogs) {
    HV_TRY_ASSIGN(Options options, parse_options(args));
    // Only a windowed run writes the log header and installs the hook; for the other kinds dialogs
    // stays false, so their failures are never shown in a box.
    if (!options.headless && !options.screenshot && !options.frames) {
        formats::write_log_header(args);
        dialogs = !has_test_option(options);
        install_panic_hook(!dialogs);
    }
    run_panic_switch(options.panic, true);

    std::optional<fs::path> game_folder;
    if (!options.choose_game) game_folder = formats::find_game_folder(options.game);
    if (!game_folder) {
        if (options.game) return fail("no Zemvar install in " + platform::path_display(*options.game));
        if (options.choose_game || run_is_attended(options)) return run_folder_dialog(options);
        return fail("no Zemvar install found: pass --game DIR or set ZEMVAR_DIR");
    }

    // The order decides between combined options: --menu with --screenshot must be tested before
    // --screenshot alone, and --frames wins over a plain screenshot or headless run.
    if (options.menu && options.screenshot) return run_shell_picture(*game_folder, options);
    if (options.frames) return run_timed(*game_folder, options, *options.frames);
    if (options.screenshot || options.headless) return run_mission_branch(*game_folder, options);
    return run_windowed_play(options, *game_folder);
}

}  // namespace

bool has_test_option(const Options& o) {
    return o.trace || !o.keys.empty() || o.mouse.x != 0 || o.mouse.y != 0 || has_start_switch(o);
}

bool run_is_attended(const Options& o) {
    if (!o.keys.empty()) return false;
    if (o.menu) return true;
    return !(o.mission || o.fly || o.headless || o.screenshot || o.frames || has_start_switch(o));
}

platform::Result<LoadedSave> load_save_slot(std::uint64_t slot) {
    // Slots count from 1 for the user and from 0 in storage, so slot 7 becomes index 6. The check
    // also keeps slot 0 from wrapping in the subtraction below.
    if (slot < 1 || slot > kSaveSlots) return fail(fmt::format("--load: there are slots 1 to {}", kSaveSlots));
    const auto folder = formats::user_path("SAVE");
    if (!folder) return fail("the system names no folder to keep it in");
    const auto index = static_cast<std::size_t>(slot - 1);
    auto saved = world::save::read_slot(folder, index);
    if (!saved) return std::unexpected(world::save::save_failure(saved.error(), *world::save::slot_path(folder, index)));
    return std::move(*saved);
}

int end_run(const Status& end, bool dialogs) {
    // An error after a panic that a handler caught is a consequence of it: not reported.
    if (main_thread_panicked()) return 101;
    if (!end) {
        formats::log_fault("Error: " + end.error().report());
        if (dialogs) show_start_failure(end.error());
        return 1;
    }
    formats::log_line("closed");
    return 0;
}

int app_main(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        // Looked for among all arguments before any parsing, so it is answered even beside options
        // that would be refused.
        if (arg == "--version") {
            fmt::print("halvore {}\n", kVersion);
            std::fflush(stdout);
            return 0;
        }
    }
    // Stays false until run has got past the options, so an earlier failure is logged but opens no
    // dialog.
    bool dialogs = false;
    Status end;
    try {
        end = run(args, dialogs);
    } catch (const platform::Panic&) {
        show_crash_message();
        return 101;
    }
    // Needed on this path too: a panic caught within the run returns normally, and end_run then
    // still answers 101.
    show_crash_message();
    return end_run(end, dialogs);
}

}  // namespace halvore::app

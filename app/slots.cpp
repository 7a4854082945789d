/*
 * Lists the saved-game slots, writes the running mission into one, checks a save against the
 * installed mission and puts a saved world back over a freshly built one. Both ways of saving, the
 * quick save and the menu page, build the same SlotSave and message log from the PlaySession and
 * log a success the same way. A save is taken up in two steps, the install check and then the
 * restore, each wrapping its error with the save's file. Outcomes reach the player through the
 * session: as a cue in the play's queue or as text on the cockpit's slot dialog.
 */
#include "app/slots.hpp"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/mission_data.hpp"
#include "app/play_session.hpp"
#include "formats/log.hpp"
#include "formats/notices.hpp"

#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "world/mission/fingerprint.hpp"
#include "world/save/slots.hpp"
#include "world/shell/missions.hpp"

namespace halvore::app {

namespace fs = std::filesystem;

// Each index pushes exactly one entry, so entry k of the result belongs to slot first + k.
std::vector<world::SlotEntry> fill_save_slot_labels(const std::optional<fs::path>& save_folder,
                                                    const fs::path& game_folder, std::size_t first, std::size_t end) {
    std::vector<world::SlotEntry> labels;
    for (std::size_t i = first; i < end; ++i) {
        // Two layers to test: the outer one is empty when the slot holds nothing, the inner one
        // holds an error when the head does not read.
        const auto head = world::save::read_slot_head(save_folder, i);
        if (!head) {
            labels.push_back({});
        } else if (!*head) {
            labels.push_back({world::save::save_error_text(head->error()), false});
        } else {
            // A mission that has gone from the game folder leaves the title empty; the save is
            // still listed as loadable, and loading it says what is wrong.
            std::string title;
            if (const auto folder = formats::resolve_game_path(game_folder, (*head)->mission))
                title = std::string(formats::trim_unicode(world::read_mission_descr(*folder)));
            // A save named "Gate" whose mission folder is gone is listed as "Gate : ".
            labels.push_back({(*head)->name + " : " + title, true});
        }
    }
    return labels;
}

// The mission name comes out of the save file, so it is checked before it is used to find and hash
// files in the game folder. The three refusals stay distinct: a bad name is Damaged, files that
// cannot be hashed are Install, and a mismatch passes on the comparison's own error.
platform::Status check_save_against_install(const fs::path& game_folder, const world::save::LoadedSave& saved) {
    const auto refused = [&](const world::save::SaveError& error) {
        return std::unexpected(world::save::save_failure(error, saved.file));
    };
    if (!world::save::names_a_mission(saved.head.mission)) return refused(world::save::save_error::Damaged{});
    const auto install = world::hash_mission_install(game_folder, saved.head.mission);
    if (!install) return refused(world::save::save_error::Install{});
    if (auto same = world::save::check_save_install(saved.head, *install); !same) return refused(same.error());
    return {};
}

platform::Result<world::save::RestoredPlay> take_up_saved_play(const world::save::LoadedSave& saved, world::Play fresh,
                                                               const Options& options) {
    std::string fault;
    // `fresh` is given up here whether or not the restore succeeds; the caller has to build
    // another world after a failure.
    auto restored = world::save::restore_saved_play(saved.body, std::move(fresh), &fault);
    if (!restored) {
        // Logged before the next line moves the text into the returned error.
        if (!fault.empty()) formats::log_fault(fault);
        return std::unexpected(world::save::save_failure(restored.error(), saved.file, std::move(fault)));
    }
    world::Play& play = restored->play;
    // `play` refers into `restored`, so the switches and the log line have to come before the move
    // at the end.
    apply_run_switches(play, options, !play.god);
    formats::log_line("taken up from a save of {}, {} s into it", saved.head.program,
                      static_cast<std::int64_t>(std::floor(play.hero.robot.time_ms / 1000.0)));
    return std::move(*restored);
}

world::save::MessageLog session_messages(const PlaySession& session) {
    world::save::MessageLog log;
    if (!session.cockpit) return log;
    // Kinds 0 to 2 become the Sender of the same value; a larger kind, say 7, is kept as System.
    for (const auto& [kind, text] : session.cockpit->help.entries)
        log.emplace_back(kind <= 2 ? static_cast<world::save::Sender>(kind) : world::save::Sender::System, text);
    return log;
}

namespace {

// Where the session's world is saved: its SAVE folder, its mission, and the digest of the files the
// world was built from, so that a save is only taken up again with them.
world::save::SlotSave slot_save_of(PlaySession& session) {
    // `install` starts as an error and is replaced only when hashing works, so the save code
    // receives the failure itself. `buffers` points into the session, which must outlive the
    // returned value.
    world::save::SlotSave where{.save_folder = session.save_folder,
                                .mission = session.mission_path,
                                .level = session.play ? session.play->level : std::nullopt,
                                .install = platform::fail("the mission's files are gone"),
                                .made = world::save::save_time(std::chrono::system_clock::now()),
                                .seam = nullptr,
                                .buffers = &session.save_buffers};
    const auto install = world::hash_mission_install(session.game_folder, session.mission_path);
    if (install) where.install = *install;
    return where;
}

// Needs a play in the session. Slots are counted from 0 in code and from 1 in the log, and the
// time is cut to whole seconds: index 6 at 61,999 ms logs slot 7 and 61 s.
void log_saved(const PlaySession& session, std::size_t index) {
    formats::log_line("saved in slot {}, {} s into it", index + 1,
                      static_cast<std::int64_t>(std::floor(session.play->hero.robot.time_ms / 1000.0)));
}

}  // namespace

platform::Status save_session_to_slot(PlaySession& session, std::size_t index, const std::string& name) {
    if (!session.play) return platform::fail("there is no play to save");
    HV_TRY(world::save::save_to_slot(slot_save_of(session), index, &*session.play, session_messages(session), name));
    log_saved(session, index);
    return {};
}

// The message travels as a cue with only its text set, in the same queue as the play's voice cues.
void add_text_message(PlaySession& session, std::string text) {
    if (!session.play) return;
    world::ResultCue cue;
    cue.text = std::move(text);
    session.play->voice_cues.push_back(std::move(cue));
}

void quick_save(PlaySession& session) {
    // Looks up a game text by number in the cockpit's table; without a cockpit or an entry the
    // caller gets nothing.
    const auto text = [&](std::uint32_t number) -> std::optional<std::string> {
        if (session.cockpit)
            if (const auto found = session.cockpit->texts.find(number); found != session.cockpit->texts.end())
                return found->second;
        return std::nullopt;
    };
    const world::Play* play = session.play ? &*session.play : nullptr;
    platform::Status saved;
    // Two results come back: `shown` is the message for the player, empty when the key is to be
    // ignored, and `saved` tells whether a log line is due.
    const auto shown = world::save::quick_save(slot_save_of(session), play, session_messages(session), text, &saved,
                                               formats::notice_save_not_kept);
    if (!shown) return;
    if (saved) log_saved(session, world::save::quick_save_slot);
    add_text_message(session, *shown);
}

void refresh_save_slots(PlaySession& session) {
    if (!session.cockpit) return;
    world::SlotDialog dialog;
    dialog.names = world::save::list_slot_names(session.save_folder);
    // A new dialog replaces the old one, so a failure text from an earlier attempt goes with it.
    session.cockpit->slot_dialog = std::move(dialog);
}

void save_from_menu(PlaySession& session, const MenuSaveRequest& request) {
    // Cancel is handled before the refusal test, so the page can be closed even when saving is not
    // allowed.
    if (!request.name) {
        if (session.cockpit) session.cockpit->slot_dialog.reset();
        return;
    }
    if (!session.play || world::save::save_refused(*session.play)) return;
    std::string name = *request.name;
    if (name.empty())
        if (const auto folder = formats::resolve_game_path(session.game_folder, session.mission_path))
            name = std::string(formats::trim_unicode(world::read_mission_descr(*folder)));
    // The remainder keeps the index within 0 to 5, so the menu cannot write over the quick save at
    // index 6.
    const auto saved = save_session_to_slot(session, static_cast<std::size_t>(request.slot % 6), name);
    if (!saved) {
        std::string why = formats::notice_save_not_kept(saved.error());
        if (session.cockpit && session.cockpit->slot_dialog) session.cockpit->slot_dialog->failure = std::move(why);
        return;
    }
    if (session.cockpit) session.cockpit->slot_dialog.reset();
}

void quick_load(PlaySession& session) {
    // The slot is set whether or not a load is wanted; pending_load carries that answer.
    session.pending_load_slot = world::save::quick_save_slot;
    session.pending_load =
        world::save::quick_load_wanted(session.save_folder, session.play ? &*session.play : nullptr);
}

}  // namespace halvore::app

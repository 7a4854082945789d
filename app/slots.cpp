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

std::optional<std::expected<world::save::Head, std::string>> read_slot_head(const std::optional<fs::path>& save_folder,
                                                                             std::size_t index) {
    if (!save_folder) return std::nullopt;
    const fs::path path = *save_folder / world::save::slot_file_name(index);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto head = world::save::peek_save_head(path);
    if (!head) return std::unexpected(world::save::save_error_text(head.error()));
    return std::move(*head);
}

std::vector<world::SlotEntry> fill_save_slot_labels(const std::optional<fs::path>& save_folder,
                                                    const fs::path& game_folder, std::size_t first, std::size_t end) {
    std::vector<world::SlotEntry> labels;
    for (std::size_t i = first; i < end; ++i) {
        const auto head = read_slot_head(save_folder, i);
        if (!head) {
            labels.push_back({});
        } else if (!*head) {
            labels.push_back({head->error(), false});
        } else {
            // A mission that has gone from the game folder leaves the title empty; the save is
            // still listed as loadable, and loading it says what is wrong.
            std::string title;
            if (const auto folder = formats::resolve_game_path(game_folder, (*head)->mission))
                title = std::string(formats::trim_unicode(world::read_mission_descr(*folder)));
            labels.push_back({(*head)->name + " : " + title, true});
        }
    }
    return labels;
}

world::save::SaveResult<world::save::LoadedSave> load_slot(const std::optional<fs::path>& save_folder,
                                                           std::size_t index) {
    if (!save_folder) return std::unexpected(world::save::save_error::Unread{"the system names no folder to keep it in"});
    return world::save::load_save_file(*save_folder / world::save::slot_file_name(index));
}

platform::Error save_failure(const world::save::SaveError& error) {
    return platform::Error(world::save::save_error_text(error));
}

platform::Status check_save_against_install(const fs::path& game_folder, const world::save::Head& head) {
    const auto install = world::hash_mission_install(game_folder, head.mission);
    if (!install) return std::unexpected(save_failure(world::save::save_error::Install{}));
    if (auto same = world::save::check_save_install(head, *install); !same) return std::unexpected(save_failure(same.error()));
    return {};
}

platform::Result<world::save::RestoredPlay> take_up_saved_play(const world::save::LoadedSave& saved, world::Play fresh,
                                                               const Options& options) {
    std::string fault;
    auto restored = world::save::restore_saved_play(saved.body, std::move(fresh), &fault);
    if (!restored) {
        if (!fault.empty()) formats::log_fault(fault);
        return std::unexpected(save_failure(restored.error()));
    }
    world::Play& play = restored->play;
    apply_run_switches(play, options, !play.god);
    formats::log_line("taken up from a save of {}, {} s into it", saved.head.program,
                      static_cast<std::int64_t>(std::floor(play.hero.robot.time_ms / 1000.0)));
    return std::move(*restored);
}

world::save::MessageLog session_messages(const PlaySession& session) {
    world::save::MessageLog log;
    if (!session.cockpit) return log;
    for (const auto& [kind, text] : session.cockpit->help.entries)
        log.emplace_back(kind <= 2 ? static_cast<world::save::Sender>(kind) : world::save::Sender::System, text);
    return log;
}

platform::Status save_session_to_slot(const PlaySession& session, std::size_t index, const std::string& name) {
    if (!session.play) return platform::fail("there is no play to save");
    // The digest of the files the world was built from: a save is only taken up again with them.
    const auto install = world::hash_mission_install(session.game_folder, session.mission_path);
    if (!install) return platform::fail("the mission's files are gone");
    const world::save::SlotSave where{.save_folder = session.save_folder,
                                      .mission = session.mission_path,
                                      .level = session.play->level,
                                      .install = *install,
                                      .made = static_cast<std::uint64_t>(std::max<std::int64_t>(
                                          0, std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count()))};
    HV_TRY(world::save::save_to_slot(where, index, &*session.play, session_messages(session), name));
    formats::log_line("saved in slot {}, {} s into it", index + 1,
                      static_cast<std::int64_t>(std::floor(session.play->hero.robot.time_ms / 1000.0)));
    return {};
}

void add_text_message(PlaySession& session, std::string text) {
    if (!session.play) return;
    world::ResultCue cue;
    cue.text = std::move(text);
    session.play->voice_cues.push_back(std::move(cue));
}

void quick_save(PlaySession& session) {
    if (!session.play || world::save::save_refused(*session.play)) return;
    const auto text = [&](std::uint32_t number, const char* fallback) -> std::string {
        if (session.cockpit)
            if (const auto found = session.cockpit->texts.find(number); found != session.cockpit->texts.end())
                return found->second;
        return fallback;
    };
    const auto saved =
        save_session_to_slot(session, world::save::quick_save_slot, text(world::save::quick_save_name_text, "Quick Save"));
    if (!saved) {
        add_text_message(session, "The game was not saved: " + formats::notice_save_not_kept(saved.error()));
        return;
    }
    add_text_message(session, text(world::save::quick_save_done_text, "Game saved..."));
}

void refresh_save_slots(PlaySession& session) {
    if (!session.cockpit) return;
    world::SlotDialog dialog;
    dialog.names = world::save::list_slot_names(session.save_folder);
    session.cockpit->slot_dialog = std::move(dialog);
}

void save_from_menu(PlaySession& session, const MenuSaveRequest& request) {
    if (!request.name) {
        if (session.cockpit) session.cockpit->slot_dialog.reset();
        return;
    }
    if (!session.play || world::save::save_refused(*session.play)) return;
    std::string name = *request.name;
    if (name.empty())
        if (const auto folder = formats::resolve_game_path(session.game_folder, session.mission_path))
            name = std::string(formats::trim_unicode(world::read_mission_descr(*folder)));
    const auto saved = save_session_to_slot(session, static_cast<std::size_t>(request.slot % 6), name);
    if (!saved) {
        std::string why = formats::notice_save_not_kept(saved.error());
        if (session.cockpit && session.cockpit->slot_dialog) session.cockpit->slot_dialog->failure = std::move(why);
        return;
    }
    if (session.cockpit) session.cockpit->slot_dialog.reset();
}

void quick_load(PlaySession& session) {
    session.pending_load = false;
    session.pending_load_slot = world::save::quick_save_slot;
    if (!session.play || session.play->training) return;
    session.pending_load = read_slot_head(session.save_folder, world::save::quick_save_slot).has_value();
}

}  // namespace halvore::app

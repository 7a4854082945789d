#pragma once
// The saved-game slots: slot1.sav to slot7.sav in the SAVE folder, each named by its head, or the
// reason it cannot be used, as the shell's Load screen lists them; loading a slot, and the play's
// quick save (slot 7) and quick load.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "platform/error.hpp"
#include "world/save/body.hpp"
#include "world/save/container.hpp"
#include "world/save/head.hpp"
#include "world/save/slots.hpp"
#include "world/shell/shell.hpp"

namespace halvore::app {

// One label per slot index from `first` up to, not including, `end`: an empty slot gives an empty
// text, a slot that does not read its error's text (neither can be loaded), a readable one
// "{name} : {mission title}".
std::vector<world::SlotEntry> fill_save_slot_labels(const std::optional<std::filesystem::path>& save_folder,
                                                    const std::filesystem::path& game_folder, std::size_t first,
                                                    std::size_t end);

struct PlaySession;

// The save's mission checked as a name, then its install fingerprint against the mission's files
// as they are now; an error names the save's file.
platform::Status check_save_against_install(const std::filesystem::path& game_folder,
                                           const world::save::LoadedSave& saved);
// The saved world restored over `fresh`, the world just built for the save's mission, with the
// run's switches applied as to a fresh world (god mode only when the save has none); logs
// "taken up from a save of {program}, {s} s into it".
platform::Result<world::save::RestoredPlay> take_up_saved_play(const world::save::LoadedSave& saved, world::Play fresh,
                                                               const Options& options);

// The cockpit's message log as a saved game keeps it (empty without a cockpit).
world::save::MessageLog session_messages(const PlaySession& session);
// Writes the session's world to the slot under `name`; logs "saved in slot {n}, {s} s into it".
platform::Status save_session_to_slot(PlaySession& session, std::size_t index, const std::string& name);
// The quick-save key: refused without a word with no play, in a training mission or once the
// mission is decided; else slot 7 is written and the outcome shown as a game message.
void quick_save(PlaySession& session);
// The quick-load key: asks for slot 7 to be loaded after the frame when there is one to load.
void quick_load(PlaySession& session);
// The game menu's save page opens on the six slot names (nothing without a cockpit).
void refresh_save_slots(PlaySession& session);
// The save page's answer: no name is a cancel (the page closes); a name, empty for the mission's
// title, saves into the slot. Refused without a word, the page left open, where the quick save
// is; a failure's text stays on the page, a success closes it.
struct MenuSaveRequest {
    std::optional<std::string> name;
    std::uint64_t slot = 0;
};
void save_from_menu(PlaySession& session, const MenuSaveRequest& request);
// A plain-text game message (dropped without a play).
void add_text_message(PlaySession& session, std::string text);

}  // namespace halvore::app

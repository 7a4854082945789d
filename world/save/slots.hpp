#pragma once
// Saving the running world to a slot and loading it back, as the play session does it: the game
// menu's slots 1 to 6 and the quick save in slot 7.
//
// The play session keeps the SAVE folder (none when the system names no user folder), the
// world, the cockpit's message log and the game texts; these functions take them as arguments,
// write or read the slot file and give what the player is shown.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "world/play/play.hpp"
#include "world/save/body.hpp"
#include "world/save/container.hpp"

namespace halvore::world::save {

inline constexpr std::uint32_t quick_save_name_text = 6245;
inline constexpr std::uint32_t quick_save_done_text = 6246;

// The game's text of a number, when the cockpit's table holds it.
using GameText = std::function<std::optional<std::string>(std::uint32_t number)>;

// A training mission, or a mission whose outcome is decided, is not saved.
bool save_refused(const Play& play);

// What names the save besides the world: the mission, its level, the install's fingerprint (or
// why it could not be taken) and the time, in the form Head keeps them.
struct SlotSave {
    std::optional<std::filesystem::path> save_folder;
    std::string mission;
    std::optional<std::uint64_t> level;
    platform::Result<std::array<std::uint8_t, 32>> install = std::array<std::uint8_t, 32>{};
    std::uint64_t made = 0;
    const platform::AtomicWriteSeam* seam = nullptr;
    // The memory of the saver's last save, written into again (none: the save takes its own).
    SaveBuffers* buffers = nullptr;
};

// The slot's file (index 0 to 6); none without a SAVE folder.
std::optional<std::filesystem::path> slot_path(const std::optional<std::filesystem::path>& save_folder,
                                               std::size_t slot);

// Writes the slot (index 0 to 6) under `name`; the slot's old file stays when this fails. The
// errors read "the system names no folder to keep it in" and "there is no play to save".
platform::Status save_to_slot(const SlotSave& where, std::size_t slot, const Play* play, const MessageLog& messages,
                              const std::string& name);

// The key's quick save: none when refused without a word, else the game message to show ("Game
// saved..." or "The game was not saved: {why}", `why` telling the failure, by default its
// message); `saved_error` gets the outcome.
using SaveFailureText = std::function<std::string(const platform::Error& error)>;
std::optional<std::string> quick_save(const SlotSave& where, const Play* play, const MessageLog& messages,
                                      const GameText& text, platform::Status* saved_error = nullptr,
                                      const SaveFailureText& why = {});

// The key's quick load: whether slot 7 is to be loaded after the frame (a Play that is not a
// training mission, and a slot7.sav there).
bool quick_load_wanted(const std::optional<std::filesystem::path>& save_folder, const Play* play);

// None without a SAVE folder or without a regular file for the slot; else its head, or the
// saved-game error that kept it from being read.
std::optional<SaveResult<Head>> read_slot_head(const std::optional<std::filesystem::path>& save_folder,
                                               std::size_t slot);

// The six names of slots 1 to 6: a missing slot, or one whose head does not read, is empty.
std::array<std::string, 6> list_slot_names(const std::optional<std::filesystem::path>& save_folder);

// The slot's file read and checked whole (head, digest, body inflated); without a SAVE folder the
// unread error "the system names no folder to keep it in".
SaveResult<LoadedSave> read_slot(const std::optional<std::filesystem::path>& save_folder, std::size_t slot);

// Loads slot `slot` (0 to 6) into a world built afresh for its mission by `build`.
SaveResult<RestoredPlay> load_slot(const std::optional<std::filesystem::path>& save_folder, std::size_t slot,
                                   const std::array<std::uint8_t, 32>& fingerprint, const MissionBuilder& build,
                                   std::string* fault = nullptr);

}  // namespace halvore::world::save

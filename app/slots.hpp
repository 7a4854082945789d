#pragma once
// The saved-game slots as the shell's Load screen lists them: slot1.sav to slot7.sav in the SAVE
// folder, each named by its head, or the reason it cannot be used.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "world/save/head.hpp"
#include "world/shell/shell.hpp"

namespace halvore::app {

// None without a SAVE folder or without a regular file for the slot; else the head, or the text
// of the saved-game error that kept it from being read.
std::optional<std::expected<world::save::Head, std::string>> read_slot_head(
    const std::optional<std::filesystem::path>& save_folder, std::size_t index);

// One label per slot index from `first` up to, not including, `end`: an empty slot gives an empty
// text, a slot that does not read its error's text (neither can be loaded), a readable one
// "{name} : {mission title}".
std::vector<world::SlotEntry> fill_save_slot_labels(const std::optional<std::filesystem::path>& save_folder,
                                                    const std::filesystem::path& game_folder, std::size_t first,
                                                    std::size_t end);

}  // namespace halvore::app

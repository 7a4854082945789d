#pragma once
// User notices: whole sentences about problems the game goes on with, queued for the current
// screen without duplicates. Each notice function also logs its problem as a fault line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace halvore::formats {

inline constexpr std::string_view kStoreHint = "Steam and GOG Galaxy can check the game's files and put them right.";

// Queues the text unless an equal one is queued.
void post_notice(std::string text);
void clear_notices();
// All queued texts joined with line feeds, or none; the queue is left as it is.
std::optional<std::string> take_notices_text();

// Trimmed at both ends and ended with exactly one ".".
std::string period_terminated(std::string_view text);

void notice_mission_not_started(std::string_view mission, const platform::Error& error);
// `save_error_text` is the saved-game error's own text when the error is one (it is then the
// whole notice); the caller that knows the error's kind passes it.
std::string save_load_failed_text(std::uint64_t slot, const platform::Error& error,
                                  std::optional<std::string_view> save_error_text = std::nullopt);
void notice_load_failed(std::uint64_t slot, const platform::Error& error,
                        std::optional<std::string_view> save_error_text = std::nullopt);
void notice_cannot_write(std::string_view error_text);
void notice_setting_not_kept(std::string_view what, const platform::Error& error);
void notice_no_sound(std::string_view error_text);
void notice_no_sound_bank(std::string_view error_text);
void notice_game_not_whole(const std::filesystem::path& game_folder);
// Returns the short text for the quick-save message.
std::string notice_save_not_kept(const platform::Error& error);

}  // namespace halvore::formats

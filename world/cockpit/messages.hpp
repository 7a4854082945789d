#pragma once
// The message log and the mission tips, two sources of help screen rows. Every message the play
// raises for the player becomes the hint box's current message and an entry of the log (tab 2),
// kept as (kind, text) so that it travels with a saved game. The mission's "mistips.mis" fills
// tab 0; its tags, between "<<" and ">>", are "br" (ends a row), "color=r,g,b" and "/color" (a
// colour stack) and "interleave=n" (row spacing n / 100); the file's own line breaks mean nothing.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/cockpit/cockpit.hpp"
#include "world/mission/mission_results.hpp"

namespace halvore::world {

// Shows the message in the hint box and logs it; `now` is the world time.
void add_message(Cockpit& cockpit, std::uint8_t kind, std::string text, double now);
// The text messages among a frame's result cues (kind 0 with a text), each shown and logged with its text
// class as the message kind; the voices are left for the program to play.
void add_cue_messages(Cockpit& cockpit, std::span<const ResultCue> cues, double now);
// Logs it alone (a saved game's log, rebuilt after loading).
void add_game_message(Cockpit& cockpit, std::uint8_t kind, std::string_view text);
// `title_template` holds "%d" for the entry's number.
void log_message(HelpState& help, std::string_view title_template, std::string_view kind_title, std::uint8_t kind,
                 std::string_view text);

// The tip rows of a mission tips file's bytes.
std::vector<HelpRow> parse_mission_tips(std::string_view bytes);
// Replaces `rows` with the tips of the mission folder's "mistips.mis"; a missing file gives the
// single row "No mission tips".
void read_mission_tips(std::vector<HelpRow>& rows, const std::filesystem::path& mission_folder);

}  // namespace halvore::world

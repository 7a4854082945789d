#pragma once
// What the player sees and hears of a mission event: message texts and voices for the world's
// voice-cue queue, from the mission's messages, the game's strings and its sound configuration.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "sim/progression.hpp"
#include "world/mission/progress.hpp"

namespace halvore::world {

// Game strings of the events that have no text of their own.
inline constexpr std::uint32_t kStringObjectiveComplete = 5040;
inline constexpr std::uint32_t kStringObjectiveFailed = 5041;
inline constexpr std::uint32_t kStringMessageAgain = 6170;

struct ResultCue {
    std::uint8_t kind = 0;     // 0 a text message, 1 a voice queued behind the others
    std::uint8_t text_class = 0;  // messages: 0 the game's, 1 a mission message, 2 an info-system one
    std::string text;
    std::filesystem::path voice;
    std::string value;  // the sound key's value text; empty for a mission message's voice
    bool operator==(const ResultCue&) const = default;
};

std::vector<ResultCue> mission_result_voices(const Progression& progression, const sim::ProgressNotice& notice);
// The cues of each result in turn.
std::vector<ResultCue> collect_result_cues(const Progression& progression, std::span<const sim::ProgressNotice> results);

}  // namespace halvore::world

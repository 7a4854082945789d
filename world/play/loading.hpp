#pragma once
// The loading screen's record while a mission is built: a title, one line per finished stage and
// the bar's fill. Stages 0 to 13 come in number order; stage s fills the bar to (s + 1) / 14.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pe.hpp"

namespace halvore::world {

using GameStrings = formats::StringTable;

inline constexpr std::uint8_t kLoadStages = 14;

struct LoadingScreen {
    std::string title;
    std::vector<std::string> lines;
    float progress = 0.0f;
    bool operator==(const LoadingScreen&) const = default;
};

// The game's string for the stage when it has one (also an empty one), else the built-in line; a
// stage beyond 13 has no line.
std::string loading_stage_text(std::uint8_t stage, const GameStrings& strings);
LoadingScreen loading_title(const GameStrings& strings);
// Stages beyond 13 are not pushed and leave the screen as it is.
float push_loading_stage(LoadingScreen& screen, std::uint8_t stage, const GameStrings& strings);

}  // namespace halvore::world

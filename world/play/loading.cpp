/*
 * Turns finished build stages into the text and fill of the loading screen, with a fixed table as
 * fallback for the game's own strings. The title makes a fresh record, and each later push appends
 * a line to it and sets the fill. The record belongs to the caller and nothing is remembered here
 * between calls.
 */
#include "world/play/loading.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace halvore::world {
namespace {

struct Stage {
    std::string_view line;
    std::optional<std::uint32_t> id;
};

// Indexed by stage number, so the rows must stay in stage order. A row without an id shows its
// built-in line whatever the strings hold.
constexpr std::array<Stage, kLoadStages> kStages{{{"Mission read...", std::nullopt},
                                                  {"Textures opened...", std::nullopt},
                                                  {"Landscape added...", 4506},
                                                  {"Models added...", std::nullopt},
                                                  {"Atmosphere added...", 4507},
                                                  {"World created...", 4504},
                                                  {"Buildings added...", 4509},
                                                  {"Warbots added...", 4511},
                                                  {"Effects added...", std::nullopt},
                                                  {"AI initialized...", 4514},
                                                  {"Cameras initiated...", 4515},
                                                  {"Textures loaded...", std::nullopt},
                                                  {"GUI initiated...", 4502},
                                                  {"World creation completed...", 4516}}};

}  // namespace

std::string loading_stage_text(std::uint8_t stage, const GameStrings& strings) {
    if (stage >= kLoadStages) return {};
    const Stage& s = kStages[stage];
    if (s.id)
        if (const auto it = strings.find(*s.id); it != strings.end()) return it->second;
    return std::string(s.line);
}

LoadingScreen loading_title(const GameStrings& strings) {
    const auto it = strings.find(5091);
    return {.title = it != strings.end() ? it->second : std::string("Loading..."), .lines = {}, .progress = 0.0f};
}

float push_loading_stage(LoadingScreen& screen, std::uint8_t stage, const GameStrings& strings) {
    if (stage >= kLoadStages) return screen.progress;
    screen.lines.push_back(loading_stage_text(stage, strings));
    // The fill follows the stage number, not the count of lines: stage 6 gives 7 / 14 = 0.5 and
    // stage 13 exactly 1.
    screen.progress = static_cast<float>(stage + 1) / static_cast<float>(kLoadStages);
    return screen.progress;
}

}  // namespace halvore::world

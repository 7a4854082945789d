#pragma once
// The loading screen's frame: the title centred above a bar of eight cells in a thin frame, and
// the last stage lines rising from the bottom of the screen, each later one a little darker. Flat
// colour and text only; sizes are pixels of the interface area, grown by the UI scale.
#include <vector>

#include "platform/font.hpp"
#include "platform/ui_draw.hpp"
#include "world/play/loading.hpp"
#include "world/shell/skin.hpp"

namespace halvore::world {

struct LoadingFrame {
    std::vector<platform::UiBatch> batches;
    std::vector<platform::TextRun> title_texts;  // text slot 0
    std::vector<platform::TextRun> line_texts;   // text slot 1
};

inline constexpr std::size_t kLoadingLinesShown = 17;

// A window with no area gives an empty frame.
LoadingFrame build_loading_frame(const LoadingScreen& loading, const platform::BitmapFont& title_font,
                                 const platform::BitmapFont& line_font, const ShellView& view);

}  // namespace halvore::world

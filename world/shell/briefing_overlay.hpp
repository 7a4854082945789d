#pragma once
// The overlay over the scene while a mission's briefing plays: the screen darkened by the fade,
// black bands at the top and bottom (75 of the 480 units each), the briefing's title at the top
// left and, with subtitles on, the text now spoken wrapped into the bottom band.
#include <optional>
#include <string>
#include <vector>

#include "formats/texttable.hpp"
#include "platform/font.hpp"
#include "platform/ui_draw.hpp"
#include "sim/briefing.hpp"

namespace halvore::world {

// What the overlay reads of the briefing.
struct BriefingOverlayInput {
    double fade = 0.0;
    std::string title;
    const formats::TextTable* texts = nullptr;  // none when the mission has no text table
    std::optional<std::string> shown;           // the name of the text of the entry now shown
    bool subtitles = false;
};

BriefingOverlayInput briefing_overlay_input(const sim::BriefingState& state, std::string title,
                                            const formats::TextTable* texts, bool subtitles);

struct BriefingOverlay {
    std::vector<platform::HudQuad> quads;           // always three: the fade, the top and bottom bands
    std::vector<platform::TextRun> title_runs;      // text slot 0
    std::vector<platform::TextRun> subtitle_runs;   // text slot 1, one per line
};

// `font` wraps the subtitles. A screen with no pixels gives no overlay.
BriefingOverlay build_briefing_text_overlay(const BriefingOverlayInput& briefing, float width, float height,
                                            bool stretch, const platform::BitmapFont& font);

}  // namespace halvore::world

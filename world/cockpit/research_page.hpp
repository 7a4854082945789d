#pragma once
// The research page: what the player's clan can research next, the chosen item with its
// requirements and a turning preview of its model, start and stop buttons per row, a batch button
// that queues the whole list, and scrolling. Page 4 of the commander cockpit and the whole screen
// of a research centre entered in the Factory mode. The research itself is the world's
// (world/bases/research_work).
#include <cstdint>
#include <vector>

#include "world/cockpit/cockpit.hpp"

namespace halvore::world {

inline constexpr std::size_t kResearchRows = 12;

// Once a frame; `shown` when page 4 is open or the Factory mode's building is a research centre.
void update_research_view(ResearchView& view, Play& play, bool shown);
void refresh_research_list(ResearchView& view, const Play& play);

enum class ResearchClick : std::uint8_t { Close = 0, Handled = 1, Outside = 2 };
// The point in the top-left-pinned interface space.
ResearchClick research_page_click(ResearchView& view, Play& play, UiPoint point);

// Leaves the anchor at (0, 0).
std::vector<PreviewRequest> draw_research_page(Cockpit& cockpit, UiPainter& painter, const Play& play, double now_ms);
// The Factory mode's screen of a research centre: the top bar, the title bar, the page, the hint
// box and the satellite map.
std::vector<PreviewRequest> draw_research_screen(Cockpit& cockpit, UiPainter& painter, const Play& play, double now_ms);

}  // namespace halvore::world

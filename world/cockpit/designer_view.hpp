#pragma once
// The robot designer inside the cockpit's frame: its screen drawn about the window's centre, its
// three turning models asked of the renderer as object previews, and the marker that ties the
// selected slot's row to its place on the whole design.
#include <optional>
#include <vector>

#include "world/cockpit/cockpit.hpp"
#include "world/shell/designer_screen.hpp"

namespace halvore::world {

// The designer is open and in sight: it stands over a factory or a command mode, and neither the
// game menu nor the objectives are in front of it. Only then does it take the keys and buttons.
bool designer_shown(const Cockpit& cockpit, const Play& play);
// The screen's previews with their cameras, in the order the screen asked for them.
std::vector<PreviewRequest> designer_preview_requests(const std::vector<DesignerPreview>& previews);
// The marker's corner points in interface units: none unless the selected slot row is shown on a
// tab that places parts on the design and its focus lies in front of the camera.
std::optional<UiPoint> designer_focus_point(const DesignerState& state, const PreviewRequest& whole);
// Draws the open designer (the cockpit must hold its state) and returns its previews.
std::vector<PreviewRequest> designer_page(Cockpit& cockpit, UiPainter& painter, double now_ms);

}  // namespace halvore::world

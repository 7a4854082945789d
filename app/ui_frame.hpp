#pragma once
// One frame of an interface painter handed to the renderer: its batches (in the window pixels of
// the painter's screen) to the interface art, its game-font text to text slot 2 and its menu-font
// text to slot 3. The renderer needs its interface pages and the two fonts first.
#include "render/renderer.hpp"
#include "world/cockpit/hud.hpp"

namespace halvore::app {

inline constexpr size_t kGameTextSlot = 2;
inline constexpr size_t kMenuTextSlot = 3;

void show_ui_painter(render::Renderer& renderer, const render::Gpu& gpu, const world::UiPainter& painter);

}  // namespace halvore::app

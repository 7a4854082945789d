#include "app/ui_frame.hpp"

#include "platform/arith.hpp"

namespace halvore::app {

void show_ui_painter(render::Renderer& renderer, const render::Gpu& gpu, const world::UiPainter& painter) {
    // The screen's size is the window's in whole pixels; a negative or undefined one becomes 0.
    const auto width = platform::saturate_cast<uint32_t>(painter.screen.width);
    const auto height = platform::saturate_cast<uint32_t>(painter.screen.height);
    renderer.set_ui_batches(gpu, width, height, painter.batches);
    renderer.set_text(gpu, kGameTextSlot, painter.game_text);
    renderer.set_text(gpu, kMenuTextSlot, painter.menu_text);
}

}  // namespace halvore::app

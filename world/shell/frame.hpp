#pragma once
// The shell's draw list, rebuilt every frame from the `Shell`: the screen's menu as skin pictures
// on 25-unit rows with their texts, the screen wipe and the pointer above it, the version line and
// the notice box. Blinking follows from the shell's clock: a focused widget alternates every
// 250 ms from the moment it took the focus, a key being captured every 125 ms.
//
// The menu fonts are loaded for the layout size of the window (640 x 480, 800 x 600 or
// 1024 x 768) and loaded again when the window moves to another size.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.hpp"
#include "platform/ui_draw.hpp"
#include "world/shell/shell.hpp"
#include "world/shell/skin.hpp"

namespace halvore::world {

struct ShellFrame {
    std::vector<platform::UiBatch> batches;
    std::vector<platform::TextRun> texts;       // text slot 0, the menu font
    std::vector<platform::TextRun> game_texts;  // text slot 1, the game font
};

// Window fractions (0 to 1); alphas at (x0, y0), (x1, y0), (x1, y1), (x0, y1).
struct WipeCell {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    std::array<float, 4> alphas{};
    bool operator==(const WipeCell&) const = default;
};

struct NoticeBox {
    std::vector<platform::UiBatch> batches;
    platform::TextRun text;
};

inline constexpr std::uint32_t kCaptionWhite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kCaptionGreen = 0xFF64FF64u;
inline constexpr std::uint32_t kCaptionGrey = 0xFF646464u;
inline constexpr std::uint32_t kNoKeysRed = 0xFFEB3232u;

// A window with no area gives an empty frame: there is nothing to see, and the interface scale
// would be zero.
ShellFrame build_shell_screen(const Shell& shell, const MenuTextures& textures, const platform::BitmapFont& font,
                              const ShellView& view, std::optional<UiPoint> pointer);
platform::TextRun shell_version_text(std::string_view text, const ShellView& view);
NoticeBox build_notice_box(std::string_view notice, const ShellMenu& menu, const platform::BitmapFont& font,
                           const ShellView& view);
std::vector<WipeCell> wipe_cells(bool cover, std::uint8_t sweep_y, std::uint8_t sweep_x, double elapsed_ms);

// The two text slots of the shell and the layout size they were loaded for.
struct ShellFonts {
    std::array<std::optional<platform::BitmapFont>, 2> slots;  // MENU_FONT, GAME_FONT
    std::optional<std::array<std::uint32_t, 2>> loaded_size;
};

// Loads both fonts again when the view's layout size differs from the one they were loaded for;
// a font that fails keeps the slot's old font. Gives the lines to log, one per failure.
std::vector<std::string> refresh_shell_fonts(const std::filesystem::path& game, const ShellView& view, ShellFonts& fonts);

}  // namespace halvore::world

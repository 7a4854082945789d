/*
 * Keeps the chosen row of the game menu within its items and lays the rows out as text.
 * kGameMenuItems sets the order for both, so a row number means the same item in chosen_item and
 * in game_menu_text.
 */
#include "app/game_menu.hpp"

#include <algorithm>

namespace halvore::app {

namespace {

constexpr std::array<float, 4> kPlain{0.75f, 0.85f, 0.75f, 1.0f};
constexpr std::array<float, 4> kChosen{1.0f, 1.0f, 0.55f, 1.0f};
// Rows are 30 interface units apart; the interface is 480 units high.
constexpr float kRowUnits = 30.0f;

}  // namespace

std::string_view game_menu_label(GameMenuItem item) {
    switch (item) {
        case GameMenuItem::Resume: return "Back to the mission";
        case GameMenuItem::Save: return "Save the game";
        case GameMenuItem::ToMenus: return "Leave to the menus";
        case GameMenuItem::Quit: return "Leave the mission";
        case GameMenuItem::Again: return "Play the mission again";
    }
    return "";
}

void move_game_menu(GameMenu& menu, int delta) {
    const int last = static_cast<int>(kGameMenuItems.size()) - 1;
    // Computed as int, so going up from row 0 gives -1 and is clamped to 0; in std::size_t it
    // would wrap to a huge row.
    menu.row = static_cast<std::size_t>(std::clamp(static_cast<int>(menu.row) + delta, 0, last));
}

GameMenuItem chosen_item(const GameMenu& menu) {
    // row is a public field, so an index past the end is read as the last item.
    return kGameMenuItems[std::min(menu.row, kGameMenuItems.size() - 1)];
}

platform::TextRun centred_line(std::string_view text, float row, std::uint32_t height, std::array<float, 4> colour) {
    // A window of height 0 counts as 1, which keeps the division below defined.
    const float h = static_cast<float>(std::max<std::uint32_t>(height, 1));
    const float scale = h / 480.0f;
    platform::TextRun run;
    run.text = std::string(text);
    run.align = platform::TextAlign::Centre;
    run.colour = colour;
    run.scale = scale;
    // Device coordinates have y up; a row is kRowUnits interface units.
    run.anchor = {0.0f, -row * kRowUnits * scale * 2.0f / h};
    return run;
}

std::vector<platform::TextRun> game_menu_text(const GameMenu& menu, std::uint32_t, std::uint32_t height) {
    std::vector<platform::TextRun> runs;
    // Five items start at -2.5 and end at 1.5, so the block of rows straddles the middle of the
    // window.
    const float first = -static_cast<float>(kGameMenuItems.size()) / 2.0f;
    for (std::size_t i = 0; i < kGameMenuItems.size(); ++i)
        runs.push_back(centred_line(game_menu_label(kGameMenuItems[i]), first + static_cast<float>(i), height,
                                    i == menu.row ? kChosen : kPlain));
    return runs;
}

}  // namespace halvore::app

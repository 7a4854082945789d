#pragma once
// The game menu of a running mission: open while the Play's top mode is GameMenu (the world does
// not step meanwhile), with one row chosen by the menu keys. The cockpit draws it with its save
// page (world/cockpit/game_menu); without a cockpit its rows are drawn as text in the menu font.
// The rows are the cockpit's four items in their order and the program's fifth, which plays the
// mission again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/font.hpp"

namespace halvore::app {

enum class GameMenuItem : std::uint8_t { Resume, Save, ToMenus, Quit, Again };

inline constexpr std::array kGameMenuItems{GameMenuItem::Resume, GameMenuItem::Save, GameMenuItem::ToMenus,
                                           GameMenuItem::Quit, GameMenuItem::Again};

struct GameMenu {
    std::size_t row = 0;
};

std::string_view game_menu_label(GameMenuItem item);
// Moves the chosen row by `delta`, stopping at the first and the last.
void move_game_menu(GameMenu& menu, int delta);
GameMenuItem chosen_item(const GameMenu& menu);

// The menu's text: its rows centred in a window of width x height, the chosen one highlighted.
std::vector<platform::TextRun> game_menu_text(const GameMenu& menu, std::uint32_t width, std::uint32_t height);
// One centred line of the interface at `row` lines below the middle of the window.
platform::TextRun centred_line(std::string_view text, float row, std::uint32_t height, std::array<float, 4> colour);

}  // namespace halvore::app

#pragma once
// The game's names of the physical keys: a fixed table from the keyboard's key positions to the
// SCAN_ names that key bindings use. Positions, not the letters they type, so that a binding
// stays on the same key whatever the keyboard layout.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvore::app {

// None for a key the table has no row for (F11, the Super keys, Escape, PrintScreen, media keys).
std::optional<std::string_view> physical_key_scan_names(SDL_Scancode key);

// The key's position named as web browsers name it ("KeyA", "Digit1", "ShiftLeft", "NumpadEnter");
// none for a key the keyboard does not identify.
std::optional<std::string_view> physical_key_code_name(SDL_Scancode key);

// SCAN_LMOUSE, SCAN_RMOUSE and SCAN_MMOUSE for SDL's left, right and middle buttons.
std::optional<std::string_view> mouse_button_scan_names(std::uint8_t button);

}  // namespace halvore::app

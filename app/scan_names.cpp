/*
 * Turns SDL input codes into two sets of names by searching constant tables from the first row to
 * the first match. One table holds the SCAN_ names that key bindings use, the other the
 * web-browser names that trace lines print, and a small switch names the mouse buttons. The
 * lookups share no changing state and need no set-up, so they can be called in any order. An input
 * without a name gives an empty optional, which the caller must test before using the name. The
 * names are views of string literals, so they stay valid for the whole run and need no copying.
 */
#include "app/scan_names.hpp"

#include <array>
#include <utility>

namespace halvore::app {
namespace {

using Row = std::pair<SDL_Scancode, std::string_view>;

// Searched from the first row; both Alt keys give SCAN_ALT.
constexpr std::array<Row, 98> kRows = {{
    {SDL_SCANCODE_1, "SCAN_W_1"},          {SDL_SCANCODE_2, "SCAN_W_2"},
    {SDL_SCANCODE_3, "SCAN_W_3"},          {SDL_SCANCODE_4, "SCAN_W_4"},
    {SDL_SCANCODE_5, "SCAN_W_5"},          {SDL_SCANCODE_6, "SCAN_W_6"},
    {SDL_SCANCODE_7, "SCAN_W_7"},          {SDL_SCANCODE_8, "SCAN_W_8"},
    {SDL_SCANCODE_9, "SCAN_W_9"},          {SDL_SCANCODE_0, "SCAN_W_0"},
    {SDL_SCANCODE_MINUS, "SCAN_W_SUB"},    {SDL_SCANCODE_EQUALS, "SCAN_W_PLUS"},
    {SDL_SCANCODE_BACKSPACE, "SCAN_BS"},   {SDL_SCANCODE_TAB, "SCAN_TAB"},
    {SDL_SCANCODE_Q, "SCAN_Q"},            {SDL_SCANCODE_W, "SCAN_W"},
    {SDL_SCANCODE_E, "SCAN_E"},            {SDL_SCANCODE_R, "SCAN_R"},
    {SDL_SCANCODE_T, "SCAN_T"},            {SDL_SCANCODE_Y, "SCAN_Y"},
    {SDL_SCANCODE_U, "SCAN_U"},            {SDL_SCANCODE_I, "SCAN_I"},
    {SDL_SCANCODE_O, "SCAN_O"},            {SDL_SCANCODE_P, "SCAN_P"},
    {SDL_SCANCODE_LEFTBRACKET, "SCAN_LBRACKET"}, {SDL_SCANCODE_RIGHTBRACKET, "SCAN_RBRACKET"},
    {SDL_SCANCODE_RETURN, "SCAN_W_ENTER"}, {SDL_SCANCODE_LCTRL, "SCAN_LCTRL"},
    {SDL_SCANCODE_A, "SCAN_A"},            {SDL_SCANCODE_S, "SCAN_S"},
    {SDL_SCANCODE_D, "SCAN_D"},            {SDL_SCANCODE_F, "SCAN_F"},
    {SDL_SCANCODE_G, "SCAN_G"},            {SDL_SCANCODE_H, "SCAN_H"},
    {SDL_SCANCODE_J, "SCAN_J"},            {SDL_SCANCODE_K, "SCAN_K"},
    {SDL_SCANCODE_L, "SCAN_L"},            {SDL_SCANCODE_SEMICOLON, "SCAN_SEMIDOT"},
    {SDL_SCANCODE_APOSTROPHE, "SCAN_QUOTE"}, {SDL_SCANCODE_GRAVE, "SCAN_TILDA"},
    {SDL_SCANCODE_LSHIFT, "SCAN_LSHIFT"},  {SDL_SCANCODE_BACKSLASH, "SCAN_BSLASH"},
    {SDL_SCANCODE_Z, "SCAN_Z"},            {SDL_SCANCODE_X, "SCAN_X"},
    {SDL_SCANCODE_C, "SCAN_C"},            {SDL_SCANCODE_V, "SCAN_V"},
    {SDL_SCANCODE_B, "SCAN_B"},            {SDL_SCANCODE_N, "SCAN_N"},
    {SDL_SCANCODE_M, "SCAN_M"},            {SDL_SCANCODE_COMMA, "SCAN_COMMA"},
    {SDL_SCANCODE_PERIOD, "SCAN_DOT"},     {SDL_SCANCODE_SLASH, "SCAN_SLASH"},
    {SDL_SCANCODE_RSHIFT, "SCAN_RSHIFT"},  {SDL_SCANCODE_KP_MULTIPLY, "SCAN_G_ASTERISK"},
    {SDL_SCANCODE_SPACE, "SCAN_BLANK"},    {SDL_SCANCODE_CAPSLOCK, "SCAN_CAPS"},
    {SDL_SCANCODE_F1, "SCAN_F1"},          {SDL_SCANCODE_F2, "SCAN_F2"},
    {SDL_SCANCODE_F3, "SCAN_F3"},          {SDL_SCANCODE_F4, "SCAN_F4"},
    {SDL_SCANCODE_F5, "SCAN_F5"},          {SDL_SCANCODE_F6, "SCAN_F6"},
    {SDL_SCANCODE_F7, "SCAN_F7"},          {SDL_SCANCODE_F8, "SCAN_F8"},
    {SDL_SCANCODE_F9, "SCAN_F9"},          {SDL_SCANCODE_F10, "SCAN_F10"},
    {SDL_SCANCODE_PAUSE, "SCAN_PAUSE"},    {SDL_SCANCODE_SCROLLLOCK, "SCAN_SLOCK"},
    {SDL_SCANCODE_KP_7, "SCAN_G_7"},       {SDL_SCANCODE_KP_8, "SCAN_G_8"},
    {SDL_SCANCODE_KP_9, "SCAN_G_9"},       {SDL_SCANCODE_KP_MINUS, "SCAN_G_SUB"},
    {SDL_SCANCODE_KP_4, "SCAN_G_4"},       {SDL_SCANCODE_KP_5, "SCAN_G_5"},
    {SDL_SCANCODE_KP_6, "SCAN_G_6"},       {SDL_SCANCODE_KP_PLUS, "SCAN_G_PLUS"},
    {SDL_SCANCODE_KP_1, "SCAN_G_1"},       {SDL_SCANCODE_KP_2, "SCAN_G_2"},
    {SDL_SCANCODE_KP_3, "SCAN_G_3"},       {SDL_SCANCODE_KP_0, "SCAN_G_0"},
    {SDL_SCANCODE_KP_PERIOD, "SCAN_W_DEL"}, {SDL_SCANCODE_F12, "SCAN_F12"},
    {SDL_SCANCODE_KP_ENTER, "SCAN_G_ENTER"}, {SDL_SCANCODE_RCTRL, "SCAN_RCTRL"},
    {SDL_SCANCODE_INSERT, "SCAN_G_INS"},   {SDL_SCANCODE_HOME, "SCAN_G_HOME"},
    {SDL_SCANCODE_PAGEUP, "SCAN_G_PGUP"},  {SDL_SCANCODE_DELETE, "SCAN_G_DEL"},
    {SDL_SCANCODE_END, "SCAN_G_END"},      {SDL_SCANCODE_PAGEDOWN, "SCAN_G_PGDN"},
    {SDL_SCANCODE_UP, "SCAN_G_UP"},        {SDL_SCANCODE_LEFT, "SCAN_G_LEFT"},
    {SDL_SCANCODE_DOWN, "SCAN_G_DOWN"},    {SDL_SCANCODE_RIGHT, "SCAN_G_RIGHT"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "SCAN_NUMLOCK"}, {SDL_SCANCODE_KP_DIVIDE, "SCAN_G_SLASH"},
    {SDL_SCANCODE_LALT, "SCAN_ALT"},       {SDL_SCANCODE_RALT, "SCAN_ALT"},
}};

// The keyboard's key positions by their names in web browsers' key events (the USB usage tables
// that SDL's scancodes follow): what the --trace lines print.
constexpr Row kCodeNames[] = {
    {SDL_SCANCODE_A, "KeyA"}, {SDL_SCANCODE_B, "KeyB"}, {SDL_SCANCODE_C, "KeyC"}, {SDL_SCANCODE_D, "KeyD"},
    {SDL_SCANCODE_E, "KeyE"}, {SDL_SCANCODE_F, "KeyF"}, {SDL_SCANCODE_G, "KeyG"}, {SDL_SCANCODE_H, "KeyH"},
    {SDL_SCANCODE_I, "KeyI"}, {SDL_SCANCODE_J, "KeyJ"}, {SDL_SCANCODE_K, "KeyK"}, {SDL_SCANCODE_L, "KeyL"},
    {SDL_SCANCODE_M, "KeyM"}, {SDL_SCANCODE_N, "KeyN"}, {SDL_SCANCODE_O, "KeyO"}, {SDL_SCANCODE_P, "KeyP"},
    {SDL_SCANCODE_Q, "KeyQ"}, {SDL_SCANCODE_R, "KeyR"}, {SDL_SCANCODE_S, "KeyS"}, {SDL_SCANCODE_T, "KeyT"},
    {SDL_SCANCODE_U, "KeyU"}, {SDL_SCANCODE_V, "KeyV"}, {SDL_SCANCODE_W, "KeyW"}, {SDL_SCANCODE_X, "KeyX"},
    {SDL_SCANCODE_Y, "KeyY"}, {SDL_SCANCODE_Z, "KeyZ"},
    {SDL_SCANCODE_1, "Digit1"}, {SDL_SCANCODE_2, "Digit2"}, {SDL_SCANCODE_3, "Digit3"}, {SDL_SCANCODE_4, "Digit4"},
    {SDL_SCANCODE_5, "Digit5"}, {SDL_SCANCODE_6, "Digit6"}, {SDL_SCANCODE_7, "Digit7"}, {SDL_SCANCODE_8, "Digit8"},
    {SDL_SCANCODE_9, "Digit9"}, {SDL_SCANCODE_0, "Digit0"},
    {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"}, {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Backslash"}, {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"}, {SDL_SCANCODE_GRAVE, "Backquote"}, {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"}, {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_F13, "F13"}, {SDL_SCANCODE_F14, "F14"}, {SDL_SCANCODE_F15, "F15"}, {SDL_SCANCODE_F16, "F16"},
    {SDL_SCANCODE_F17, "F17"}, {SDL_SCANCODE_F18, "F18"}, {SDL_SCANCODE_F19, "F19"}, {SDL_SCANCODE_F20, "F20"},
    {SDL_SCANCODE_F21, "F21"}, {SDL_SCANCODE_F22, "F22"}, {SDL_SCANCODE_F23, "F23"}, {SDL_SCANCODE_F24, "F24"},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"}, {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_PAUSE, "Pause"}, {SDL_SCANCODE_INSERT, "Insert"}, {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_PAGEUP, "PageUp"}, {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"}, {SDL_SCANCODE_RIGHT, "ArrowRight"}, {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_DOWN, "ArrowDown"}, {SDL_SCANCODE_UP, "ArrowUp"}, {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"}, {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"}, {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"}, {SDL_SCANCODE_KP_1, "Numpad1"}, {SDL_SCANCODE_KP_2, "Numpad2"},
    {SDL_SCANCODE_KP_3, "Numpad3"}, {SDL_SCANCODE_KP_4, "Numpad4"}, {SDL_SCANCODE_KP_5, "Numpad5"},
    {SDL_SCANCODE_KP_6, "Numpad6"}, {SDL_SCANCODE_KP_7, "Numpad7"}, {SDL_SCANCODE_KP_8, "Numpad8"},
    {SDL_SCANCODE_KP_9, "Numpad9"}, {SDL_SCANCODE_KP_0, "Numpad0"}, {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"}, {SDL_SCANCODE_APPLICATION, "ContextMenu"},
    {SDL_SCANCODE_POWER, "Power"}, {SDL_SCANCODE_KP_EQUALS, "NumpadEqual"}, {SDL_SCANCODE_HELP, "Help"},
    {SDL_SCANCODE_KP_COMMA, "NumpadComma"}, {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
    {SDL_SCANCODE_INTERNATIONAL2, "KanaMode"}, {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"},
    {SDL_SCANCODE_INTERNATIONAL4, "Convert"}, {SDL_SCANCODE_INTERNATIONAL5, "NonConvert"},
    {SDL_SCANCODE_LANG1, "Lang1"}, {SDL_SCANCODE_LANG2, "Lang2"},
    {SDL_SCANCODE_LCTRL, "ControlLeft"}, {SDL_SCANCODE_LSHIFT, "ShiftLeft"}, {SDL_SCANCODE_LALT, "AltLeft"},
    {SDL_SCANCODE_LGUI, "MetaLeft"}, {SDL_SCANCODE_RCTRL, "ControlRight"}, {SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDL_SCANCODE_RALT, "AltRight"}, {SDL_SCANCODE_RGUI, "MetaRight"},
    {SDL_SCANCODE_MUTE, "AudioVolumeMute"}, {SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
    {SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"}, {SDL_SCANCODE_AUDIONEXT, "MediaTrackNext"},
    {SDL_SCANCODE_AUDIOPREV, "MediaTrackPrevious"}, {SDL_SCANCODE_AUDIOSTOP, "MediaStop"},
    {SDL_SCANCODE_AUDIOPLAY, "MediaPlayPause"}, {SDL_SCANCODE_MEDIASELECT, "MediaSelect"},
    {SDL_SCANCODE_MAIL, "LaunchMail"}, {SDL_SCANCODE_CALCULATOR, "LaunchApp2"},
    {SDL_SCANCODE_COMPUTER, "LaunchApp1"}, {SDL_SCANCODE_AC_SEARCH, "BrowserSearch"},
    {SDL_SCANCODE_AC_HOME, "BrowserHome"}, {SDL_SCANCODE_AC_BACK, "BrowserBack"},
    {SDL_SCANCODE_AC_FORWARD, "BrowserForward"}, {SDL_SCANCODE_AC_STOP, "BrowserStop"},
    {SDL_SCANCODE_AC_REFRESH, "BrowserRefresh"}, {SDL_SCANCODE_AC_BOOKMARKS, "BrowserFavorites"},
    {SDL_SCANCODE_EJECT, "Eject"}, {SDL_SCANCODE_SLEEP, "Sleep"},
};

}  // namespace

// The shell's key capture compares the result with "SCAN_ALT" and otherwise hands it on as the key
// to bind, so the spelling in the table must stay as the bindings expect it. The two Enter keys
// keep separate names: SDL_SCANCODE_RETURN gives "SCAN_W_ENTER" and SDL_SCANCODE_KP_ENTER gives
// "SCAN_G_ENTER". The two Alt keys share one, so a binding cannot tell left from right.
std::optional<std::string_view> physical_key_scan_names(SDL_Scancode key) {
    // SDL_SCANCODE_UNKNOWN is zero, the value a std::array gives to rows left without an
    // initialiser. The 98 rows fill the array now, but if a row were taken out and the count left
    // at 98, the spare row would match an unknown key and return an empty name. This test keeps
    // that from happening, whatever the table holds.
    if (key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    // A plain walk over at most 98 rows, which is cheap enough for one key event. No scancode
    // stands in two rows, so the order of the rows does not change the result. A second row for
    // the same scancode would have no effect, because the first match returns.
    for (const auto& [code, name] : kRows)
        if (code == key) return name;
    // Reached for a real key without a row, such as F11 or Escape. The shell's key capture handles
    // Escape before it calls here, and swallows the other nameless keys without binding them.
    return std::nullopt;
}

// Works like the search above, but over the browser names, and covers more keys: F11, Escape and
// the media keys have names here and none in the SCAN_ table. The two Alt keys stay apart as
// "AltLeft" and "AltRight". A name from here must not be given to a key binding, since the
// spellings differ: the A key is "KeyA" here and "SCAN_A" there.
std::optional<std::string_view> physical_key_code_name(SDL_Scancode key) {
    // Two scancodes may give one name: SDL_SCANCODE_BACKSLASH and SDL_SCANCODE_NONUSHASH both give
    // "Backslash". The name therefore cannot be turned back into a single scancode. The array
    // takes its size from its initialiser, so a new row needs no count changed, unlike the SCAN_
    // table with its fixed 98.
    for (const auto& [code, name] : kCodeNames)
        if (code == key) return name;
    // SDL_SCANCODE_UNKNOWN also ends here: no row holds it and this array has no spare rows, so
    // the search needs no test for it beforehand.
    return std::nullopt;
}

// The button is SDL's own number as a mouse event carries it, not a bit mask made with SDL_BUTTON.
// The result has the same form as a key's name, so that the controls screen can bind a mouse
// button through the same call as a key.
std::optional<std::string_view> mouse_button_scan_names(std::uint8_t button) {
    // SDL numbers the buttons left 1, middle 2 and right 3. The cases go by the constants, so a
    // right click, number 3, gives "SCAN_RMOUSE" and not the middle button's name.
    switch (button) {
        case SDL_BUTTON_LEFT: return "SCAN_LMOUSE";
        case SDL_BUTTON_RIGHT: return "SCAN_RMOUSE";
        case SDL_BUTTON_MIDDLE: return "SCAN_MMOUSE";
        // Side buttons, numbered 4 and up in SDL, have no name and so cannot be bound. While the
        // controls screen waits for a key, the caller still consumes such a press, and the wait
        // goes on.
        default: return std::nullopt;
    }
}

}  // namespace halvore::app

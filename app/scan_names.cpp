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

}  // namespace

std::optional<std::string_view> physical_key_scan_names(SDL_Scancode key) {
    if (key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    for (const auto& [code, name] : kRows)
        if (code == key) return name;
    return std::nullopt;
}

std::optional<std::string_view> mouse_button_scan_names(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return "SCAN_LMOUSE";
        case SDL_BUTTON_RIGHT: return "SCAN_RMOUSE";
        case SDL_BUTTON_MIDDLE: return "SCAN_MMOUSE";
        default: return std::nullopt;
    }
}

}  // namespace halvore::app

/*
 * Holds the fixed tables of commands, key names and short help texts as compile-time constants,
 * and answers lookups over them by walking each table from its start. Names are the link between
 * the tables: a command row stores its default keys as key names, and the label table turns such a
 * name into the text a player can read. Every result is a view, span or pointer into constant
 * data, so callers may keep it for the whole run and there is nothing to initialise first. A name
 * that is not found yields a null pointer or an empty optional, not an error.
 */
#include "world/keys/tables.hpp"

#include <array>

namespace halvore::world::keys {
namespace {

using enum Page;

// Each row gives the command's name, its two default key slots, its control page and its help
// text. An empty second slot makes default_keys() one entry long: OWN_WALK_STRAIGHT yields only
// SCAN_Q, while CMD_OBJ_STOP yields SCAN_G_SLASH and SCAN_SLASH. No default key occurs twice
// within one page, but HqMode rows do reuse keys of the Human and Warbots pages, such as
// SCAN_COMMA for turning the hull and for turning a building. Every default key named here also
// has a row in kKeyLabels, so keep that true when changing one, or its label lookup finds nothing.
constexpr CommandRow kCommands[] = {
    {"CMD_OBJ_MOVE_FORWARD", {"SCAN_W", "SCAN_G_UP"}, Human, "Walk or drive forward"},
    {"CMD_OBJ_MOVE_BACKWARD", {"SCAN_S", "SCAN_G_DOWN"}, Human, "Walk or drive back"},
    {"CMD_OBJ_MOVE_LEFT", {"SCAN_A", "SCAN_G_LEFT"}, Human, "Sidestep left"},
    {"CMD_OBJ_MOVE_RIGHT", {"SCAN_D", "SCAN_G_RIGHT"}, Human, "Sidestep right"},
    {"OWN_WALK_STRAIGHT", {"SCAN_Q", ""}, Human, "Walk straight on by yourself, and stop"},
    {"CMD_OBJ_SPEED_MORE", {"SCAN_G_PLUS", "SCAN_W_PLUS"}, Human, "Faster, and keep that speed"},
    {"CMD_OBJ_SPEED_LESS", {"SCAN_G_SUB", "SCAN_W_SUB"}, Human, "Slower, and then backwards"},
    {"CMD_OBJ_SPEED_MAX", {"SCAN_G_ASTERISK", "SCAN_BS"}, Human, "Full speed ahead"},
    {"CMD_OBJ_STOP", {"SCAN_G_SLASH", "SCAN_SLASH"}, Human, "Stop"},
    {"OWN_LOOK_AROUND", {"SCAN_LSHIFT", ""}, Human, "Look around with the mouse while held"},
    {"CMD_FIRE_SELECTED_CONT", {"SCAN_LMOUSE", ""}, Human, "Fire the weapons that are on"},
    {"CMD_SELECT_ALL_WEAPON", {"SCAN_W_0", ""}, Human, "Every weapon on"},
    {"CMD_SELECT_WEAPON_1", {"SCAN_W_1", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_2", {"SCAN_W_2", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_3", {"SCAN_W_3", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_4", {"SCAN_W_4", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_5", {"SCAN_W_5", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_6", {"SCAN_W_6", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_7", {"SCAN_W_7", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_SELECT_WEAPON_8", {"SCAN_W_8", ""}, Human, "Weapon 1 to 8, on or off"},
    {"CMD_REPAIRSYS_ON", {"SCAN_G", ""}, Human, "Repair system, on or off"},
    {"CMD_CAMOUFLAGE_WEAR", {"SCAN_H", ""}, Human, "Camouflage, on or off"},
    {"CMD_CAMERA_INFRARED", {"SCAN_N", ""}, Human, "Infrared, on or off"},
    {"CMD_PILOT_OUTER_CAMERA", {"SCAN_C", ""}, Warbots, "See yourself from outside; again for the next place"},
    {"CMD_ENTER_STATE", {"SCAN_W_ENTER", ""}, Warbots, "Take a neutral warbot, or get into one of yours"},
    {"CMD_PILOT_AIM_TARGET", {"SCAN_RMOUSE", ""}, Warbots, "Target what you are looking at"},
    {"CMD_PILOT_SELECT_TARGET", {"SCAN_TAB", ""}, Warbots, "Target the next unit on the radar"},
    {"CMD_PILOT_SELECT_ENEMY", {"SCAN_E", ""}, Warbots, "Target the next or nearest enemy"},
    {"CMD_PILOT_SELECT_FRIEND", {"SCAN_T", ""}, Warbots, "Target the next or nearest friend"},
    {"CMD_PILOT_WINGMAN_MENU", {"SCAN_TILDA", ""}, Warbots, "Give your wingmen an order"},
    {"CMD_OBJ_TURN_LEFT", {"SCAN_COMMA", ""}, Human, "Turn the hull left, the turret lock off"},
    {"CMD_OBJ_TURN_RIGHT", {"SCAN_DOT", ""}, Human, "Turn the hull right, the turret lock off"},
    {"CMD_TURRET_CENTER", {"SCAN_G_5", "SCAN_X"}, Human, "Turret lock, on or off"},
    {"CMD_OBJ_MOVE_UP", {"SCAN_R", "SCAN_G_PGUP"}, Human, "Climb"},
    {"CMD_OBJ_MOVE_DOWN", {"SCAN_F", "SCAN_G_PGDN"}, Human, "Sink"},
    {"CMD_PILOT_AUTO_DRIVER", {"SCAN_Y", ""}, Warbots, "Who drives"},
    {"CMD_PILOT_ZOOM_MODE", {"SCAN_Z", ""}, Miscellaneous, "Zoom in and out"},
    {"CMD_PILOT_HQ_MOVE_FORWARD", {"SCAN_G_UP", ""}, HqMode, "Camera forward"},
    {"CMD_PILOT_HQ_MOVE_BACKWARD", {"SCAN_G_DOWN", ""}, HqMode, "Camera back"},
    {"CMD_PILOT_HQ_MOVE_LEFT", {"SCAN_G_LEFT", ""}, HqMode, "Camera left"},
    {"CMD_PILOT_HQ_MOVE_RIGHT", {"SCAN_G_RIGHT", ""}, HqMode, "Camera right"},
    {"CMD_PILOT_HQ_MOVE_UP", {"SCAN_G_PGUP", ""}, HqMode, "Camera up"},
    {"CMD_PILOT_HQ_MOVE_DOWN", {"SCAN_G_PGDN", ""}, HqMode, "Camera down"},
    {"CMD_PILOT_BASE_ROTLEFT", {"SCAN_COMMA", ""}, HqMode, "Turn the building you are placing left"},
    {"CMD_PILOT_BASE_ROTRIGHT", {"SCAN_DOT", ""}, HqMode, "Turn the building you are placing right"},
    {"OWN_PAGE_UNITS", {"SCAN_W", ""}, HqMode, "The page of warbots"},
    {"OWN_PAGE_TRANSPORTS", {"SCAN_C", ""}, HqMode, "The page of transports"},
    {"OWN_PAGE_BUILDERS", {"SCAN_B", ""}, HqMode, "The page of builders"},
    {"OWN_PAGE_RESEARCH", {"SCAN_R", ""}, HqMode, "The research centre's page"},
    {"OWN_PAGE_FACTORY", {"SCAN_P", ""}, HqMode, "The factory's page"},
    {"CMD_PILOT_SATELLITE_MAP", {"SCAN_M", ""}, Miscellaneous, "Satellite map"},
    {"CMD_INC_MAP_ALPHA", {"SCAN_RBRACKET", ""}, Miscellaneous, "The map less see-through"},
    {"CMD_DEC_MAP_ALPHA", {"SCAN_LBRACKET", ""}, Miscellaneous, "The map more see-through"},
    {"CMD_PILOT_MISSION_OBJ", {"SCAN_F12", ""}, Miscellaneous, "Mission objectives"},
    {"CMD_PAGER", {"SCAN_F2", ""}, Miscellaneous, "Hide the message at the top, or show it again"},
    {"CMD_HELP", {"SCAN_F1", ""}, Miscellaneous, "Help: the mission, the keys and every message so far"},
    {"CMD_GAME_MENU", {"SCAN_F3", ""}, Miscellaneous, "Game menu"},
    {"CMD_QUICK_SAVE", {"SCAN_F7", "SCAN_K"}, Miscellaneous, "Quick save"},
    {"CMD_QUICK_LOAD", {"SCAN_F8", "SCAN_O"}, Miscellaneous, "Quick load"},
};
// Adding or dropping a command stops the build until this count is changed too, so a row cannot go
// missing unnoticed.
static_assert(std::size(kCommands) == 59);

// Pairs the name that bindings use with the text shown for it. The label cannot be worked out from
// the name's prefix: SCAN_G_1 is "Keypad 1" but SCAN_G_HOME is plain "Home", and SCAN_W_PLUS is
// "=". SCAN_NULL, the name that stands for no key, has no row on purpose of the lookup: asking for
// its label gives none. The order of the rows is what key_label_table() hands out, so moving a row
// changes what callers see.
constexpr KeyLabel kKeyLabels[] = {
    {"SCAN_W_1", "1"}, {"SCAN_W_2", "2"}, {"SCAN_W_3", "3"}, {"SCAN_W_4", "4"}, {"SCAN_W_5", "5"},
    {"SCAN_W_6", "6"}, {"SCAN_W_7", "7"}, {"SCAN_W_8", "8"}, {"SCAN_W_9", "9"}, {"SCAN_W_0", "0"},
    {"SCAN_W_SUB", "-"}, {"SCAN_W_PLUS", "="}, {"SCAN_BS", "Backspace"}, {"SCAN_TAB", "Tab"},
    {"SCAN_Q", "Q"}, {"SCAN_W", "W"}, {"SCAN_E", "E"}, {"SCAN_R", "R"}, {"SCAN_T", "T"}, {"SCAN_Y", "Y"},
    {"SCAN_U", "U"}, {"SCAN_I", "I"}, {"SCAN_O", "O"}, {"SCAN_P", "P"}, {"SCAN_LBRACKET", "["},
    {"SCAN_RBRACKET", "]"}, {"SCAN_W_ENTER", "Enter"}, {"SCAN_LCTRL", "Left Ctrl"}, {"SCAN_A", "A"},
    {"SCAN_S", "S"}, {"SCAN_D", "D"}, {"SCAN_F", "F"}, {"SCAN_G", "G"}, {"SCAN_H", "H"}, {"SCAN_J", "J"},
    {"SCAN_K", "K"}, {"SCAN_L", "L"}, {"SCAN_SEMIDOT", ";"}, {"SCAN_QUOTE", "'"}, {"SCAN_TILDA", "~"},
    {"SCAN_LSHIFT", "Left Shift"}, {"SCAN_BSLASH", "\\"}, {"SCAN_Z", "Z"}, {"SCAN_X", "X"}, {"SCAN_C", "C"},
    {"SCAN_V", "V"}, {"SCAN_B", "B"}, {"SCAN_N", "N"}, {"SCAN_M", "M"}, {"SCAN_COMMA", ","}, {"SCAN_DOT", "."},
    {"SCAN_SLASH", "/"}, {"SCAN_RSHIFT", "Right Shift"}, {"SCAN_G_ASTERISK", "Keypad *"}, {"SCAN_BLANK", "Space"},
    {"SCAN_CAPS", "Caps Lock"}, {"SCAN_F1", "F1"}, {"SCAN_F2", "F2"}, {"SCAN_F3", "F3"}, {"SCAN_F4", "F4"},
    {"SCAN_F5", "F5"}, {"SCAN_F6", "F6"}, {"SCAN_F7", "F7"}, {"SCAN_F8", "F8"}, {"SCAN_F9", "F9"},
    {"SCAN_F10", "F10"}, {"SCAN_PAUSE", "Pause"}, {"SCAN_SLOCK", "Scroll Lock"}, {"SCAN_G_7", "Keypad 7"},
    {"SCAN_G_8", "Keypad 8"}, {"SCAN_G_9", "Keypad 9"}, {"SCAN_G_SUB", "Keypad -"}, {"SCAN_G_4", "Keypad 4"},
    {"SCAN_G_5", "Keypad 5"}, {"SCAN_G_6", "Keypad 6"}, {"SCAN_G_PLUS", "Keypad +"}, {"SCAN_G_1", "Keypad 1"},
    {"SCAN_G_2", "Keypad 2"}, {"SCAN_G_3", "Keypad 3"}, {"SCAN_G_0", "Keypad 0"}, {"SCAN_W_DEL", "Keypad ."},
    {"SCAN_F12", "F12"}, {"SCAN_G_ENTER", "Keypad Enter"}, {"SCAN_RCTRL", "Right Ctrl"}, {"SCAN_G_INS", "Insert"},
    {"SCAN_G_HOME", "Home"}, {"SCAN_G_PGUP", "Page Up"}, {"SCAN_G_DEL", "Delete"}, {"SCAN_G_END", "End"},
    {"SCAN_G_PGDN", "Page Down"}, {"SCAN_G_UP", "Up"}, {"SCAN_G_LEFT", "Left"}, {"SCAN_G_DOWN", "Down"},
    {"SCAN_G_RIGHT", "Right"}, {"SCAN_NUMLOCK", "Num Lock"}, {"SCAN_G_SLASH", "Keypad /"},
    {"SCAN_LMOUSE", "Left mouse button"}, {"SCAN_RMOUSE", "Right mouse button"},
    {"SCAN_MMOUSE", "Middle mouse button"}, {"SCAN_ALT", "Alt"},
};
// Ties the table to the count that the header promises; the two have to change together.
static_assert(std::size(kKeyLabels) == 100);

// One entry for each command in kCommands whose name starts with "OWN_". The size is written out,
// so an eighth entry needs the 7 raised, and a removed one needs it lowered: otherwise the array
// is filled up with an empty pair, and an empty command name would then find an empty text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kOwnShortHelp{{
    {"OWN_WALK_STRAIGHT", "Walk straight on/off"},
    {"OWN_LOOK_AROUND", "Look around with mouse"},
    {"OWN_PAGE_UNITS", "Page of warbots"},
    {"OWN_PAGE_TRANSPORTS", "Page of transports"},
    {"OWN_PAGE_BUILDERS", "Page of builders"},
    {"OWN_PAGE_RESEARCH", "Page of research"},
    {"OWN_PAGE_FACTORY", "Page of factory"},
}};

}  // namespace

// The switch has no default case, so a compiler that checks enum switches can point out a page
// added to the enum without texts here.
PageInfo page_info(Page page) {
    switch (page) {
        case Page::Human: return {"Human", "HUMAN CONTROLS", "hero_btn"};
        case Page::Warbots: return {"Warbots", "WARBOT CONTROLS", "grbot_btn"};
        case Page::HqMode: return {"HQ-mode", "HQ-MODE CONTROLS", "flybot_btn"};
        case Page::Miscellaneous: return {"Miscellaneous", "MISCELLANEOUS CONTROLS", "othbot_btn"};
    }
    // Reached only by a value outside the four enumerators, such as one cast from a stored number;
    // all three texts are then empty.
    return {};
}

std::span<const CommandRow> command_table() { return kCommands; }

// The comparison is exact, upper and lower case included, unlike the matching of ini keys. The
// pointer leads into the table itself, so it stays valid and must not be freed.
const CommandRow* command_row(std::string_view name) {
    for (const auto& row : kCommands)
        if (row.name == name) return &row;
    return nullptr;
}

// Decides by the name's prefix alone and does not look into kCommands, so a name without a row
// gets an answer as well. OWN_PAGE_UNITS gives SCAN_ALT, which makes its default Alt together with
// W, whereas CMD_OBJ_MOVE_FORWARD gives SCAN_NULL and uses W alone. A new page command has to keep
// the prefix to get Alt.
std::string_view default_hold_key(std::string_view command) {
    return command.starts_with("OWN_PAGE_") ? std::string_view("SCAN_ALT") : kNoKey;
}

std::span<const KeyLabel> key_label_table() { return kKeyLabels; }

// Looks up the key's name, not its label: "SCAN_BS" gives "Backspace", while "Backspace" gives
// none.
std::optional<std::string_view> table_key_label(std::string_view name) {
    for (const auto& k : kKeyLabels)
        if (k.name == name) return k.label;
    return std::nullopt;
}

// Commands outside kOwnShortHelp give none, even those with a row and a help text in kCommands, so
// the caller needs another source for them.
std::optional<std::string_view> own_short_help(std::string_view command) {
    for (const auto& [name, text] : kOwnShortHelp)
        if (name == command) return text;
    return std::nullopt;
}

}  // namespace halvore::world::keys

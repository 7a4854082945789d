/*
 * Turns words from action lines and building records into numbers by scanning small constant
 * tables from front to back. The overloads that take an Action pass one of its fields on to the
 * text versions, so both forms give the same answer. A word that matches nothing is an ordinary
 * result, and each lookup has its own way to report it.
 */
#include "formats/control_names.hpp"

#include <array>
#include <utility>

namespace halvore::formats {
namespace {

// The first match wins, so a key entered twice would answer with its earlier value. A miss stays
// an empty optional, which lets each caller choose its own default.
template <class V, std::size_t N>
std::optional<V> lookup(const std::array<std::pair<std::string_view, V>, N>& table, std::string_view name) {
    for (const auto& [key, value] : table)
        if (key == name) return value;
    return std::nullopt;
}

// Several names share a value: CIS_SINGLEFIGHT and CIS_MANUALTRACE both give 512, so a value
// cannot be turned back into one name. MAN_WRAP and CIS_SWITCHOFF give 0, the same answer as an
// unknown name.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 17> control_states{{
    {"MAN_WRAP", 0},
    {"MAN_NOTWRAP", 1},
    {"CIS_SWITCHOFF", 0},
    {"CIS_SWITCHON", 32},
    {"CIS_SWITCH_INV", 64},
    {"CIS_ANGLETRACE", 256},
    {"CIS_CONTINUEFIGHT", 256},
    {"CIS_TURRETCONTROL", 256},
    {"CIS_MANUALCONTROL", 512},
    {"CIS_MANUALTRACE", 512},
    {"CIS_SINGLEFIGHT", 512},
    {"CIS_GROUPFIGHT", 1024},
    {"CIS_POINTTRACE", 1024},
    {"CIS_INFRARED_ON", 4096},
    {"CIS_INFRARED_OFF", 8192},
    {"CIS_CHAMELEON_INV", 16384},
    {"CIS_INFRARED_INV", 16384},
}};

// A command's number is its position here: MCMD_STATE is 1 and MCMD_LOCK is 21. Sorting the list
// or inserting in the middle would renumber the commands after that place.
constexpr std::array<std::string_view, 22> machine_commands{
    "MCMD_DUMMY",  "MCMD_STATE", "MCMD_ROTATE_X", "MCMD_ROTATE_Y",    "MCMD_ROTATE_Z", "MCMD_ANGLE_X",
    "MCMD_ANGLE_Y", "MCMD_FORWARD", "MCMD_BACK",   "MCMD_LEFT",        "MCMD_RIGHT",    "MCMD_UP",
    "MCMD_DOWN",   "MCMD_SELECT", "MCMD_SELECT_NEXT", "MCMD_TABLE",   "MCMD_ANGLE_Z",  "MCMD_MISSILE",
    "MCMD_FIRE_ALL", "MCMD_WALK_F", "MCMD_WALK_B",  "MCMD_LOCK",
};

// The numbers have gaps (5 to 8, 13 to 15), so they are stored and not taken from the position.
// None is 0, which leaves 0 free to mean unknown.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 13> controller_classes{{
    {"CICLS_TURRET", 1},
    {"CICLS_MULTIGUN", 2},
    {"CICLS_SIMPLE", 3},
    {"CICLS_CAMERA", 4},
    {"CICLS_ENGINE", 5},
    {"CICLS_RADAR", 8},
    {"CICLS_FIGHTSHIELD", 9},
    {"CICLS_DETECTSHIELD", 10},
    {"CICLS_ELEVATOR", 11},
    {"CICLS_DOOR", 12},
    {"CICLS_COMPUTER", 13},
    {"CICLS_REPAIRSYS", 15},
    {"CICLS_POWERSTOR", 19},
}};

// Each value is the top bit 0x80000000 together with one bit of the kind's own.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> building_kinds{{
    {"Generator", 0x80000002},
    {"Mine", 0x80000004},
    {"Storage", 0x80000008},
    {"Plant", 0x80000010},
    {"Hangar", 0x80000040},
    {"MainTeleport", 0x80000200},
    {"Institute", 0x80000400},
    {"Bunker_Small", 0x80010000},
    {"Bunker_Medium", 0x80020000},
    {"Bunker_Large", 0x80040000},
    {"Tower_Medium", 0x80100000},
    {"Tower_Large", 0x80200000},
}};

}  // namespace

std::uint32_t control_state_flags(std::string_view state) { return lookup(control_states, state).value_or(0); }

std::int32_t machine_command_index(std::string_view command) {
    for (std::size_t i = 0; i < machine_commands.size(); ++i)
        if (machine_commands[i] == command) return static_cast<std::int32_t>(i);
    // 0 cannot stand for a miss here, as it is the index of MCMD_DUMMY.
    return -1;
}

std::int32_t controller_class_index(std::string_view target) { return lookup(controller_classes, target).value_or(0); }

std::uint32_t control_state_flags(const Action& action) { return control_state_flags(action.state); }
std::int32_t machine_command_index(const Action& action) { return machine_command_index(action.command); }
std::int32_t controller_class_index(const Action& action) { return controller_class_index(action.target); }

std::optional<std::uint32_t> building_kind_flag(std::string_view type_name) { return lookup(building_kinds, type_name); }

}  // namespace halvore::formats

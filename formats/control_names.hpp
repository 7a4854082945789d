#pragma once
// The fixed tables that turn the upper-case words of the action tables and object records into
// numbers: control states, machine commands, controller classes and building kinds. Lookups
// compare whole texts byte for byte (case matters, nothing is trimmed) and never fail.
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/lines.hpp"

namespace halvore::formats {

// Each takes the text of the matching column of an action line (its state, command or target).
// The flag value of a control state; 0 for a name outside the table.
std::uint32_t control_state_flags(std::string_view state);
// The index of a machine command; -1 for a name outside the table.
std::int32_t machine_command_index(std::string_view command);
// The class number of a controller class; 0 for a name outside the table.
std::int32_t controller_class_index(std::string_view target);
// The same lookups of an action's state, command and target.
std::uint32_t control_state_flags(const Action& action);
std::int32_t machine_command_index(const Action& action);
std::int32_t controller_class_index(const Action& action);
// The flag word of a building type name.
std::optional<std::uint32_t> building_kind_flag(std::string_view type_name);

}  // namespace halvore::formats

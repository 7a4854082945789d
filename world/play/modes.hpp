#pragma once
// The player's mode stack and every move on it. `modes` of Play is a stack whose bottom is OnFoot
// and whose last entry is the current mode; leaving a mode returns to the one below. The bottom
// entry is never left, so the stack is never empty through these operations (a stack found empty
// is treated as [OnFoot]).
//
// `driving` is present exactly while the hero sits in a robot, drives one from the HQ or mans a
// building: entering a robot, driving from the HQ and manning take the controls; leaving Driving
// or Manual, and making a driven command robot the HQ, let them go; popping HqCommand back onto a
// Driving entry takes them again.
//
// Modes whose object is gone (its combat target dead, or no target at all) are left after every
// pop that shortened the stack, until one does not.
#include <cstdint>
#include <optional>

#include "world/play/play.hpp"

namespace halvore::world {

// The topmost entry that is not GameMenu; OnFoot when there is none.
Mode active_mode(const Play& play);
// The top entry; OnFoot on an empty stack.
Mode top_mode(const Play& play);

bool is_command_robot(const Play& play, std::uint64_t id);
// The seat is the camera mount; none, or a node its part's life lists as destroyed, is no seat.
bool pilot_seat_intact(const Robot& robot, const sim::Target& target);
// An object without a combat target, or whose target is not alive.
bool object_dead(const Play& play, std::uint64_t id);

bool can_board_robot(const Play& play, std::uint64_t id);
bool take_robot_controls(Play& play, std::uint64_t id, bool telepresence);
void release_driving(Play& play);
bool enter_robot(Play& play, std::uint64_t id);
bool claim_neutral_robot(Play& play);
bool enter_hq_mode(Play& play, std::uint64_t id);
void follow_with_command_camera(Play& play, std::uint64_t id);
void enter_command_mode(Play& play, std::uint64_t id);
bool enter_manual_mode(Play& play, std::uint64_t id);
// The world step's entry into a plant's or an institute's screen.
void enter_factory_mode(Play& play, std::uint64_t id);
// What drive_robot_from_hq asks before it changes anything: a command mode on top and a live
// robot of the player, listed, whose steering device stands and who is not on a recovery order.
bool drive_from_hq_accepts(const Play& play, std::uint64_t id);
bool drive_robot_from_hq(Play& play, std::uint64_t id, std::uint8_t driver);
// A machine record, a live target and an intact camera seat: the building can be seen from inside.
bool viewable_from_inside(const Play& play, std::uint64_t id);
bool get_out_of_robot(Play& play);

// Leaves the top mode; false, changing nothing, on the bottom entry.
bool pop_mode(Play& play);
// After a pop that shortened the stack: the modes of dead objects on top are left.
void leave_dead_modes(Play& play, std::size_t before);
bool leave_current_mode(Play& play);
void clear_mode_stack(Play& play);
bool toggle_game_menu(Play& play);

}  // namespace halvore::world

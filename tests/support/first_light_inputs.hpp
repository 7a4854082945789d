#pragma once
// "First light" won through the player's inputs alone, as a --keys script (world time in ms): the
// mouse turns the hero right toward the strider, T twice (once the radar has named a neutral)
// targets it, W walks up to it and Enter boards it. Boarding centres the strider's aim, and with its
// turret locked the body would turn to where its own gunner last aimed; keypad 5 in the same step
// unlocks the turret, so the body keeps its heading, roughly toward the raiders' tower. The mouse
// turns the turret onto the tower and sets the cannon's elevation (one full-size move, then a
// finer one), W walks on a little, Tab targets the tower and the left button fires until it
// falls, about 14 s in. With --play-on, W then walks the strider on after the win.
// The window plays the same script: the entries are in time order (it replays them in order), each
// mouse move comes alone and 300 ms from the next (a frame hands the world at most 250 ms, so each
// gets a step of its own), and the run wins with the keys up to half a second ahead of the world
// (the window's key clock starts before the mission is loaded). Setting off later than 1.8 s
// keeps the raiders' scout from turning its fire on the strider.
#include <string_view>

namespace halvore::test {

inline constexpr std::string_view kFirstLightWonByInputs =
    "100:mouse:175:0,1800:SCAN_W+,2000:SCAN_T,3000:SCAN_T,8100:SCAN_W-,8500:SCAN_W_ENTER,8500:SCAN_G_5,"
    "8800:mouse:29:0,9300:SCAN_W+,9500:SCAN_TAB,9600:mouse:0:200,9900:mouse:0:75,"
    "10000:SCAN_LMOUSE+,10500:SCAN_W-,14600:SCAN_LMOUSE-,15000:SCAN_W+";

}  // namespace halvore::test

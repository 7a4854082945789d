#pragma once
// "First light" won through the player's inputs alone, as a --keys script (world time in ms): the
// mouse turns the hero right toward the strider, T twice (once the radar has named a neutral)
// targets it, W walks up to it and Enter boards it. The raiders' scout then fires at the strider
// about every 1.4 s, and a hit on its turret costs its camera, so in the same step keypad 5 frees
// the turret (boarding centres the aim; freed, the body keeps its heading) and A starts a
// sidestep held to the end: the scout aims where the strider stands and its shots pass behind.
// The turret keeps its heading while the body walks sideways. The mouse turns it onto the
// raiders' tower and sets the cannon's elevation (one full-size move, then a finer one), Tab
// targets the tower and the left button fires. The cannon keeps the cadence of the strider's own
// gunner's last shot, so its shells leave at fixed moments and from fixed places along the
// sidestep; before each of the next shells a small move turns the turret after the tower's
// bearing. Three shells bring the tower down, about 14 s in (a fourth is spare). With --play-on,
// W then walks the strider on after the win.
// The window plays the same script: the entries are in time order (it replays them in order, and
// entries of one time in one frame), each mouse move comes alone and 300 ms from the next (a frame
// hands the world at most 250 ms, so each gets a step of its own), and the run wins with the keys
// up to half a second ahead of the world (the window's key clock starts before the mission is
// loaded). Boarding between 8.0 s and 8.65 s of world time finds the strider on one heading and
// its cannon's cadence set, which the aim relies on.
#include <string_view>

namespace halvore::test {

inline constexpr std::string_view kFirstLightWonByInputs =
    "100:mouse:175:0,1800:SCAN_W+,2000:SCAN_T,3000:SCAN_T,8100:SCAN_W-,8520:SCAN_W_ENTER,8520:SCAN_G_5,"
    "8520:SCAN_A+,8700:mouse:34.5:200,9000:mouse:0:75,9100:SCAN_TAB,9200:SCAN_LMOUSE+,10200:mouse:11:0,"
    "11500:mouse:11:0,12800:mouse:11:0,14700:SCAN_LMOUSE-,15000:SCAN_W+";

}  // namespace halvore::test

#pragma once
// "First light" won through the player's inputs alone, as a --keys script (world time in ms): the
// mouse turns the hero right toward the strider, D sidesteps, T twice (once the radar has named a neutral) targets the strider, W walks
// up to it and Enter boards it; the strider walks on toward the raiders' tower, Tab targets the
// tower, the mouse raises the aim and the left button fires until the tower falls, about 14 s in.
// With --play-on, W then walks the strider on after the win.
#include <string_view>

namespace halvore::test {

inline constexpr std::string_view kFirstLightWonByInputs =
    "100:mouse:175:0,2000:SCAN_T,3000:SCAN_T,500:SCAN_D+,800:SCAN_D-,1000:SCAN_W+,8400:SCAN_W-,8500:SCAN_W_ENTER,"
    "9000:SCAN_W_ENTER,9300:SCAN_W+,9500:SCAN_TAB,9600:mouse:0:-20,10000:SCAN_LMOUSE+,10500:SCAN_W-,"
    "14600:SCAN_LMOUSE-,15000:SCAN_W+";

}  // namespace halvore::test

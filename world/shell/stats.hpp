#pragma once
// The five short texts of a design's statistics: masses, speed, defence and offence as shares of
// their rating ranges, and length.
#include <array>
#include <string>

namespace halvore::world {

// stats: the design's eight statistics; the 1st, 2nd, 3rd, 4th, 5th and 8th are the two masses
// (kg), speed (m/s), defence, offence and length (m).
std::array<std::string, 5> format_design_stats(const std::array<float, 8>& stats, float offence_low,
                                               float offence_high, float defence_low, float defence_high);

}  // namespace halvore::world

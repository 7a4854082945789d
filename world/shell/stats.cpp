/*
 * Turns a design's raw statistics into five short display texts, rounding each figure to a whole
 * number and clamping defence and offence to percentages of their ranges.
 */
#include "world/shell/stats.hpp"

#include <cmath>

#include <fmt/format.h>

#include "platform/arith.hpp"

namespace halvore::world {

namespace {

// Nearest integer, halves to even; not a number gives 0.
std::int64_t nearest(double x) {
    if (std::isnan(x)) return 0;
    return platform::saturate_cast<std::int64_t>(platform::round_half_even(x));
}

std::int64_t percent(float value, float low, float high) {
    if (!(value > low)) return 0;
    if (!(value < high)) return 100;
    const float factor = 100.0f / (high - low);
    return nearest(static_cast<double>((value - low) * factor));
}

}  // namespace

std::array<std::string, 5> format_design_stats(const std::array<float, 8>& stats, float offence_low,
                                               float offence_high, float defence_low, float defence_high) {
    const float mass_a = stats[0], mass_b = stats[1], speed = stats[2], defence = stats[3], offence = stats[4],
                length = stats[7];
    return {
        fmt::format("{} / {} t", nearest(mass_a * 0.001), nearest(mass_b * 0.001)),
        fmt::format("{} kph", nearest(speed * 3.6)),
        fmt::format("{} %", percent(defence, defence_low, defence_high)),
        fmt::format("{} %", percent(offence, offence_low, offence_high)),
        fmt::format("{} m", nearest(length)),
    };
}

}  // namespace halvore::world

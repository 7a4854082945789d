/*
 * Gathers the gap before each frame and the work in it, and turns them into one line of statistics
 * about once a second. frame_time_line fills the two lists in FrameClock, and summary reads them
 * through percentile when the period closes.
 */
#include "app/frame_times.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "platform/arith.hpp"

namespace halvore::app {

// Sorts a copy, so ms keeps its measured order. For five entries q = 0.5 gives ceil(2.5) = 3, the
// third smallest; for 60 entries q = 0.99 gives ceil(59.4) = 60, the largest.
double FrameTimes::percentile(double q) const {
    std::vector<double> sorted = ms;
    // Durations are never NaN, but a sort key must be total.
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return platform::total_order_less(a, b); });
    const auto k = platform::saturate_cast<std::uint64_t>(std::ceil(q * static_cast<double>(sorted.size())));
    // k is 0 for an empty list or q = 0, and subtracting 1 would wrap round.
    const std::uint64_t index = k == 0 ? 0 : k - 1;
    return index < sorted.size() ? sorted[static_cast<std::size_t>(index)] : 0.0;
}

std::string FrameTimes::summary() const {
    return fmt::format("median {:.1f} ms, 99 in 100 within {:.1f}, worst {:.1f}", percentile(0.5), percentile(0.99),
                       percentile(1.0));
}

namespace {

double ms_or_zero(std::chrono::steady_clock::duration d) {
    // A wait longer than the frame itself would give a negative time; it counts as 0.
    return std::max(0.0, std::chrono::duration<double, std::milli>(d).count());
}

}  // namespace

std::optional<std::string> frame_time_line(FrameClock& clock, FrameClock::Time frame_start,
                                           std::chrono::steady_clock::duration acquire_wait, FrameClock::Time now) {
    clock.work.push(ms_or_zero((now - frame_start) - acquire_wait));
    // The first frame has no gap to measure, so the first period holds one interval fewer than
    // work entries.
    if (clock.last_frame_at) clock.intervals.push(ms_or_zero(frame_start - *clock.last_frame_at));
    clock.last_frame_at = frame_start;
    if (!clock.period_start) clock.period_start = frame_start;
    // The frame that completes the second is already in both lists and is counted in the period it
    // closes.
    if (frame_start - *clock.period_start < std::chrono::seconds(1)) return std::nullopt;
    clock.period_start = frame_start;
    const FrameTimes intervals = std::exchange(clock.intervals, {});
    const FrameTimes work = std::exchange(clock.work, {});
    return fmt::format("frames: {}, {} apart; {} at work", intervals.size(), intervals.summary(), work.summary());
}

}  // namespace halvore::app

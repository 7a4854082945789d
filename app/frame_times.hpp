#pragma once
// Frame durations in milliseconds, in the order measured, and their summary line.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace halvore::app {

struct FrameTimes {
    std::vector<double> ms;

    void push(double duration_ms) { ms.push_back(duration_ms); }
    std::size_t size() const { return ms.size(); }
    // The nearest entry at or above the fraction q of the sorted list; 0.0 for an empty list.
    double percentile(double q) const;
    // "median {} ms, 99 in 100 within {}, worst {}", each with one decimal.
    std::string summary() const;
};

// The --trace run's frame statistics: gaps between drawn frames and the work in each, told once a
// second.
struct FrameClock {
    using Time = std::chrono::steady_clock::time_point;
    FrameTimes intervals;  // between the starts of consecutive drawn frames
    FrameTimes work;       // each frame's time without the wait for the surface's texture
    std::optional<Time> last_frame_at;
    std::optional<Time> period_start;
};

// Takes one drawn frame; gives "frames: {n}, {intervals} apart; {work} at work" once a whole second
// has passed since the period began, and then starts a new period with empty lists.
std::optional<std::string> frame_time_line(FrameClock& clock, FrameClock::Time frame_start,
                                           std::chrono::steady_clock::duration acquire_wait,
                                           FrameClock::Time now = std::chrono::steady_clock::now());

}  // namespace halvore::app

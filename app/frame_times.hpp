#pragma once
// Frame durations in milliseconds, in the order measured, and their summary line.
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

}  // namespace halvore::app

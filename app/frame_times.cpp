#include "app/frame_times.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "platform/arith.hpp"

namespace halvore::app {

double FrameTimes::percentile(double q) const {
    std::vector<double> sorted = ms;
    // Durations are never NaN, but a sort key must be total.
    std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return platform::total_order_less(a, b); });
    const auto k = platform::saturate_cast<std::uint64_t>(std::ceil(q * static_cast<double>(sorted.size())));
    const std::uint64_t index = k == 0 ? 0 : k - 1;
    return index < sorted.size() ? sorted[static_cast<std::size_t>(index)] : 0.0;
}

std::string FrameTimes::summary() const {
    return fmt::format("median {:.1f} ms, 99 in 100 within {:.1f}, worst {:.1f}", percentile(0.5), percentile(0.99),
                       percentile(1.0));
}

}  // namespace halvore::app

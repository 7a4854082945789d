#include "render/order.hpp"

#include <bit>
#include <cstdint>

namespace halvore::render {
namespace {

// Greater is farther; equal keys are equal bit patterns after the mapping.
int32_t total_key(float f) {
    int32_t bits = std::bit_cast<int32_t>(f);
    if (bits < 0) bits ^= 0x7FFFFFFF;
    return bits;
}

}  // namespace

std::vector<size_t> sort_draw_order(std::span<const float> distances) {
    // The insertion list itself: transparent draws per pass are few, so shifting costs little.
    std::vector<size_t> list;
    list.reserve(distances.size());
    for (size_t draw = 0; draw < distances.size(); ++draw) {
        const int32_t key = total_key(distances[draw]);
        auto farther = [&](int64_t at) { return total_key(distances[list[static_cast<size_t>(at)]]) > key; };
        if (list.empty()) {
            list.push_back(draw);
            continue;
        }
        if (list.size() == 1) {
            list.insert(list.begin() + (farther(0) ? 1 : 0), draw);
            continue;
        }
        int64_t lo = 0, hi = static_cast<int64_t>(list.size()) - 1;
        int64_t place = -1;
        while (place < 0) {
            const int64_t mid = (lo + hi) / 2;
            const int32_t probed = total_key(distances[list[static_cast<size_t>(mid)]]);
            if (probed == key) {
                place = mid;
                break;
            }
            if (probed > key) lo = mid + 1;
            else hi = mid - 1;
            if (lo >= hi) place = (lo == hi && farther(lo)) ? lo + 1 : lo;
        }
        list.insert(list.begin() + place, draw);
    }
    return list;
}

}  // namespace halvore::render

/*
 * An action index is kept when its table entry covers a non-zero unit mask and the capability
 * bytes then allow it.
 */
#include "sim/actions.hpp"

namespace halvore::sim {
namespace {

// An index with no rule here is offered. Both ranges look 8 bytes back: 10 to 16 read bytes 2 to 8
// and need byte 1 non-zero, while 17 to 23 read bytes 9 to 15 and need it exactly 1.
bool offered(std::uint8_t i, std::span<const std::uint8_t> capability) {
    const auto at = [&](std::size_t k) -> std::uint8_t { return k < capability.size() ? capability[k] : 0; };
    if (i == 2) return at(16) == 1 || at(16) == 2;
    if (i == 9) return at(0) != 0;
    if (i >= 10 && i <= 16) return at(1) != 0 && at(i - 8u) != 0;
    if (i >= 17 && i <= 23) return at(1) == 1 && at(i - 8u) != 0;
    return true;
}

}  // namespace

std::vector<std::uint8_t> matching_action_indices(std::span<const ActionEntry> table,
                                                  std::span<const std::uint32_t> unit_masks,
                                                  std::span<const std::uint8_t> capability) {
    std::vector<std::uint8_t> out;
    for (const ActionEntry& entry : table) {
        bool decided = false;
        for (const std::uint32_t m : unit_masks)
            if (m != 0 && (entry.mask & m) == m) {
                decided = true;
                break;
            }
        if (decided && offered(entry.index, capability)) out.push_back(entry.index);
    }
    return out;
}

}  // namespace halvore::sim

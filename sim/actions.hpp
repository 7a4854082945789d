#pragma once
// The command-page actions a selection offers: a fixed table of (category mask, action index)
// entries matched against the selected units' masks and tested against what the selection can do.
#include <cstdint>
#include <span>
#include <vector>

namespace halvore::sim {

struct ActionEntry {
    std::uint32_t mask = 0;   // the unit categories the action is for
    std::uint8_t index = 0;
};

// The kept indices in table order; the caller sorts them and drops repeats. Of the unit masks the
// first that is not 0 and lies wholly inside an entry's mask decides it; `capability` is the
// selection's byte record (a byte past its end counts as 0).
std::vector<std::uint8_t> matching_action_indices(std::span<const ActionEntry> table,
                                                  std::span<const std::uint32_t> unit_masks,
                                                  std::span<const std::uint8_t> capability);

}  // namespace halvore::sim

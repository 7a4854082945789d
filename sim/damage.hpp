#pragma once
// The damage state of a target's mesh nodes. The combat rules fill and change these; the ground
// and hit queries read only which nodes are gone and at which damage stage each one shows.
#include <cstdint>
#include <vector>

namespace halvore::sim {

inline constexpr std::uint32_t kNodeGone = 0x20;

struct NodeLife {
    std::uint32_t status = 0;  // kNodeGone: no geometry left
    std::uint8_t stages = 0;
    std::uint8_t stage = 0;
};

struct Life {
    std::vector<NodeLife> nodes;  // one per mesh node; may be shorter (missing entries are level 0)
};

}  // namespace halvore::sim

#pragma once

// Fetching a target's lives ahead, for the loops that visit many targets one after another: the
// part list, each life and its nodes lie in separate blocks, each known only once the one before
// has come, so a loop asks for each block some targets ahead of the one it reads. These read only
// the blocks an earlier ask should have brought, and change no result.
#include "sim/combat.hpp"

namespace halvore::sim {

// The parts' life headers and flags; the target's head should have come.
inline void prefetch_parts_lives(const Target& t) {
    for (const Part& part : t.parts) {
        __builtin_prefetch(&part.life);
        prefetch_part_flags(part);
    }
}

// The lives' nodes; the parts' lives should have come.
inline void prefetch_life_nodes(const Target& t) {
    for (const Part& part : t.parts) {
        if (!part.life || part.life->nodes.empty()) continue;
        const std::vector<NodeLife>& nodes = part.life->nodes;
        prefetch_lines(nodes.data(), nodes.data() + nodes.size());
    }
}

}  // namespace halvore::sim

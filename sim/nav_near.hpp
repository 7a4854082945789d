#pragma once
// The areals around a point as a walk along an outline asks for them step after step: the last
// answer is kept with the columns and rows it was made from.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/navigation.hpp"

namespace halvore::sim {

// The columns and rows around a point, and the last answer made from their cells: a walk's steps
// mostly stay among the same cells.
struct NearCells {
    std::array<std::optional<std::uint64_t>, 3> columns, rows;
    bool known = false;
    bool changed = false;  // whether the last call made a new answer
    std::vector<std::uint16_t> areals;
    // Where x and y certainly give these columns and rows.
    float x_lo = 0, x_hi = -1, y_lo = 0, y_hi = -1;
};

// The areals of the cells around (x, y), each once, in the order the cells list them, as a fresh
// memo would give them; valid until the next call with the same memo.
const std::vector<std::uint16_t>& areals_near(const Navigation& nav, float x, float y, NearCells& memo);

}  // namespace halvore::sim

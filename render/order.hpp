#pragma once
// The order of transparent draws: farthest first, as a binary insertion into a list kept
// farthest first places them, distances compared by the IEEE total order. Draws at equal
// distances keep no stable order: where the bisection first meets an equal draw decides.
#include <cstddef>
#include <span>
#include <vector>

namespace halvore::render {

std::vector<size_t> sort_draw_order(std::span<const float> distances);

}  // namespace halvore::render

#pragma once
// The rows (the span of y) of a navigation's building outlines, kept by a caller that asks many
// walk-outs of one navigation: a point outside an outline's rows lies outside the outline, so the
// walk-out's search (in sim/path.cpp, beside the outline test it passes over) skips it.
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/navigation.hpp"

namespace halvore::sim {

// The least and greatest y of an outline's points: a point below the one, or at or above the
// other, lies outside it. An outline with a y that is not a number spans every y.
struct OutlineRows {
    float low = 0;
    float high = 0;
};
// One for each outline of the navigation, in its order.
std::vector<OutlineRows> outline_rows(const Navigation& nav);
// nearest_point_outside, passing over the outlines whose rows miss the point's; `rows` are the
// navigation's own (one for each outline), or else unused.
std::optional<glm::vec3> nearest_point_outside(const Navigation& nav, glm::vec3 position,
                                               std::span<const OutlineRows> rows);

}  // namespace halvore::sim

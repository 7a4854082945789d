#pragma once
// Constrained Delaunay triangulation of one outline with at most one hole, for building bases and
// the building-site check.
//
// Incremental insertion into a super-triangle (cavities re-triangulated), then the outline and
// hole edges forced in by flips, a flip legalisation that leaves those edges alone, and a filter
// that keeps the triangles inside the outline and outside the hole. The list order of every step
// is fixed, so the output order is reproducible. Work is in doubles on coordinates normalised to
// [-1, 1].
//
// Degenerate input: a place met again (a repeated corner, a closing point equal to the first, a
// ring touching itself, a hole corner on the outline) is one working point, the first met, since
// a second point there would open overlapping cavities. A cavity that the new point does not see
// whole (nearly cocircular points give in-circle values within the tolerance of either sign) is
// made sound before it is filled; a sound one is filled as it is.
//
// Bounds: more than kMaxCdtPoints points give no triangles, and so does a triangle list that grows
// far past what the points can hold. Forcing one edge gives up after 100000 attempts and the
// legalisation after 100000 passes; both are functions of the triangle list (and the queue of
// edges to flip), so a run that comes back to an earlier state is cut short to where the full run
// would have ended, with the same result.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include <glm/ext/vector_double2.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace halvore::world {

inline constexpr std::size_t kMaxCdtPoints = 4096;

// Three indices into the outline's points followed by the hole's, counter-clockwise.
using CdtTriangle = std::array<std::size_t, 3>;

// One flag per triangle: p lies strictly inside its circumcircle (the determinant above 1e-12, so a
// point on the circle is outside). Every index must name a point; one that does not is a program
// fault.
std::vector<bool> in_circle_flags(std::span<const CdtTriangle> triangles, std::span<const glm::dvec2> points,
                                  glm::dvec2 p);

// The triangles kept from a triangulation, in their order: those of outline points alone (an index
// of n or more is the enclosing triangle's), counter-clockwise by more than 1e-12, whose centroid
// lies inside the outline ring and, when the hole ring has three points or more, outside it (even-odd
// rule). The rings are indices into points; n or a ring index beyond the points is a program fault.
std::vector<CdtTriangle> collect_outline_triangles(std::span<const CdtTriangle> triangles, std::size_t n,
                                                   std::span<const glm::dvec2> points,
                                                   std::span<const std::size_t> outline,
                                                   std::span<const std::size_t> hole);

std::vector<CdtTriangle> cdt_triangulate(std::span<const glm::vec2> outline, std::span<const glm::vec2> hole);

// The least z of the unit normals of the region's triangles (1.0 level, 1.0 without triangles);
// a triangle whose normal has no length counts 0.
float triangulate_outline(std::span<const glm::vec3> hole, std::span<const glm::vec3> outline);

}  // namespace halvore::world

/*
 * Builds a landscape in three passes: vertices row by row, then two triangles per quad, then the
 * links. The link pass relies on all triangles having the same winding.
 */
#pragma once
// In-memory landscapes for the ground tests: a square heightfield of quads split into two
// counter-clockwise triangles each, with normals and neighbour links filled in.
#include <functional>
#include <map>
#include <utility>

#include <glm/geometric.hpp>

#include "formats/landmesh.hpp"

namespace halvore::test {

inline formats::Landscape heightfield(int quads, float spacing, const std::function<float(float, float)>& height,
                                      const std::function<std::uint32_t(float, float)>& flags = nullptr) {
    formats::Landscape land;
    const int n = quads + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = i * spacing, y = j * spacing;
            land.positions.emplace_back(x, y, height(x, y));
        }
    // With 2 quads a side, n is 3 and vertex (1, 2) is 2 * 3 + 1 = 7. Vertex and triangle indices
    // must both fit 16 bits: 181 quads a side make 65522 triangles, 182 too many.
    auto index = [&](int i, int j) { return static_cast<std::uint16_t>(j * n + i); };
    for (int j = 0; j < quads; ++j)
        for (int i = 0; i < quads; ++i) {
            const std::array<std::array<std::uint16_t, 3>, 2> tris{
                {{index(i, j), index(i + 1, j), index(i + 1, j + 1)}, {index(i, j), index(i + 1, j + 1), index(i, j + 1)}}};
            for (const auto& c : tris) {
                formats::LandTriangle t;
                t.corners = c;
                t.links = {formats::kNoLink, formats::kNoLink, formats::kNoLink};
                const glm::vec3 a = land.positions[c[0]], b = land.positions[c[1]], d = land.positions[c[2]];
                // The winding makes the normal point up for a positive spacing.
                t.normal = glm::normalize(glm::cross(b - a, d - a));
                // Flags are chosen at the centroid, so the two halves of one quad can differ.
                if (flags) t.flags = flags((a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3);
                land.triangles.push_back(t);
            }
        }
    // Neighbours across shared edges.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::pair<std::size_t, int>> edges;
    for (std::size_t t = 0; t < land.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const auto a = land.triangles[t].corners[k], b = land.triangles[t].corners[(k + 1) % 3];
            // Neighbours run along a shared edge in opposite directions, hence the reversed key.
            // In a single quad, triangle 0 stores 3 to 0 and triangle 1 finds it from 0 to 3.
            // Border edges find no partner and keep kNoLink.
            if (auto it = edges.find({b, a}); it != edges.end()) {
                land.triangles[t].links[k] = static_cast<std::uint16_t>(it->second.first);
                land.triangles[it->second.first].links[it->second.second] = static_cast<std::uint16_t>(t);
            } else {
                edges[{a, b}] = {t, k};
            }
        }
    // One grid cell per quad.
    land.grid_columns = static_cast<std::uint32_t>(quads);
    land.grid_rows = static_cast<std::uint32_t>(quads);
    return land;
}

}  // namespace halvore::test

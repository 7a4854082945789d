#pragma once
// The corners of effect quads, as the scene makes them for the sprite part: a square turned to
// face the eye, a strip along a segment turned about it toward the eye, and the quads of a half
// sphere. Plain arithmetic in single precision.
#include <array>
#include <cstdint>
#include <vector>

namespace halvore::platform {

using SpriteCorners = std::array<std::array<float, 3>, 4>;

// One quad of a half sphere: corner k has texture coordinate k.
struct GeometryQuad {
    SpriteCorners corners{};
    std::array<std::array<float, 2>, 4> uvs{};
};

// The half sphere on the side of basis[2] about `origin`, from its pole to its rim: max(segments,
// 3 below 4) × max(rings, 1) quads, segment by segment, the cap's triangle first. `planar` maps
// each corner's unit point to ((x + 1) / 2, (y + 1) / 2); else fixed coordinates per quad.
std::vector<GeometryQuad> sphere_quads(const std::array<float, 3>& origin, const std::array<std::array<float, 3>, 3>& basis,
                                       std::uint8_t segments, std::uint8_t rings, std::uint8_t planar);

// A unit square in the frame of `matrix` (three columns) about `centre`, turned to face the eye
// with the matrix's third axis up. A matrix without a finite inverse gives the upright beam of
// width |column 1| and height |column 2|.
SpriteCorners billboard_quad(const std::array<float, 3>& centre, const std::array<std::array<float, 3>, 3>& matrix,
                             const std::array<float, 3>& eye);

// A quad `width` wide along the segment centre ± extent / 2, turned about it toward the eye; for an
// extent of no length, an upright quad `width` wide and `length` high facing the eye.
SpriteCorners beam_quad(const std::array<float, 3>& centre, const std::array<float, 3>& extent, float width,
                        float length, const std::array<float, 3>& eye);

}  // namespace halvore::platform

/*
 * Turns effect shapes into world-space quads: a half sphere placed by a basis, and flat quads
 * turned toward the eye. The two flat builders share one corner order, and billboard_quad() hands
 * over to beam_quad() when its matrix has no usable inverse. Degenerate directions are replaced by
 * fixed axes through unit_or().
 */
#include "platform/sprite_geometry.hpp"

#include <cmath>
#include <numbers>

#include "platform/math.hpp"

namespace halvore::platform {
namespace {

using V = std::array<float, 3>;

V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V mul(const V& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(const V& a) { return std::sqrt(dot(a, a)); }

// Unit length, or `fallback` when the reciprocal of the length is no finite number above 0.
V unit_or(const V& a, const V& fallback) {
    // A zero vector gives infinity here and an overflowing length gives 0; both, like NaN, take
    // the fallback.
    const float inverse = 1.0f / length(a);
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return fallback;
    return mul(a, inverse);
}

// The columns times a vector.
V apply(const std::array<V, 3>& m, const V& v) { return add(add(mul(m[0], v[0]), mul(m[1], v[1])), mul(m[2], v[2])); }

}  // namespace

std::vector<GeometryQuad> sphere_quads(const std::array<float, 3>& origin, const std::array<std::array<float, 3>, 3>& basis,
                                       std::uint8_t segments, std::uint8_t rings, std::uint8_t planar) {
    // Fewer than three segments would enclose no area, so 0 to 3 all give 3; 0 rings give 1.
    const int s = segments >= 4 ? segments : 3;
    const int r = rings >= 1 ? rings : 1;
    const float pi = std::numbers::pi_v<float>;
    const auto unit = [&](int m, int i) -> V {
        const float theta = 2.0f * pi * static_cast<float>(m) / static_cast<float>(s);
        // Phi runs from 0 at the pole to a quarter turn at i = r, so the shell ends at the equator
        // of the basis.
        const float phi = (pi / 2.0f) * static_cast<float>(i) / static_cast<float>(r);
        const float sp = math::sin(phi);
        return {sp * math::sin(theta), sp * math::cos(theta), math::cos(phi)};
    };
    const auto place = [&](const V& p) { return add(origin, apply(basis, p)); };
    const auto quad = [&](const std::array<V, 4>& points, bool cap) {
        GeometryQuad q;
        for (std::size_t k = 0; k < 4; ++k) {
            q.corners[k] = place(points[k]);
            // Planar coordinates come from the point before the basis is applied: the pole lands
            // on (0.5, 0.5) and the equator on a circle around it. Otherwise each quad spans the
            // skin by itself.
            if (planar) q.uvs[k] = {(points[k][0] + 1.0f) / 2.0f, (points[k][1] + 1.0f) / 2.0f};
        }
        if (!planar)
            q.uvs = cap ? std::array<std::array<float, 2>, 4>{{{0.5f, 0.99f}, {0, 0}, {0.99f, 0}, {0.99f, 0}}}
                        : std::array<std::array<float, 2>, 4>{{{0, 0.99f}, {0, 0}, {0.99f, 0}, {0.99f, 0.99f}}};
        return q;
    };
    std::vector<GeometryQuad> out;
    out.reserve(static_cast<std::size_t>(s) * static_cast<std::size_t>(r));
    const V pole{0, 0, 1};
    for (int m = 0; m < s; ++m) {
        // The repeated last corner makes a triangle in quad form. With 8 segments and 3 rings,
        // each segment adds this cap and 2 bands, 24 quads in all.
        out.push_back(quad({pole, unit(m + 1, 1), unit(m, 1), unit(m, 1)}, true));
        for (int i = 1; i < r; ++i) out.push_back(quad({unit(m + 1, i), unit(m + 1, i + 1), unit(m, i + 1), unit(m, i)}, false));
    }
    return out;
}

SpriteCorners billboard_quad(const std::array<float, 3>& centre, const std::array<std::array<float, 3>, 3>& matrix,
                             const std::array<float, 3>& eye) {
    // The inverse's rows are the cofactor rows: (c1 × c2, c2 × c0, c0 × c1) ÷ det.
    const std::array<V, 3>& c = matrix;
    const float det = dot(c[0], cross(c[1], c[2]));
    const std::array<V, 3> rows{mul(cross(c[1], c[2]), 1.0f / det), mul(cross(c[2], c[0]), 1.0f / det),
                                mul(cross(c[0], c[1]), 1.0f / det)};
    // A flat matrix has det 0, so the division leaves infinities or NaN in the rows; the quad is
    // then sized by the lengths of the second and third columns.
    for (const V& row : rows)
        for (float x : row)
            if (!std::isfinite(x)) return beam_quad(centre, {0, 0, 0}, length(c[1]), length(c[2]), eye);
    const V d = sub(centre, eye);
    // The view direction is taken into the matrix's own space, so the quad faces the eye there and
    // still gets the matrix's scale and shear afterwards. With the identity and a view along +y, r
    // is +x and u is +z.
    const V n = unit_or({dot(rows[0], d), dot(rows[1], d), dot(rows[2], d)}, {0, 1, 0});
    const V r = unit_or(cross(n, {0, 0, 1}), {1, 0, 0});
    const V u = cross(r, n);
    const auto corner = [&](float a, float b) { return add(centre, apply(c, add(mul(r, a), mul(u, b)))); };
    return {corner(-0.5f, -0.5f), corner(0.5f, -0.5f), corner(0.5f, 0.5f), corner(-0.5f, 0.5f)};
}

SpriteCorners beam_quad(const std::array<float, 3>& centre, const std::array<float, 3>& extent, float width,
                        float length_, const std::array<float, 3>& eye) {
    const V n = unit_or(sub(centre, eye), {0, 1, 0});
    V a, h;
    // A beam longer than about 1e-6 runs along `extent` with `centre` at its middle, and `length_`
    // is ignored. A shorter one becomes an upright quad: for a view along +y, width 2 and length 4
    // reach 1 along x and 2 along z to either side.
    if (dot(extent, extent) > 1e-12f) {
        a = mul(extent, 0.5f);
        h = mul(unit_or(cross(extent, n), {1, 0, 0}), width / 2.0f);
    } else {
        const V s = unit_or(cross(n, {0, 0, 1}), {1, 0, 0});
        h = mul(s, width / 2.0f);
        a = mul(cross(s, n), length_ / 2.0f);
    }
    return {sub(sub(centre, a), h), add(sub(centre, a), h), add(add(centre, a), h), sub(add(centre, a), h)};
}

}  // namespace halvore::platform

// .bas layout: rings until the end of the file, each
//   u32 1, u32 n (3-256), n + 1 points of three f32 (the last repeats the first),
//   then, unless the ring ends the file, n f32 first coordinates and n f32 second coordinates of
//   the traced corners.
#include "formats/basement.hpp"

namespace halvore::formats {

FormatResult<std::vector<BasementRing>> read_basement(Bytes bytes, std::string_view name) {
    ByteCursor c(bytes, name, 0, "rings");
    std::vector<BasementRing> rings;
    // Each piece is checked whole before it is read, so the reads inside cannot fail.
    while (!c.at_end()) {
        if (!c.fits(8)) return c.fail("no room for a ring header");
        const std::uint32_t header = c.read_u32().value();
        const std::uint64_t n = c.read_u32().value();
        if (header != 1 || n < 3 || n > 256) return c.fail("bad ring header");
        if (!c.fits(12 + 12 * n)) return c.fail("a ring runs past the end");
        BasementRing ring;
        ring.points.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) ring.points.push_back(c.read_vec3().value());
        const glm::vec3 last = c.read_vec3().value();
        const glm::vec3 first = ring.points.front();
        if (!(last.x == first.x && last.y == first.y && last.z == first.z)) return c.fail("a ring does not close");
        if (!c.at_end()) {
            if (!c.fits(8 * n)) return c.fail("no room for the traced corners");
            ByteCursor firsts = c.record(4 * n, "traced corners");
            ByteCursor seconds = c.record(4 * n, "traced corners");
            ring.traced_corners.reserve(n);
            for (std::uint64_t j = 0; j < n; ++j) {
                const float a = firsts.read_f32().value();
                ring.traced_corners.emplace_back(a, seconds.read_f32().value());
            }
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

}  // namespace halvore::formats

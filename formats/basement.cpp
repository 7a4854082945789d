// .bas layout: rings until the end of the file, each
//   u32 1, u32 n (3-256), n + 1 points of three f32 (the last repeats the first),
//   then, unless the ring ends the file, n f32 first coordinates and n f32 second coordinates of
//   the traced corners.
#include "formats/basement.hpp"

namespace halvore::formats {

namespace {

glm::vec3 point_at(Bytes bytes, std::uint64_t at) {
    return glm::vec3(load_f32(bytes.data() + at), load_f32(bytes.data() + at + 4), load_f32(bytes.data() + at + 8));
}

}  // namespace

FormatResult<std::vector<BasementRing>> read_basement(Bytes bytes, std::string_view name) {
    const std::uint64_t size = bytes.size();
    std::vector<BasementRing> rings;
    std::uint64_t p = 0;
    while (p < size) {
        if (size - p < 8) return format_fail(name, "no room for a ring header");
        const std::uint32_t header = load_u32(bytes.data() + p);
        const std::uint64_t n = load_u32(bytes.data() + p + 4);
        if (header != 1 || n < 3 || n > 256) return format_fail(name, "bad ring header");
        if (size - p < 20 + 12 * n) return format_fail(name, "a ring runs past the end");
        BasementRing ring;
        ring.points.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) ring.points.push_back(point_at(bytes, p + 8 + 12 * i));
        const glm::vec3 last = point_at(bytes, p + 8 + 12 * n);
        const glm::vec3 first = ring.points.front();
        if (!(last.x == first.x && last.y == first.y && last.z == first.z))
            return format_fail(name, "a ring does not close");
        const std::uint64_t q = p + 20 + 12 * n;
        if (q == size) {
            p = q;
        } else {
            if (size - q < 8 * n) return format_fail(name, "no room for the traced corners");
            ring.traced_corners.reserve(n);
            for (std::uint64_t j = 0; j < n; ++j)
                ring.traced_corners.emplace_back(load_f32(bytes.data() + q + 4 * j),
                                                 load_f32(bytes.data() + q + 4 * n + 4 * j));
            p = q + 8 * n;
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

}  // namespace halvore::formats

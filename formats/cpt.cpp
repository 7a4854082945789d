#include "formats/cpt.hpp"

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<std::vector<ControlPoint>> read_control_points(Bytes bytes, std::string_view name) {
    if (bytes.size() <= 3) return format_fail(name, "no count");
    const std::uint64_t n = load_u32(bytes.data());
    const std::uint64_t want = 4 + 68 * n;
    if (bytes.size() != want)
        return format_fail(name, fmt::format("{} control points implies {} bytes, have {}", n, want, bytes.size()));
    std::vector<ControlPoint> points;
    points.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        ControlPoint p;
        ByteCursor c(bytes, name, 4 + 36 * i);
        for (auto& w : p.a) w = c.read_u32().value_or(0);  // inside the length checked above
        p.position = c.read_vec3().value_or(glm::vec3(0.0f));
        p.direction = c.read_vec3().value_or(glm::vec3(0.0f));
        p.name = decode_fixed_name(bytes.subspan(4 + 36 * n + 32 * i, 32));
        points.push_back(std::move(p));
    }
    return points;
}

}  // namespace halvore::formats

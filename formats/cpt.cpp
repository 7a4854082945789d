/*
 * Reads a control point file by checking its whole length against the count first, then walking
 * the point records and the names side by side. After that check the field reads are unwrapped
 * without further tests.
 */
#include "formats/cpt.hpp"

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<std::vector<ControlPoint>> read_control_points(Bytes bytes, std::string_view name) {
    ByteCursor c(bytes, name, 0, "control points");
    const auto count = c.read_u32();
    if (!count) return c.fail("no count");
    const std::uint64_t n = *count;
    // The sum is done in 64 bits, so a huge count cannot wrap round to a small length. Two points
    // give 4 + 136 = 140 bytes.
    const std::uint64_t want = 4 + 68 * n;
    if (bytes.size() != want)
        return c.fail(fmt::format("{} control points implies {} bytes, have {}", n, want, bytes.size()));
    // The length matches the count, so every read below fits.
    ByteCursor records = c.record(36 * n, "point records");
    // Taken second because the names follow the last point record. Both cursors then advance once
    // a turn, which pairs record i with name i.
    ByteCursor names = c.record(32 * n, "point names");
    std::vector<ControlPoint> points;
    points.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        ControlPoint p;
        for (auto& w : p.a) w = records.read_u32().value();
        p.position = records.read_vec3().value();
        p.direction = records.read_vec3().value();
        p.name = names.read_name(32).value();
        points.push_back(std::move(p));
    }
    return points;
}

}  // namespace halvore::formats

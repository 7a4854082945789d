#pragma once
// Control points (.cpt members). Layout (little-endian): u32 count n, n point records of 36
// bytes (three 32-bit words `a`, position, direction), then n 32-byte NUL-padded names; the file
// is exactly 4 + 68 n bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/reader.hpp"

namespace halvore::formats {

struct ControlPoint {
    std::string name;
    // Kept bit for bit: in a chassis, words 1 and 2 are i32 node indices.
    std::array<std::uint32_t, 3> a{};
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f};
};

FormatResult<std::vector<ControlPoint>> read_control_points(Bytes bytes, std::string_view name);

}  // namespace halvore::formats

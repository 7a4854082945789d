#pragma once
// Writes control point files: count, 36-byte point records, then 32-byte names.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halvore::test {

struct ControlPointFixture {
    std::string name;
    std::array<std::uint32_t, 3> a{};
    std::array<float, 3> position{};
    std::array<float, 3> direction{};
};

std::vector<std::uint8_t> write_control_points(const std::vector<ControlPointFixture>& points);

}  // namespace halvore::test

#pragma once
// Building outlines (.bas): the closed rings of a building's footprint with their traced corners.
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/reader.hpp"

namespace halvore::formats {

struct BasementRing {
    std::vector<glm::vec3> points;  // without the closing repeat of the first
    std::vector<std::pair<float, float>> traced_corners;
};

FormatResult<std::vector<BasementRing>> read_basement(Bytes bytes, std::string_view name);

}  // namespace halvore::formats

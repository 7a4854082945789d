#pragma once
// Named parameter files (.var): building profiles, chassis and part variables, taken from
// behpsp.res by name and looked up parameter by parameter.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct VarParam {
    std::string name;
    std::array<double, 4> values{};  // f32 widened, or i32 converted with its sign
    std::uint32_t value_type = 0;    // 3: f32; 2 and 5: i32
};

// Strict: every byte must belong to a record.
FormatResult<std::vector<VarParam>> read_var_file(Bytes bytes, std::string_view file);

}  // namespace halvore::formats

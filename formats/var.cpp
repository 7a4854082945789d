// .var layout: u32 record count, then records of
//   u32 kind (4), u32 value type (2, 3 or 5), u32 (unread), u32 name length n, n bytes of name,
//   u32 (unread), four 32-bit values (f32 for type 3, i32 otherwise);
// 36 + n bytes each, and nothing after the last.
#include "formats/var.hpp"

#include <bit>

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<std::vector<VarParam>> read_var_file(Bytes bytes, std::string_view file) {
    if (bytes.size() < 4) return format_fail(file, "runs past the end");
    const std::uint32_t count = load_u32(bytes.data());
    const std::uint64_t size = bytes.size();
    std::uint64_t d = 4;
    std::vector<VarParam> params;
    // No reserve from the count: each record needs 36 bytes, and a short file fails first.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - d < 16) return format_fail(file, "runs past the end");
        const std::uint32_t kind = load_u32(bytes.data() + d);
        const std::uint32_t value_type = load_u32(bytes.data() + d + 4);
        if (kind != 4 || (value_type != 2 && value_type != 3 && value_type != 5))
            return format_fail(file, fmt::format("record ({}, {}) at {}", kind, value_type, d));
        const std::uint64_t n = load_u32(bytes.data() + d + 12);
        if (size - d - 16 < n) return format_fail(file, "a name runs past the end");
        VarParam param;
        param.name = decode_latin1(bytes.subspan(d + 16, n));
        param.value_type = value_type;
        for (std::uint64_t k = 0; k < 4; ++k) {
            const std::uint64_t at = d + 20 + n + 4 * k;
            if (at > size || size - at < 4) return format_fail(file, "runs past the end");
            const std::uint32_t word = load_u32(bytes.data() + at);
            param.values[k] = value_type == 3 ? static_cast<double>(std::bit_cast<float>(word))
                                              : static_cast<double>(static_cast<std::int32_t>(word));
        }
        params.push_back(std::move(param));
        d += 36 + n;
    }
    if (d != size) return format_fail(file, fmt::format("{} bytes left over", size - d));
    return params;
}

}  // namespace halvore::formats

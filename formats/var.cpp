// .var layout: u32 record count, then records of
//   u32 kind (4), u32 value type (2, 3 or 5), u32 (unread), u32 name length n, n bytes of name,
//   u32 (unread), four 32-bit values (f32 for type 3, i32 otherwise);
// 36 + n bytes each, and nothing after the last.
#include "formats/var.hpp"

#include <bit>

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<std::vector<VarParam>> read_var_file(Bytes bytes, std::string_view file) {
    ByteCursor c(bytes, file, 0, ".var records");
    const auto count = c.read_u32();
    if (!count) return c.fail("runs past the end");
    std::vector<VarParam> params;
    // No reserve from the count: each record needs 36 bytes, and a short file fails first.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint64_t d = c.pos();
        if (!c.fits(16)) return c.fail("runs past the end");
        // 16 bytes are there, so the head's reads cannot fail.
        const std::uint32_t kind = c.read_u32().value();
        const std::uint32_t value_type = c.read_u32().value();
        if (kind != 4 || (value_type != 2 && value_type != 3 && value_type != 5))
            return c.fail(fmt::format("record ({}, {}) at {}", kind, value_type, d));
        (void)c.skip(4);
        const std::uint64_t n = c.read_u32().value();
        const auto name = c.read_bytes(n);
        if (!name) return c.fail("a name runs past the end");
        VarParam param;
        param.name = decode_latin1(*name);
        param.value_type = value_type;
        if (!c.skip(4)) return c.fail("runs past the end");
        for (auto& value : param.values) {
            const auto word = c.read_u32();
            if (!word) return c.fail("runs past the end");
            value = value_type == 3 ? static_cast<double>(std::bit_cast<float>(*word))
                                    : static_cast<double>(static_cast<std::int32_t>(*word));
        }
        params.push_back(std::move(param));
    }
    if (!c.at_end()) return c.fail(fmt::format("{} bytes left over", c.remaining()));
    return params;
}

}  // namespace halvore::formats

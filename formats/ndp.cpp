#include "formats/ndp.hpp"

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<std::vector<NodeRecord>> read_ndp_table(Bytes bytes, std::string_view name) {
    constexpr std::int64_t record_size = 76;
    if (bytes.size() <= 3) return format_fail(name, "no record count");
    const std::int64_t n = static_cast<std::int32_t>(load_u32(bytes.data()));
    if (n < 0 || static_cast<std::int64_t>(bytes.size()) != record_size * n + 4)
        return format_fail(name, fmt::format("{} bytes is not {} records of {}", bytes.size(), n, record_size));
    std::vector<NodeRecord> records;
    records.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const Bytes r = bytes.subspan(4 + record_size * i, record_size);
        records.push_back({load_u32(r.data()), load_f32(r.data() + 4), load_u32(r.data() + 8),
                           decode_fixed_name(r.subspan(12, 32)), decode_fixed_name(r.subspan(44, 32))});
    }
    return records;
}

}  // namespace halvore::formats

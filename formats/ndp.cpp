/*
 * Decodes a counted table of fixed-size records, settling the length once up front so that the
 * record loop needs no error paths.
 */
#include "formats/ndp.hpp"

#include <fmt/format.h>

namespace halvore::formats {

FormatResult<std::vector<NodeRecord>> read_ndp_table(Bytes bytes, std::string_view name) {
    constexpr std::int64_t record_size = 76;
    ByteCursor c(bytes, name, 0, "node records");
    const auto count = c.read_i32();
    if (!count) return c.fail("no record count");
    const std::int64_t n = *count;
    // Two records need exactly 156 bytes; short or surplus data is refused. The 64-bit product
    // cannot overflow for a 32-bit count, and value() below would throw if this check let a short
    // table through.
    if (n < 0 || static_cast<std::int64_t>(bytes.size()) != record_size * n + 4)
        return c.fail(fmt::format("{} bytes is not {} records of {}", bytes.size(), n, record_size));
    std::vector<NodeRecord> records;
    records.reserve(static_cast<std::size_t>(n));
    // The length matches the count, so every read below fits.
    for (std::int64_t i = 0; i < n; ++i) {
        ByteCursor r = c.record(record_size, "node record");
        NodeRecord record;
        record.first_word = r.read_u32().value();
        record.node_value = r.read_f32().value();
        record.third_word = r.read_u32().value();
        record.library = r.read_name(32).value();
        record.member = r.read_name(32).value();
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace halvore::formats

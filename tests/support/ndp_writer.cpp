/*
 * Turns node records into a count and 76-byte records, each three 4-byte words and two 32-byte
 * names.
 */
#include "tests/support/ndp_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

std::vector<std::uint8_t> write_ndp_table(const std::vector<NodeRecordFixture>& records, std::optional<std::int32_t> count) {
    ByteWriter w;
    // A given count replaces the true one, but all records are still written.
    w.i32(count.value_or(static_cast<std::int32_t>(records.size())));
    for (const auto& r : records) w.u32(r.first_word).f32(r.node_value).u32(r.third_word).name(r.library, 32).name(r.member, 32);
    return w.take();
}

}  // namespace halvore::test

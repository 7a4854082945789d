/*
 * Writes node tables with write_ndp_table and checks what read_ndp_table makes of them. A table is
 * a record count followed by records of 76 bytes, and its length must match the count exactly.
 */
#include "formats/ndp.hpp"

#include <gtest/gtest.h>

#include "tests/support/ndp_writer.hpp"

namespace halvore::formats {
namespace {

TEST(NodeRecords, ReadsRecords) {
    // The member name fills its 32 bytes with no closing zero and must still come back whole.
    const auto bytes = test::write_ndp_table({{.first_word = 1, .node_value = 2.5f, .third_word = 3,
                                               .library = "exp.rlb", .member = std::string(32, 'm')},
                                              {}});
    const auto records = read_ndp_table(bytes, "n").value();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first_word, 1u);
    EXPECT_EQ(records[0].node_value, 2.5f);
    EXPECT_EQ(records[0].third_word, 3u);
    EXPECT_EQ(records[0].library, "exp.rlb");
    EXPECT_EQ(records[0].member, std::string(32, 'm'));
    EXPECT_EQ(records[1].library, "");
    EXPECT_TRUE(read_ndp_table(test::write_ndp_table({}), "n").value().empty());
}

TEST(NodeRecords, Errors) {
    // The second argument replaces the true count. It is read as signed, so -1 is refused as such,
    // and 2147483647 times 76 must not wrap in 32 bits.
    EXPECT_EQ(read_ndp_table(test::write_ndp_table({}, -1), "n").error().to_string(), "n: 4 bytes is not -1 records of 76");
    EXPECT_EQ(read_ndp_table(test::write_ndp_table({}, 0x7FFFFFFF), "n").error().to_string(),
              "n: 4 bytes is not 2147483647 records of 76");
    const auto two = test::write_ndp_table({{}, {}});
    EXPECT_EQ(read_ndp_table(Bytes(two).first(3), "n").error().to_string(), "n: no record count");
    // Covers the count alone as well: at 4 bytes it promises two records that are not there.
    for (std::size_t n = 0; n < two.size(); ++n) EXPECT_FALSE(read_ndp_table(Bytes(two).first(n), "n")) << n;
}

}  // namespace
}  // namespace halvore::formats

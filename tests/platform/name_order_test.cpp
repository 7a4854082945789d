#include <string_view>

#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace halvore::platform {
namespace {

TEST(NameOrder, ByteOrder) {
    EXPECT_TRUE(byte_order_less("gun", "gun2"));
    EXPECT_TRUE(byte_order_less("Z", "a"));
    EXPECT_TRUE(byte_order_less("z", "\x80"));  // unsigned bytes
    EXPECT_EQ(byte_order_compare("abc", "abc"), 0);
    EXPECT_EQ(byte_order_compare("abd", "abc"), 1);
    EXPECT_EQ(byte_order_compare("", "a"), -1);
}

TEST(NameOrder, CaseFreeOrderFoldsUp) {
    EXPECT_EQ(case_free_compare("alpha", "ALPHA"), 0);
    EXPECT_TRUE(case_free_less("AB", "AZ"));
    EXPECT_TRUE(case_free_less("AZ", "A_B"));  // 0x5F follows every letter
    EXPECT_TRUE(case_free_less("az", "A_b"));
    EXPECT_TRUE(case_free_less("Az", "a`"));  // the backquote 0x60 stays above Z
    EXPECT_TRUE(case_free_less("Az", "A\xE0"));        // a byte from 128 sorts by itself, after letters
    EXPECT_EQ(case_free_compare("\xE0", "\xC0"), 1);   // and is not folded
    EXPECT_TRUE(case_free_less("gun", "GUN2"));
}

}  // namespace
}  // namespace halvore::platform

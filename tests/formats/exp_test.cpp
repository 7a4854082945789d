/*
 * Writes an explosion with the test writer and checks the fields that read_explosion returns, then
 * checks that a length one byte off in either direction is refused.
 */
#include "formats/exp.hpp"

#include <gtest/gtest.h>

#include "tests/support/exp_writer.hpp"

namespace halvore::formats {
namespace {

TEST(Explosion, ReadsTheRecord) {
    test::ExplosionFixture spec{.kind = -2, .damage = 50.5f, .radius = 8.0f, .values = {1.5f, 2.5f}, .placement = 3};
    spec.slots[0] = {"fx.rlb", "blast"};
    // The 12 slots take 768 of the 792 bytes, 64 each. A library name of 32 characters in the last
    // one must come back whole, without running into the member name.
    spec.slots[11] = {std::string(32, 'z'), "last"};
    const auto bytes = test::write_explosion(spec);
    ASSERT_EQ(bytes.size(), 792u);
    const auto e = read_explosion(bytes, "e").value();
    EXPECT_EQ(e.kind, -2);
    EXPECT_EQ(e.damage, 50.5f);
    EXPECT_EQ(e.radius, 8.0f);
    EXPECT_EQ(e.values[1], 2.5f);
    EXPECT_EQ(e.placement, 3);
    ASSERT_EQ(e.slots.size(), 12u);
    EXPECT_EQ(e.slots[0], (ResourceRef{"fx.rlb", "blast"}));
    EXPECT_EQ(e.slots[11].library, std::string(32, 'z'));
    EXPECT_EQ(e.slots[11].member, "last");
    EXPECT_EQ(e.slots[5].library, "");
}

TEST(Explosion, LengthMustBeExact) {
    auto bytes = test::write_explosion({});
    EXPECT_EQ(read_explosion(Bytes(bytes).first(791), "e").error().to_string(), "e: 791 bytes, not the 792 of an explosion");
    bytes.push_back(0);
    EXPECT_EQ(read_explosion(bytes, "e").error().to_string(), "e: 793 bytes, not the 792 of an explosion");
}

}  // namespace
}  // namespace halvore::formats

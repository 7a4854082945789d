/*
 * Checks how a scene's instance becomes its state and its uniform bytes, and what later changes
 * write. The setters update the InstanceState and return a UniformWrite with offset, size and
 * bytes, or nothing when no write is needed. The state therefore has to keep step with what was
 * last written, or a needed write would be skipped.
 */
#include "render/instances.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace halvore::render {
namespace {

// The index counts floats from the start of the write, not of the uniform, so an owner written at
// offset 80 is read at index 0. Copying the bytes avoids reading them through a float pointer.
float float_at(const UniformWrite& w, size_t i) {
    float v;
    std::memcpy(&v, w.bytes.data() + 4 * i, 4);
    return v;
}

TEST(InstanceSlots, TransformAndFirstContents) {
    const SceneInstance scene{.model = 3, .position = {1, 2, 3}, .yaw = std::numbers::pi_v<float> / 2, .scale = 2,
                              .hidden = true, .reflected = true};
    const InstanceState state = instance_state(scene);
    EXPECT_EQ(state.model, 3u);
    EXPECT_FALSE(state.visible);
    EXPECT_TRUE(state.reflected);
    EXPECT_EQ(state.owner, 0u);
    EXPECT_FALSE(state.unlit);
    // A quarter turn: x goes to y; scaled by 2, then moved.
    const Mat4& m = state.transform;
    // The matrix is stored by columns, so m[1] is the y that the x axis gains, 2 · sin 90° = 2,
    // and the move sits in m[12] to m[14].
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[1], 2, 1e-6);
    EXPECT_NEAR(m[4], -2, 1e-6);
    EXPECT_NEAR(m[5], 0, 1e-6);
    EXPECT_EQ(m[10], 2);
    EXPECT_EQ((std::array<float, 4>{m[12], m[13], m[14], m[15]}), (std::array<float, 4>{1, 2, 3, 1}));
    const auto bytes = instance_uniform(state);
    EXPECT_EQ(std::memcmp(bytes.data(), m.data(), 64), 0);
    // The scene is hidden and reflected, yet these bytes stay zero: neither flag is part of the
    // uniform.
    for (size_t i = 64; i < kInstanceBytes; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(InstanceSlots, WritesOnlyWhatChanges) {
    InstanceState state = instance_state({});
    const Mat4 moved = instance_transform({5, 0, 0}, 0, 1);
    // Hiding writes nothing and keeps the transform; showing again writes the new one.
    EXPECT_FALSE(place_instance(state, moved, false));
    EXPECT_FALSE(state.visible);
    EXPECT_NE(state.transform, moved);
    const auto shown = place_instance(state, moved, true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->offset, 0u);
    EXPECT_EQ(shown->size, 64u);
    EXPECT_EQ(float_at(*shown, 12), 5.0f);
    EXPECT_TRUE(state.visible);
    // Moving keeps visibility.
    place_instance(state, moved, false);
    // Unlike placing, moving writes the transform even while the instance is hidden.
    EXPECT_EQ(move_instance(state, kIdentityTransform).size, 64u);
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(state.transform, kIdentityTransform);
    // Owner and unlit: a change writes 4 bytes at 80 or 84; the same value again writes nothing.
    const auto owner = set_instance_owner(state, 7);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->offset, 80u);
    EXPECT_EQ(owner->size, 4u);
    EXPECT_EQ(float_at(*owner, 0), 7.0f);
    EXPECT_FALSE(set_instance_owner(state, 7));
    const auto unlit = set_instance_unlit(state, true);
    ASSERT_TRUE(unlit);
    EXPECT_EQ(unlit->offset, 84u);
    EXPECT_EQ(float_at(*unlit, 0), 1.0f);
    EXPECT_FALSE(set_instance_unlit(state, true));
    EXPECT_EQ(float_at(*set_instance_unlit(state, false), 0), 0.0f);
}

}  // namespace
}  // namespace halvore::render

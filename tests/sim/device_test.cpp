/*
 * Checks how a device moves the phases of its channels over time, using hand-worked figures. The
 * two builders make a component and its state, then each test calls update_device with rising
 * times and reads back the segment (start_ms to end_ms), the phases in now, the targets in to, and
 * progress and state. Each call builds on the item left by the one before, so the order of updates
 * within a test matters.
 */
#include "sim/device.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

formats::Channel channel(float rate, float span = 1, bool loops = false, float initial = 0) {
    formats::Channel c;
    c.rate = rate;
    c.span = span;
    c.initial = initial;
    // Bit 0 of the flags marks a channel as looping.
    c.flags = loops ? 1 : 0;
    return c;
}

// A device over the given channels with the phase source `source`, gains (g, 0) and a state.
Item device(std::vector<formats::Channel> channels, std::uint32_t source, float gain, std::optional<std::int32_t> state) {
    formats::Component c;
    // Entry i names channel i, so results can be read in the order the channels were passed.
    for (std::size_t i = 0; i < channels.size(); ++i) c.entries.push_back(static_cast<std::uint32_t>(i));
    c.flags = source;
    c.weights = {gain, 0};
    // An unset index gives the starting state 5, forward and wrapping.
    c.index = state;
    return new_device_state(4, c, channels);
}

// With a reference of 1 on x, velocity over reference is v itself.
DeviceInputs velocity_x(float v) { return {.velocity = {v, 0, 0}, .reference = {1, 1, 1}}; }

TEST(Devices, NewStateKeepsValidEntriesAndStartsForwardWrapping) {
    formats::Component c;
    // With two channels only 1 and 0 are valid; 5 and the cast -2 (4294967294) are dropped and the
    // order is kept.
    c.entries = {1, 5, static_cast<std::uint32_t>(-2), 0};
    c.flags = 0x80000b0e;
    c.weights = {2, 3};
    const Item item = new_device_state(9, c, {channel(1), channel(2)});
    EXPECT_EQ(item.entries, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(item.channels[0].rate, 2);
    EXPECT_EQ(item.now, (std::vector<float>{-1, -1}));
    EXPECT_EQ(item.state, 5u);
    EXPECT_EQ(item.component, 9u);
    // Drive codes 0x0b (velocity x over reference x) and 0x00 (none: 0).
    EXPECT_FLOAT_EQ(device_drive(item, {.velocity = {3, 0, 0}, .reference = {2, 1, 1}}), 3.0f);
}

TEST(Devices, ALoopingChannelCrossesTheSeamTheShortWay) {
    Item item = device({channel(2, 1, true)}, 11, 1, std::nullopt);
    EXPECT_EQ(update_device(item, 0, velocity_x(0.9f), true), 0.0);
    EXPECT_NEAR(item.end_ms, 50, 1e-3);  // 0 to 0.9 the short way is 0.1: 0.1 x 1000 / 2
    // An update at exactly end_ms lands on the target without opening the next segment.
    update_device(item, item.end_ms, velocity_x(0.9f), true);
    EXPECT_FLOAT_EQ(item.now[0], 0.9f);

    // 0.9 to 0.1 goes forward through 1.0.
    const double start = item.end_ms;
    // The new segment starts at the old end, 50, not at the call time 60. The distance is 0.2, so
    // it lasts 0.2 x 1000 / 2 = 100 ms.
    update_device(item, 60, velocity_x(0.1f), true);
    EXPECT_EQ(item.start_ms, start);
    EXPECT_NEAR(item.end_ms - start, 100, 1e-3);
    EXPECT_NEAR(update_device(item, start + 50, velocity_x(0.1f), true), 0.5, 1e-6);
    EXPECT_NEAR(item.now[0], 1.0f, 1e-6f);
    // 0.9 + 0.75 x 0.2 = 1.05, which wraps to 0.05.
    EXPECT_NEAR(update_device(item, start + 75, velocity_x(0.1f), true), 0.75, 1e-6);
    EXPECT_NEAR(item.now[0], 0.05f, 1e-6f);
}

TEST(Devices, NoDriveLeavesTheSegmentEmpty) {
    Item item = device({channel(1)}, 0, 0, std::nullopt);
    update_device(item, 10, {}, true);
    EXPECT_EQ(item.start_ms, 10);
    EXPECT_EQ(item.end_ms, 10);
    // An empty segment has nothing to catch up, so its start jumps to the new time.
    update_device(item, 30, {}, true);
    EXPECT_EQ(item.start_ms, 30);
    EXPECT_EQ(item.progress, 0);
}

TEST(Devices, TheEndsWrapTurnOrStop) {
    struct Case {
        std::int32_t state;
        float progress;
        float expect_progress;
        std::uint32_t expect_state;
    };
    // One move is 0.45. State 5 wraps 1.35 to 0.35 and 6 wraps -0.25 to 0.75; 9 and 10 stop at the
    // end and swap direction; 1 stops at 1 and goes to state 0.
    for (const Case& c : {Case{5, 0.9f, 0.35f, 5}, Case{9, 0.9f, 1.0f, 10}, Case{10, 0.2f, 0.0f, 9},
                          Case{1, 0.9f, 1.0f, 0}, Case{6, 0.2f, 0.75f, 6}}) {
        SCOPED_TRACE(c.state);
        Item item = device({channel(0)}, 0, 1, c.state);
        item.progress = c.progress;
        update_device(item, 0, {}, true);
        EXPECT_NEAR(item.progress, c.expect_progress, 1e-6f);
        EXPECT_EQ(item.state, c.expect_state);
        EXPECT_EQ(item.end_ms, 100);  // no channel rate: 100 ms
    }
}

TEST(Devices, TargetsFollowSpanInitialAndThresholds) {
    Item plain = device({channel(0, 2, false, 0.25f)}, 11, 1, std::nullopt);
    update_device(plain, 0, velocity_x(1.0f), true);
    EXPECT_FLOAT_EQ(plain.to[0], 0.75f);  // 1 / 2 + 0.25
    // With the top bit set, initial acts as a threshold on 1 / 2: 0.5 is below 0.6, giving 0, and
    // above 0.4, giving 1.
    Item threshold = device({channel(0, 2, false, 0.6f), channel(0, 2, false, 0.4f)}, 11 | 0x80000000u, 1, std::nullopt);
    update_device(threshold, 0, velocity_x(1.0f), true);
    EXPECT_EQ(threshold.to, (std::vector<float>{0, 1}));
    Item rest = device({channel(0, 2, false, 0.3f)}, 1, 1, std::nullopt);
    update_device(rest, 0, velocity_x(1.0f), true);
    EXPECT_FLOAT_EQ(rest.to[0], 0.3f);
}

TEST(Devices, ALateUpdateCatchesUpSegmentBySegment) {
    Item item = device({channel(0)}, 0, 1, std::nullopt);
    update_device(item, 0, {}, true);
    update_device(item, 1000, {}, true);
    // Segments last 100 ms, so the tenth runs from 900 to 1000.
    EXPECT_EQ(item.start_ms, 900);
    EXPECT_NEAR(item.progress, 0.5f, 1e-5f);  // ten moves of 0.45, wrapping

    Item inactive = device({channel(1)}, 0, 1, std::nullopt);
    // An inactive device only moves its empty segment along with the clock; progress stays put
    // despite the gain.
    update_device(inactive, 500, {}, false);
    EXPECT_EQ(inactive.start_ms, 500);
    EXPECT_EQ(inactive.end_ms, 500);
    EXPECT_EQ(inactive.progress, 0);
}

TEST(Devices, HostileTimesAndFiguresEndAndKeepPhasesInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    for (const float rate : {nan, std::numeric_limits<float>::infinity(), 1e30f, 1e-30f})
        for (const float span : {0.0f, nan, 1e-30f}) {
            // One item takes all the times in turn, so a bad time or figure must not spoil later
            // updates.
            Item item = device({channel(rate, span, true), channel(rate, span)}, 11, 1, std::nullopt);
            for (const double x : {0.0, dnan, 1e300, -1e300, 5.0, 1e18})
                for (const DeviceInputs& in : {velocity_x(nan), velocity_x(0.5f), velocity_x(1e38f)}) {
                    update_device(item, x, in, true);
                    // NaN fails both comparisons, so this catches it too.
                    for (const float v : item.now) EXPECT_TRUE(v >= 0 && v <= 1) << v;
                }
        }
    Item stored = device({channel(1)}, 0, 1, std::nullopt);
    // A state already started with NaN times must begin again at the given time.
    stored.started = true;
    stored.start_ms = dnan;
    stored.end_ms = dnan;
    update_device(stored, 10, {}, true);
    EXPECT_EQ(stored.start_ms, 10);

    Item bare = device({}, 0, 1, std::nullopt);
    update_device(bare, 0, {}, true);
    update_device(bare, 1e300, {}, true);
    update_device(bare, dnan, {}, true);
    // Going back from a huge time restarts the segment at 250.
    update_device(bare, 250, {}, true);
    EXPECT_EQ(bare.start_ms, 250);
}

}  // namespace
}  // namespace halvore::sim

/*
 * Tests the controller reader and the functions that run on its result: state checks and clamping,
 * transition costs and paths, channel values and reference selection. The binary holds a 128-byte
 * header with five section counts, then states, the cost table, channels, components, 21 group
 * slots and the reference groups, each section starting where the previous one ends. Hence most
 * error cases set a count that disagrees with the bytes behind it. For paths,
 * state_transition_costs first weighs the stored costs and state_path then searches the weighted
 * table. The later tests build their structures directly, without the reader.
 */
#include "formats/control.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/control_writer.hpp"

namespace halvore::formats {
namespace {

using namespace halvore::test;
using Buf = std::vector<std::uint8_t>;

// Marks a transition that cannot be taken: state_path accepts 999,999 as a cost but refuses this
// value.
constexpr float inf_cost = 1'000'000.0f;
const float nan = std::numeric_limits<float>::quiet_NaN();

std::string error_of(const Buf& bytes) {
    const auto r = read_controller(bytes, "c.ctl");
    return r ? "read" : r.error().to_string();
}

// Gives nearly every field its own value, so a field read from the wrong offset shows up as a
// wrong number instead of a lucky match.
ControllerFixture full_fixture() {
    ControllerFixture s{.death_ms = 1500, .pair = {1, 2}, .mode = 3, .bounds = {4, 5}, .cone = 6, .flags = 7, .payload = 8};
    s.triples[2] = {10, 11, 12};
    s.states = {{.flags = 0x11, .mode = 2, .pair_a = {0, 1}, .blend = 0.5f, .length = 2, .velocity = {0, 0, 0, 1, 1, 1},
                 .engine = 3, .actions = 4, .uses = 1, .request = 2, .contacts = {{1, 2, 3}, {4, 5, 6}}},
                {.flags = 0, .contacts = {{7, 8, 9}, {0, 0, 0}}}};
    // The cost table is square, one entry per pair of states, so two states need four.
    s.costs = {1, 2, 3, 4};
    s.channels = {{.node = 5, .first = 10, .last = 20, .flags = 1}};
    s.components = {{.type_id = 5, .index = 3, .mass = 2, .values = {42}, .library = "parts.rlb", .member = "gun.msh",
                     .entries = {1, 2, 3}, .label_bytes = std::string("xyz\0", 4)},
                    {.type_id = 30, .library = "AB\t", .member = std::string(32, 'M'), .label_bytes = "xyzq"},
                    {.type_id = 1}};
    // Slots hold group numbers: slot 0 points to group 1 and slot 1 to none. Using 1 instead of 0
    // keeps a slot number from passing for a group number.
    s.group_slots[0] = 1;
    s.group_slots[1] = -1;
    s.groups = {{{.values = {0, 0, 0, 3}, .library = "a.rlb", .member = "a"}},
                {{.values = {0, 0, 0, 4}, .library = "b.rlb", .member = "b"}, {.values = {0, 0, 0, 14}}}};
    return s;
}

TEST(Controller, ReadsEverySection) {
    const auto c = read_controller(write_controller(full_fixture()), "c.ctl").value();
    // The counts are states, contacts per state, channels, components and reference groups, in
    // that order.
    EXPECT_EQ(c.counts, (std::array<std::uint32_t, 5>{2, 2, 1, 3, 2}));
    EXPECT_EQ(c.triples[2], (Vec3f{10, 11, 12}));
    EXPECT_EQ(c.death_ms, 1500);
    EXPECT_EQ(c.bounds, (std::array<float, 2>{4, 5}));
    EXPECT_EQ(c.cone, 6.0f);
    EXPECT_EQ(c.flags, 7);
    EXPECT_EQ(c.payload, 8.0f);
    EXPECT_FALSE(c.bare);
    ASSERT_EQ(c.states.size(), 2u);
    const State& s = c.states[0];
    EXPECT_EQ(s.flags, 0x11u);
    EXPECT_EQ(s.mode, 2u);
    EXPECT_EQ(s.request, 2);
    EXPECT_EQ(s.actions, 4);
    EXPECT_EQ(s.engine, 3.0f);
    EXPECT_EQ(s.blend, 0.5f);
    EXPECT_EQ(s.velocity[3], 1.0f);
    ASSERT_EQ(s.contacts.size(), 2u);
    EXPECT_EQ(s.contacts[1].point, 4);
    EXPECT_EQ(s.contacts[1].group, 6);
    EXPECT_EQ(c.states[1].contacts[0].flags, 8u);
    EXPECT_EQ(c.costs, (std::vector<float>{1, 2, 3, 4}));
    ASSERT_EQ(c.channels.size(), 1u);
    EXPECT_EQ(c.channels[0].node, 5);
    EXPECT_EQ(c.channels[0].last, 20.0f);

    ASSERT_EQ(c.components.size(), 3u);
    const Component& gun = c.components[0];
    EXPECT_EQ(gun.type_id, 5);
    EXPECT_EQ(gun.index, 3);
    EXPECT_EQ(gun.values[0], 42.0f);
    EXPECT_EQ(gun.resource, (ResourceRef{"parts.rlb", "gun.msh"}));
    EXPECT_EQ(gun.entries, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(gun.label, "xyz");
    // A tab makes a name empty, as do 32 characters without a NUL; the label without a NUL
    // keeps all L + 1 bytes, and the next component still starts after them.
    EXPECT_EQ(c.components[1].resource, (ResourceRef{"", ""}));
    EXPECT_EQ(c.components[1].label, "xyzq");
    EXPECT_FALSE(c.components[1].index);
    EXPECT_EQ(c.components[2].type_id, 1);
    EXPECT_EQ(c.components[2].label, "");

    EXPECT_EQ(c.groups[0], 1);
    // The groups are flattened into one list, and each reference carries the number of the group
    // it came from.
    ASSERT_EQ(c.references.size(), 3u);
    EXPECT_EQ(c.references[0].group, 0);
    EXPECT_EQ(c.references[2].group, 1);
    EXPECT_EQ(c.references[1].resource, (ResourceRef{"b.rlb", "b"}));
    EXPECT_EQ(c.references[2].values[3], 14u);

    // Goes through the slot, so slot 0 yields the two references of group 1, while
    // group_references takes the group number itself. Slots run from 0 to 20; a number outside
    // gives an empty result, as does a slot holding -1.
    ASSERT_EQ(controller_slot_references(c, 0).size(), 2u);
    EXPECT_EQ(controller_slot_references(c, 0)[0].values[3], 4u);
    EXPECT_TRUE(controller_slot_references(c, 1).empty());
    EXPECT_TRUE(controller_slot_references(c, 21).empty());
    EXPECT_TRUE(controller_slot_references(c, -1).empty());
    EXPECT_EQ(group_references(c, 0).size(), 1u);
}

TEST(Controller, SmallestFrames) {
    const auto bare = read_controller(write_bare_controller(), "b").value();
    EXPECT_TRUE(bare.bare);
    EXPECT_EQ(bare.groups[20], -1);
    // A frame can read well and still not be bare, so the flag depends on more than a successful
    // parse.
    EXPECT_FALSE(read_controller(write_bare_controller(0), "b").value().bare);
    // One state with two contacts takes 128 + 188 + 4 bytes before the (empty) channels.
    const auto one = write_controller({.states = {{.contacts = {{}, {}}}}});
    // The last 84 bytes are the 21 group slots of 4 bytes; the 4 before them are the single cost
    // of one state.
    EXPECT_EQ(one.size(), 128u + 188 + 4 + 84);
    EXPECT_EQ(error_of(one), "read");
}

TEST(Controller, Errors) {
    const auto cut = [](Buf b, std::size_t n) { b.resize(n); return b; };
    // Puts a single component at offset 128, right after the header, since the sections ahead of
    // it are empty.
    const auto with_component = [](CtlComponentFixture c) { return write_controller({.components = {c}}); };
    // Writes counts that need not match the content, so the reader meets a promise the bytes do
    // not keep.
    const auto with_counts = [](std::array<std::uint32_t, 5> counts, std::size_t trailing = 0) {
        return write_controller({.counts = counts, .trailing_bytes = trailing});
    };
    struct Case {
        Buf bytes;
        std::string error;
    };
    // Counts are read as signed, which turns 0xFFFFFFFF into -1. With 0x7FFFFFFF states the cost
    // table alone would need nearly 2^64 bytes, so the size sum must not wrap into something that
    // seems to fit. Component type ids run from 1 to 30. A component without content takes 180
    // bytes, which puts the second at 128 + 180 = 308, and two empty groups end at 212 + 2 * 4 =
    // 220.
    const Case cases[] = {
        {cut(write_bare_controller(), 211), "c.ctl: 211 bytes, short of the 212-byte frame"},
        {with_counts({1, 0, 0xFFFFFFFF, 0, 0x80000000}), "c.ctl: negative section count in [1, 0, -1, 0, -2147483648]"},
        {with_counts({0, 0, 0, 0, 0}, 1), "c.ctl: no sections but trailing bytes"},
        {with_counts({1, 2, 0, 0, 0}), "c.ctl: sections run past the end"},
        {with_counts({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0}), "c.ctl: sections run past the end"},
        {with_component({.type_id = 31}), "c.ctl: component 0 does not read at 128"},
        {with_component({.type_id = 0}), "c.ctl: component 0 does not read at 128"},
        {with_component({.entry_count = 4097}), "c.ctl: component 0 does not read at 128"},
        {with_component({.label_length = 4096}), "c.ctl: component 0 does not read at 128"},
        {with_component({.label_length = 200}), "c.ctl: component 0 does not read at 128"},  // label past the end
        {with_component({.entry_count = 30}), "c.ctl: component 0 does not read at 128"},    // entries past the end
        {with_counts({0, 0, 0, 1, 0}, 100), "c.ctl: component 0 does not read at 128"},  // fewer than 176 bytes
        {write_controller({.components = {{}, {.type_id = 99}}}), "c.ctl: component 1 does not read at 308"},
        {cut(write_controller({.states = {{}}}), 300), "c.ctl: no room for the block"},
        {with_counts({0, 0, 0, 0, 1}), "c.ctl: reference groups do not read at 212"},
        {write_controller({.groups = {{{}}}, .first_group_count = 2}), "c.ctl: reference group 0 does not fit"},
        {write_controller({.groups = {{}}, .first_group_count = -1}), "c.ctl: reference group 0 does not fit"},
        {write_controller({.groups = {{}, {}}, .trailing_bytes = 3}), "c.ctl: consumed 220 of 223 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.error);

    const auto full = write_controller(full_fixture());
    // No shorter prefix may read, since the sections have to use up the file exactly.
    for (std::size_t n = 0; n < full.size(); ++n) EXPECT_NE(error_of(cut(full, n)), "read") << n;
}

TEST(Controller, StateTests) {
    // The ranges hold three lower limits, then three upper ones. Flag 0x1 tests velocity on axis
    // 0, here 0 to 2, and 0x20 tests spin on axis 1, here -1 to 1.
    State s{.flags = 0x1 | 0x20, .velocity = {0, 0, 0, 2, 0, 0}, .spin = {0, -1, 0, 0, 1, 0}, .request = -1, .uses = 1};
    // The values of 100 lie outside their ranges but on axes whose flags are clear, so they do not
    // count. Request -1 accepts any request, 7 included.
    EXPECT_TRUE(state_applies(s, {1, 100, 100}, {100, 0, 100}, 7));
    EXPECT_FALSE(state_applies(s, {3, 0, 0}, {0, 0, 0}, 7));
    // NaN in a tested axis fails the state, so the comparison must be written to reject what is
    // not provably in range.
    EXPECT_FALSE(state_applies(s, {nan, 0, 0}, {0, 0, 0}, 7));
    EXPECT_FALSE(state_applies(s, {1, 0, 0}, {0, 2, 0}, 7));
    EXPECT_FALSE(state_applies(s, {1, 0, 0}, {0, nan, 0}, 7));
    s.request = 2;
    EXPECT_FALSE(state_applies(s, {1, 0, 0}, {0, 0, 0}, 3));
    EXPECT_TRUE(state_applies(s, {1, 0, 0}, {0, 0, 0}, 2));
    // With no uses left the state is refused even though ranges and request fit.
    s.uses = 0;
    EXPECT_FALSE(state_applies(s, {1, 0, 0}, {0, 0, 0}, 2));

    // A NaN limit does not clamp: axis 1 has only a lower limit and axis 2 only an upper one,
    // which turns {3, -1, 5} into {2, 0, 1}.
    const State bounds{.velocity = {0, 0, nan, 2, nan, 1}};
    EXPECT_EQ(clamp_to_state(bounds, {3, -1, 5}), (Vec3f{2, 0, 1}));
    // A NaN value is replaced by the lower limit where that is a number. Axis 2 has none, and its
    // upper limit does not catch NaN, so NaN stays.
    const Vec3f from_nan = clamp_to_state(bounds, {nan, nan, nan});
    EXPECT_EQ(from_nan[0], 0.0f);
    EXPECT_EQ(from_nan[1], 0.0f);
    EXPECT_TRUE(std::isnan(from_nan[2]));
}

TEST(Controller, TransitionCostsWeighStoredCostsByRangeDistance) {
    Controller c;
    c.states = {{.flags = 0x1, .velocity = {0, 0, 0, 2, 0, 0}},
                {.flags = 0x1 | 0x10, .velocity = {4, 0, 0, 6, 0, 0}, .spin = {1, 0, 0, 3, 0, 0}}};
    c.costs = {1, 2, 3, 4};
    // (0,1): |1 - 4| + 1 + |0 - 1| = 5, times 2; (1,0): |5 - 0| + 1 = 6, times 3; (1,1): 1 + 1 + 1.
    EXPECT_EQ(state_transition_costs(c), (std::vector<float>{2, 10, 18, 12}));
}

TEST(Controller, StatePathsWithUnequalCosts) {
    Controller c;
    c.states.resize(4);
    const float x = inf_cost;
    // The direct way 2 -> 3 costs 10; through 1 it costs 1 + 1.
    const std::vector<float> costs{1, 5, 1, x,   //
                                   x, x, x, 1,   //
                                   x, 1, x, 10,  //
                                   x, x, x, x};
    // The target comes first in the call, the start second. The result walks back from the state
    // before the target to the start, leaving the target out: {1, 2, 0} stands for 0 -> 2 -> 1 ->
    // 3, at 1 + 1 + 1 = 3.
    const auto path = state_path(c, costs, 3, 0).value();
    EXPECT_EQ(path.first, (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(path.second, 3.0f);
    // From 2 the cheapest chain is the direct one.
    EXPECT_EQ(state_path(c, costs, 2, 0).value(), (std::pair<std::vector<std::int32_t>, float>{{0}, 1.0f}));
    // The detour through 2 costs 1 + 1 and beats the direct cost of 5.
    EXPECT_EQ(state_path(c, costs, 1, 0).value(), (std::pair<std::vector<std::int32_t>, float>{{2, 0}, 2.0f}));
    // The same costs read from a controller whose states test no ranges (weight 1 each).
    const auto read = read_controller(write_controller({.states = std::vector<CtlStateFixture>(4), .costs = costs}), "c").value();
    EXPECT_EQ(state_path(read, state_transition_costs(read), 3, 0), path);
    EXPECT_FALSE(state_path(c, costs, 0, 3));  // nothing leads from 3
    EXPECT_FALSE(state_path(c, costs, 4, 0));
    EXPECT_FALSE(state_path(c, costs, -1, 0));
    // Four states need 16 costs; a table of 15 is refused before it can be indexed.
    EXPECT_FALSE(state_path(c, std::vector<float>(15, 1), 1, 0));

    Controller two;
    two.states.resize(2);
    EXPECT_EQ(state_path(two, {x, 999'999, x, x}, 1, 0).value().second, 999'999.0f);
    EXPECT_FALSE(state_path(two, {x, x, x, x}, 1, 0));
    // NaN as a cost counts as no way at all, the same as the limit.
    EXPECT_FALSE(state_path(two, {x, nan, x, x}, 1, 0));
    // from = to, its own cost the least of its row.
    EXPECT_EQ(state_path(two, {0.5f, 2, x, x}, 0, 0).value(), (std::pair<std::vector<std::int32_t>, float>{{0}, 0.5f}));
}

TEST(Controller, ChannelValues) {
    struct Case {
        std::int32_t flags;
        float t;
        float value;
    };
    // Bit 1 repeats t, so -0.25 becomes 0.75 and gives 10 + 0.75 * 10 = 17.5; without it t is held
    // between 0 and 1. Bit 2 runs the channel backwards: 0.2 becomes 0.8 and gives 18.
    const Case cases[] = {
        {1, -0.25f, 17.5f}, {0, 1.5f, 20.0f}, {3, 0.25f, 17.5f}, {2, 0.2f, 18.0f},
        {0, -1.0f, 10.0f},  {1, 2.25f, 12.5f}, {0, 0.5f, 15.0f}, {1, -1.0f, 10.0f},
    };
    for (const auto& c : cases) {
        const Channel ch{.first = 10, .last = 20, .flags = c.flags};
        EXPECT_FLOAT_EQ(channel_value(ch, c.t), c.value) << c.flags << " " << c.t;
    }
}

// The last word plays no part in the switch test, so the tests use it as a tag to recognise a
// reference in the result.
Reference ref(std::uint32_t f, std::uint32_t mask = 0, std::uint32_t wanted = 0, std::uint32_t tag = 0) {
    return {.values = {f, mask, wanted, tag}};
}

TEST(Controller, SwitchTests) {
    Switches sw{};
    // Only switches whose mask bit is set are compared, each with the wanted bit at the same
    // position.
    sw[0] = 1;  // switches 1, 0
    EXPECT_TRUE(reference_switches_match(ref(0), sw));
    // 0x40000000 passes if at least one masked switch differs from the wanted bit, so an empty
    // mask always fails. 0x20000000 passes if none equals it, so an empty mask always passes.
    EXPECT_FALSE(reference_switches_match(ref(0x40000000, 0b11, 0b01), sw));  // none differs
    EXPECT_FALSE(reference_switches_match(ref(0x40000000, 0, 0), sw));
    EXPECT_FALSE(reference_switches_match(ref(0x20000000, 0b11, 0b01), sw));  // one equals
    EXPECT_TRUE(reference_switches_match(ref(0x20000000, 0, 0), sw));
    EXPECT_TRUE(reference_switches_match(ref(0x20000000, 0b11, 0b10), sw));
    sw[1] = 1;
    EXPECT_TRUE(reference_switches_match(ref(0x40000000, 0b11, 0b01), sw));
    // Switch 0 equals its wanted bit, which would fail the 0x20000000 test on its own.
    EXPECT_TRUE(reference_switches_match(ref(0x60000000, 0b11, 0b01), sw));  // the any-differs test wins
}

TEST(Controller, ActiveReferences) {
    const Switches sw{};
    // Lists the tags of the chosen references in order, which checks both the choice and its
    // sequence.
    const auto tags = [&](const std::vector<Reference>& refs) {
        std::vector<std::uint32_t> out;
        for (const auto& r : active_references(refs, sw)) out.push_back(r.values[3]);
        return out;
    };
    // 0x80000000 starts a group and 0x10000000 marks an alternative. The added 0x40000000 with an
    // empty mask makes a reference fail whatever the switches are.
    const auto failing_start = ref(0x80000000 | 0x40000000, 0, 0, 1);
    const auto passing_start = ref(0x80000000, 0, 0, 1);
    const auto plain = ref(0, 0, 0, 2);
    const auto failing_alt = ref(0x10000000 | 0x40000000, 0, 0, 3);
    const auto alt = ref(0x10000000, 0, 0, 3);
    EXPECT_EQ(tags({failing_start, failing_alt}), (std::vector<std::uint32_t>{3}));  // taken untested
    // The passing plain reference closes the group, so the alternative after it is tested like any
    // other and fails.
    EXPECT_EQ(tags({failing_start, plain, failing_alt}), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(tags({failing_start, plain, alt}), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(tags({passing_start, failing_alt}), (std::vector<std::uint32_t>{1}));
    // A start that is also an alternative serves as its own fallback: it is taken although its
    // test fails, and the next alternative is not.
    EXPECT_EQ(tags({ref(0x80000000 | 0x10000000 | 0x40000000, 0, 0, 4), failing_alt}), (std::vector<std::uint32_t>{4}));
    // A second group start inside an open group is an ordinary reference.
    EXPECT_EQ(tags({failing_start, failing_start, failing_alt}), (std::vector<std::uint32_t>{3}));
    // With no group open, alternatives get no special treatment and both fail their test.
    EXPECT_EQ(tags({failing_alt, failing_alt, plain}), (std::vector<std::uint32_t>{2}));
}

}  // namespace
}  // namespace halvore::formats

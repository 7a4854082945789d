// The small enumerations of the saves: every variant of every table written and read back, the
// peer's reading of each written value, and what the name readers refuse.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_peer_items.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/kinds.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
using Case = test::SaveFailure;
// Shorthand for the expected error of a table row, which spells out the full wording of the
// refusal.
const auto m = test::mismatch;

// Builds the list by casting 0, 1, 2 and so on up to the size of the name table. This relies on
// the enumerators being numbered from 0 without gaps, in the order of their names. An enumerator
// that has no name in the table is not produced.
template <class E>
std::vector<E> every_unit() {
    std::vector<E> out;
    for (std::size_t i = 0; i < UnitNames<E>::names.size(); ++i) out.push_back(static_cast<E>(i));
    return out;
}

// Each value round-trips, and the values cover every variant of the table once.
template <class E>
void expect_every_variant(const std::vector<E>& values) {
    // Holds variant numbers, so a variant listed twice counts once here but twice in
    // values.size().
    std::set<std::size_t> seen;
    for (const E& v : values) {
        // Labels a failure with the first line of the value's dump. front() needs that dump to
        // have at least one line.
        SCOPED_TRACE(dump_lines(v).front());
        test::expect_round_trip(v);
        // Three shapes of type pass through here: a std::variant gives index(), a Mode gives its
        // tag, and a plain enum is cast. The requires tests drop the branches that would not
        // compile for E.
        if constexpr (requires { v.index(); }) seen.insert(v.index());
        else if constexpr (requires { v.tag; }) seen.insert(static_cast<std::size_t>(v.tag));
        else seen.insert(static_cast<std::size_t>(v));
    }
    std::size_t count;
    // std::variant_size is incomplete for a type that is not a variant, so the requires test is
    // simply false there and the next branch is tried. Mode has a table of its own, and the plain
    // enums fall through to their name table.
    if constexpr (requires { std::variant_size<E>::value; }) count = std::variant_size_v<E>;
    else if constexpr (std::is_same_v<E, Mode>) count = mode_variants.size();
    else count = UnitNames<E>::names.size();
    // The two checks work as a pair. With three variants A, B and C, the list A, A, B fails this
    // one because only two were seen, while A, A, B, C passes it and fails the next with four
    // values against three.
    EXPECT_EQ(seen.size(), count);
    EXPECT_EQ(values.size(), count);
}

// 12.5 and 6000.25 have exact binary forms, so the peer test can compare their printed text
// without rounding.
std::vector<WeatherPhase> weather_phases() {
    return {weather_phase::Rest{12.5}, weather_phase::Ready{}, weather_phase::Due{6000.25}};
}
// The payloads sit at the edges of their types: the largest u32 for Capture, which must not come
// back as -1, and a negative number for the signed Building.
std::vector<sim::Search> searches() { return {sim::search::Enemies{}, sim::search::Capture{0xFFFFFFFFu}, sim::search::Building{-3}}; }
std::vector<sim::Guarded> guards() {
    return {sim::guarded::Place{{1.0f, 2.0f, 3.5f}}, sim::guarded::Building{7}, sim::guarded::Unit{-1}};
}
std::vector<sim::LimitAnchor> anchors() { return {sim::anchor::Place{{0.5f, 0.0f, -2.0f}}, sim::anchor::Unit{9}}; }
std::vector<sim::BehaviourTargetMode> fire_modes() {
    return {sim::fire_mode::None{}, sim::fire_mode::Fixed{4}, sim::fire_mode::Nearest{}};
}
// 0x1234 shows up in the peer's decimal reading as 4660.
std::vector<CommanderOrderKind> order_kinds() {
    return {commander_order::Route{}, commander_order::Guard{}, commander_order::Build{0x1234}};
}
std::vector<PodOccupant> children() { return {pod_occupant::Hero{}, pod_occupant::Robot{5}}; }
// Modes that hold an object get 10 plus their tag number, so tag 1 carries 11 and tag 5 carries
// 15, and a payload attached to the wrong mode is noticed. The others carry 0. The bound 7 is
// written by hand and must match mode_variants, which expect_every_variant checks by count.
std::vector<Mode> modes() {
    std::vector<Mode> out;
    for (std::uint8_t i = 0; i < 7; ++i) out.push_back(Mode{static_cast<ModeTag>(i), mode_variants[i].holds_object ? 10u + i : 0u});
    return out;
}

TEST(SaveKinds, EveryVariantOfEveryTableRoundTrips) {
    expect_every_variant(every_unit<sim::RoundEnd>());
    expect_every_variant(every_unit<sim::SelectorState>());
    expect_every_variant(every_unit<sim::CueKind>());
    expect_every_variant(every_unit<EffectOwnerKind>());
    expect_every_variant(every_unit<sim::BuildState>());
    expect_every_variant(every_unit<sim::UpgradeState>());
    expect_every_variant(every_unit<sim::Refit>());
    expect_every_variant(every_unit<Contour>());
    expect_every_variant(every_unit<PickMode>());
    expect_every_variant(every_unit<PlacementKind>());
    expect_every_variant(every_unit<Sender>());
    expect_every_variant(every_unit<DoorPhase>());
    expect_every_variant(every_unit<CarrierLeg>());
    // From here on the lists are written by hand, so the count checks catch a variant added to a
    // type but not to its list. For the enums above, values and count come from the same name
    // table.
    expect_every_variant(weather_phases());
    expect_every_variant(searches());
    expect_every_variant(guards());
    expect_every_variant(anchors());
    expect_every_variant(fire_modes());
    expect_every_variant(order_kinds());
    expect_every_variant(children());
    expect_every_variant(modes());
}

TEST(SaveKinds, NamesAreReadFromTextOrBytesAndTagsArePassedOver) {
    // 55799 is the tag CBOR reserves for marking data as CBOR. It stands before the name and must
    // not change how the name is read.
    const auto door = decode_item<DoorPhase>(CborBytes().tag(55799).text("Closing"));
    ASSERT_TRUE(door) << door.error().printed();
    EXPECT_EQ(*door, DoorPhase::Closing);
    // 0x48 is the header of a byte string of eight bytes, the length of "Building". neg(4) encodes
    // -1 - 4, hence the -5 below.
    const auto arm = decode_item<sim::Guarded>(CborBytes().map(1).raw({0x48}).raw({'B', 'u', 'i', 'l', 'd', 'i', 'n', 'g'}).neg(4));
    ASSERT_TRUE(arm) << arm.error().printed();
    EXPECT_EQ(*arm, sim::Guarded{sim::guarded::Building{-5}});
}

TEST(SaveKinds, FailuresTable) {
    // One byte over the longest name accepted. At 4096 bytes the name is still read and refused as
    // an unknown variant; at 4097 it is refused as a string before being compared.
    const std::string long_name(4097, 'R');
    // A row holds a label, the reader, the input and the expected error. Malformed errors carry a
    // byte offset: after the one-byte tag 7, the bad text starts at offset 1. A byte-string name
    // with bad UTF-8 is instead shown with U+FFFD, the bytes EF BF BD, in place of the bad byte.
    // Where a list or pair is expected, a byte string is read as a sequence of integers, so the
    // byte 7 is reported as integer `7`. neg(0) encodes -1, the negative number nearest to zero.
    const std::vector<Case> cases = {
        {"lower-case door phase", reads<DoorPhase>(), CborBytes().text("open"),
         m("unknown variant `open`, expected one of `Shut`, `Opening`, `Open`, `Closing`")},
        {"two-name table", reads<EffectOwnerKind>(), CborBytes().text("Unit"),
         m("unknown variant `Unit`, expected `Robot` or `Building`")},
        {"byte-string name not UTF-8", reads<EffectOwnerKind>(), CborBytes().map(1).bytes({0x52, 0xFF}).null(),
         m("unknown variant `R\xEF\xBF\xBD`, expected `Robot` or `Building`")},
        {"text name not UTF-8, after a tag", reads<Sender>(), CborBytes().tag(7).raw({0x62, 0x53, 0xFF}),
         DecodeError::malformed(1)},
        {"mode as an integer", reads<Mode>(), CborBytes().uint(1), m("invalid type: integer `1`, expected enum")},
        {"mode name as an integer", reads<Mode>(), CborBytes().map(1).uint(1).uint(2),
         m("invalid type: integer `1`, expected str or bytes")},
        {"sender as a byte string", reads<Sender>(), CborBytes().bytes({'S', 'y', 's', 't', 'e', 'm'}),
         m("invalid type: bytes, expected enum")},
        {"value as an array", reads<CarrierLeg>(), CborBytes().array(1).text("Loading"),
         m("invalid type: sequence, expected enum")},
        {"map of two entries", reads<sim::Guarded>(), CborBytes().map(2).text("Unit").uint(1).text("Unit").uint(2),
         m("invalid type: map, expected enum")},
        {"chunked name", reads<WeatherPhase>(), CborBytes().indefinite(3).text("Re").text("ady").brk(),
         m("invalid type: string, expected str or bytes")},
        {"name of 4097 bytes", reads<Contour>(), CborBytes().text(long_name),
         m("invalid type: string, expected str or bytes")},
        {"name of 4096 bytes", reads<Contour>(), CborBytes().text(std::string(4096, 'R')),
         m("unknown variant `" + std::string(4096, 'R') +
           "`, expected one of `Nothing`, `Ring`, `Octagon`")},
        {"name cut short", reads<PickMode>(), CborBytes().raw({0x64, 'F', 'r'}), DecodeError::input_ended()},
        {"payload of the wrong kind", reads<WeatherPhase>(), CborBytes().map(1).text("Due").uint(5),
         m("invalid type: integer `5`, expected float")},
        {"payload as a byte string", reads<sim::Search>(), CborBytes().map(1).text("Capture").bytes({1}),
         m("invalid type: bytes, expected integer")},
        {"payload beyond i32", reads<sim::BehaviourTargetMode>(),
         CborBytes().map(1).text("Fixed").uint(2147483648u), m("invalid value: integer `2147483648`, expected i32")},
        {"payload beyond u32", reads<CommanderOrderKind>(), CborBytes().map(1).text("Build").uint(4294967296u),
         m("invalid value: integer `4294967296`, expected u32")},
        {"negative robot", reads<PodOccupant>(), CborBytes().map(1).text("Robot").neg(0), m("unexpected negative integer")},
        {"place of integers", reads<sim::LimitAnchor>(), CborBytes().map(1).text("Place").array(3).uint(1).uint(2).uint(3),
         m("invalid type: integer `1`, expected float")},
        {"modes as a byte string", reads<std::vector<Mode>>(), CborBytes().bytes({7}), m("invalid type: integer `7`, expected enum Mode")},
        {"occupants as a byte string", reads<std::vector<PodOccupant>>(), CborBytes().bytes({0}),
         m("invalid type: integer `0`, expected enum Child")},
        {"contour pair as a byte string", reads<std::pair<Contour, std::vector<std::uint64_t>>>(), CborBytes().bytes({1, 2}),
         m("invalid type: integer `1`, expected enum Contour")},
        {"contour pair of one", reads<std::pair<Contour, std::vector<std::uint64_t>>>(), CborBytes().array(1).text("Ring"),
         m("invalid length 1, expected a tuple of size 2")},
        {"sender pair as a byte string", reads<std::pair<Sender, std::string>>(), CborBytes().bytes({2, 0}),
         m("invalid type: integer `2`, expected enum Sender")},
        {"range with a third key", reads<Range<std::uint64_t>>(),
         CborBytes().map(3).text("start").uint(1).text("end").uint(2).text("step").uint(1),
         m("unknown field `step`, expected `start` or `end`")},
        {"range without its end", reads<Range<std::uint64_t>>(), CborBytes().map(1).text("start").uint(1),
         m("missing field `end`")},
    };
    test::expect_failures(cases);
    // An empty byte string is an empty list.
    const auto none = decode_item<std::vector<Mode>>(CborBytes().bytes(std::vector<std::uint8_t>{}));
    // Must be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(none) << none.error().printed();
    EXPECT_TRUE(none->empty());
}

// "Sh" is readable text but names no phase, so reading it would give an unknown variant error.
// Getting too_deep instead shows that the budget is checked first.
TEST(SaveKinds, NoBudgetLeftRefusesTheValueBeforeItsName) {
    const std::vector<std::uint8_t> bytes = CborBytes().text("Sh");  // the name is never reached
    Decoder d(bytes);
    // Uses up the budget one level at a time, and each of these calls must still succeed.
    for (std::uint32_t i = 0; i < depth_budget; ++i) ASSERT_TRUE(d.enter());
    const auto door = read_door_phase(d);
    ASSERT_FALSE(door);
    EXPECT_EQ(door.error(), DecodeError::too_deep());
    // depth() counts the levels left. The refused read must neither wrap the count below zero nor
    // hand back a level it never took.
    EXPECT_EQ(d.depth(), 0u);
}

TEST(SaveKinds, ThePeerReadsEveryWrittenValue) {
    Encoder body;
    // ASSERT_TRUE returns only from this lambda, so after a failed write the later lists are still
    // written and the final comparison fails as well.
    const auto put = [&](const auto& values) {
        for (const auto& v : values) ASSERT_TRUE(write_value(body, v));
    };
    // The values go into one buffer back to back, so the order of these calls must match the order
    // of the expected lines.
    put(every_unit<DoorPhase>());
    put(weather_phases());
    put(searches());
    put(guards());
    put(fire_modes());
    put(order_kinds());
    put(children());
    put(modes());
    // One line per item. A variant without payload is written as its bare name, one with a payload
    // as a map of a single entry from name to payload.
    const std::vector<std::string> expected = {
        "'Shut'", "'Opening'", "'Open'", "'Closing'",
        "{'Rest': 12.5}", "'Ready'", "{'Due': 6000.25}",
        "'Enemies'", "{'Capture': 4294967295}", "{'Building': -3}",
        "{'Place': [1.0, 2.0, 3.5]}", "{'Building': 7}", "{'Unit': -1}",
        "'None'", "{'Fixed': 4}", "'Nearest'",
        "'Route'", "'Guard'", "{'Build': 4660}",
        "'Hero'", "{'Robot': 5}",
        "'OnFoot'", "{'Driving': 11}", "{'HqCommand': 12}", "{'Command': 13}", "{'Factory': 14}", "{'Manual': 15}",
        "'GameMenu'",
    };
    EXPECT_EQ(test::peer_item_lines(body.bytes()), expected);
}

}  // namespace
}  // namespace halvore::world::save

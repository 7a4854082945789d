// The world's pending events in saves: every variant written and read back, the written bytes,
// the peer's reading, and what the reader refuses.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_peer_items.hpp"
#include "world/save/events.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
using Case = test::SaveFailure;
using B = std::vector<std::uint8_t>;
const auto m = test::mismatch;
namespace ev = sim::event;

sim::Round sample_round() {
    sim::Round r;
    r.id = 7;
    r.kind = 2;
    r.owner = 3;
    r.previous = {0.0f, 0.0f, 1.0f};
    r.position = {1.0f, 2.0f, 3.0f};
    r.velocity = {0.0f, 10.0f, 0.0f};
    r.remaining = 50.0f;
    r.life = 2.5f;
    r.target = 4;
    r.part = std::pair<std::uint64_t, std::uint64_t>{1, 2};
    r.blown = true;
    r.owes = glm::vec3{1.0f, 2.0f, 3.0f};
    r.dying = 0.5f;
    return r;
}

std::vector<sim::Event> every_event() {
    const sim::Round r = sample_round();
    return {
        ev::Struck{r, 4, 1, 2, {1.0f, 2.0f, 3.0f}},
        ev::Exploded{2, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, true},
        ev::Damaged{4, 1, 0, 12.5f, true},
        ev::Staged{1, 2, 3},
        ev::Hidden{1, 2, 4},
        ev::KnockedOff{1, 0, 5},
        ev::Restored{1, 0, 6},
        ev::Killed{5},
        ev::Hurt{5, std::nullopt},
        ev::ShieldHit{6, {0.0f, 0.5f, 0.25f}},
        ev::Gone{sim::Round{}},
        ev::Ended{r, sim::RoundEnd::Range},
        ev::Deleted{r},
        ev::Blown{r, {1.0f, 2.0f, 3.0f}},
        ev::NodeWent{r, 1, {1.0f, 2.5f, 3.0f}},
        ev::Critical{7, true},
        ev::Burnt{std::numeric_limits<std::uint64_t>::max()},
    };
}

B round_bytes(const sim::Round& r = sample_round()) {
    Encoder e;
    EXPECT_TRUE(write_round_record(e, r));
    return e.take();
}

// Events hold no equality of their own: compared field by field through the dump.
template <class T>
void expect_event_round_trip(const T& value) {
    Encoder first;
    ASSERT_TRUE(write_value(first, value));
    const auto back = decode_item<T>(first.bytes());
    ASSERT_TRUE(back) << back.error().printed();
    EXPECT_EQ(dump_difference(value, *back), "");
    Encoder second;
    ASSERT_TRUE(write_value(second, *back));
    EXPECT_EQ(second.bytes(), first.bytes());
}

CborBytes body(std::string_view variant, std::uint64_t entries) {
    return std::move(CborBytes().map(1).text(variant).map(entries));
}

TEST(SaveEvents, EveryVariantRoundTrips) {
    const auto events = every_event();
    ASSERT_EQ(events.size(), std::variant_size_v<sim::Event>);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].index(), i);
        expect_event_round_trip(events[i]);
    }
    expect_event_round_trip(events);
    expect_event_round_trip(std::vector<sim::Event>{});
}

TEST(SaveEvents, WrittenBytes) {
    Encoder e;
    ASSERT_TRUE(write_event(e, ev::Killed{5}));
    EXPECT_EQ(e.bytes(), (B{0xA1, 0x66, 'K', 'i', 'l', 'l', 'e', 'd', 0xA1, 0x66, 't', 'a', 'r', 'g', 'e', 't', 0x05}));
    Encoder d;
    ASSERT_TRUE(write_event(d, ev::Damaged{0, 0, 0, 12.5f, false}));
    const B half = {0x66, 'd', 'a', 'm', 'a', 'g', 'e', 0xF9, 0x4A, 0x40};
    EXPECT_NE(std::search(d.bytes().begin(), d.bytes().end(), half.begin(), half.end()), d.bytes().end());
    Encoder p;
    ASSERT_TRUE(write_pending_events(p, {}));
    EXPECT_EQ(p.bytes(), B{0x80});
}

TEST(SaveEvents, ReadsTheFormsTheWritersDoNotMake) {
    // Optional fields left out, keys in another order and as byte strings, an unknown key skipped.
    const auto struck = decode_item<sim::Event>(
        body("Struck", 4).text("point").array(3).f16(0x3C00).f16(0x4000).f16(0x4200).text("round").raw(round_bytes())
            .text("extra").map(1).text("a").array(0).raw({0x44, 'p', 'a', 'r', 't'}).uint(0));
    ASSERT_TRUE(struck) << struck.error().printed();
    const auto& s = std::get<ev::Struck>(*struck);
    EXPECT_EQ(s.target, std::nullopt);
    EXPECT_EQ(s.node, std::nullopt);
    EXPECT_EQ(s.point, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(dump_difference(s.round, sample_round()), "");
    const auto killed = decode_item<sim::Event>(CborBytes().tag(55799).map(1).text("Killed").array(1).uint(5));
    ASSERT_TRUE(killed) << killed.error().printed();
    EXPECT_EQ(std::get<ev::Killed>(*killed).target, 5u);
    const auto hurt = decode_item<sim::Event>(body("Hurt", 1).text("target").uint(2));
    ASSERT_TRUE(hurt) << hurt.error().printed();
    EXPECT_EQ(std::get<ev::Hurt>(*hurt).owner, std::nullopt);
    const auto critical = decode_item<sim::Event>(body("Critical", 2).text("on").boolean(true).text("target").uint(3));
    ASSERT_TRUE(critical) << critical.error().printed();
    EXPECT_TRUE(std::get<ev::Critical>(*critical).on);
    const auto by_bytes = decode_item<sim::Event>(
        CborBytes().map(1).raw({0x46, 'K', 'i', 'l', 'l', 'e', 'd'}).map(1).text("target").uint(1));
    ASSERT_TRUE(by_bytes) << by_bytes.error().printed();
    const auto max = decode_item<sim::Event>(
        body("Killed", 1).text("target").tag(2).bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(max) << max.error().printed();
    EXPECT_EQ(std::get<ev::Killed>(*max).target, std::numeric_limits<std::uint64_t>::max());
}

TEST(SaveEvents, FailuresTable) {
    const auto r = round_bytes();
    const std::string all =
        "one of `Struck`, `Exploded`, `Damaged`, `Staged`, `Hidden`, `KnockedOff`, `Restored`, `Killed`, `Hurt`, "
        "`ShieldHit`, `Gone`, `Ended`, `Deleted`, `Blown`, `NodeWent`, `Critical`, `Burnt`";
    const std::vector<Case> cases = {
        {"unknown variant", reads<sim::Event>(), CborBytes().map(1).text("killed").map(0),
         m("unknown variant `killed`, expected " + all)},
        {"map of two entries", reads<sim::Event>(), CborBytes().map(2), m("invalid type: map, expected enum")},
        {"an integer", reads<sim::Event>(), CborBytes().uint(3), m("invalid type: integer `3`, expected enum")},
        {"struck without round and part", reads<sim::Event>(), body("Struck", 1).text("point").array(3).f16(0).f16(0).f16(0),
         m("missing field `round`")},
        {"struck without part and point", reads<sim::Event>(), body("Struck", 1).text("round").raw(r), m("missing field `part`")},
        {"round as an array", reads<sim::Event>(), body("Gone", 1).text("round").array(0),
         m("invalid type: sequence, expected map")},
        {"round as an array, array form", reads<sim::Event>(), CborBytes().map(1).text("Deleted").array(1).array(16),
         m("invalid type: sequence, expected map")},
        {"damaged node null", reads<sim::Event>(),
         body("Damaged", 5).text("target").uint(0).text("part").uint(0).text("node").null().text("damage").f16(0).text("destroyed").boolean(false),
         m("invalid type: null, expected integer")},
        {"damaged without node", reads<sim::Event>(),
         body("Damaged", 4).text("target").uint(0).text("part").uint(0).text("damage").f16(0).text("destroyed").boolean(false),
         m("missing field `node`")},
        {"hurt array of one", reads<sim::Event>(), CborBytes().map(1).text("Hurt").array(1).uint(1),
         m("invalid length 1, expected struct variant Event::Hurt with 2 elements")},
        {"staged part twice", reads<sim::Event>(), body("Staged", 2).text("part").uint(1).text("part").uint(1),
         m("duplicate field `part`")},
        {"hidden array of two", reads<sim::Event>(), CborBytes().map(1).text("Hidden").array(2).uint(1).uint(2),
         m("invalid length 2, expected struct variant Event::Hidden with 3 elements")},
        {"empty struck array", reads<sim::Event>(), CborBytes().map(1).text("Struck").array(0),
         m("invalid length 0, expected struct variant Event::Struck with 5 elements")},
        {"indefinite array cut by a break", reads<sim::Event>(), CborBytes().map(1).text("Critical").indefinite(4).uint(1).brk(),
         m("invalid length 1, expected struct variant Event::Critical with 2 elements")},
        {"empty killed array", reads<sim::Event>(), CborBytes().map(1).text("Killed").array(0),
         m("invalid length 0, expected struct variant Event::Killed with 1 element")},
        {"struck array with part null", reads<sim::Event>(), CborBytes().map(1).text("Struck").array(5).raw(r).null().null(),
         m("invalid type: null, expected integer")},
        {"damage as an integer", reads<sim::Event>(),
         body("Damaged", 4).text("target").uint(0).text("part").uint(0).text("node").uint(0).text("damage").uint(5),
         m("invalid type: integer `5`, expected float")},
        {"point of integers", reads<sim::Event>(), body("ShieldHit", 1).text("point").array(3).uint(1).uint(2).uint(3),
         m("invalid type: integer `1`, expected float")},
        {"at_range as 1", reads<sim::Event>(), body("Exploded", 1).text("at_range").uint(1),
         DecodeError::mismatch("expected bool", 20)},
        {"part negative", reads<sim::Event>(), body("Staged", 1).text("part").neg(0), m("unexpected negative integer")},
        {"part beyond 64 bits", reads<sim::Event>(), body("Staged", 1).text("part").tag(2).bytes({1, 0, 0, 0, 0, 0, 0, 0, 0}),
         m("integer too large")},
        {"knocked off as bytes", reads<sim::Event>(), CborBytes().map(1).text("KnockedOff").bytes({1, 2, 3}),
         m("invalid type: byte array, expected struct variant Event::KnockedOff")},
        {"knocked off as chunked bytes", reads<sim::Event>(),
         CborBytes().map(1).text("KnockedOff").indefinite(2).bytes({1}).bytes({2}).brk(),
         m("invalid type: byte array, expected struct variant Event::KnockedOff")},
        {"tag before the body", reads<sim::Event>(), CborBytes().map(1).text("Killed").tag(55799).map(0),
         m("invalid type: enum, expected struct variant Event::Killed")},
        {"body null", reads<sim::Event>(), CborBytes().map(1).text("Killed").null(),
         m("invalid type: Option value, expected struct variant Event::Killed")},
        {"body a text", reads<sim::Event>(), CborBytes().map(1).text("Killed").text("abc"),
         m("invalid type: string \"abc\", expected struct variant Event::Killed")},
        {"body a break", reads<sim::Event>(), CborBytes().map(1).text("Killed").brk(), m("invalid type: break, expected non-break")},
        {"ended with hit", reads<sim::Event>(), body("Ended", 2).text("round").raw(r).text("end").text("hit"),
         m("unknown variant `hit`, expected one of `Hit`, `Edge`, `Range`")},
        {"events as a byte string", reads<std::vector<sim::Event>>(), CborBytes().bytes({9}),
         m("invalid type: integer `9`, expected enum Event")},
        {"body cut short", reads<sim::Event>(), CborBytes().map(1).text("Killed").map(1).text("target"),
         DecodeError::input_ended()},
    };
    test::expect_failures(cases);
}

TEST(SaveEvents, ThePeerReadsTheWrittenEvents) {
    Encoder e;
    ASSERT_TRUE(write_event(e, ev::Killed{5}));
    ASSERT_TRUE(write_event(e, ev::Struck{sim::Round{}, std::nullopt, 0, std::nullopt, {1.0f, 2.0f, 3.0f}}));
    ASSERT_TRUE(write_event(e, ev::Ended{sample_round(), sim::RoundEnd::Edge}));
    ASSERT_TRUE(write_event(e, ev::Damaged{4, 1, 0, 0.1f, true}));
    const std::string fresh =
        "{'id': 0, 'kind': 0, 'owner': None, 'previous': [0.0, 0.0, 0.0], 'position': [0.0, 0.0, 0.0], "
        "'velocity': [0.0, 0.0, 0.0], 'forward': [0.0, 1.0, 0.0], 'remaining': 0.0, 'ratio': 1.0, 'life': 0.0, "
        "'target': None, 'part': None, 'expired': False, 'blown': False, 'owes': None, 'dying': None}";
    const std::string sample =
        "{'id': 7, 'kind': 2, 'owner': 3, 'previous': [0.0, 0.0, 1.0], 'position': [1.0, 2.0, 3.0], "
        "'velocity': [0.0, 10.0, 0.0], 'forward': [0.0, 1.0, 0.0], 'remaining': 50.0, 'ratio': 1.0, 'life': 2.5, "
        "'target': 4, 'part': [1, 2], 'expired': False, 'blown': True, 'owes': [1.0, 2.0, 3.0], 'dying': 0.5}";
    const std::vector<std::string> expected = {
        "{'Killed': {'target': 5}}",
        "{'Struck': {'round': " + fresh + ", 'target': None, 'part': 0, 'node': None, 'point': [1.0, 2.0, 3.0]}}",
        "{'Ended': {'round': " + sample + ", 'end': 'Edge'}}",
        "{'Damaged': {'target': 4, 'part': 1, 'node': 0, 'damage': 0.10000000149011612, 'destroyed': True}}",
    };
    EXPECT_EQ(test::peer_item_lines(e.bytes()), expected);
}

}  // namespace
}  // namespace halvore::world::save

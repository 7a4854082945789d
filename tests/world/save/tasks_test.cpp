// The units' tasks and walking requests in saves: every variant written and read back, the
// written bytes, the peer's reading, and what the reader refuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_peer_items.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/tasks.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using test::reads;
using Case = test::SaveFailure;
using B = std::vector<std::uint8_t>;
// Checks how tasks and walking requests are saved from four sides: values written and read back,
// exact bytes, hand-built input, and an outside CBOR reader. The samples from every_task and
// every_walk feed the round trips, while body() starts most of the hand-built task maps. A variant
// without fields is saved as bare text; one with fields is a one-entry map from its name to a map
// of fields (tasks) or an array (walks). The order of the alternatives and of their fields
// matters, because indexes, arrays and error texts all follow it.
const auto m = test::mismatch;
namespace t = sim::task;

// A limit around a fixed place with no end time, so the optional `until_ms` is tested empty. The
// peer test expects it printed as None.
sim::Limit sample_limit() { return sim::Limit{sim::anchor::Place{{1.0f, 2.0f, 3.0f}}, 40.0f, std::nullopt}; }

// One sample for each alternative, in the order the variant declares them; the round-trip test
// compares each position with index(). Optional members are filled in some samples and empty in
// others, so both forms get written.
std::vector<sim::Task> every_task() {
    return {
        t::Stop{},
        t::StayGround{},
        t::Shutdown{},
        t::Migrate{sim::Pasture{{1.0f, 2.0f, 3.0f}, 5.0f, 10.0f}, 1500.5, 2500.25, true},
        t::Patrol{sim::guarded::Unit{7}, 20.0f, 0.5f, 3, 1000.0},
        t::Follow{-4, 12.5f, 100.0, 200.0, 2},
        t::Search{sim::search::Capture{0x80}, 10.0, 12, true, false},
        t::Reload{std::pair<std::int32_t, std::uint64_t>{4, 1}, sim::Refit::Docked, 55.5},
        t::Attack{std::nullopt, true, 33.0, sample_limit(), true},
        t::Leave{3, std::nullopt},
        t::Go{{1.0f, 2.0f, 3.0f}, false},
        t::Build{0x1234, {1.0f, 2.0f, 3.0f, 0.5f}, sim::BuildState::Going},
        t::Upgrade{9, sim::UpgradeState::Working, glm::vec3{4.0f, 5.0f, 6.0f}},
        t::Transport{std::nullopt, std::nullopt, true, false},
    };
}

// Follows the same rule as every_task: one sample per alternative, in the variant's order.
// `Inside` takes -1 to cover a negative first number.
std::vector<sim::Walk> every_walk() {
    return {sim::walk::Keep{}, sim::walk::Clear{}, sim::walk::To{{1.0f, 2.0f, 3.0f}, 0.5f},
            sim::walk::Level{{0.0f, -1.0f, 2.0f}, 2.0f}, sim::walk::Inside{-1, {1.0f, 2.0f, 3.0f}, 1.0f}};
}

// Starts a task in its map form: a one-entry outer map, the variant's name, then the header of a
// field map. Only the header is written, so the caller must append exactly `entries` keys with
// their values; otherwise the input ends early or leaves bytes over.
CborBytes body(std::string_view variant, std::uint64_t entries) {
    return std::move(CborBytes().map(1).text(variant).map(entries));
}

TEST(SaveTasks, EveryVariantRoundTrips) {
    const auto tasks = every_task();
    // Together with the index check in the loop, this proves that each alternative is covered
    // exactly once. A task added to the variant fails here until every_task gets a sample for it.
    ASSERT_EQ(tasks.size(), std::variant_size_v<sim::Task>);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tasks[i].index(), i);
        test::expect_round_trip(tasks[i]);
    }
    // The same tasks again as one list: a reader that took too few or too many bytes for one task
    // would misread the next.
    test::expect_round_trip(tasks);
    const auto walks = every_walk();
    ASSERT_EQ(walks.size(), std::variant_size_v<sim::Walk>);
    for (std::size_t i = 0; i < walks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(walks[i].index(), i);
        test::expect_round_trip(walks[i]);
    }
    // An absent walk must come back as absent and not as `Keep`, the first alternative.
    test::expect_round_trip(std::optional<sim::Walk>{});
    // Covers the two choices sample_limit leaves out: a centre that is a unit, and an end time
    // that is set.
    test::expect_round_trip(sim::Limit{sim::anchor::Unit{3}, 1.5f, 900.0});
}

TEST(SaveTasks, WrittenBytes) {
    Encoder stop;
    ASSERT_TRUE(write_task(stop, t::Stop{}));
    // 0x64 is a CBOR text of length 4, so a task without fields is just its name, with no map
    // around it.
    EXPECT_EQ(stop.bytes(), (B{0x64, 'S', 't', 'o', 'p'}));
    Encoder go;
    ASSERT_TRUE(write_task(go, t::Go{{1.0f, 2.0f, 3.0f}, false}));
    // Read in order: 0xA1 a map of one, 0x62 the text `Go`, 0xA2 a map of two, 0x64 `goal`, 0x83
    // an array of three. Each 0xF9 starts a half-precision float (0x3C00 is 1.0, 0x4000 is 2.0,
    // 0x4200 is 3.0), so floats that fit are written short. 0x67 is `walking` and 0xF4 is false.
    EXPECT_EQ(go.bytes(), (B{0xA1, 0x62, 'G', 'o', 0xA2, 0x64, 'g', 'o', 'a', 'l', 0x83, 0xF9, 0x3C, 0x00, 0xF9, 0x40,
                             0x00, 0xF9, 0x42, 0x00, 0x67, 'w', 'a', 'l', 'k', 'i', 'n', 'g', 0xF4}));
    Encoder inside;
    ASSERT_TRUE(write_walk(inside, sim::walk::Inside{-1, {0.0f, 0.0f, 0.0f}, 1.0f}));
    // Byte 0 is the outer map, byte 1 the text header and bytes 2 to 7 the name `Inside`, so byte
    // 8 opens the array of three.
    EXPECT_EQ(inside.bytes()[8], 0x83);
    // CBOR stores a negative n as -1 - n, so -1 is 0x20: the negative type with 0.
    EXPECT_EQ(inside.bytes()[9], 0x20);
}

TEST(SaveTasks, ReadsTheFormsTheWritersDoNotMake) {
    // Fields may also come as an array without names, in declared order: pasture, long_ms,
    // short_ms, started. The null gives no pasture.
    const auto migrate = decode_item<sim::Task>(CborBytes().map(1).text("Migrate").array(4).null().f64(1.5).f64(2.5).boolean(true));
    ASSERT_TRUE(migrate) << migrate.error().printed();
    EXPECT_EQ(*migrate, sim::Task(t::Migrate{std::nullopt, 1.5, 2.5, true}));
    // Four freedoms in one map: 0x47 makes the key `started` a byte string of length 7, the
    // unknown key `speed` is skipped with its whole nested value, the keys come in another order
    // than declared, and the absent `pasture` reads as none.
    const auto keys = decode_item<sim::Task>(body("Migrate", 4).raw({0x47, 's', 't', 'a', 'r', 't', 'e', 'd'}).boolean(false)
                                                 .text("speed").map(1).text("x").array(1).uint(1)
                                                 .text("short_ms").f64(2.0).text("long_ms").f64(1.0));
    ASSERT_TRUE(keys) << keys.error().printed();
    EXPECT_EQ(*keys, sim::Task(t::Migrate{std::nullopt, 1.0, 2.0, false}));
    // A byte string can stand for a sequence of numbers, one per byte, so {5, 7} becomes the pair
    // (5, 7).
    const auto dock = decode_item<sim::Task>(body("Reload", 3).text("dock").bytes({5, 7}).text("state").text("Leaving")
                                                 .text("since_ms").f64(0.5));
    ASSERT_TRUE(dock) << dock.error().printed();
    EXPECT_EQ(std::get<t::Reload>(*dock).dock, (std::pair<std::int32_t, std::uint64_t>{5, 7}));
    // Bytes are taken as floats here, although a CBOR integer in a float's place is refused. The
    // goal needs three, and the fourth byte is ignored.
    const auto leave = decode_item<sim::Task>(body("Leave", 1).text("goal").bytes({1, 2, 3, 4}));
    ASSERT_TRUE(leave) << leave.error().printed();
    EXPECT_EQ(*leave, sim::Task(t::Leave{std::nullopt, glm::vec3{1.0f, 2.0f, 3.0f}}));
    // Both fields of `Leave` are optional, so an empty map is a complete task. `Attack` from an
    // empty map is refused, because `fighting` is required.
    const auto empty = decode_item<sim::Task>(body("Leave", 0));
    ASSERT_TRUE(empty) << empty.error().printed();
    EXPECT_EQ(*empty, sim::Task(t::Leave{}));
    const auto transport = decode_item<sim::Task>(body("Transport", 2).text("going").boolean(true).text("arrived").boolean(true));
    ASSERT_TRUE(transport) << transport.error().printed();
    EXPECT_EQ(*transport, sim::Task(t::Transport{std::nullopt, std::nullopt, true, true}));
    // The four-float site likewise takes the first four of five bytes. Too few is an error: the
    // failures table refuses a site of three.
    const auto site = decode_item<sim::Task>(body("Build", 3).text("type_word").uint(1).text("site").bytes({1, 2, 3, 4, 5})
                                                 .text("state").text("Start"));
    ASSERT_TRUE(site) << site.error().printed();
    EXPECT_EQ(std::get<t::Build>(*site).site, glm::vec4(1.0f, 2.0f, 3.0f, 4.0f));
}

// Arrays must have their full length, with nothing filled in: three of Migrate's four or four of
// Patrol's five are refused. Integers do not pass for floats, nor 0 and 1 for booleans. A bare
// null means no pasture, but behind a tag it is read as a map and refused. 2147483648 is one past
// the largest i32, and neg(0) encodes -1.
TEST(SaveTasks, FailuresTable) {
    // The names in the variant's order, as the reader lists them. Names are matched by case, so
    // `stop` is as unknown as `migrate`.
    const std::string all =
        "one of `Stop`, `StayGround`, `Shutdown`, `Migrate`, `Patrol`, `Follow`, `Search`, `Reload`, `Attack`, "
        "`Leave`, `Go`, `Build`, `Upgrade`, `Transport`";
    // Missing fields are reported in field order with optional ones passed over: Migrate without
    // `long_ms` and `started` names `long_ms`. A key repeated after a null is still a duplicate,
    // so having seen it is tracked apart from its value. Where a number follows the message, it is
    // the byte offset of the bad item: for `started` in `Search` 1 (map) + 7 (name) + 1 (map) + 8
    // (key) = 17, for `walking` in `Go` 1 + 3 + 1 + 8 = 13.
    const std::vector<Case> cases = {
        {"lower-case name", reads<sim::Task>(), CborBytes().text("migrate"), m("unknown variant `migrate`, expected " + all)},
        {"lower-case unit name", reads<sim::Task>(), CborBytes().text("stop"), m("unknown variant `stop`, expected " + all)},
        {"map of two entries", reads<sim::Task>(), CborBytes().map(2), m("invalid type: map, expected enum")},
        {"migrate without long_ms", reads<sim::Task>(), body("Migrate", 2).text("short_ms").f64(1).text("started").boolean(true),
         m("missing field `long_ms`")},
        {"migrate without long_ms and started", reads<sim::Task>(), body("Migrate", 1).text("short_ms").f64(1),
         m("missing field `long_ms`")},
        {"pasture twice, first null", reads<sim::Task>(), body("Migrate", 2).text("pasture").null().text("pasture").null(),
         m("duplicate field `pasture`")},
        {"migrate array of three", reads<sim::Task>(), CborBytes().map(1).text("Migrate").array(3).null().f64(1.5).f64(2.5),
         m("invalid length 3, expected struct variant Task::Migrate with 4 elements")},
        {"migrate time as an integer", reads<sim::Task>(),
         CborBytes().map(1).text("Migrate").array(4).null().uint(1).f64(2.5).boolean(true),
         m("invalid type: integer `1`, expected float")},
        {"tag before a null pasture", reads<sim::Task>(), body("Migrate", 1).text("pasture").tag(1).null(),
         m("invalid type: null, expected map")},
        {"pasture without outer", reads<sim::Task>(),
         body("Migrate", 1).text("pasture").map(2).text("centre").array(3).f16(0).f16(0).f16(0).text("inner").f16(0),
         m("missing field `outer`")},
        {"leader beyond i32", reads<sim::Task>(), body("Follow", 1).text("leader").uint(2147483648u),
         m("invalid value: integer `2147483648`, expected i32")},
        {"refused negative", reads<sim::Task>(), body("Follow", 1).text("refused").neg(0), m("unexpected negative integer")},
        {"started as 1", reads<sim::Task>(), body("Search", 1).text("started").uint(1), DecodeError::mismatch("expected bool", 17)},
        {"dock of one", reads<sim::Task>(), body("Reload", 1).text("dock").array(1).uint(5),
         m("invalid length 1, expected a tuple of size 2")},
        {"attack from an empty map", reads<sim::Task>(), body("Attack", 0), m("missing field `fighting`")},
        {"limit without radius", reads<sim::Task>(), body("Attack", 1).text("limit").map(1).text("centre").map(1).text("Unit").uint(1),
         m("missing field `radius`")},
        {"follow as bytes", reads<sim::Task>(), CborBytes().map(1).text("Follow").bytes(std::vector<std::uint8_t>{}),
         m("invalid type: byte array, expected struct variant Task::Follow")},
        {"go without goal", reads<sim::Task>(), body("Go", 1).text("walking").boolean(true), m("missing field `goal`")},
        {"go as an integer", reads<sim::Task>(), CborBytes().map(1).text("Go").uint(5),
         m("invalid type: integer `5`, expected struct variant Task::Go")},
        {"go array of one", reads<sim::Task>(), CborBytes().map(1).text("Go").array(1).array(3).f16(0).f16(0).f16(0),
         m("invalid length 1, expected struct variant Task::Go with 2 elements")},
        {"patrol array of four", reads<sim::Task>(),
         CborBytes().map(1).text("Patrol").array(4).map(1).text("Unit").uint(1).f16(0).f16(0).uint(0),
         m("invalid length 4, expected struct variant Task::Patrol with 5 elements")},
        {"site of three", reads<sim::Task>(), body("Build", 1).text("site").bytes({1, 2, 3}),
         m("invalid length 3, expected an array of length 4")},
        {"site of three floats", reads<sim::Task>(), body("Build", 1).text("site").array(3).f16(0).f16(0).f16(0),
         m("invalid length 3, expected an array of length 4")},
        {"walking as 0", reads<sim::Task>(), body("Go", 1).text("walking").uint(0), DecodeError::mismatch("expected bool", 13)},
        {"build state unknown", reads<sim::Task>(), body("Build", 1).text("state").text("Done"),
         m("unknown variant `Done`, expected one of `Start`, `Going`, `Arrived`")},
        {"tasks as a byte string", reads<std::vector<sim::Task>>(), CborBytes().bytes({3}),
         m("invalid type: integer `3`, expected enum Task")},
        {"walk to as a map", reads<sim::Walk>(), CborBytes().map(1).text("To").map(0),
         m("invalid type: map, expected tuple variant Walk::To")},
        {"walk to as null", reads<sim::Walk>(), CborBytes().map(1).text("Level").null(),
         m("invalid type: Option value, expected tuple variant Walk::Level")},
        {"walk inside of two", reads<sim::Walk>(), CborBytes().map(1).text("Inside").array(2).uint(7).array(3).f16(0).f16(0).f16(0),
         m("invalid length 2, expected tuple variant Walk::Inside with 3 elements")},
        {"walk to of integers", reads<sim::Walk>(), CborBytes().map(1).text("To").array(2).array(3).uint(1).uint(2).uint(3),
         m("invalid type: integer `1`, expected float")},
        {"walk unknown", reads<sim::Walk>(), CborBytes().text("Stay"),
         m("unknown variant `Stay`, expected one of `Keep`, `Clear`, `To`, `Level`, `Inside`")},
        {"walk to as bytes", reads<sim::Walk>(), CborBytes().map(1).text("To").bytes({1}),
         m("invalid type: byte array, expected tuple variant Walk::To")},
    };
    test::expect_failures(cases);
}

// All items go into one encoder back to back, with no array around them, so the peer also has to
// find where each one ends.
TEST(SaveTasks, ThePeerReadsTheWrittenTasks) {
    Encoder e;
    ASSERT_TRUE(write_task(e, t::Stop{}));
    ASSERT_TRUE(write_task(e, t::Go{{1.0f, 2.0f, 3.0f}, false}));
    ASSERT_TRUE(write_task(e, t::Attack{std::nullopt, true, 33.0, sample_limit(), true}));
    ASSERT_TRUE(write_task(e, t::Reload{std::pair<std::int32_t, std::uint64_t>{4, 1}, sim::Refit::Docked, 55.5}));
    ASSERT_TRUE(write_task(e, t::Search{sim::search::Capture{0x80}, 10.0, 12, true, false}));
    ASSERT_TRUE(write_task(e, t::Build{0x1234, {1.0f, 2.0f, 3.0f, 0.5f}, sim::BuildState::Going}));
    ASSERT_TRUE(write_task(e, t::Migrate{sim::Pasture{{1.0f, 2.0f, 3.0f}, 5.0f, 10.0f}, 1500.5, 2500.25, true}));
    ASSERT_TRUE(write_walk(e, sim::walk::Inside{-1, {1.0f, 2.0f, 3.0f}, 1.0f}));
    ASSERT_TRUE(write_walk(e, sim::walk::Clear{}));
    // One Python repr per item, in the order written. Whole floats must show as 40.0 and not 40,
    // which proves they were written as floats; 0x80 prints as 128 and 0x1234 as 4660.
    const std::vector<std::string> expected = {
        "'Stop'",
        "{'Go': {'goal': [1.0, 2.0, 3.0], 'walking': False}}",
        "{'Attack': {'target': None, 'fighting': True, 'next_ms': 33.0, 'limit': {'centre': {'Place': [1.0, 2.0, 3.0]}, "
        "'radius': 40.0, 'until_ms': None}, 'ordered': True}}",
        "{'Reload': {'dock': [4, 1], 'state': 'Docked', 'since_ms': 55.5}}",
        "{'Search': {'search': {'Capture': 128}, 'next_ms': 10.0, 'building': 12, 'landing': True, 'started': False}}",
        "{'Build': {'type_word': 4660, 'site': [1.0, 2.0, 3.0, 0.5], 'state': 'Going'}}",
        "{'Migrate': {'pasture': {'centre': [1.0, 2.0, 3.0], 'inner': 5.0, 'outer': 10.0}, 'long_ms': 1500.5, "
        "'short_ms': 2500.25, 'started': True}}",
        "{'Inside': [-1, [1.0, 2.0, 3.0], 1.0]}",
        "'Clear'",
    };
    EXPECT_EQ(test::peer_item_lines(e.bytes()), expected);
}

}  // namespace
}  // namespace halvore::world::save

// The game-data records kept whole in saves: each read from a synthetic game file, written to its
// exact bytes, read back field by field, and refused with the exact error when damaged.
#include <algorithm>

#include <gtest/gtest.h>

#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/exp.hpp"
#include "formats/hallway.hpp"
#include "formats/lines.hpp"
#include "formats/mission.hpp"
#include "formats/research.hpp"
#include "formats/scr.hpp"
#include "tests/support/arealmap_writer.hpp"
#include "tests/support/cbor_writer.hpp"
#include "tests/support/control_writer.hpp"
#include "tests/support/cpt_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/mission_writer.hpp"
#include "tests/support/research_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_peer.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "world/save/clans.hpp"
#include "world/save/container.hpp"
#include "world/save/controller.hpp"
#include "world/save/hallway.hpp"
#include "world/save/points.hpp"
#include "world/save/research.hpp"
#include "world/save/resources.hpp"
#include "world/save/script.hpp"
#include "world/save/walker.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using B = std::vector<std::uint8_t>;

// Reads pairs of hex digits at a stride of three, two digits and one separator, so the literals
// must keep exactly one space between pairs, also where one string literal runs into the next. "a3
// 65" has size 5: pairs are read at 0 and 3, and the loop stops at 6. The last pair needs no space
// after it, and one there does no harm.
B hex(std::string_view text) {
    B out;
    // The test on `i + 1` keeps a lone last character from being read as half a pair, and an empty
    // text gives no bytes.
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// Encodes one value with a fresh encoder, so the bytes start with the value's own header. A failed
// write is recorded as a test failure but does not stop the test: the caller still gets the bytes
// encoded up to then.
template <class T>
B written(const T& value) {
    Encoder e;
    const auto s = write_value(e, value);
    EXPECT_TRUE(s);
    return e.bytes();
}

// Looks for the piece as one unbroken run at any offset. It does not say where the run was found,
// so the pieces searched for here begin with a key's text header, which ties the value to its
// field.
bool holds(const B& bytes, const B& piece) {
    return std::search(bytes.begin(), bytes.end(), piece.begin(), piece.end()) != bytes.end();
}

// Takes the length from the string and does not stop at a zero byte. Callers pass either a named
// string or a temporary that lives until the end of the full expression, which covers the reader
// call that uses the bytes.
Bytes text_bytes(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// Unwraps a result, or records a failure and hands back a default-built value so that the test can
// run on. That value is typically empty, which is why the tests assert the sizes of lists before
// they index into them.
template <class R>
auto must(R result) {
    if (!result) {
        // Two kinds of error pass through here: those that offer `printed()` and those that offer
        // `to_string()`. The choice is made at compile time, so an error type needs just one of
        // the two.
        if constexpr (requires { result.error().printed(); }) ADD_FAILURE() << result.error().printed();
        else ADD_FAILURE() << "the fixture does not read: " << result.error().to_string();
        return typename R::value_type{};
    }
    // The result was taken by value, so its content can be moved out without touching the caller's
    // object.
    return std::move(*result);
}

// Checks both directions: the bytes against a literal worked out by hand, then the way back
// through the reader. A round trip alone would still pass if writer and reader shared the same
// wrong key or order.
template <class T>
void expect_bytes(const T& value, std::string_view expected) {
    EXPECT_EQ(written(value), hex(expected));
    test::expect_round_trip(value);
}

// ---- Fixtures read from synthetic game files ----

formats::Controller sample_controller() {
    // Values are chosen so that each takes a form worth checking: 0.1f has no exact half-precision
    // form, -40 and -1 need the negative integer type, and one component has an index while the
    // other has none.
    test::ControllerFixture spec;
    spec.death_ms = -40;
    spec.triples[5] = {0.1f, -2.0f, 3.0f};
    // The six velocity numbers are two bounds of three, (-1, 0, 0) and (1, 0, 0), and are saved as
    // such a nested pair. The second state leaves velocity at the fixture's default.
    spec.states = {test::CtlStateFixture{.flags = 0x11,
                                         .mode = 2,
                                         .velocity = {-1, 0, 0, 1, 0, 0},
                                         .contacts = {{3, 5, -1}}},
                   test::CtlStateFixture{.flags = 0, .contacts = {{0, 0, 0}}}};
    spec.costs = {0.0f, 2.5f, 1000000.0f, 0.0f};
    spec.channels = {{2, 0.0f, 1.0f, 0.5f, -1, 0, 2.0f, 1.5f, 1}};
    // The entry 0xFFFFFFFF is there to show what becomes of a word with its top bit set. The label
    // is given with an explicit length of 4, as a plain literal would lose its zero byte on the
    // way into the string.
    spec.components = {test::CtlComponentFixture{.library = "x", .member = "y", .entries = {1, 0xFFFFFFFF}},
                       test::CtlComponentFixture{.index = 4, .library = "lib", .label_bytes = std::string("arm\0", 4)}};
    // A slot of -1 names no group. Slot 0 names group 0, the one group filled in below, so the
    // saved list starts with 0, -1, -1.
    spec.group_slots.fill(-1);
    spec.group_slots[0] = 0;
    // The value 0xFFFF stays 65535 when saved, unlike the 0xFFFFFFFF words of components and
    // scripts, which turn into -1.
    spec.groups = {{test::CtlReferenceFixture{{1, 0xFFFF, 3, 0, 0, 0, 0, 0, 7}, "x", "y"}}};
    return must(formats::read_controller(test::write_controller(spec), "unit.ctl"));
}

formats::CompiledScript sample_script() {
    // The three nodes cover operand lists of two, none and one, and 0xFFFFFFFF appears in both
    // heads and trailers. The handlers' order matters: the reader of saves checks that the index
    // stored in a handler equals its place in the list.
    const std::vector<test::ScrFixtureHandler> handlers = {
        {"Init", {{{1, 0, 0xFFFFFFFF, 2}, 5, {0, 3}, 0xFFFFFFFF}}},
        {"Tick_Continue", {{{0xFFFFFFFF, 1, 0xFFFFFFFF, 0}, 0, {}, 4}, {{7, 0, 0, 0}, 3, {0}, 0}}}};
    return must(formats::read_compiled_script(test::write_compiled_script(handlers), "m.scr"));
}

formats::HallWay sample_hallway() {
    // The reader takes a whole archive, so the member is wrapped in one first. The -1 entries in
    // the link's tail come back as unsigned 4294967295, where the same bits in a script are saved
    // as -1.
    const auto archive = test::write_vtar(
        {test::hallway_member({{{1, 0, 2}, 128, 0}, {{0.5f, 3, -1}, 2048, 9}}, {{0, 1, {-1, 0, 0, 0, -1, 0, 0, 0}}})});
    return must(formats::read_hallway(archive, "base.rlb"));
}

std::vector<formats::Clan> sample_clans() {
    // Starts from a complete mission and replaces just its clans, since the reader needs a whole
    // file. Clan A leaves its texts and zones empty and clan B fills them, so both forms get
    // written.
    test::TmaMission mission = test::sample_mission();
    mission.clans = {test::TmaClan{"A", -1, 0, 0, 0, "", {}, "", 0, {{"B", 1}}},
                     test::TmaClan{"B", 0, 10.5f, -3, 2, "ai.scr", {{2, {1.0f, 0.0f, -2.5f}, 10.0f, 20.0f}},
                                   "RESEARCH\\b.rlb", 4, {{"A", 2}, {"B", 0}}}};
    return must(formats::read_mission_file(test::write_mission(mission), "data.tma")).clans;
}

formats::ResearchTable sample_research() {
    // Items 0 to 2 unlock 1, 2 and 3 in turn. Parts stand on items 0 and 3 alone: "arm", "leg" and
    // "P" make three part entries, the last of which has position 2. The failures table relies on
    // that position.
    std::vector<test::ResearchFixtureItem> items(4);
    for (std::size_t i = 0; i < 3; ++i) {
        items[i].name = "item " + std::to_string(i);
        items[i].code = "R" + std::to_string(i);
        items[i].unlocks = {static_cast<std::int32_t>(i + 1)};
    }
    items[0].parts = {"arm", "leg"};
    // The one item whose bytes are spelled out in full. Its tail ends in 255 because that number
    // takes two bytes in a list of integers but one in a byte string.
    items[3] = {.name = "N", .code = "C", .category = 2, .values = {1.0f, 0.5f, 0.0f, 100.0f},
                .requirements = {-1}, .parts = {"P"}, .part_index = 7, .tail = {0, 1, 2, 3, 4, 255}};
    return must(formats::read_research_tables(test::write_research(items), "RESEARCH\\b.rlb"));
}

// ---- Exact bytes of the hand-checked cases ----

TEST(SaveGameData, ControllerPiecesHaveTheirBytes) {
    const auto c = sample_controller();
    // Guards the indexing below: if the fixture did not read, the lists are empty.
    ASSERT_EQ(c.states.size(), 2u);
    ASSERT_EQ(c.components.size(), 2u);
    // Reads as a map of three (a3), then each key as a text header of 0x60 plus its length,
    // followed by its value. The last byte, 20, is the integer -1.
    expect_bytes(c.states[0].contacts[0], "a3 65 70 6f 69 6e 74 03 65 66 6c 61 67 73 05 65 67 72 6f 75 70 20");
    // Floats that fit half precision exactly are written as f9 and two bytes: 1.0 is 3c 00, 0.5 is
    // 38 00, 2.0 is 40 00 and 1.5 is 3e 00. Integers stay integers, so `origin` is 20 and not a
    // float.
    expect_bytes(c.channels[0],
                 "a9 64 6e 6f 64 65 02 65 66 69 72 73 74 f9 00 00 64 6c 61 73 74 f9 3c 00 67 69 6e 69 74 69 61 6c f9 "
                 "38 00 66 6f 72 69 67 69 6e 20 65 70 6f 69 6e 74 00 64 72 61 74 65 f9 40 00 64 73 70 61 6e f9 3e 00 "
                 "65 66 6c 61 67 73 01");
    expect_bytes(c.components[0].resource,
                 "a2 67 6c 69 62 72 61 72 79 61 78 66 6d 65 6d 62 65 72 61 79");
    // The six numbers of the fixture come out as an array of two arrays of three (82 83 ... 83
    // ...), with -1.0 as bc 00 and 1.0 as 3c 00.
    EXPECT_TRUE(holds(written(c.states[0]), hex("68 76 65 6c 6f 63 69 74 79 82 83 f9 bc 00 f9 00 00 f9 00 00 83 f9 3c "
                                               "00 f9 00 00 f9 00 00")));
    // An absent index is still written, as null (f6), so a component's map has the same number of
    // entries with or without one.
    EXPECT_FALSE(c.components[0].index);
    EXPECT_TRUE(holds(written(c.components[0]), hex("65 69 6e 64 65 78 f6")));
    EXPECT_TRUE(holds(written(c.components[1]), hex("65 69 6e 64 65 78 04")));
    // u32 words keep their bits through their i32 saved form.
    EXPECT_TRUE(holds(written(c.components[0]), hex("67 65 6e 74 72 69 65 73 82 01 20")));
    test::expect_round_trip(c);

    const auto bare = must(formats::read_controller(test::write_controller({}), "bare.ctl"));
    const B bytes = written(bare);
    // 0xB0 is the header of a map of 16 entries: 0xA0 for a map plus the count. A controller with
    // nothing in it still writes all its fields.
    EXPECT_EQ(bytes[0], 0xB0);
    // An empty list must appear as its key followed by an empty array. Leaving it out would break
    // reading, as the reader refuses a controller whose `references` key is missing.
    for (const char* key : {"states", "costs", "channels", "components", "references"}) {
        CborBytes empty;
        empty.text(key).array(0);
        EXPECT_TRUE(holds(bytes, empty.get())) << key;
    }
    // A copy with every slot cleared makes the field's bytes uniform: 95 is an array of 21,
    // followed by 21 times 20 for -1. The array is of fixed size, yet its length is written and is
    // checked on reading.
    auto no_groups = bare;
    no_groups.groups.fill(-1);
    EXPECT_TRUE(holds(written(no_groups), hex("66 67 72 6f 75 70 73 95 " + [] {
                                               std::string s;
                                               for (int i = 0; i < 21; ++i) s += "20 ";
                                               return s;
                                           }())));
}

TEST(SaveGameData, ScriptHallwayAndPointsHaveTheirBytes) {
    const auto script = sample_script();
    ASSERT_EQ(script.handlers.size(), 2u);
    // The head 84 01 00 20 02 is [1, 0, -1, 2], the operands 82 00 03 are [0, 3], and the trailer
    // is again -1.
    const std::string node =
        "a4 64 68 65 61 64 84 01 00 20 02 66 6f 70 63 6f 64 65 05 68 6f 70 65 72 61 6e 64 73 82 00 03 67 74 72 "
        "61 69 6c 65 72 20";
    // Built from the node's text, so the test also shows that a node has the same bytes inside a
    // handler as on its own.
    const std::string handler = "a3 64 6e 61 6d 65 64 49 6e 69 74 65 69 6e 64 65 78 00 65 6e 6f 64 65 73 81 " + node;
    expect_bytes(script.handlers[0].nodes[0], node);
    expect_bytes(script.handlers[0], handler);
    // A default-built script already carries the magic number 73, written 18 49 because integers
    // from 24 up need a byte of their own after the header.
    expect_bytes(formats::CompiledScript{}, "a2 65 6d 61 67 69 63 18 49 68 68 61 6e 64 6c 65 72 73 80");
    // Cutting the list after the first handler leaves a script that still reads, since handler 0
    // keeps index 0. Dropping the first one instead would leave index 1 in place 0, which is
    // refused.
    auto one = script;
    one.handlers.resize(1);
    expect_bytes(one, "a2 65 6d 61 67 69 63 18 49 68 68 61 6e 64 6c 65 72 73 81 " + handler);
    test::expect_round_trip(script);

    const auto hall = sample_hallway();
    ASSERT_EQ(hall.vertices.size(), 2u);
    // The flags value 128 is written 18 80, being above 23, while the joint 0 fits in the header
    // byte.
    const std::string vertex =
        "a3 68 70 6f 73 69 74 69 6f 6e 83 f9 3c 00 f9 00 00 f9 40 00 65 66 6c 61 67 73 18 80 65 6a 6f 69 6e 74 00";
    expect_bytes(hall.vertices[0], vertex);
    // The tail is an array of eight unsigned words: 0xFFFFFFFF takes the five bytes 1a ff ff ff
    // ff, not the single 20 that a signed -1 would take.
    expect_bytes(hall.links[0], "a3 65 73 74 61 72 74 00 63 65 6e 64 01 64 74 61 69 6c 88 1a ff ff ff ff 00 00 00 1a "
                                "ff ff ff ff 00 00 00");
    // Both lists may be empty independently of each other, and each is then written as 80.
    expect_bytes(formats::HallWay{{hall.vertices[0]}, {}}, "a2 68 76 65 72 74 69 63 65 73 81 " + vertex + " 65 6c 69 6e 6b 73 80");
    expect_bytes(formats::HallWay{}, "a2 68 76 65 72 74 69 63 65 73 80 65 6c 69 6e 6b 73 80");
    test::expect_round_trip(hall);

    // The second column gives `a` as raw 32-bit words. 0x3F800000 is the bit pattern of 1.0f, so
    // it is saved as f9 3c 00. The words of the second point are harder to keep as floats: 7 is
    // the pattern of a subnormal number and 0xFFFFFFFF that of a NaN.
    const auto points = must(formats::read_control_points(
        test::write_control_points({{"p", {0, 0, 0x3F800000}, {1.5f, 0, -2}, {0, 1, 0}},
                                    {"node", {7, 0xFFFFFFFF, 2}, {0.1f, 0, 0}, {0, 0, 1}}}),
        "c.cpt"));
    ASSERT_EQ(points.size(), 2u);
    expect_bytes(points[0], "a4 64 6e 61 6d 65 61 70 61 61 83 f9 00 00 f9 00 00 f9 3c 00 68 70 6f 73 69 74 69 6f 6e 83 "
                            "f9 3e 00 f9 00 00 f9 c0 00 69 64 69 72 65 63 74 69 6f 6e 83 f9 00 00 f9 3c 00 f9 00 00");
    // Node words held in `a` come back bit for bit; a single-precision 0.1 is written as fa.
    test::expect_round_trip(points[1]);
    // Checked apart from the round trip above, directly on the words: a NaN is unequal to itself,
    // so comparing these as float values could not show that they were kept.
    EXPECT_EQ(must(decode_item<formats::ControlPoint>(written(points[1]))).a, points[1].a);
    EXPECT_TRUE(holds(written(points[1]), hex("68 70 6f 73 69 74 69 6f 6e 83 fa 3d cc cc cd")));

    // The default pose is the identity: zero translation and the rotation 1, 0, 0, 0, whose first
    // number is the scalar part.
    expect_bytes(formats::Pose{}, "a2 6b 74 72 61 6e 73 6c 61 74 69 6f 6e 83 f9 00 00 f9 00 00 f9 00 00 68 72 6f 74 61 "
                                  "74 69 6f 6e 84 f9 3c 00 f9 00 00 f9 00 00 f9 00 00");
    formats::Pose moved;
    // This 0.1 is a double, and neither half nor single precision holds it exactly, so it takes fb
    // and eight bytes. The width is chosen number by number: the zeros beside it are still f9.
    moved.translation.x = 0.1;
    moved.rotation = {0.5, -0.5, 0.5, 0.5};
    EXPECT_TRUE(holds(written(moved), hex("83 fb 3f b9 99 99 99 99 99 9a f9 00 00")));
    test::expect_round_trip(moved);

    test::ExplosionFixture spec{2, 40.0f, 12.5f, {0.25f, 1.0f}, -1, {}};
    // Just the first slot is named; the others stay as the fixture made them. The reader gives
    // twelve slots in any case.
    spec.slots[0] = {"fx.rlb", "blast"};
    const auto blast = must(formats::read_explosion(test::write_explosion(spec), "a.exp"));
    ASSERT_EQ(blast.slots.size(), 12u);
    // Stops right after the `slots` key, so that the two checks below can each add their own list.
    // The numbers in it are 40.0 as 51 00, 12.5 as 4a 40 and 0.25 as 34 00.
    const std::string head =
        "a6 64 6b 69 6e 64 02 66 64 61 6d 61 67 65 f9 51 00 66 72 61 64 69 75 73 f9 4a 40 66 76 61 6c 75 65 73 82 f9 "
        "34 00 f9 3c 00 69 70 6c 61 63 65 6d 65 6e 74 20 65 73 6c 6f 74 73";
    // 8c is an array of twelve. The slots' bytes are appended from their own encoding, so this
    // checks the order and framing of the list, while the fields before it are checked against the
    // literal.
    B whole = hex(head + " 8c");
    for (const auto& slot : blast.slots) {
        const B one_slot = written(slot);
        whole.insert(whole.end(), one_slot.begin(), one_slot.end());
    }
    EXPECT_EQ(written(blast), whole);
    test::expect_round_trip(blast);
    // The count of slots is not fixed in the saved form: an explosion with none is written with 80
    // and reads back.
    auto no_slots = blast;
    no_slots.slots.clear();
    expect_bytes(no_slots, head + " 80");
}

TEST(SaveGameData, ClansResearchAndLinesHaveTheirBytes) {
    const auto clans = sample_clans();
    ASSERT_EQ(clans.size(), 2u);
    // Empty texts are written as 60 and empty lists as 80, so all nine fields are present (a9). A
    // relation is an array of two, name then number: 82 61 42 01 is ("B", 1).
    expect_bytes(clans[0], "a9 64 6e 61 6d 65 61 41 66 70 61 72 65 6e 74 20 64 62 61 73 65 82 f9 00 00 f9 00 00 64 6b "
                           "69 6e 64 00 69 61 69 5f 73 63 72 69 70 74 60 65 7a 6f 6e 65 73 80 69 62 65 68 61 76 69 6f "
                           "75 72 60 65 6d 69 6e 64 73 00 69 72 65 6c 61 74 69 6f 6e 73 81 82 61 42 01");
    ASSERT_EQ(clans[1].zones.size(), 1u);
    expect_bytes(clans[1].zones[0], "a4 64 6b 69 6e 64 02 68 70 6f 73 69 74 69 6f 6e 83 f9 3c 00 f9 00 00 f9 c1 00 65 "
                                    "69 6e 6e 65 72 f9 49 00 65 6f 75 74 65 72 f9 4d 00");
    test::expect_round_trip(clans[1]);
    // Unlike 10.0 and 20.0, 0.1f does not fit half precision, so the same field now takes fa and
    // four bytes.
    auto zone = clans[1].zones[0];
    zone.inner = 0.1f;
    EXPECT_TRUE(holds(written(zone), hex("65 69 6e 6e 65 72 fa 3d cc cc cd")));
    test::expect_round_trip(zone);
    // Maps a key to its position in the record. An unknown name gives 9, one past the last field,
    // and case counts: "Relations" is not "relations".
    EXPECT_EQ(clan_field_index("name"), 0u);
    EXPECT_EQ(clan_field_index("relations"), 8u);
    EXPECT_EQ(clan_field_index("Relations"), 9u);
    {
        // Two records go into one buffer with nothing between them, and one decoder reads both.
        // The zone can be read only if reading the clan consumed exactly the clan's bytes and no
        // more.
        Encoder e;
        ASSERT_TRUE(write_clan_record(e, clans[1]));
        ASSERT_TRUE(write_zone_record(e, zone));
        Decoder d(e.bytes());
        const auto clan = read_clan_record(d);
        ASSERT_TRUE(clan) << clan.error().printed();
        // An empty difference means that the two values are equal in every line of their dumps.
        EXPECT_EQ(dump_difference(clans[1], *clan), "");
        const auto back = read_zone_record(d);
        ASSERT_TRUE(back) << back.error().printed();
        EXPECT_EQ(back->inner, 0.1f);
    }

    const auto research = sample_research();
    ASSERT_EQ(research.items.size(), 4u);
    // The member `requirements` is saved under the key `requires`. The index 3 is the item's place
    // in the table, as the fixture never sets it, and the last tail value, 255, is written 18 ff.
    expect_bytes(research.items[3],
                 "ac 65 69 6e 64 65 78 03 64 6e 61 6d 65 61 4e 64 63 6f 64 65 61 43 68 63 61 74 65 67 6f 72 79 02 66 "
                 "76 61 6c 75 65 73 84 f9 3c 00 f9 38 00 f9 00 00 f9 56 40 68 72 65 71 75 69 72 65 73 81 20 67 75 6e "
                 "6c 6f 63 6b 73 80 65 70 61 72 74 73 81 61 50 6a 70 61 72 74 5f 69 6e 64 65 78 07 64 74 61 69 6c 86 "
                 "00 01 02 03 04 18 ff 6b 64 65 73 63 72 69 70 74 69 6f 6e 60 68 74 65 6d 70 6c 61 74 65 60");
    test::expect_round_trip(research);
    // The two part lists belong to the table and not to an item, so they are written even when
    // there are no items.
    expect_bytes(formats::ResearchTable{}, "a3 65 69 74 65 6d 73 80 68 70 61 72 74 5f 69 64 73 80 6a 70 61 72 74 5f 69 "
                                           "74 65 6d 73 80");
    // 4294967296 is 2^32, the first number that needs the eight-byte form 1b. An index held in 32
    // bits would come back as 0.
    auto wide = research.items[3];
    wide.index = 4294967296;
    EXPECT_TRUE(holds(written(wide), hex("65 69 6e 64 65 78 1b 00 00 00 01 00 00 00 00")));
    test::expect_round_trip(wide);

    const auto schemes =
        must(formats::read_build_schemes(text_bytes(test::write_build_dat({{"S", {"p", "q"}}, {"E", {}}})),
                                         "BuildDat.lst"));
    ASSERT_EQ(schemes.size(), 2u);
    expect_bytes(schemes[0], "a2 64 6e 61 6d 65 61 53 67 6d 65 6d 62 65 72 73 82 61 70 61 71");
    // The second scheme has no members, and members are the last field, so its final byte is the
    // empty array.
    EXPECT_EQ(written(schemes[1]).back(), 0x80);

    // Columns are text in the file and typed in the record: "1" becomes true (f5), "1.5" the float
    // 3e 00, "-3" the integer 22, and "100" the integer 18 64.
    const std::string table = test::write_action_table(
        {{"a", "m", "c", "1", "d", "e", "1.5", "-3", "f", "0.25", "100", ""}, {.pressed = "2", .note = "walk on"}});
    const auto actions = must(formats::parse_action_table(text_bytes(table), "hero.tbl"));
    ASSERT_EQ(actions.size(), 2u);
    auto action = actions[0];
    action.modifier.clear();  // a table row cannot hold an empty column
    expect_bytes(action, "ac 66 64 65 76 69 63 65 61 61 68 6d 6f 64 69 66 69 65 72 60 63 6b 65 79 61 63 67 70 72 65 73 "
                         "73 65 64 f5 66 74 61 72 67 65 74 61 64 67 63 6f 6d 6d 61 6e 64 61 65 65 76 61 6c 75 65 f9 3e "
                         "00 65 69 6e 64 65 78 22 65 73 74 61 74 65 61 66 64 72 61 6d 70 f9 34 00 69 72 61 6d 70 5f 74 "
                         "69 6d 65 18 64 64 6e 6f 74 65 60");
    test::expect_round_trip(actions[1]);
    // A running action with its start time, as `active` holds it.
    const std::vector<std::pair<formats::Action, double>> active{{actions[1], 2.5e-7}};
    const auto back = decode_item<std::vector<std::pair<formats::Action, double>>>(written(active));
    ASSERT_TRUE(back) << back.error().printed();
    EXPECT_EQ(dump_difference(active, *back), "");
}

// A record of sim/ described outside it, as those of formats/ are.
TEST(SaveGameData, WalkerStrideRoundTrips) {
    // The vectors mix numbers that fit half precision with 0.1f, which does not.
    const sim::Stride stride{{1.5f, 0.0f, -2.0f}, {0.1f, 3.0f, 4.0f}};
    test::expect_round_trip(stride);
    // The keys come in the opposite order, and `a` is a byte string in place of an array of
    // floats: the bytes 1, 2, 3 are taken as 1.0, 2.0, 3.0. The value 0x3C00 passed to `f16` is
    // the half-precision pattern of 1.0.
    const B reversed = CborBytes().map(2).text("b").array(3).f16(0x3C00).f16(0).f16(0).text("a").bytes({1, 2, 3}).get();
    Decoder d(reversed);
    const auto back = read_stride_record(d);
    ASSERT_TRUE(back) << back.error().printed();
    EXPECT_EQ(back->a, glm::vec3(1, 2, 3));
    EXPECT_EQ(back->b, glm::vec3(1, 0, 0));
    // The map lacks `a` as well, but the wrong length of `b` is met first and is what gets
    // reported.
    const auto short_b = decode_item<sim::Stride>(CborBytes().map(1).text("b").array(2).f16(0).f16(0).get());
    ASSERT_FALSE(short_b);
    EXPECT_EQ(short_b.error(), DecodeError::mismatch("invalid length 2, expected a sequence of 3 f32 values"));
}

// ---- What the readers take beyond the written form ----

TEST(SaveGameData, ReadersTakeOtherForms) {
    // Reversed keys, an unknown key holding a map, undefined for an absent index.
    const auto contact = decode_item<formats::Contact>(CborBytes()
                                                           .map(4)
                                                           .text("group")
                                                           .neg(0)
                                                           .text("extra")
                                                           .map(1)
                                                           .text("k")
                                                           .array(0)
                                                           .text("flags")
                                                           .uint(5)
                                                           .text("point")
                                                           .uint(3)
                                                           .get());
    // Reading the right values after the unknown key shows that its whole value was skipped,
    // nested array included. Stopping inside it would have put the following keys out of step.
    ASSERT_TRUE(contact) << contact.error().printed();
    EXPECT_EQ(dump_lines(*contact), dump_lines(formats::Contact{3, 5, -1}));

    const auto c = sample_controller();
    // Both variants start from the component that has an index, so a lost index cannot be mistaken
    // for one that was never there.
    for (const bool undefined : {false, true}) {
        // The component's map with its `index` entry taken out or made undefined.
        B bytes = written(c.components[1]);
        const B key = hex("65 69 6e 64 65 78 04");
        const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
        // Must stop the test on failure, because the code below writes through the iterator. The
        // same holds for the searches further down.
        ASSERT_NE(at, bytes.end());
        if (undefined) {
            *(at + 6) = 0xF7;
        } else {
            // The entry is seven bytes: the text header, five letters and the value. The map's
            // count in the first byte must drop with it, from 14 to 13 (0xAD), or the reader would
            // look for one entry more than there is.
            bytes.erase(at, at + 7);
            bytes[0] = 0xAD;
        }
        const auto back = decode_item<formats::Component>(bytes);
        ASSERT_TRUE(back) << back.error().printed();
        EXPECT_FALSE(back->index);
        // The label shows that the other fields were still read in step after the edit.
        EXPECT_EQ(back->label, c.components[1].label);
    }

    // The keys are grouped by value type and not in the written order, which the reader accepts as
    // long as all nine are there.
    const auto channel = decode_item<formats::Channel>([] {
        CborBytes b;
        b.map(9);
        for (const char* key : {"node", "origin", "point"}) b.text(key).uint(0);
        for (const char* key : {"first", "last", "initial", "rate", "span"}) b.text(key).f16(0);
        b.text("flags").neg(0);
        return b.get();
    }());
    ASSERT_TRUE(channel) << channel.error().printed();
    // A channel's flags are signed and take -1, whereas a vertex refuses -1 for its flags.
    EXPECT_EQ(channel->flags, -1);

    // A byte string stands for a list of integers, one per byte: the eight bytes fill the eight
    // tail words, and the last one reads as 255.
    const auto link = decode_item<formats::Link>(
        CborBytes().map(3).text("tail").bytes({0, 1, 2, 3, 4, 5, 6, 255}).text("end").uint(1).text("start").uint(0).get());
    ASSERT_TRUE(link) << link.error().printed();
    EXPECT_EQ(link->tail[7], 255);
    EXPECT_EQ(link->end, 1u);

    B point = written(formats::ControlPoint{"p", {}, {}, {}});
    // The key is part of the pattern because the point holds three vectors of zeros, and the
    // floats alone would match the first of them, `a`.
    const B floats = hex("68 70 6f 73 69 74 69 6f 6e 83 f9 00 00 f9 00 00 f9 00 00");
    auto at = std::search(point.begin(), point.end(), floats.begin(), floats.end());
    ASSERT_NE(at, point.end());
    // Skips the nine bytes of the key and removes the ten of the array: its header and three
    // floats of three bytes. Erasing behind `at` leaves `at` valid, so it can be used again for
    // the insertion.
    point.erase(at + 9, at + floats.size());
    const B three = hex("43 01 02 03");
    point.insert(at + 9, three.begin(), three.end());
    const auto read_point = decode_item<formats::ControlPoint>(point);
    ASSERT_TRUE(read_point) << read_point.error().printed();
    EXPECT_EQ(read_point->position, glm::vec3(1, 2, 3));

    auto item = sample_research().items[3];
    B item_bytes = written(item);
    // Nine bytes of key, then 81 20 for the list [-1]. Both value bytes are overwritten and one is
    // added, as the byte string 42 01 02 is one byte longer.
    const B requires_key = hex("68 72 65 71 75 69 72 65 73 81 20");
    auto r = std::search(item_bytes.begin(), item_bytes.end(), requires_key.begin(), requires_key.end());
    ASSERT_NE(r, item_bytes.end());
    *(r + 9) = 0x42;  // the byte string 01 02 in place of [-1]
    *(r + 10) = 0x01;
    item_bytes.insert(r + 11, 0x02);
    const auto read_item = decode_item<formats::Item>(item_bytes);
    ASSERT_TRUE(read_item) << read_item.error().printed();
    EXPECT_EQ(read_item->requirements, (std::vector<std::int32_t>{1, 2}));

    // An empty byte string passes for an empty list even where the elements are records. With a
    // byte in it the same form is refused, because an integer is not a record.
    const auto no_zones = decode_item<std::vector<formats::Zone>>(CborBytes().bytes(B{}).get());
    ASSERT_TRUE(no_zones);
    EXPECT_TRUE(no_zones->empty());
    const auto no_rows = decode_item<std::vector<formats::Action>>(CborBytes().bytes(B{}).get());
    ASSERT_TRUE(no_rows);
    EXPECT_TRUE(no_rows->empty());
    // The outer check is on the decoding and the inner one on the value: null decodes well and
    // gives no vertex.
    const auto no_landing = decode_item<std::optional<formats::Vertex>>(CborBytes().null().get());
    ASSERT_TRUE(no_landing);
    EXPECT_FALSE(*no_landing);
    // Two names of one shared hallway come back as two equal hallways of their own.
    const auto one = std::make_shared<const formats::HallWay>(sample_hallway());
    // Both entries point to one object, but each is written out in full. The saved form keeps no
    // trace of the sharing, so the pointers differ after reading while the contents are the same.
    const std::map<std::string, std::shared_ptr<const formats::HallWay>> halls{{"a", one}, {"b", one}};
    const auto back = decode_item<std::map<std::string, std::shared_ptr<const formats::HallWay>>>(written(halls));
    ASSERT_TRUE(back) << back.error().printed();
    ASSERT_EQ(back->size(), 2u);
    EXPECT_NE(back->at("a"), back->at("b"));
    EXPECT_EQ(dump_difference(halls, *back), "");
}

// ---- Refusals: kind, offset and words ----

using test::reads;
using Case = test::SaveFailure;
const auto m = test::mismatch;

// Opens a map of one entry and leaves the value for the caller to append. The chained calls hand
// back a reference to the temporary, so the move takes its bytes into the result before it is
// gone.
CborBytes key(std::string_view name) { return std::move(CborBytes().map(1).text(name)); }

// The sample script written with one change: what no script file can hold.
template <class Change>
B script_with(Change change) {
    // The change is made to the record and not to its bytes, so the encoding stays well formed.
    // `written` expects the write to succeed: a bad script is caught when it is read, not when it
    // is saved.
    auto script = sample_script();
    change(script);
    return written(script);
}

// Cuts the last entry off a written record: the value, one header byte and the key's letters. A
// vertex without `joint` loses 1 + 1 + 5 = 7 bytes and its header goes from a3 to a2. This holds
// for maps of 1 to 23 entries and keys under 24 letters, whose headers are one byte; `value_size`
// must be the exact encoded size.
B without_last_field(B record, std::size_t value_size, std::string_view name) {
    record[0] = static_cast<std::uint8_t>(record[0] - 1);
    record.resize(record.size() - value_size - 1 - name.size());
    return record;
}

TEST(SaveGameData, FailuresTable) {
    using formats::Action, formats::Clan, formats::Contact, formats::Controller, formats::ControlPoint;
    // Kept outside the table because several cases cut or reuse its pieces, and the size of the
    // field to cut is measured from the same object.
    const auto controller = sample_controller();
    const B point = written(formats::ControlPoint{"p", {}, {}, {}});
    // Each case gives a name, a reader, the bytes and the exact error. Many hold just the field
    // under test, since a bad value is reported before any missing field. Cases built with
    // `DecodeError::mismatch` directly also give an offset: for `bare` the value stands after one
    // byte of map header, one of text header and four letters, at 6; for `pressed`, with seven
    // letters, at 9.
    const std::vector<Case> cases = {
        // Controller records.
        {"controller as array", reads<Controller>(), CborBytes().array(16).get(), m("invalid type: sequence, expected map")},
        {"five triples", reads<Controller>(), [] {
             // All five triples are well formed, so their number is the one thing wrong.
             CborBytes b = key("triples");
             b.array(5);
             for (int i = 0; i < 5; ++i) b.array(3).f16(0).f16(0).f16(0);
             return b.get();
         }(),
         m("invalid length 5, expected an array of length 6")},
        {"bare as 0", reads<Controller>(), key("bare").uint(0).get(), DecodeError::mismatch("expected bool", 6)},
        {"no counts, no references", reads<Controller>(), CborBytes().map(0).get(), m("missing field `counts`")},
        {"controller without references", reads<Controller>(),
         without_last_field(written(controller), written(controller.references).size(), "references"),
         m("missing field `references`")},
        {"velocity of no bounds", reads<formats::State>(), key("velocity").array(0).get(),
         m("invalid length 0, expected a tuple of size 2")},
        {"state, second velocity", reads<formats::State>(),
         [&] {
             // The map promises two entries, but the second key has no value after it. The error
             // is still the duplicate field, so the refusal comes at the key, before any value is
             // read for it.
             CborBytes b;
             b.map(2).text("velocity").raw(hex("82 83 f9 00 00 f9 00 00 f9 00 00 83 f9 00 00 f9 00 00 f9 00 00"));
             b.text("velocity");
             return b.get();
         }(),
         m("duplicate field `velocity`")},
        {"bound of two", reads<formats::State>(), key("spin").array(2).array(2).f16(0).f16(0).get(),
         m("invalid length 2, expected an array of length 3")},
        {"reference group -1", reads<formats::Reference>(), key("group").neg(0).get(), m("unexpected negative integer")},
        {"contact flags 2^32", reads<Contact>(), key("flags").uint(4294967296).get(),
         m("invalid value: integer `4294967296`, expected u32")},
        {"states of byte 7", reads<Controller>(), key("states").bytes({7}).get(),
         m("invalid type: integer `7`, expected struct State")},
        {"references of byte 0", reads<Controller>(), key("references").bytes({0}).get(),
         m("invalid type: integer `0`, expected struct Reference")},
        {"contacts of byte 1", reads<formats::State>(), key("contacts").bytes({1}).get(),
         m("invalid type: integer `1`, expected struct Contact")},
        {"channels of byte 2", reads<Controller>(), key("channels").bytes({2}).get(),
         m("invalid type: integer `2`, expected struct Channel")},
        {"components of byte 3", reads<Controller>(), key("components").bytes({3}).get(),
         m("invalid type: integer `3`, expected struct Component")},
        {"component without weights", reads<formats::Component>(),
         without_last_field(written(controller.components[0]), 7, "weights"), m("missing field `weights`")},
        {"22 groups", reads<Controller>(), key("groups").raw(hex("96")).raw(B(22, 0x20)).get(),
         m("invalid length 22, expected an array of length 21")},
        {"reference values of 8", reads<formats::Reference>(), key("values").array(8).raw(B(8, 0)).get(),
         m("invalid length 8, expected an array of length 9")},
        // Compiled scripts.
        {"head of 3", reads<formats::Node>(), key("head").array(3).uint(1).uint(0).uint(2).get(),
         m("invalid length 3, expected an array of length 4")},
        {"opcode 2^31", reads<formats::Node>(), key("opcode").uint(2147483648).get(),
         m("invalid value: integer `2147483648`, expected i32")},
        {"handler without nodes", reads<formats::Handler>(),
         CborBytes().map(2).text("name").text("Init").text("index").uint(0).get(), m("missing field `nodes`")},
        {"handlers of byte 0", reads<formats::CompiledScript>(), key("handlers").bytes({0}).get(),
         m("invalid type: integer `0`, expected struct Handler")},
        {"nodes of byte 9", reads<formats::Handler>(), key("nodes").bytes({9}).get(),
         m("invalid type: integer `9`, expected struct Node")},
        {"name not text", reads<formats::Handler>(), key("name").uint(1).get(),
         m("invalid type: integer `1`, expected string")},
        // What no script file holds is damage: refused, never run.
        {"magic 74", reads<formats::CompiledScript>(),
         CborBytes().map(2).text("magic").uint(74).text("handlers").array(0).get(),
         m("compiled script magic 74, not 73")},
        {"handler out of place", reads<formats::CompiledScript>(),
         script_with([](auto& s) { s.handlers[1].index = 0; }), m("handler \"Tick_Continue\" indexed 0, not 1")},
        {"opcode word 7", reads<formats::CompiledScript>(),
         script_with([](auto& s) { s.handlers[1].nodes[1].opcode = 7; }),
         m("handler \"Tick_Continue\" node opcode 7")},
        {"opcode word -1", reads<formats::CompiledScript>(),
         script_with([](auto& s) { s.handlers[0].nodes[0].opcode = 0xFFFFFFFF; }), m("handler \"Init\" node opcode -1")},
        // Hallways.
        {"tail of 7", reads<formats::Link>(), key("tail").array(7).raw(B(7, 0)).get(),
         m("invalid length 7, expected an array of length 8")},
        {"tail of 9", reads<formats::Link>(), key("tail").array(9).raw(B(9, 0)).get(),
         m("invalid length 9, expected an array of length 8")},
        {"flags -1", reads<formats::Vertex>(), key("flags").neg(0).get(), m("unexpected negative integer")},
        {"flags 2^32", reads<formats::Vertex>(), key("flags").uint(4294967296).get(),
         m("invalid value: integer `4294967296`, expected u32")},
        {"vertices of byte 5", reads<formats::HallWay>(), key("vertices").bytes({5}).get(),
         m("invalid type: integer `5`, expected struct Vertex")},
        {"links of byte 6", reads<formats::HallWay>(), key("links").bytes({6}).get(),
         m("invalid type: integer `6`, expected struct Link")},
        {"landing without joint", reads<std::optional<formats::Vertex>>(),
         without_last_field(written(formats::Vertex{}), 1, "joint"), m("missing field `joint`")},
        {"position of two floats", reads<formats::Vertex>(), key("position").array(2).f16(0).f16(0).get(),
         m("invalid length 2, expected an array of length 3")},
        // Control points, explosions, poses.
        {"rotation of 3", reads<formats::Pose>(), key("rotation").array(3).f16(0).f16(0).f16(0).get(),
         m("invalid length 3, expected an array of length 4")},
        {"pose as array", reads<formats::Pose>(), CborBytes().array(2).array(0).array(0).get(),
         m("invalid type: sequence, expected map")},
        {"position of integers", reads<ControlPoint>(), key("position").array(3).uint(1).uint(2).uint(3).get(),
         m("invalid type: integer `1`, expected float")},
        {"kind 2^31", reads<formats::Explosion>(), key("kind").uint(2147483648).get(),
         m("invalid value: integer `2147483648`, expected i32")},
        {"values of one", reads<formats::Explosion>(), key("values").array(1).f16(0).get(),
         m("invalid length 1, expected an array of length 2")},
        {"slots of byte 4", reads<formats::Explosion>(), key("slots").bytes({4}).get(),
         m("invalid type: integer `4`, expected struct ResourceRef")},
        {"camera of one point", reads<std::optional<std::pair<ControlPoint, ControlPoint>>>(),
         CborBytes().array(1).raw(point).get(), m("invalid length 1, expected a tuple of size 2")},
        {"points of byte 7", reads<std::vector<ControlPoint>>(), CborBytes().bytes({7}).get(),
         m("invalid type: integer `7`, expected struct ControlPoint")},
        {"poses of byte 1", reads<std::vector<formats::Pose>>(), CborBytes().bytes({1}).get(),
         m("invalid type: integer `1`, expected struct Pose")},
        {"explosion without slots", reads<std::optional<formats::Explosion>>(),
         without_last_field(written(formats::Explosion{}), 1, "slots"), m("missing field `slots`")},
        // Clans and zones.
        {"zone kind 2^32", reads<formats::Zone>(), key("kind").uint(4294967296).get(),
         m("invalid value: integer `4294967296`, expected u32")},
        {"parent 2^31", reads<Clan>(), key("parent").uint(2147483648).get(),
         m("invalid value: integer `2147483648`, expected i32")},
        {"zones of byte 7", reads<Clan>(), key("zones").bytes({7}).get(), m("invalid type: integer `7`, expected struct Zone")},
        {"relation of one", reads<Clan>(), key("relations").array(1).array(1).text("B").get(),
         m("invalid length 1, expected a tuple of size 2")},
        {"base of one", reads<Clan>(), key("base").array(1).f16(0).get(), m("invalid length 1, expected an array of length 2")},
        {"clans of byte 0", reads<std::vector<Clan>>(), CborBytes().bytes({0}).get(),
         m("invalid type: integer `0`, expected struct Clan")},
        // Resource references, schemes, actions.
        {"pressed as 1", reads<Action>(), key("pressed").uint(1).get(), DecodeError::mismatch("expected bool", 9)},
        {"value as 1", reads<Action>(), key("value").uint(1).get(), m("invalid type: integer `1`, expected float")},
        {"action without note", reads<Action>(), without_last_field(written(Action{}), 1, "note"), m("missing field `note`")},
        {"rows of byte 7", reads<std::vector<Action>>(), CborBytes().bytes({7}).get(),
         m("invalid type: integer `7`, expected struct Action")},
        {"scheme members of byte 1", reads<formats::BuildScheme>(), key("members").bytes({1}).get(),
         m("invalid type: integer `1`, expected a string")},
        {"reference without member", reads<formats::ResourceRef>(), key("library").text("x").get(),
         m("missing field `member`")},
        {"schemes of byte 2", reads<std::vector<formats::BuildScheme>>(), CborBytes().bytes({2}).get(),
         m("invalid type: integer `2`, expected struct BuildScheme")},
        {"active of one", reads<std::vector<std::pair<Action, double>>>(),
         CborBytes().array(1).array(1).raw(written(Action{})).get(), m("invalid length 1, expected a tuple of size 2")},
        // Research tables.
        {"category 256", reads<formats::Item>(), key("category").uint(256).get(),
         m("invalid value: integer `256`, expected u8")},
        {"part index 65536", reads<formats::Item>(), key("part_index").uint(65536).get(),
         m("invalid value: integer `65536`, expected u16")},
        {"tail of five", reads<formats::Item>(), key("tail").array(5).raw(B(5, 0)).get(),
         m("invalid length 5, expected an array of length 6")},
        {"values of three", reads<formats::Item>(), key("values").array(3).f16(0).f16(0).f16(0).get(),
         m("invalid length 3, expected an array of length 4")},
        {"item without template", reads<formats::Item>(), without_last_field(written(formats::Item{}), 1, "template"),
         m("missing field `template`")},
        {"items of byte 3", reads<formats::ResearchTable>(), key("items").bytes({3}).get(),
         m("invalid type: integer `3`, expected struct Item")},
        {"part entry past the items", reads<formats::ResearchTable>(),
         [] {
             // Four items have the indices 0 to 3, so 4 is the first number out of range. The
             // entry changed is the last of the three, which the message counts from zero as 2.
             auto t = sample_research();
             t.part_items.back() = t.items.size();
             return written(t);
         }(),
         m("part entry 2 names item 4 of 4")},
    };
    test::expect_failures(cases);
}

TEST(SaveGameData, ItemTailFromBytes) {
    // The other byte-string cases use small numbers; here 255 is included, whose encoding differs
    // between the two forms.
    const auto item = sample_research().items[3];
    B bytes = written(item);
    const B tail = hex("64 74 61 69 6c 86 00 01 02 03 04 18 ff");
    auto at = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
    ASSERT_NE(at, bytes.end());
    // Removes the eight bytes of the array after the five of the key. The iterator returned by the
    // erase marks where the seven bytes of the new value go.
    at = bytes.erase(at + 5, at + tail.size());
    const B six = hex("46 00 01 02 03 04 ff");
    bytes.insert(at, six.begin(), six.end());
    const auto back = decode_item<formats::Item>(bytes);
    ASSERT_TRUE(back) << back.error().printed();
    // Compares the whole item, so the fields after the tail are shown to be read in step too.
    EXPECT_EQ(dump_difference(item, *back), "");
}

// ---- Through a save body, and read by the peer ----

TEST(SaveGameData, ThroughASaveBodyAndThePeer) {
    const auto controller = sample_controller();
    const auto research = sample_research();
    const auto script = sample_script();
    const auto clans = sample_clans();
    const auto hall = sample_hallway();
    // Seven records are written one after another with no names or lengths between them. What
    // reads them must therefore ask for the same types in the same order.
    Encoder body;
    ASSERT_TRUE(write_controller_record(body, controller));
    ASSERT_TRUE(write_research_table(body, research));
    ASSERT_TRUE(write_script_file(body, script));
    ASSERT_TRUE(write_value(body, clans));
    ASSERT_TRUE(write_hallway_record(body, hall));
    ASSERT_TRUE(write_pose_record(body, formats::Pose{}));
    ASSERT_TRUE(write_action(body, formats::Action{"KEYBOARD", "", "SCAN_W", true, "CHASSIS", "OWN_WALK_STRAIGHT",
                                                   1.0f, -1, "ON", 0.5f, 0, "walk"}));

    test::TempDir dir;
    const auto slot = dir.path() / "slot2.sav";
    Head head;
    head.mission = "MISSIONS/TEST/Mission.01";
    ASSERT_TRUE(write_save_file(slot, head, body.bytes()));
    const auto loaded = load_save_file(slot);
    ASSERT_TRUE(loaded);
    // The body comes back byte for byte, so any difference found below lies in reading the records
    // and not in the file around them.
    EXPECT_EQ(loaded->body, body.bytes());
    // Each call reads the next record from where the last one ended. The three read here are the
    // first three written; the remaining four are checked through the peer's output.
    ItemReader items(loaded->body);
    auto c = items.next<formats::Controller>();
    ASSERT_TRUE(c) << c.error().printed();
    EXPECT_EQ(dump_difference(controller, *c), "");
    auto r = items.next<formats::ResearchTable>();
    ASSERT_TRUE(r) << r.error().printed();
    EXPECT_EQ(dump_difference(research, *r), "");
    auto s = items.next<formats::CompiledScript>();
    ASSERT_TRUE(s) << s.error().printed();
    EXPECT_EQ(dump_difference(script, *s), "");

    // These texts are in the form Python prints values, so they show types as well as numbers:
    // script words appear signed, with -1 for 0xFFFFFFFF.
    const std::string expected_script =
        "{'magic': 73, 'handlers': [{'name': 'Init', 'index': 0, 'nodes': [{'head': [1, 0, -1, 2], 'opcode': 5, "
        "'operands': [0, 3], 'trailer': -1}]}, {'name': 'Tick_Continue', 'index': 1, 'nodes': [{'head': [-1, 1, -1, "
        "0], 'opcode': 0, 'operands': [], 'trailer': 4}, {'head': [7, 0, 0, 0], 'opcode': 3, 'operands': [0], "
        "'trailer': 0}]}]}";
    // Whole floats keep their point here, as in 10.0, and integers have none, so a number saved as
    // the wrong type would show. The four backslashes in the source are two in the text, which is
    // how Python prints a single one.
    const std::string expected_clans =
        "[{'name': 'A', 'parent': -1, 'base': [0.0, 0.0], 'kind': 0, 'ai_script': '', 'zones': [], 'behaviour': '', "
        "'minds': 0, 'relations': [['B', 1]]}, {'name': 'B', 'parent': 0, 'base': [10.5, -3.0], 'kind': 2, "
        "'ai_script': 'ai.scr', 'zones': [{'kind': 2, 'position': [1.0, 0.0, -2.5], 'inner': 10.0, 'outer': 20.0}], "
        "'behaviour': 'RESEARCH\\\\b.rlb', 'minds': 4, 'relations': [['A', 2], ['B', 0]]}]";
    // The link's tail appears as 4294967295 and not as -1, because those words are saved unsigned.
    const std::string expected_hall =
        "{'vertices': [{'position': [1.0, 0.0, 2.0], 'flags': 128, 'joint': 0}, {'position': [0.5, 3.0, -1.0], "
        "'flags': 2048, 'joint': 9}], 'links': [{'start': 0, 'end': 1, 'tail': [4294967295, 0, 0, 0, 4294967295, 0, "
        "0, 0]}]}";
    // A separate Python program reads the same save file, so the format is checked against a
    // reader that shares no code with the one used above.
    const std::string out = test::run_python(dir.write("peer.py", test::save_peer_script), slot);
    std::vector<std::string> lines;
    // Splits the output at line ends. A last line without one is taken up to the end of the text,
    // and an end of line at the very end adds no empty line.
    for (std::size_t at = 0; at < out.size();) {
        const auto end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    // One line for the head and seven for the records. The whole output is shown on failure, as an
    // error printed by the peer would appear there.
    ASSERT_EQ(lines.size(), 8u) << out;
    // A search that may match only at position 0 is a test of the beginning. The rest of the head
    // is left unchecked here.
    EXPECT_EQ(lines[0].rfind("{'mission': 'MISSIONS/TEST/Mission.01'", 0), 0u) << lines[0];
    // With the head gone, a line's number equals the record's place in the body: 0 is the
    // controller and 6 the action.
    lines.erase(lines.begin());
    EXPECT_EQ(lines[0].rfind("{'counts': [2, 1, 1, 2, 1], 'triples': [[0.0, 0.0, 0.0], [0.0", 0), 0u) << lines[0];
    // 0.10000000149011612 is the single-precision 0.1f printed as a double, which shows that the
    // saved float was not rounded on the way.
    EXPECT_NE(lines[0].find("[0.10000000149011612, -2.0, 3.0]], 'death_ms': -40,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("'groups': [0, -1, -1,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("'references': [{'resource': {'library': 'x', 'member': 'y'}, 'values': [1, 65535, 3, 0, "
                            "0, 0, 0, 0, 7], 'group': 0}]}"),
              std::string::npos)
        << lines[0];
    // Found inside the table's line and not compared whole; this is the item whose bytes are
    // checked by hand above.
    EXPECT_NE(lines[1].find("{'index': 3, 'name': 'N', 'code': 'C', 'category': 2, 'values': [1.0, 0.5, 0.0, 100.0], "
                            "'requires': [-1], 'unlocks': [], 'parts': ['P'], 'part_index': 7, 'tail': [0, 1, 2, 3, "
                            "4, 255], 'description': '', 'template': ''}"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], expected_script);
    EXPECT_EQ(lines[3], expected_clans);
    EXPECT_EQ(lines[4], expected_hall);
    EXPECT_EQ(lines[5], "{'translation': [0.0, 0.0, 0.0], 'rotation': [1.0, 0.0, 0.0, 0.0]}");
    // The flag prints as True and not 1, and the state stays the text 'ON', so neither was turned
    // into the other's type.
    EXPECT_EQ(lines[6], "{'device': 'KEYBOARD', 'modifier': '', 'key': 'SCAN_W', 'pressed': True, 'target': "
                        "'CHASSIS', 'command': 'OWN_WALK_STRAIGHT', 'value': 1.0, 'index': -1, 'state': 'ON', "
                        "'ramp': 0.5, 'ramp_time': 0, 'note': 'walk'}");
}

}  // namespace
}  // namespace halvore::world::save

// The written bytes of every item kind, and round trips of the sample records.
#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_round_trip.hpp"
#include "tests/world/save/save_samples.hpp"
#include "world/save/head.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using namespace sample;
using B = std::vector<std::uint8_t>;

template <class T>
B encode(const T& value) {
    Encoder e;
    auto status = write_value(e, value);
    EXPECT_TRUE(status) << (status ? "" : status.error().message());
    return e.take();
}

template <class T>
T decode(const B& bytes) {
    auto value = decode_item<T>(bytes);
    EXPECT_TRUE(value) << (value ? "" : value.error().printed());
    return value ? std::move(*value) : T{};
}

TEST(SaveCbor, IntegersTakeTheShortestArgument) {
    const std::vector<std::pair<std::uint64_t, B>> unsigned_cases = {
        {0, {0x00}},
        {23, {0x17}},
        {24, {0x18, 0x18}},
        {255, {0x18, 0xFF}},
        {256, {0x19, 0x01, 0x00}},
        {65535, {0x19, 0xFF, 0xFF}},
        {65536, {0x1A, 0x00, 0x01, 0x00, 0x00}},
        {4294967296ull, {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& [value, bytes] : unsigned_cases) {
        EXPECT_EQ(encode(value), bytes) << value;
        EXPECT_EQ(decode<std::uint64_t>(bytes), value);
    }
    const std::vector<std::pair<std::int32_t, B>> signed_cases = {
        {-1, {0x20}}, {-24, {0x37}}, {-25, {0x38, 0x18}}, {-256, {0x38, 0xFF}},
        {-2147483647 - 1, {0x3A, 0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& [value, bytes] : signed_cases) {
        EXPECT_EQ(encode(value), bytes) << value;
        EXPECT_EQ(decode<std::int32_t>(bytes), value);
    }
    // A longer form than needed reads.
    EXPECT_EQ(decode<std::uint8_t>(CborBytes().head_wide(0, 5, 0)), 5);
    EXPECT_EQ(decode<std::uint32_t>(CborBytes().head_wide(0, 5, 3)), 5u);
}

TEST(SaveCbor, FloatsTakeTheShortestExactWidth) {
    const std::vector<std::pair<double, B>> f64_cases = {
        {1.5, {0xF9, 0x3E, 0x00}},
        {-0.0, {0xF9, 0x80, 0x00}},
        {0.0, {0xF9, 0x00, 0x00}},
        {65504.0, {0xF9, 0x7B, 0xFF}},
        {1000.0, {0xF9, 0x63, 0xD0}},
        {INFINITY, {0xF9, 0x7C, 0x00}},
        {-INFINITY, {0xF9, 0xFC, 0x00}},
        {std::ldexp(1.0, -24), {0xF9, 0x00, 0x01}},  // the smallest half
        {100000.0, {0xFA, 0x47, 0xC3, 0x50, 0x00}},
        {0.1, {0xFB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
        {std::numeric_limits<double>::quiet_NaN(), {0xF9, 0x7E, 0x00}},
    };
    for (const auto& [value, bytes] : f64_cases) {
        EXPECT_EQ(encode(value), bytes) << value;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decode<double>(bytes)), std::bit_cast<std::uint64_t>(value)) << value;
    }
    EXPECT_EQ(encode(0.1f), (B{0xFA, 0x3D, 0xCC, 0xCC, 0xCD}));
    EXPECT_EQ(encode(65504.0f), (B{0xF9, 0x7B, 0xFF}));
    // Every f32, also the awkward ones, comes back bit for bit in 3 or 5 bytes.
    for (float v : {0.1f, -0.0f, 1e-40f, 3.4e38f, -INFINITY, 6.1e-5f, 65520.0f, 1.0f / 3.0f}) {
        const auto bytes = encode(v);
        EXPECT_TRUE(bytes.size() == 3 || bytes.size() == 5) << v;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(decode<float>(bytes)), std::bit_cast<std::uint32_t>(v)) << v;
        EXPECT_EQ(encode(static_cast<double>(v)), bytes) << "an f64 holding an f32 value never takes nine bytes";
    }
    // A half is accepted for a double field; an f32 field rounds a double.
    EXPECT_EQ(decode<double>(CborBytes().f16(0x3E00)), 1.5);
    EXPECT_EQ(decode<float>(CborBytes().f64(0.1)), 0.1f);
}

TEST(SaveCbor, TextsNamesAndSimpleValues) {
    EXPECT_EQ(encode(std::string("hero")), (B{0x64, 0x68, 0x65, 0x72, 0x6F}));
    EXPECT_EQ(encode(true), B{0xF5});
    EXPECT_EQ(encode(false), B{0xF4});
    EXPECT_EQ(encode(std::optional<std::uint64_t>{}), B{0xF6});
    EXPECT_EQ(encode(std::vector<std::uint32_t>{}), B{0x80});
    EXPECT_EQ(encode(std::set<std::uint64_t>{9, 3, 5}), (B{0x83, 0x03, 0x05, 0x09}));
    const std::string long_key(24, 'k');
    EXPECT_EQ(encode(long_key)[0], 0x78);
    EXPECT_EQ(encode(U'✓'), (B{0x63, 0xE2, 0x9C, 0x93}));
    // Writing refuses what reading would refuse.
    Encoder e;
    EXPECT_FALSE(write_value(e, std::string("\xC3(")));
    EXPECT_FALSE(write_value(e, static_cast<char32_t>(0xD800)));
}

TEST(SaveCbor, EnumerationExamples) {
    EXPECT_EQ(encode(SelectorState{Picking{}}), (CborBytes().text("Picking").get()));
    EXPECT_EQ(encode(SelectorState{Picking{}})[0], 0x67);
    EXPECT_EQ(encode(Leg::ToMine), (CborBytes().text("ToMine").get()));
    EXPECT_EQ(decode<Leg>(CborBytes().tag(1).text("Loading")), Leg::Loading);
    EXPECT_EQ(encode(Owner{Turret{5}}), (CborBytes().map(1).text("Turret").uint(5).get()));
    EXPECT_EQ(encode(minus(Number{2.0})),
              (CborBytes().map(1).text("Unary").array(2).text("-").map(1).text("Number").f16(0x4000).get()));
    EXPECT_EQ(encode(Command{Death{3, -2, 7}}),
              (CborBytes().map(1).text("Death").map(3).text("x").uint(3).text("y").neg(1).text("radius").uint(7).get()));
}

TEST(SaveCbor, RecordsAreMapsInDeclarationOrder) {
    const Point p{1, 2};
    EXPECT_EQ(encode(p), (CborBytes().map(2).text("x").f16(0x3C00).text("y").f16(0x4000).get()));
    EXPECT_EQ(encode(Range<std::uint32_t>{3, 8}), (CborBytes().map(2).text("start").uint(3).text("end").uint(8).get()));
    Head head;
    EXPECT_EQ(encode(head)[0], 0xA6);
    // Maps come out in ascending key order, bytes compared, a shorter prefix first.
    std::map<std::string, std::uint32_t> counts{{"b", 2}, {"ab", 3}, {"a", 1}};
    EXPECT_EQ(encode(counts), (CborBytes().map(3).text("a").uint(1).text("ab").uint(3).text("b").uint(2).get()));
}

TEST(SaveCbor, SampleRecordRoundTripsAndWritesTheSameBytesAgain) {
    test::expect_round_trip(full_sample());
    // A default record too (empty lists, absent optionals).
    test::expect_round_trip(Sample{});
    // A shared value comes back as a separate, equal copy.
    const Sample original = full_sample();
    const Sample back = decode<Sample>(encode(original));
    EXPECT_NE(back.shared.get(), original.shared.get());
}

TEST(SaveCbor, DumpNamesEachFieldByItsPath) {
    const auto lines = dump_lines(full_sample());
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("points[1].y = 4"));
    EXPECT_TRUE(has("level = 2"));
    EXPECT_TRUE(has("selector = Picking"));
    EXPECT_TRUE(has("formula.Binary.right.Unary.operand.Var = \"speed\""));
    EXPECT_TRUE(has("counts[\"ab\"] = 3"));
    Sample changed = full_sample();
    changed.points[1].y = 5;
    EXPECT_EQ(dump_difference(full_sample(), changed), "- points[1].y = 4\n+ points[1].y = 5\n");
}

TEST(SaveCbor, ReaderAcceptsTheLenientForms) {
    // Keys in another order, an unknown key holding nested maps and arrays, an indefinite map,
    // tags everywhere, byte-string keys: the same record.
    const auto nested = CborBytes().map(1).text("deep").indefinite(4).array(2).uint(1).tag(7).f16(0).map(0).brk().get();
    const auto bytes = CborBytes()
                           .tag(55799)
                           .indefinite(5)
                           .text("y")
                           .tag(1)
                           .f16(0x4000)
                           .text("colour")
                           .raw(nested)
                           .bytes({'x'})
                           .f16(0x3C00)
                           .brk()
                           .get();
    EXPECT_EQ(decode<Point>(bytes), (Point{1, 2}));
    // Indefinite texts, undefined for null, a list of numbers as a byte string, a big integer.
    EXPECT_EQ(decode<std::string>(CborBytes().indefinite(3).text("ab").text("").text("c").brk()), "abc");
    EXPECT_EQ(decode<std::optional<std::uint64_t>>(CborBytes().undefined()), std::nullopt);
    EXPECT_EQ(decode<std::vector<double>>(CborBytes().bytes({1, 2})), (std::vector<double>{1.0, 2.0}));
    const auto chunked = decode<std::vector<std::uint32_t>>(CborBytes().indefinite(2).bytes({1}).bytes({2, 3}).brk());
    EXPECT_EQ(chunked, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(decode<std::uint64_t>(CborBytes().tag(2).bytes({0, 0, 1, 0})), 256u);
    EXPECT_EQ(decode<std::int64_t>(CborBytes().tag(3).bytes({0x01})), -2);
    EXPECT_EQ(decode<std::vector<std::uint8_t>>(CborBytes().bytes({})), std::vector<std::uint8_t>{});
    // The narrower byte and text forms.
    EXPECT_EQ(decode<ByteBuffer>(CborBytes().indefinite(2).bytes({1}).bytes({2}).brk()).bytes, (B{1, 2}));
    EXPECT_EQ(decode<ShortBytes>(CborBytes().array(2).uint(3).uint(4)).bytes, (B{3, 4}));
    EXPECT_EQ(decode<ShortText>(CborBytes().tag(1).text("ok")).text, "ok");
    EXPECT_EQ(encode(ShortBytes{{1, 2}}), (CborBytes().array(2).uint(1).uint(2).get()));
    // A map {K: V} keeps the later of two equal keys.
    EXPECT_EQ((decode<std::map<std::uint64_t, std::uint32_t>>(CborBytes().map(2).uint(1).uint(5).uint(1).uint(6))),
              (std::map<std::uint64_t, std::uint32_t>{{1, 6}}));
    // A struct variant as an array of its fields in declaration order.
    EXPECT_EQ(decode<Command>(CborBytes().map(1).text("Death").array(3).uint(3).neg(1).uint(7)),
              (Command{Death{3, -2, 7}}));
    // A record lacking an optional field.
    EXPECT_EQ(decode<Command>(CborBytes().map(1).text("Create").map(4).text("unit").text("W").text("x").uint(1).text(
                  "y").uint(2).text("clan").uint(0)),
              (Command{Create{"W", 1, 2, 0, std::nullopt}}));
    // A fixed array from a byte string takes its first bytes.
    const auto first_two = decode<std::array<std::uint8_t, 2>>(CborBytes().bytes({4, 5, 6}));
    EXPECT_EQ(first_two[0], 4);
    EXPECT_EQ(first_two[1], 5);
}

// The end of an item of definite lengths without tags, found without reading it; none for any
// other item or one the input cuts short, however far the cut is from the head.
TEST(SaveCbor, PlainItemEndPassesOverDefiniteItemsOnly) {
    const std::string long_text(30, 'a');
    const B nested = CborBytes()
                         .map(3)
                         .text("a")
                         .array(25)
                         .raw(B(25, 0x01))
                         .text(long_text)
                         .bytes({1, 2, 3})
                         .text("f")
                         .array(4)
                         .f16(0x3C00)
                         .raw({0xFA, 0x3F, 0x80, 0x00, 0x01})
                         .f64(0.1)
                         .uint(70000)
                         .get();
    const struct {
        B bytes;
        std::optional<std::uint64_t> end;
    } cases[] = {
        {nested, nested.size()},
        {CborBytes().raw(nested).uint(9).get(), nested.size()},  // what follows the item is not its
        {CborBytes().array(2).null().boolean(true).get(), 3},
        {CborBytes().raw({0xF8, 0x20}).get(), 2},
        {B(nested.begin(), nested.end() - 1), std::nullopt},  // cut inside the last integer
        {CborBytes().raw({0xFA, 0x3F, 0x80}).get(), std::nullopt},
        {CborBytes().text("abc").get(), 4},
        {CborBytes().raw({0x63, 'a', 'b'}).get(), std::nullopt},
        {CborBytes().array(3).uint(1).get(), std::nullopt},
        {CborBytes().raw({0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}).get(), std::nullopt},
        {CborBytes().array(1).tag(1).uint(1).get(), std::nullopt},
        {CborBytes().indefinite(4).brk().get(), std::nullopt},
        {CborBytes().raw({0x1C}).get(), std::nullopt},
    };
    for (const auto& c : cases) {
        const Decoder d(c.bytes);
        EXPECT_EQ(d.plain_item_end(), c.end) << ::testing::PrintToString(c.bytes);
    }
}

// Integers read straight from the input refuse what the full read refuses, with its message.
TEST(SaveCbor, NarrowIntegersHoldTheirRangeWhicheverWayTheyAreRead) {
    EXPECT_EQ(decode<std::uint8_t>(CborBytes().uint(23)), 23);
    EXPECT_EQ(decode<std::uint8_t>(CborBytes().uint(255)), 255);
    EXPECT_EQ(decode<std::uint16_t>(CborBytes().uint(65535)), 65535);
    EXPECT_EQ(decode<std::int8_t>(CborBytes().neg(23)), -24);
    EXPECT_EQ(decode<std::int8_t>(CborBytes().neg(127)), -128);
    EXPECT_EQ(decode_item<std::uint8_t>(CborBytes().uint(256)).error(),
              DecodeError::mismatch("invalid value: integer `256`, expected u8"));
    EXPECT_EQ(decode_item<std::uint16_t>(CborBytes().uint(65536)).error(),
              DecodeError::mismatch("invalid value: integer `65536`, expected u16"));
    EXPECT_EQ(decode_item<std::uint32_t>(CborBytes().neg(0)).error(),
              DecodeError::mismatch("unexpected negative integer"));
    EXPECT_EQ(decode_item<std::int8_t>(CborBytes().neg(128)).error(),
              DecodeError::mismatch("invalid value: integer `-129`, expected i8"));
}

TEST(SaveCbor, SequenceOfItemsEachWithItsOwnOffsets) {
    B body = encode(Point{1, 2});
    const B second = CborBytes().tag(1).map(2).text("x").f16(0).text("y").uint(1);
    body.insert(body.end(), second.begin(), second.end());
    ItemReader items(body);
    EXPECT_EQ(items.next<Point>(), (Point{1, 2}));
    const auto failure = items.next<Point>();
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error(), DecodeError::mismatch("invalid type: integer `1`, expected float"));
    // Offsets count from the item's own first byte.
    ItemReader again(body);
    ASSERT_TRUE(again.next<Point>());
    EXPECT_EQ(again.next<bool>().error(), DecodeError::mismatch("expected bool", 1));
}

}  // namespace
}  // namespace halvore::world::save

// What the record readers refuse, with the kind, offset and words of each failure.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/cbor_writer.hpp"
#include "tests/world/save/save_failures.hpp"
#include "tests/world/save/save_samples.hpp"
#include "world/save/head.hpp"
#include "world/save/named.hpp"

namespace halvore::world::save {
namespace {

using test::CborBytes;
using namespace sample;
using B = std::vector<std::uint8_t>;

using test::reads;
using Case = test::SaveFailure;
// Builds a mismatch that carries no offset, which prints as Mismatch(None, ...). The few rows that
// expect a position call DecodeError::mismatch with the offset as its second argument instead.
const auto m = test::mismatch;

// Opens a one-entry map and writes its key, leaving the value for the caller to append. For a
// one-letter key the map head is byte 0 and the key bytes 1 and 2, so the value starts at offset
// 3, the offset a malformed value there is reported at.
CborBytes point_key(std::string_view key) { return std::move(CborBytes().map(1).text(key)); }

// Wraps a single 0 in `depth` arrays of one element: a depth of 2 gives the bytes 81 81 00. The
// counts stand in the heads, so nothing has to be closed after the innermost value.
B nested_arrays(int depth) {
    CborBytes b;
    for (int i = 0; i < depth; ++i) b.array(1);
    b.uint(0);
    return b;
}

// A row holds its name, the reader for one type, the input bytes and the exact error expected. A
// malformed string is reported at its own head, neither at a tag before it nor at the bad byte: in
// "key not UTF-8" the map head is byte 0, the tag byte 1 and the string head byte 2, hence
// malformed(2). Changing the wording of a message in a reader breaks the rows that spell it out.
TEST(SaveRecord, FailuresTable) {
    // One byte past the longest key and short text the readers take; the 4096-byte side of the
    // limit is tested further down.
    const std::string long_key(4097, 'k');
    // CBOR stores a negative integer as -1 - n, so neg(199) is -200 and neg(1 << 63) is
    // -9223372036854775809, one below the least i64. The 17-byte bignum is written with a leading
    // zero that does not count towards its size. Where a list is due, a byte string is read as
    // integers, so records given as bytes {5, 6} fail on the integer 5 and not on the kind of
    // container. The half float 0x4100 is 2.5.
    const std::vector<Case> cases = {
        // The record frame.
        {"record as array", reads<Point>(), CborBytes().array(2).f16(0).f16(0), m("invalid type: sequence, expected map")},
        {"record as null", reads<Point>(), CborBytes().null(), m("invalid type: null, expected map")},
        {"empty map", reads<Point>(), CborBytes().map(0), m("missing field `x`")},
        {"missing second", reads<Point>(), point_key("x").f16(0), m("missing field `y`")},
        {"duplicate, second value never read", reads<Point>(), CborBytes().map(2).text("x").f16(0).text("x").raw({0x1C}),
         m("duplicate field `x`")},
        {"unknown key holding simple 16", reads<Point>(), point_key("z").raw({0xF0}),
         m("invalid type: simple, expected known simple value")},
        {"unknown key holding a stray break", reads<Point>(), point_key("z").brk(),
         m("invalid type: break, expected non-break")},
        {"break where a key is due", reads<Point>(), CborBytes().map(1).brk(), m("invalid type: break, expected str or bytes")},
        {"integer key", reads<Point>(), CborBytes().map(1).uint(3).uint(0), m("invalid type: integer `3`, expected str or bytes")},
        {"key of 4097 bytes", reads<Point>(), CborBytes().map(1).text(long_key).uint(0),
         m("invalid type: string, expected str or bytes")},
        {"chunked key", reads<Point>(), CborBytes().map(1).indefinite(3).text("x").brk().f16(0),
         m("invalid type: string, expected str or bytes")},
        {"key not UTF-8", reads<Point>(), CborBytes().map(1).tag(9).raw({0x61, 0xFF}).f16(0), DecodeError::malformed(2)},
        {"range with a third key", reads<Range<std::uint32_t>>(), CborBytes().map(3).text("start").uint(1).text("end").uint(2).text("step").uint(1),
         m("unknown field `step`, expected `start` or `end`")},
        {"range as array", reads<Range<std::uint32_t>>(), CborBytes().array(2).uint(1).uint(2), m("invalid type: sequence, expected map")},
        // Scalars.
        {"bool holding 1", reads<std::array<bool, 2>>(), CborBytes().array(2).boolean(true).uint(1),
         DecodeError::mismatch("expected bool", 2)},
        {"u8 holding 300", reads<std::uint8_t>(), CborBytes().uint(300), m("invalid value: integer `300`, expected u8")},
        {"u16 holding 65536", reads<std::uint16_t>(), CborBytes().uint(65536), m("invalid value: integer `65536`, expected u16")},
        {"unsigned holding -1", reads<std::uint64_t>(), CborBytes().neg(0), m("unexpected negative integer")},
        {"unsigned holding a negative bignum", reads<std::uint32_t>(), CborBytes().tag(3).bytes({1}), m("unexpected negative integer")},
        {"u64 holding 2^64", reads<std::uint64_t>(), CborBytes().tag(2).bytes({1, 0, 0, 0, 0, 0, 0, 0, 0}), m("integer too large")},
        {"bignum of 17 bytes", reads<std::uint64_t>(), CborBytes().tag(2).bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}),
         m("bigint too large")},
        {"bignum tag on an integer", reads<std::uint64_t>(), CborBytes().tag(2).uint(5), m("invalid type: integer `5`, expected bytes")},
        {"i8 holding -200", reads<std::int8_t>(), CborBytes().neg(199), m("invalid value: integer `-200`, expected i8")},
        {"i32 holding 2^31", reads<std::int32_t>(), CborBytes().uint(1ull << 31), m("invalid value: integer `2147483648`, expected i32")},
        {"i64 below its range", reads<std::int64_t>(), CborBytes().neg(1ull << 63), m("integer too large")},
        {"integer holding a float", reads<std::uint32_t>(), CborBytes().f16(0x4100), m("invalid type: floating point `2.5`, expected integer")},
        {"float holding 1", reads<float>(), CborBytes().uint(1), m("invalid type: integer `1`, expected float")},
        {"float holding text", reads<double>(), CborBytes().text("1"), m("invalid type: string, expected float")},
        {"char of two", reads<char32_t>(), CborBytes().text("ab"), m("invalid type: string, expected char")},
        {"text holding an array", reads<std::string>(), CborBytes().array(0), m("invalid type: sequence, expected string")},
        {"text not UTF-8", reads<std::string>(), CborBytes().tag(1).raw({0x62, 0xC3, 0x28}), DecodeError::malformed(1)},
        {"unstored holding 0", reads<Unstored>(), CborBytes().uint(0), m("invalid type: integer `0`, expected unit")},
        // Heads.
        {"additional information 28", reads<Point>(), point_key("x").raw({0x1C}), DecodeError::malformed(3)},
        {"indefinite integer", reads<std::uint8_t>(), CborBytes().raw({0x1F}), DecodeError::malformed(0)},
        {"cut short", reads<Point>(), CborBytes().map(2).text("x").raw({0xF9, 0x00}), DecodeError::input_ended()},
        {"string past the end", reads<std::string>(), CborBytes().raw({0x65, 'a'}), DecodeError::input_ended()},
        {"bad chunk in a byte string", reads<std::vector<std::uint8_t>>(), CborBytes().indefinite(2).bytes({1}).uint(2).brk(),
         DecodeError::malformed(3)},
        // Lists and fixed arrays.
        {"list as map", reads<std::vector<Point>>(), CborBytes().map(0), m("invalid type: map, expected array")},
        {"list as null", reads<std::vector<Point>>(), CborBytes().null(), m("invalid type: null, expected array")},
        {"records as bytes", reads<std::vector<Point>>(), CborBytes().bytes({5, 6}), m("invalid type: integer `5`, expected struct Point")},
        {"enumerations as bytes", reads<std::vector<Command>>(), CborBytes().bytes({7}), m("invalid type: integer `7`, expected enum Command")},
        {"optionals as bytes", reads<std::vector<std::optional<std::uint64_t>>>(), CborBytes().bytes({7}),
         m("invalid type: integer `7`, expected option")},
        {"texts as bytes", reads<std::vector<std::string>>(), CborBytes().bytes({7}), m("invalid type: integer `7`, expected a string")},
        {"i8 list from a byte of 200", reads<std::vector<std::int8_t>>(), CborBytes().bytes({200}),
         m("invalid value: integer `200`, expected i8")},
        {"third of five fails", reads<std::vector<std::uint8_t>>(), CborBytes().array(5).uint(1).uint(2).uint(256).uint(4).uint(5),
         m("invalid value: integer `256`, expected u8")},
        {"count beyond the bytes", reads<std::vector<Point>>(), CborBytes().head(4, 4000000000ull).map(2).text("x").f16(0).text("y").f16(0),
         DecodeError::input_ended()},
        {"fixed array short", reads<std::array<std::uint8_t, 4>>(), CborBytes().array(3).uint(1).uint(2).uint(3),
         m("invalid length 3, expected an array of length 4")},
        {"fixed array long", reads<std::array<std::uint8_t, 2>>(), CborBytes().array(3).uint(1).uint(2).uint(3),
         m("invalid length 3, expected an array of length 2")},
        {"vector from two bytes", reads<glm::vec3>(), CborBytes().bytes({1, 2}), m("invalid length 2, expected a sequence of 3 f32 values")},
        {"pair ends early", reads<std::pair<std::uint64_t, std::uint64_t>>(), CborBytes().indefinite(4).uint(1).brk(),
         m("invalid length 1, expected a tuple of size 2")},
        {"optional record behind a tag", reads<std::optional<Point>>(), CborBytes().tag(1).null(), m("invalid type: null, expected map")},
        // Enumerations.
        {"unknown of three", reads<SelectorState>(), CborBytes().text("Lost"),
         m("unknown variant `Lost`, expected one of `Off`, `Picking`, `Ordering`")},
        {"unknown of two", reads<Command>(), CborBytes().text("Stop"), m("unknown variant `Stop`, expected `Create` or `Death`")},
        {"lower-case name", reads<Expr>(), CborBytes().map(1).text("unary").array(0),
         m("unknown variant `unary`, expected one of `Number`, `Var`, `Unary`, `Binary`")},
        {"name as bytes, not UTF-8", reads<Command>(), CborBytes().map(1).bytes({0xFF, 0x4F}).null(),
         m("unknown variant `\xEF\xBF\xBDO`, expected `Create` or `Death`")},
        {"name as integer", reads<Command>(), CborBytes().map(1).uint(2).null(), m("invalid type: integer `2`, expected str or bytes")},
        {"map of two", reads<Owner>(), CborBytes().map(2).text("World").null().text("World").null(), m("invalid type: map, expected enum")},
        {"indefinite map", reads<Owner>(), CborBytes().indefinite(5).text("Turret").uint(1).brk(), m("invalid type: map, expected enum")},
        {"struct variant short", reads<Command>(), CborBytes().map(1).text("Death").array(2).uint(1).uint(2),
         m("invalid length 2, expected struct variant Command::Death with 3 elements")},
        {"tuple variant empty", reads<Expr>(), CborBytes().map(1).text("Unary").array(0),
         m("invalid length 0, expected tuple variant Expr::Unary with 2 elements")},
        {"tuple variant break after one", reads<Expr>(), CborBytes().map(1).text("Unary").indefinite(4).text("-").brk(),
         m("invalid length 1, expected tuple variant Expr::Unary with 2 elements")},
        {"tuple variant as map", reads<Owner>(), CborBytes().map(1).text("Round").map(0), m("invalid type: map, expected tuple variant Owner::Round")},
        {"struct variant as integer", reads<Command>(), CborBytes().map(1).text("Death").uint(3),
         m("invalid type: integer `3`, expected struct variant Command::Death")},
        {"struct variant as null", reads<Command>(), CborBytes().map(1).text("Death").null(),
         m("invalid type: Option value, expected struct variant Command::Death")},
        {"variant content behind a tag", reads<Owner>(), CborBytes().tag(55799).map(1).text("Round").tag(55799).array(2).uint(1).uint(2),
         m("invalid type: enum, expected tuple variant Owner::Round")},
        {"variant content as text", reads<Owner>(), CborBytes().map(1).text("Round").text("a\"b"),
         m("invalid type: string \"a\\\"b\", expected tuple variant Owner::Round")},
        {"variant content as bytes", reads<Owner>(), CborBytes().map(1).text("Round").bytes({1, 2}),
         m("invalid type: byte array, expected tuple variant Owner::Round")},
        {"variant content as bignum", reads<Owner>(), CborBytes().map(1).text("Round").tag(2).bytes({1}),
         m("invalid type: integer `1` as u128, expected tuple variant Owner::Round")},
        {"variant content as a big negative", reads<Owner>(), CborBytes().map(1).text("Round").neg(1ull << 63),
         m("invalid type: integer `-9223372036854775809` as i128, expected tuple variant Owner::Round")},
        {"struct variant field missing", reads<Command>(), CborBytes().map(1).text("Death").map(1).text("x").uint(1),
         m("missing field `y`")},
        {"plain enumeration, unknown name", reads<Leg>(), CborBytes().text("Lost"),
         m("unknown variant `Lost`, expected one of `Planning`, `ToMine`, `Loading`")},
        {"plain enumeration as a map", reads<Leg>(), CborBytes().map(1).text("ToMine").null(),
         m("invalid type: newtype variant, expected unit variant")},
        {"plain enumeration as integer", reads<Leg>(), CborBytes().uint(1), m("invalid type: integer `1`, expected enum")},
        {"short text of 4097 bytes", reads<ShortText>(), CborBytes().text(long_key), m("invalid type: string, expected str")},
        {"short text in chunks", reads<ShortText>(), CborBytes().indefinite(3).brk(), m("invalid type: string, expected str")},
        {"short bytes in chunks", reads<ShortBytes>(), CborBytes().indefinite(2).brk(), m("invalid type: bytes, expected bytes")},
        {"short bytes as text", reads<ShortBytes>(), CborBytes().text("a"), m("invalid type: string, expected bytes")},
        {"byte buffer as map", reads<ByteBuffer>(), CborBytes().map(0), m("invalid type: map, expected byte buffer")},
        {"newtype content of the wrong kind", reads<Owner>(), CborBytes().map(1).text("Turret").text("5"),
         m("invalid type: string, expected integer")},
    };
    // Only refusals belong in this table; inputs that must be accepted are checked in the tests
    // below, next to the limits they touch.
    test::expect_failures(cases);
}

// The install field is read both from an array of integers and from a byte string, and a short one
// fails with the same words in either form. The level may be null or left out altogether: the map
// below that lacks level, name and install is refused for `name`, although level is declared
// before it.
TEST(SaveRecord, HeadFailuresAndForms) {
    const std::array<std::uint8_t, 32> install{1, 2, 3};
    // Makes a head that is whole except for its install field, which gets the asked length and
    // form, so a failure can only come from that field.
    auto head_bytes = [&](int install_count, bool as_bytes) {
        CborBytes b;
        b.map(6).text("mission").text("M").text("level").null().text("name").text("n").text("made").uint(5);
        b.text("program").text("p").text("install");
        // The byte form is capped at 32, since the sample array has no more to copy; the 40-byte
        // case further down writes its own string.
        if (as_bytes) b.bytes(std::vector<std::uint8_t>(install.begin(), install.begin() + std::min(install_count, 32)));
        else {
            // The declared count matches the elements written, so a count of 31 is well-formed
            // CBOR of the wrong length and not input cut short.
            b.array(static_cast<std::uint64_t>(install_count));
            for (int i = 0; i < install_count; ++i) b.uint(i < 32 ? install[static_cast<std::size_t>(i)] : 0);
        }
        return b.get();
    };
    // A new decoder for each call starts at offset 0, so no case depends on what an earlier one
    // consumed.
    auto read = [](const B& bytes) {
        Decoder d(bytes);
        return read_save_head(d);
    };
    // Asserted first because the next lines dereference the same read.
    ASSERT_TRUE(read(head_bytes(32, false)));
    EXPECT_EQ(read(head_bytes(32, false))->install, install);
    EXPECT_EQ(read(head_bytes(32, true))->install, install);
    EXPECT_EQ(read(head_bytes(31, false)).error(), m("invalid length 31, expected an array of length 32"));
    EXPECT_EQ(read(head_bytes(31, true)).error(), m("invalid length 31, expected an array of length 32"));
    // An empty byte string still counts as the field being present: the error is about its length,
    // not a missing field.
    EXPECT_EQ(read(head_bytes(0, true)).error(), m("invalid length 0, expected an array of length 32"));
    // 40 bytes keep their first 32.
    auto forty = CborBytes().map(6).text("mission").text("M").text("level").uint(7).text("name").text("n").text("made");
    // The largest 64-bit value in `made` must come through unclipped, and a level given as an
    // integer must fill the optional that null leaves empty.
    forty.uint(UINT64_MAX).text("program").text("p").text("install").bytes(std::vector<std::uint8_t>(40, 9));
    const auto long_install = read(forty);
    ASSERT_TRUE(long_install);
    EXPECT_EQ(long_install->level, 7u);
    EXPECT_EQ(long_install->made, UINT64_MAX);
    EXPECT_EQ(long_install->install[31], 9);
    // Lacking name and install: the first in declaration order.
    EXPECT_EQ(read(CborBytes().map(3).text("mission").text("M").text("made").uint(1).text("program").text("p")).error(),
              m("missing field `name`"));
    // This map lacks mission and name too, but a repeated key is refused as soon as it is met,
    // before absent fields are looked for. The first level is null and still counts as given.
    EXPECT_EQ(read(CborBytes().map(2).text("level").null().text("level").uint(1)).error(), m("duplicate field `level`"));
}

// A filled record is written and read back, then other encodings of the same fields are accepted,
// and last come the refusals.
TEST(SaveRecord, NamedFormsAndFailures) {
    Named named;
    named.meshes = {{"objects.rlb", "walker"}, {"a.rlb", "b"}};
    named.effects = {"fire", "smoke"};
    // "A" is given second but must be written first, which shows that the writer orders units by
    // key and not as listed here. The values 0, 24 and 255 straddle the point where a CBOR integer
    // outgrows its head byte.
    named.units = {{"UNITS\\bld_unit_1_2.dat", {0, 24, 255}}, {"A", {}}};
    Encoder e;
    ASSERT_TRUE(write_named_record(e, named));
    // Keys ascending; a value byte of 24 or more takes two bytes.
    const B units = CborBytes().map(2).text("A").array(0).text("UNITS\\bld_unit_1_2.dat").array(3).uint(0).uint(24).uint(255);
    // Searched for instead of compared at a fixed offset, so the test does not depend on where
    // units stands in the record. The list of three values is 83 00 18 18 18 FF: one byte for 0,
    // two each for 24 and 255.
    EXPECT_TRUE(std::search(e.bytes().begin(), e.bytes().end(), units.begin(), units.end()) != e.bytes().end());
    Decoder d(e.bytes());
    EXPECT_EQ(read_named_record(d), named);
    auto read = [](const B& bytes) {
        Decoder d(bytes);
        return read_named_record(d);
    };
    // The keys come in the reverse of the order used below, so fields are matched by name and not
    // by place. An empty byte string passes for an empty list of meshes.
    const auto empty = read(CborBytes().map(3).text("units").map(0).text("effects").array(0).text("meshes").bytes({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Named{});
    // A units value as a byte string reads as the array of the same bytes; a repeated key keeps the later value.
    const auto bytes_form = read(CborBytes().map(3).text("meshes").array(0).text("effects").array(0).text("units").map(2)
                                     .text("u").bytes({1, 2}).text("u").bytes({3}));
    ASSERT_TRUE(bytes_form);
    // The later value replaces the earlier one whole, giving {3} and not {1, 2, 3}. Only the keys
    // inside units may repeat; a repeated field of the record itself is refused, as with `effects`
    // below.
    EXPECT_EQ(bytes_form->units.at("u"), (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(read(CborBytes().map(1).text("meshes").array(1).array(1).text("a")).error(),
              m("invalid length 1, expected a tuple of size 2"));
    // The byte string is taken as a list of integers, so its first element is the integer 1 where
    // a pair is due.
    EXPECT_EQ(read(CborBytes().map(1).text("meshes").bytes({1})).error(),
              m("invalid type: integer `1`, expected a tuple of size 2"));
    // Units is missing as well; only the first absent field is named.
    EXPECT_EQ(read(CborBytes().map(1).text("meshes").array(0)).error(), m("missing field `effects`"));
    EXPECT_EQ(read(CborBytes().map(2).text("effects").array(0).text("effects").array(0)).error(),
              m("duplicate field `effects`"));
    // 256 is one past the largest byte; the range check applies inside the nested lists too.
    EXPECT_EQ(read(CborBytes().map(1).text("units").map(1).text("u").array(1).uint(256)).error(),
              m("invalid value: integer `256`, expected u8"));
}

// The same budget holds for values a reader keeps, for values it skips under an unknown key, and
// for what the writer puts out, so whatever can be written can be read back.
TEST(SaveRecord, DepthBudgetOf256) {
    // The record's map is the first level; 255 arrays in an unknown key fill the budget.
    for (const auto& [arrays, deep_enough] : {std::pair{255, true}, std::pair{256, false}}) {
        // Both of the record's own fields are present, so nesting alone decides the outcome: 1 +
        // 255 levels fit in 256, 1 + 256 do not. The integer in the middle takes no level.
        auto bytes = CborBytes().map(3).text("x").f16(0).text("y").f16(0).text("deep").raw(nested_arrays(arrays)).get();
        const auto result = decode_item<Point>(bytes);
        if (deep_enough) EXPECT_TRUE(result) << arrays;
        else EXPECT_EQ(result.error(), DecodeError::too_deep()) << arrays;
    }
    // An expression takes two levels per operator (the enumeration and its array): 127 read and
    // write, 128 are refused by the writer as the reader would refuse them.
    auto chain = [](int operators) {
        // Built from the inside out: each pass wraps the expression so far in one more minus, and
        // moving it hands the tree on without copying it. chain(2) is -(-(1.0)).
        Expr e = Number{1.0};
        for (int i = 0; i < operators; ++i) e = minus(std::move(e));
        return e;
    };
    Encoder fits;
    // The number at the bottom is an enumeration in a map and takes a level of its own: 127
    // operators need 2 * 127 + 1 = 255 levels, while 128 need 257.
    ASSERT_TRUE(write_value(fits, chain(127)));
    EXPECT_TRUE(decode_item<Expr>(fits.bytes()));
    Encoder too_deep;
    EXPECT_FALSE(write_value(too_deep, chain(128)));
    // The same bytes made by hand fail on reading.
    CborBytes hand;
    // The writer refuses this expression, so its bytes have to be laid out by hand to reach the
    // reader's own check. Each round opens a map and an array whose second element is the next
    // round; the number after the loop fills the last of them.
    for (int i = 0; i < 128; ++i) hand.map(1).text("Unary").array(2).text("-");
    hand.map(1).text("Number").f16(0x3C00);
    EXPECT_EQ(decode_item<Expr>(hand).error(), DecodeError::too_deep());
    // A tag in front of a skipped value takes a level too; a big integer does not.
    auto tagged = CborBytes().map(3).text("x").f16(0).text("y").f16(0).text("t");
    // The map and 255 tags use up all 256 levels. The big integer, itself a tag on a byte string,
    // must then be read as a single value; if its tag took a level, this would be refused.
    for (int i = 0; i < 255; ++i) tagged.tag(7);
    tagged.tag(2).bytes({1});
    EXPECT_TRUE(decode_item<Point>(tagged));
}

TEST(SaveRecord, KeysOfExactly4096BytesAreReadAndSkipped) {
    const std::string key(4096, 'k');
    // The long key names no field, so its value has to be skipped along with it; were the 0 left
    // unread, the reader would meet it where the key `x` is due.
    EXPECT_TRUE(decode_item<Point>(CborBytes().map(3).text(key).uint(0).text("x").f16(0).text("y").f16(0)));
    // Keys differing in case or by a blank name no field.
    EXPECT_EQ(decode_item<Point>(CborBytes().map(2).text("X").f16(0).text("y ").f16(0)).error(), m("missing field `x`"));
}

// These strings are compared whole elsewhere, as when two ways of reading one damaged body must
// report the same error, so the offset has to show in them.
TEST(SaveRecord, PrintedForms) {
    EXPECT_EQ(DecodeError::malformed(17).printed(), "Malformed(17)");
    // None stands for an error without a position and Some(512) for one at byte 512.
    EXPECT_EQ(m("missing field `hero`").printed(), "Mismatch(None, \"missing field `hero`\")");
    EXPECT_EQ(DecodeError::mismatch("expected bool", 512).printed(), "Mismatch(Some(512), \"expected bool\")");
    // The words are printed as a quoted string, so quotes inside them are escaped.
    EXPECT_EQ(m("invalid type: string \"a\", expected x").printed(),
              "Mismatch(None, \"invalid type: string \\\"a\\\", expected x\")");
    EXPECT_EQ(DecodeError::too_deep().printed(), "TooDeep");
    EXPECT_EQ(DecodeError::input_ended().printed(), "InputEnded(UnexpectedEof, \"failed to fill whole buffer\")");
    // Floats in messages: shortest plain decimal.
    EXPECT_EQ(float_text(1e21), "1000000000000000000000.0");
    // The sign of zero is kept, and the trailing .0 tells a float from an integer in a message.
    EXPECT_EQ(float_text(-0.0), "-0.0");
    // Small values are written out in full like large ones, never with an exponent.
    EXPECT_EQ(float_text(1e-7), "0.0000001");
    EXPECT_EQ(float_text(-INFINITY), "-inf");
}

}  // namespace
}  // namespace halvore::world::save

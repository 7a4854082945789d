/*
 * Builds effects with write_fxid and checks what read_fxid_effects and the emitter accessors make
 * of them. The reader keeps an emitter as its raw record, and the accessors take floats out of
 * that record by byte offset. The records have no common length, so the reader must know a kind to
 * find where the next emitter starts, and an unknown kind ends the read with an error.
 */
#include "formats/fxid.hpp"

#include <gtest/gtest.h>

#include "tests/support/fxid_writer.hpp"

namespace halvore::formats {
namespace {

using test::EmitterFixture;
using test::FxidFixture;
using test::write_fxid;

// Only for specs that the reader refuses, since it takes the error without looking for a value.
std::string error_of(const FxidFixture& spec) { return read_fxid_effects(write_fxid(spec), "fx").error().to_string(); }

TEST(Fxid, ReadsHeaderAndEmittersOfEveryKind) {
    FxidFixture spec{.default_mode = 2, .duration = 1.5f, .flags = 0x10, .detail_word = 0x300,
                  .light_offset = {1, 2, 3}, .scale = 2.0f, .tail_value = 0.25f};
    for (std::uint32_t k = 1; k <= 10; ++k) spec.emitters.push_back({.kind = k, .name = "tex" + std::to_string(k), .second_name = "s"});
    // Must be read as kind 1, with that kind's record length, while the field keeps the whole
    // value 0x0101.
    spec.emitters[0].kind = 0x0101;
    const auto t = read_fxid_effects(write_fxid(spec), "Fire").value();
    EXPECT_EQ(t.name, "Fire");
    EXPECT_EQ(t.default_mode, 2u);
    EXPECT_EQ(t.duration, 1.5f);
    EXPECT_EQ(t.detail_word, 0x300u);
    EXPECT_EQ(t.light_offset, glm::vec3(1, 2, 3));
    EXPECT_EQ(t.scale, 2.0f);
    EXPECT_EQ(t.tail_value, 0.25f);
    ASSERT_EQ(t.emitters.size(), 10u);
    EXPECT_EQ(t.emitters[0].kind, 0x0101u);
    for (std::uint32_t k = 1; k <= 10; ++k) {
        const auto& e = t.emitters[k - 1];
        EXPECT_EQ(e.record.size(), test::fxid_record_length(k)) << k;
        // The writer was given names for kinds 1 and 6 too, but they come back empty.
        const bool named = k != 1 && k != 6;
        EXPECT_EQ(e.name, named ? "tex" + std::to_string(k) : "") << k;
        EXPECT_EQ(e.second_name, named ? "s" : "") << k;
        EXPECT_EQ(emitter_span(e).has_value(), k != 6) << k;
    }
    EXPECT_TRUE(read_fxid_effects(write_fxid({}), "e").value().emitters.empty());
}

TEST(Fxid, Accessors) {
    const auto t = read_fxid_effects(
                       write_fxid({.emitters = {{.kind = 1, .values = {{8, 0.1f}, {12, 0.9f}, {220, 7.0f}}},
                                                {.kind = 2, .values = {{140, 1.0f}, {144, 2.0f}}},
                                                {.kind = 6}}}),
                       "fx")
                       .value();
    EXPECT_EQ(emitter_f32(t.emitters[0], 220), 7.0f);
    EXPECT_EQ(emitter_f32(t.emitters[0], 221), 0.0f);
    // Adding 4 to this offset wraps round to 3, so a bounds check of the form offset + 4 <= size
    // would let it through.
    EXPECT_EQ(emitter_f32(t.emitters[0], ~std::size_t{0}), 0.0f);
    EXPECT_EQ(emitter_span(t.emitters[0]), (std::pair{0.1f, 0.9f}));
    EXPECT_EQ(emitter_vec3(t.emitters[1], 140), glm::vec3(1, 2, 0));
    EXPECT_FALSE(emitter_span(t.emitters[2]));
    EXPECT_TRUE(t.emitters[2].name.empty());
    Emitter stranger{.kind = 11, .record = std::vector<std::uint8_t>(64, 0)};
    EXPECT_FALSE(emitter_span(stranger));
    // The accessor has to check the record's length itself, as an Emitter can be built without the
    // reader.
    Emitter cut{.kind = 3, .record = std::vector<std::uint8_t>(39, 0)};
    EXPECT_FALSE(emitter_span(cut));
}

TEST(Fxid, Errors) {
    const auto header = write_fxid({});
    EXPECT_EQ(read_fxid_effects(Bytes(header).first(59), "fx").error().to_string(), "fx: 59 bytes, short of the header");
    EXPECT_EQ(error_of({.count = -1}), "fx: negative emitter count -1");
    auto three = write_fxid({.count = 1});
    // Three bytes after the 60-byte header cannot hold the four bytes of a kind.
    three.resize(63);
    EXPECT_EQ(read_fxid_effects(three, "fx").error().to_string(), "fx: emitter 0 starts past the end");
    EXPECT_EQ(error_of({.emitters = {{.kind = 11, .length = 4}}}), "fx: emitter 0 has type 0xb at offset 60");
    EXPECT_EQ(error_of({.emitters = {{.kind = 2, .length = 147}}}), "fx: emitter 0 has type 0x2 at offset 60");
    // The first emitter is only its 4-byte kind, so the second starts at 60 + 4 = 64.
    EXPECT_EQ(error_of({.emitters = {{.kind = 6}, {.kind = 0x1FF, .length = 4}}}), "fx: emitter 1 has type 0x1ff at offset 64");
    // A huge count ends at the bytes.
    EXPECT_EQ(error_of({.count = 0x7FFFFFFF, .emitters = {{.kind = 6}}}), "fx: emitter 1 starts past the end");
    const auto full = write_fxid({.emitters = {{.kind = 3}, {.kind = 6}, {.kind = 8}}});
    for (std::size_t n = 0; n < full.size(); ++n) EXPECT_FALSE(read_fxid_effects(Bytes(full).first(n), "fx")) << n;
}

}  // namespace
}  // namespace halvore::formats

/*
 * Serialises a SkyFixture through one ByteWriter. write_sky emits the header, then each section's
 * fixed words directly followed by its keyframes, then the trailer. Section and keyframe counts
 * come from the vectors' sizes.
 */
#include "tests/support/sky_writer.hpp"

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

namespace {

void sky_string(ByteWriter& out, const std::string& s) {
    out.u32(static_cast<std::uint32_t>(s.size())).raw(s);
}

void keyframe(ByteWriter& out, const SkyFixtureKeyframe& k) {
    const auto& h = k.head_words;
    out.u32(k.kind).u32(h[0]).u32(h[1]).u32(h[2]).u32(k.hours).u32(k.minutes).u32(h[3]).u32(h[4]).u32(h[5]).u32(k.event);
    // Kind 1 has 20 slots and other kinds 22; given slots past that are dropped, so 22 given for
    // kind 1 lose the last two.
    const std::size_t slots = k.kind == 1 ? 20 : 22;
    for (std::size_t j = 0; j < slots; ++j) {
        if (j < k.slots.size()) {
            for (auto b : k.slots[j]) out.u8(b);
        } else {
            for (std::size_t c = 0; c < 4; ++c) out.u8(static_cast<std::uint8_t>(j + c));
        }
    }
    for (const auto& s : k.strings) sky_string(out, s);
    for (float v : k.values) out.f32(v);
    // Kind 3 writes its count even when there are no effects.
    if (k.kind == 3) {
        out.u32(static_cast<std::uint32_t>(k.effects.size()));
        for (const auto& e : k.effects) sky_string(out, e);
    }
}

}  // namespace

std::vector<std::uint8_t> write_sky(const SkyFixture& sky) {
    ByteWriter out;
    out.u32(sky.magic).u32(sky.version).u32(static_cast<std::uint32_t>(sky.sections.size()));
    for (const auto& s : sky.sections) {
        out.u32(s.version).u32(static_cast<std::uint32_t>(s.keyframes.size()));
        // The clock splits the stored words: indexes 0-10 precede it, 11-13 follow.
        for (std::size_t w = 0; w < 11; ++w) out.u32(s.words[w]);
        out.u32(s.hours).u32(s.minutes);
        for (std::size_t w = 11; w < 14; ++w) out.u32(s.words[w]);
        for (const auto& k : s.keyframes) keyframe(out, k);
    }
    for (auto w : sky.trailer) out.u32(w);
    for (float v : sky.trailer_values) out.f32(v);
    return out.take();
}

}  // namespace halvore::test

// sky.ske layout (little-endian):
//   header: u32 0xFFFFFFFF, u32 version 5, u32 section count (at most 16);
//   per section: 18 words (0 version 1, 1 keyframe count, 13 hours, 14 minutes), then its
//     keyframes: 10 head words (0 kind 1-3, 4 hours, 5 minutes, 9 event), 20 (kind 1) or 22
//     four-byte slots, six strings, four f32, and for kind 3 a u32 count (at most 64) of effect
//     strings;
//   trailer: eight u32 (0 start section, 3 start hours, 4 start minutes), two f32.
// A string is a u32 length (at most 4096) and that many Latin-1 bytes.
// Errors that name a place end in " at " and the offset.
#include "formats/sky.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace halvore::formats {

namespace {

class SkyReader {
public:
    SkyReader(Bytes bytes, std::string_view name) : c_(bytes, name, 0, "atmosphere"), name_(name) {}

    FormatResult<Atmosphere> read() {
        if (c_.size() <= 11) return format_fail(name_, "too short to be an atmosphere file");
        // 12 bytes are there, so the header's reads cannot fail.
        const std::uint32_t magic = c_.read_u32().value();
        const std::uint32_t version = c_.read_u32().value();
        if (magic != 0xFFFFFFFFu || version != 5)
            return format_fail(name_, fmt::format("magic {:#x}, version {}", magic, version));
        Atmosphere out;
        out.section_count = c_.read_u32().value();
        if (out.section_count > kSkyMaxSections)
            return format_fail(name_, fmt::format("implausible section count {}", out.section_count));
        for (std::uint64_t g = 0; g < out.section_count; ++g) {
            HV_TRY_ASSIGN(AtmosphereSection section, read_section(g));
            for (std::uint32_t k = 0; k < section.keyframe_count; ++k) {
                HV_TRY_ASSIGN(AtmosphereKeyframe keyframe, read_keyframe(g));
                out.keyframes.push_back(std::move(keyframe));
            }
            out.sections.push_back(section);
        }
        if (remaining() != 40)
            return format_fail(name_, fmt::format("{} bytes after the keyframes, expected {}", remaining(), 40));
        std::array<std::uint32_t, 8> trailer{};
        for (auto& word : trailer) {
            HV_TRY_ASSIGN(word, u32());
        }
        out.start_section = trailer[0];
        out.start_hours = trailer[3];
        out.start_minutes = trailer[4];
        out.trailer_words = {trailer[1], trailer[2], trailer[5], trailer[6], trailer[7]};
        for (auto& value : out.trailer_values) {
            HV_TRY_ASSIGN(value, f32());
        }
        const Bytes head = c_.member(0, 84, name_, "head").bytes();
        out.head_bytes.assign(head.begin(), head.end());
        return out;
    }

private:
    std::uint64_t remaining() const { return c_.remaining(); }

    std::unexpected<FormatError> fail_at(std::string_view message, std::uint64_t offset) const {
        return format_fail(name_, fmt::format("{} at {}", message, offset));
    }

    // This file's reads name a place in a message of their own rather than as PastEnd.
    FormatResult<std::uint32_t> u32() {
        const auto v = c_.read_u32();
        if (!v) return fail_at("read past the end", c_.pos());
        return *v;
    }
    FormatResult<float> f32() {
        HV_TRY_ASSIGN(const std::uint32_t v, u32());
        return std::bit_cast<float>(v);
    }

    FormatResult<std::string> text() {
        HV_TRY_ASSIGN(const std::uint32_t length, u32());
        if (length > kSkyMaxStringLength || length > remaining())
            return fail_at(fmt::format("implausible string length {}", length), c_.pos());
        return decode_latin1(c_.read_bytes(length).value());
    }

    FormatResult<AtmosphereSection> read_section(std::uint64_t g) {
        AtmosphereSection s;
        s.index = g;
        HV_TRY_ASSIGN(const std::uint32_t version, u32());
        HV_TRY_ASSIGN(s.keyframe_count, u32());
        if (version != 1) return fail_at(fmt::format("section {} version {}", g, version), c_.pos());
        std::array<std::uint32_t, 18> words{};
        for (std::size_t w = 2; w < 18; ++w) {
            HV_TRY_ASSIGN(words[w], u32());
        }
        s.hours = words[13];
        s.minutes = words[14];
        std::copy(words.begin() + 2, words.begin() + 13, s.section_words.begin());
        std::copy(words.begin() + 15, words.end(), s.section_words.begin() + 11);
        return s;
    }

    FormatResult<AtmosphereKeyframe> read_keyframe(std::uint64_t g) {
        const std::uint64_t start = c_.pos();
        if (remaining() < 40) return fail_at("keyframe runs past the end", start);
        AtmosphereKeyframe k;
        k.section = g;
        HV_TRY_ASSIGN(k.kind, u32());
        if (k.kind < 1 || k.kind > 3) return fail_at(fmt::format("keyframe version {}", k.kind), start);
        std::array<std::uint32_t, 10> head{};
        for (std::size_t w = 1; w < 10; ++w) {
            HV_TRY_ASSIGN(head[w], u32());
        }
        k.hours = head[4];
        k.minutes = head[5];
        k.event = head[9];
        k.head_words = {head[1], head[2], head[3], head[6], head[7], head[8]};
        const std::size_t slot_count = k.kind == 1 ? 20 : 22;
        if (remaining() < 4 * slot_count) return fail_at("keyframe slots run past the end", c_.pos());
        (void)c_.read_array(std::span(k.slots.data(), slot_count));
        if (k.kind == 1) {
            // Kind 1 stores no entries 20 and 21: they are a dimmed copy of entry 19.
            std::array<std::uint8_t, 4> dim{};
            for (std::size_t c = 0; c < 3; ++c)
                dim[c] = static_cast<std::uint8_t>(std::clamp(std::round(k.slots[19][c] * 0.3), 0.0, 255.0));
            k.slots[20] = dim;
            k.slots[21] = dim;
        }
        for (auto& s : k.strings) {
            HV_TRY_ASSIGN(s, text());
        }
        for (float* v : {&k.extra_a, &k.extra_b, &k.light_strength, &k.precipitation}) {
            HV_TRY_ASSIGN(*v, f32());
        }
        if (k.kind == 3) {
            HV_TRY_ASSIGN(const std::uint32_t count, u32());
            if (count > kSkyMaxEffects) return fail_at(fmt::format("implausible effect count {}", count), c_.pos());
            for (std::uint32_t i = 0; i < count; ++i) {
                HV_TRY_ASSIGN(std::string effect, text());
                k.effects.push_back(std::move(effect));
            }
        }
        k.name = k.strings[0];
        return k;
    }

    ByteCursor c_;
    std::string_view name_;
};

}  // namespace

FormatResult<Atmosphere> read_atmosphere(Bytes bytes, std::string_view name) { return SkyReader(bytes, name).read(); }

double head_section_seconds(const Atmosphere& atmosphere) {
    const ByteCursor head(atmosphere.head_bytes, "atmosphere head");
    const auto hours = head.u32_at(64);
    if (!hours) return 0.0;
    double seconds = static_cast<double>(*hours) * 3600.0;
    if (const auto minutes = head.u32_at(68)) seconds += static_cast<double>(*minutes) * 60.0;
    return seconds;
}

}  // namespace halvore::formats

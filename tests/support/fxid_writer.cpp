/*
 * Writes the header, then builds each emitter in a writer of its own, so that offsets count from
 * the record's start, and appends it to the file.
 */
#include "tests/support/fxid_writer.hpp"

#include <cstring>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {
namespace {

constexpr std::array<std::size_t, 11> lengths{0, 224, 148, 200, 204, 112, 4, 208, 248, 208, 208};
// Two 32-byte names must fit behind each offset: for kind 5, 48 + 64 = 112, its whole length.
constexpr std::array<std::size_t, 11> name_offsets{0, 0, 84, 136, 136, 48, 0, 144, 184, 136, 144};

}  // namespace

std::size_t fxid_record_length(std::uint32_t kind) {
    // Only the low byte selects the kind: 0x102 has the length of kind 2, 148. Kinds past the
    // table get the kind word alone.
    const auto k = kind & 0xFF;
    return k < lengths.size() ? lengths[k] : 4;
}

std::vector<std::uint8_t> write_fxid(const FxidFixture& spec) {
    ByteWriter w;
    w.i32(spec.count.value_or(static_cast<std::int32_t>(spec.emitters.size()))).u32(spec.default_mode);
    w.f32(spec.duration).f32(spec.jitter_span).u32(spec.flags).u32(spec.detail_word).zeros(12);
    for (auto v : spec.light_offset) w.f32(v);
    w.f32(spec.scale).u32(0).f32(spec.tail_value);
    for (const auto& e : spec.emitters) {
        ByteWriter r;
        r.u32(e.kind).zeros(fxid_record_length(e.kind) - 4);
        const auto k = e.kind & 0xFF;
        if (k < name_offsets.size() && name_offsets[k] != 0) {
            ByteWriter names;
            names.name(e.name, 32).name(e.second_name, 32);
            std::memcpy(r.bytes().data() + name_offsets[k], names.bytes().data(), 64);
        }
        // Values and words go in after the names, and overwrite them where they overlap.
        for (const auto& [at, v] : e.values) r.patch_u32(at, std::bit_cast<std::uint32_t>(v));
        for (const auto& [at, v] : e.words) r.patch_u32(at, v);
        // Resizing comes last: a shorter length cuts off bytes already placed, a longer one adds
        // zeros.
        if (e.length) r.bytes().resize(*e.length);
        w.raw(r.bytes());
    }
    return w.take();
}

}  // namespace halvore::test

/*
 * Reads an effect template: the fixed header first, then as many emitters as it announces, each
 * sized by its own kind. Any emitter that is unknown or cut short fails the whole read, so no
 * partial template is returned.
 */
#include "formats/fxid.hpp"

#include <fmt/format.h>

namespace halvore::formats {
namespace {

// Only the low byte chooses the layout: 0x0102 is read as kind 2. Null for 0 and for anything
// above 10, which also keeps the index inside the table.
const EmitterLayout* layout_of(std::uint32_t kind) {
    const std::uint32_t k = kind & 0xFF;
    return k >= 1 && k <= 10 ? &kEmitterLayouts[k] : nullptr;
}

}  // namespace

FormatResult<EffectTemplate> read_fxid_effects(Bytes bytes, std::string_view name) {
    if (bytes.size() <= 59) return format_fail(name, fmt::format("{} bytes, short of the header", bytes.size()));
    // The 60 header bytes are there, so the header's reads cannot fail.
    ByteCursor c(bytes, name, 0, "effect header");
    const std::int32_t count = c.read_i32().value();
    if (count < 0) return c.fail(fmt::format("negative emitter count {}", count));
    EffectTemplate t;
    t.name = std::string(name);
    t.default_mode = c.read_u32().value();
    t.duration = c.read_f32().value();
    t.jitter_span = c.read_f32().value();
    t.flags = c.read_u32().value();
    t.detail_word = c.read_u32().value();
    for (auto& w : t.spare_words) w = c.read_u32().value();
    t.light_offset = c.read_vec3().value();
    t.scale = c.read_f32().value();
    t.spare_word = c.read_u32().value();
    t.tail_value = c.read_f32().value();

    // Every emitter takes at least 4 bytes, so the loop ends by the bytes long before a huge count.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = c.pos();
        // Looks at the kind without moving the cursor, so the record taken below still begins with
        // its kind word.
        const auto kind = c.u32_at(offset);
        if (!kind) return c.fail(fmt::format("emitter {} starts past the end", i));
        const EmitterLayout* layout = layout_of(*kind);
        if (!layout || !c.fits(layout->length))
            return c.fail(fmt::format("emitter {} has type {:#x} at offset {}", i, *kind, offset));
        Emitter e;
        e.kind = *kind;
        ByteCursor record = c.record(layout->length, "emitter");
        if (layout->names != 0) {
            // The offset counts from the start of the file, hence the emitter's own offset is
            // added. The 64 bytes are the two names: for kind 2 they run from 84 to 148, the
            // record's end.
            ByteCursor names = record.member(offset + layout->names, 64, name, "emitter names");
            e.name = names.read_name(32).value();
            e.second_name = names.read_name(32).value();
        }
        // The names went through their own cursor, so this copy still starts at the kind word. The
        // offsets given to emitter_word count from there.
        const Bytes raw = record.read_rest();
        e.record.assign(raw.begin(), raw.end());
        t.emitters.push_back(std::move(e));
    }
    return t;
}

}  // namespace halvore::formats

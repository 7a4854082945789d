#include "formats/fxid.hpp"

#include <fmt/format.h>

namespace halvore::formats {
namespace {

struct KindLayout {
    std::size_t length;
    std::size_t names;  // 0: no names
    std::size_t span;   // 0: no span
};

// Indexed by kind; entry 0 is unused.
constexpr std::array<KindLayout, 11> layouts{{
    {0, 0, 0},
    {224, 0, 8},
    {148, 84, 8},
    {200, 136, 32},
    {204, 136, 32},
    {112, 48, 12},
    {4, 0, 0},
    {208, 144, 20},
    {248, 184, 16},
    {208, 136, 32},
    {208, 144, 20},
}};

const KindLayout* layout_of(std::uint32_t kind) {
    const std::uint32_t k = kind & 0xFF;
    return k >= 1 && k <= 10 ? &layouts[k] : nullptr;
}

}  // namespace

FormatResult<EffectTemplate> read_fxid_effects(Bytes bytes, std::string_view name) {
    if (bytes.size() <= 59) return format_fail(name, fmt::format("{} bytes, short of the header", bytes.size()));
    const std::uint8_t* h = bytes.data();
    const auto count = static_cast<std::int32_t>(load_u32(h));
    if (count < 0) return format_fail(name, fmt::format("negative emitter count {}", count));
    EffectTemplate t;
    t.name = std::string(name);
    t.default_mode = load_u32(h + 4);
    t.duration = load_f32(h + 8);
    t.jitter_span = load_f32(h + 12);
    t.flags = load_u32(h + 16);
    t.detail_word = load_u32(h + 20);
    t.spare_words = {load_u32(h + 24), load_u32(h + 28), load_u32(h + 32)};
    t.light_offset = {load_f32(h + 36), load_f32(h + 40), load_f32(h + 44)};
    t.scale = load_f32(h + 48);
    t.spare_word = load_u32(h + 52);
    t.tail_value = load_f32(h + 56);

    std::size_t offset = 60;
    // Every emitter takes at least 4 bytes, so the loop ends by the bytes long before a huge count.
    for (std::int32_t i = 0; i < count; ++i) {
        if (bytes.size() - offset < 4) return format_fail(name, fmt::format("emitter {} starts past the end", i));
        const std::uint32_t kind = load_u32(h + offset);
        const KindLayout* layout = layout_of(kind);
        if (!layout || layout->length > bytes.size() - offset)
            return format_fail(name, fmt::format("emitter {} has type {:#x} at offset {}", i, kind, offset));
        Emitter e;
        e.kind = kind;
        const Bytes record = bytes.subspan(offset, layout->length);
        if (layout->names != 0) {
            e.name = decode_fixed_name(record.subspan(layout->names, 32));
            e.second_name = decode_fixed_name(record.subspan(layout->names + 32, 32));
        }
        e.record.assign(record.begin(), record.end());
        t.emitters.push_back(std::move(e));
        offset += layout->length;
    }
    return t;
}

float emitter_f32(const Emitter& emitter, std::size_t offset) {
    if (offset > emitter.record.size() || emitter.record.size() - offset < 4) return 0.0f;
    return load_f32(emitter.record.data() + offset);
}

glm::vec3 emitter_vec3(const Emitter& emitter, std::size_t offset) {
    return {emitter_f32(emitter, offset), emitter_f32(emitter, offset + 4), emitter_f32(emitter, offset + 8)};
}

std::optional<std::pair<float, float>> emitter_span(const Emitter& emitter) {
    const KindLayout* layout = layout_of(emitter.kind);
    if (!layout || layout->span == 0 || emitter.record.size() < layout->span + 8) return std::nullopt;
    return std::pair{emitter_f32(emitter, layout->span), emitter_f32(emitter, layout->span + 4)};
}

}  // namespace halvore::formats

#pragma once
// Effect templates (FXID members). Layout (little-endian): a 60-byte header (i32 emitter count,
// default mode, duration, jitter span, flags, detail word, three spare words, light offset,
// scale, spare word, tail value), then the emitters one after another. An emitter's low kind
// byte (1 to 10) fixes its record length and where its two 32-byte names and its active span lie.
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/reader.hpp"

namespace halvore::formats {

struct Emitter {
    std::uint32_t kind = 0;  // the whole word as stored; its low byte is the kind
    std::string name;
    std::string second_name;
    std::vector<std::uint8_t> record;  // from the kind word on, the kind's whole length
};

struct EffectTemplate {
    std::string name;
    std::vector<Emitter> emitters;
    std::uint32_t default_mode = 0;
    float duration = 0.0f;
    float jitter_span = 0.0f;
    std::uint32_t flags = 0;
    std::uint32_t detail_word = 0;
    std::array<std::uint32_t, 3> spare_words{};
    glm::vec3 light_offset{0.0f};
    float scale = 0.0f;
    std::uint32_t spare_word = 0;
    float tail_value = 0.0f;
};

FormatResult<EffectTemplate> read_fxid_effects(Bytes bytes, std::string_view name);
// The emitter's words straight from its record (0 for a value that lies past the record's end):
// the effects read them every drawn frame, so these stay a compare and a load.
inline std::uint32_t emitter_word(const Emitter& emitter, std::size_t offset) {
    const std::size_t n = emitter.record.size();
    return offset <= n && n - offset >= 4 ? load_u32(emitter.record.data() + offset) : 0;
}
inline float emitter_f32(const Emitter& emitter, std::size_t offset) {
    return std::bit_cast<float>(emitter_word(emitter, offset));
}
inline glm::vec3 emitter_vec3(const Emitter& emitter, std::size_t offset) {
    return {emitter_f32(emitter, offset), emitter_f32(emitter, offset + 4), emitter_f32(emitter, offset + 8)};
}
// Where each kind keeps its record's parts, indexed by kind; entry 0 is unused.
struct EmitterLayout {
    std::size_t length;
    std::size_t names;  // 0: no names
    std::size_t span;   // 0: no span
};
inline constexpr std::array<EmitterLayout, 11> kEmitterLayouts{{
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
// The emitter's active span of the effect's phase, from its start to its end; none for a kind
// without one or a record too short to hold it. Asked for every emitter on every drawn frame.
inline std::optional<std::pair<float, float>> emitter_span(const Emitter& emitter) {
    const std::uint32_t k = emitter.kind & 0xFF;
    if (k < 1 || k > 10) return std::nullopt;
    const std::size_t at = kEmitterLayouts[k].span;
    if (at == 0 || emitter.record.size() < at + 8) return std::nullopt;
    return std::pair{emitter_f32(emitter, at), emitter_f32(emitter, at + 4)};
}

}  // namespace halvore::formats

#pragma once
// Effect templates (FXID members). Layout (little-endian): a 60-byte header (i32 emitter count,
// default mode, duration, jitter span, flags, detail word, three spare words, light offset,
// scale, spare word, tail value), then the emitters one after another. An emitter's low kind
// byte (1 to 10) fixes its record length and where its two 32-byte names and its active span lie.
#include <array>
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
// 0.0 for a value that lies past the record's end.
float emitter_f32(const Emitter& emitter, std::size_t offset);
glm::vec3 emitter_vec3(const Emitter& emitter, std::size_t offset);
std::optional<std::pair<float, float>> emitter_span(const Emitter& emitter);

}  // namespace halvore::formats

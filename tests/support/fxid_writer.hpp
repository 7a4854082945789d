#pragma once
// Writes FXID effect templates: the 60-byte header and emitter records of each kind's length,
// names placed where the kind keeps them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

struct EmitterFixture {
    std::uint32_t kind = 1;
    std::string name;
    std::string second_name;
    std::vector<std::pair<std::size_t, float>> values;  // f32 written at record offsets
    std::optional<std::size_t> length;                  // overrides the kind's record length
    std::vector<std::pair<std::size_t, std::uint32_t>> words;  // u32 written at record offsets
};

struct FxidFixture {
    std::optional<std::int32_t> count;  // overrides the emitter count
    std::uint32_t default_mode = 0;
    float duration = 0.0f;
    float jitter_span = 0.0f;
    std::uint32_t flags = 0;
    std::uint32_t detail_word = 0;
    std::array<float, 3> light_offset{};
    float scale = 1.0f;
    float tail_value = 0.0f;
    std::vector<EmitterFixture> emitters;
};

// The record length and first-name offset of each kind 1 to 10 (0 when the kind has no names).
std::size_t fxid_record_length(std::uint32_t kind);
std::vector<std::uint8_t> write_fxid(const FxidFixture& spec);

}  // namespace halvore::test

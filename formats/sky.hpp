#pragma once
// The atmosphere of a map (sky.ske): the day cut into sections, each followed by its keyframes
// (sky states at a time within the section).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct AtmosphereSection {
    std::uint64_t index = 0;
    std::uint32_t keyframe_count = 0;
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    // Words 2 to 12 and 15 to 17 as stored (the bits of words 2, 9 and 10 are f32).
    std::array<std::uint32_t, 14> section_words{};
};

struct AtmosphereKeyframe {
    std::uint32_t kind = 0;  // 1, 2 or 3
    std::uint64_t section = 0;
    std::string name;        // a copy of strings[0]
    std::array<std::string, 6> strings;
    // Colour entries (blue, green, red, fourth); entries 5 and 6 hold f32 bits.
    std::array<std::array<std::uint8_t, 4>, 22> slots{};
    float extra_a = 0, extra_b = 0, light_strength = 0, precipitation = 0;
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t event = 0;
    // Head words 1, 2, 3, 6, 7 and 8 as stored (the bits of word 6 are f32).
    std::array<std::uint32_t, 6> head_words{};
    std::vector<std::string> effects;  // kind 3 only
};

struct Atmosphere {
    std::vector<std::uint8_t> head_bytes;  // the first 84 bytes, or fewer in a shorter file
    std::uint32_t section_count = 0;
    std::vector<AtmosphereSection> sections;
    std::vector<AtmosphereKeyframe> keyframes;
    std::vector<std::string> strings;  // filled by the weather loader from sky.wea
    std::uint32_t start_section = 0, start_hours = 0, start_minutes = 0;
    std::array<std::uint32_t, 5> trailer_words{};  // trailer words 1, 2, 5, 6, 7
    std::array<float, 2> trailer_values{};
};

FormatResult<Atmosphere> read_atmosphere(Bytes bytes, std::string_view name);
// The first section's length as its record stores it, from head_bytes alone.
double head_section_seconds(const Atmosphere& atmosphere);

inline constexpr std::uint32_t kSkyMaxSections = 16;
inline constexpr std::uint32_t kSkyMaxEffects = 64;
inline constexpr std::uint32_t kSkyMaxStringLength = 4096;

}  // namespace halvore::formats

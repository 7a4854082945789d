#pragma once
// sky.ske atmosphere files: header, sections each followed by their keyframes, trailer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halvore::test {

struct SkyFixtureKeyframe {
    std::uint32_t kind = 2;
    std::uint32_t hours = 0, minutes = 0, event = 0;
    std::array<std::uint32_t, 6> head_words{};  // head words 1, 2, 3, 6, 7, 8
    // Slot j is written as (j, j + 1, j + 2, j + 3) unless given here.
    std::vector<std::array<std::uint8_t, 4>> slots;
    std::array<std::string, 6> strings{};
    std::array<float, 4> values{};  // extra_a, extra_b, light_strength, precipitation
    std::vector<std::string> effects;  // written for kind 3
};

struct SkyFixtureSection {
    std::uint32_t version = 1;
    std::uint32_t hours = 6, minutes = 0;
    std::array<std::uint32_t, 14> words{};  // words 2-12, 15-17
    std::vector<SkyFixtureKeyframe> keyframes;
};

struct SkyFixture {
    std::uint32_t magic = 0xFFFFFFFFu, version = 5;
    std::vector<SkyFixtureSection> sections;
    std::array<std::uint32_t, 8> trailer{};
    std::array<float, 2> trailer_values{};
};

std::vector<std::uint8_t> write_sky(const SkyFixture& sky);

}  // namespace halvore::test

/*
 * Holds the values of a material as plain structs, with defaults that let a test set just the
 * fields it needs, and declares the two functions that turn them into bytes.
 */
#pragma once
// Writes MAT0 material members and Material.lib archives.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

struct MaterialLayerFixture {
    std::array<std::array<std::uint8_t, 4>, 4> colours{};  // three colour bytes and an alpha each
    std::uint8_t layer_a = 0;
    std::uint8_t layer_b = 0;
    std::string texture;
};

struct MaterialSequenceFixture {
    std::uint32_t word = 0;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> steps;
    std::optional<std::uint16_t> step_count;  // overrides the written count
};

// The two counts sit apart from the lists so that the header can disagree with what follows: one
// layer with layer_count 2 announces two and writes one.
struct MaterialFixture {
    std::string name;
    std::string type = "MAT0";
    std::uint32_t entry_word = 0;
    std::uint8_t surface_kind = 0;
    std::array<std::uint8_t, 4> header_bytes{};
    float surface_value = 0.0f;
    std::vector<MaterialLayerFixture> layers;
    std::vector<MaterialSequenceFixture> sequences;
    std::optional<std::uint16_t> layer_count;     // override
    std::optional<std::uint16_t> sequence_count;  // override
};

std::vector<std::uint8_t> write_material(const MaterialFixture& spec);
std::vector<std::uint8_t> write_material_library(const std::vector<MaterialFixture>& materials);

}  // namespace halvore::test

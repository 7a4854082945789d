#pragma once
// Material.lib: a Vtar archive whose MAT0 members each describe one material. A member
// (little-endian): layer count n (u16), sequence count m (u16), surface kind (u8), one unused
// byte, four header bytes, surface value (f32), then n layers of 34 bytes (four colours of three
// bytes and an alpha byte, two u8, a 16-byte NUL-padded texture name), then the sequences: a u32
// word, a u16 step count k and k steps of a u32 (layer index in its low 16 bits) and a u16.
// Short layer or sequence data ends the lists without error.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct MaterialLayer {
    std::array<std::array<std::uint8_t, 3>, 4> colours{};
    std::array<std::uint8_t, 4> alphas{};
    std::uint8_t layer_a = 0;
    std::uint8_t layer_b = 0;
    std::string texture;
};

struct MaterialSequence {
    std::uint32_t sequence_word = 0;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> steps;
};

struct Material {
    std::string name;
    std::vector<MaterialLayer> layers;
    std::vector<MaterialSequence> sequences;
    std::uint32_t entry_word = 0;
    std::array<std::uint8_t, 4> header_bytes{};
    float surface_value = 0.0f;
    std::uint8_t surface_kind = 0;
};

struct MaterialLibrary {
    std::vector<Material> materials;  // directory order of the MAT0 members
    std::unordered_map<std::string, std::size_t> index;  // upper-cased whole name -> position
};

FormatResult<MaterialLibrary> read_material_library(const std::filesystem::path& path);
FormatResult<Material> parse_material(std::string_view name, Bytes bytes, std::uint32_t entry_word);
// By the name cut at its first '.', upper-cased.
const Material* find_material(const MaterialLibrary& library, std::string_view name);
std::vector<std::string> material_texture_names(const Material& material);
const MaterialLayer* material_first_layer(const Material& material);

}  // namespace halvore::formats

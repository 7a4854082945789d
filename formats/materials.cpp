#include "formats/materials.hpp"

#include "formats/vtar.hpp"
#include "platform/text.hpp"

namespace halvore::formats {
namespace {

constexpr std::size_t header_size = 14;
constexpr std::size_t layer_size = 34;
constexpr std::size_t step_size = 6;

MaterialLayer read_layer(Bytes r) {
    MaterialLayer layer;
    for (std::size_t c = 0; c < 4; ++c) {
        layer.colours[c] = {r[4 * c], r[4 * c + 1], r[4 * c + 2]};
        layer.alphas[c] = r[4 * c + 3];
    }
    layer.layer_a = r[16];
    layer.layer_b = r[17];
    layer.texture = decode_fixed_name(r.subspan(18, 16));
    return layer;
}

// The step count is checked step by step against the bytes, so a large count costs nothing.
void read_sequences(Bytes bytes, std::uint64_t pos, std::uint16_t count, Material& m) {
    for (std::uint16_t j = 0; j < count && pos <= bytes.size() && bytes.size() - pos >= step_size; ++j) {
        MaterialSequence seq;
        seq.sequence_word = load_u32(bytes.data() + pos);
        const std::uint16_t k = load_u16(bytes.data() + pos + 4);
        pos += step_size;
        for (std::uint16_t s = 0; s < k && bytes.size() - pos >= step_size; ++s, pos += step_size)
            seq.steps.emplace_back(load_u32(bytes.data() + pos), load_u16(bytes.data() + pos + 4));
        const bool cut = seq.steps.size() < k;
        m.sequences.push_back(std::move(seq));
        if (cut) break;
    }
}

}  // namespace

FormatResult<Material> parse_material(std::string_view name, Bytes bytes, std::uint32_t entry_word) {
    if (bytes.size() < header_size) return format_fail(name, "short material record");
    Material m;
    m.name = std::string(name);
    const std::uint16_t n = load_u16(bytes.data());
    const std::uint16_t seqs = load_u16(bytes.data() + 2);
    m.surface_kind = bytes[4];
    m.header_bytes = {bytes[6], bytes[7], bytes[8], bytes[9]};
    m.surface_value = load_f32(bytes.data() + 10);
    m.entry_word = entry_word;
    for (std::size_t i = 0; i < n && layer_size * i + 48 <= bytes.size(); ++i)
        m.layers.push_back(read_layer(bytes.subspan(header_size + layer_size * i, layer_size)));
    read_sequences(bytes, header_size + std::uint64_t{layer_size} * n, seqs, m);
    return m;
}

FormatResult<MaterialLibrary> read_material_library(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(const VtarArchive archive, open_vtar_archive(path));
    MaterialLibrary library;
    for (const auto& entry : archive.entries) {
        if (vtar_entry_type(entry) != "MAT0") continue;
        HV_TRY_ASSIGN(const Bytes data, vtar_entry_data(archive, entry));
        HV_TRY_ASSIGN(Material m, parse_material(entry.name, data, entry.attr_a));
        library.materials.push_back(std::move(m));
    }
    for (std::size_t i = 0; i < library.materials.size(); ++i)
        library.index.insert_or_assign(platform::ascii_upper(library.materials[i].name), i);
    return library;
}

const Material* find_material(const MaterialLibrary& library, std::string_view name) {
    const auto it = library.index.find(platform::ascii_upper(name.substr(0, name.find('.'))));
    return it == library.index.end() ? nullptr : &library.materials[it->second];
}

std::vector<std::string> material_texture_names(const Material& material) {
    std::vector<std::string> names;
    if (!material.sequences.empty()) {
        for (const auto& [word, extra] : material.sequences.front().steps) {
            const std::size_t i = word & 0xFFFF;
            if (i < material.layers.size() && !material.layers[i].texture.empty()) names.push_back(material.layers[i].texture);
        }
        if (!names.empty()) return names;
    }
    for (const auto& layer : material.layers)
        if (!layer.texture.empty()) names.push_back(layer.texture);
    return names;
}

const MaterialLayer* material_first_layer(const Material& material) {
    std::size_t i = 0;
    if (!material.sequences.empty() && !material.sequences.front().steps.empty())
        i = material.sequences.front().steps.front().first & 0xFFFF;
    if (i < material.layers.size()) return &material.layers[i];
    return material.layers.empty() ? nullptr : &material.layers.front();
}

}  // namespace halvore::formats

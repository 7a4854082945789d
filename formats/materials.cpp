/*
 * Reads the MAT0 entries of an archive into materials and answers lookups by name and by layer.
 * Each record is decoded front to back with one cursor: header, layers, then sequences. The
 * results go into a vector, with a map from upper-cased name to position built once that vector is
 * complete. The layer queries go through the first sequence's steps and fall back to the plain
 * layer list.
 */
#include "formats/materials.hpp"

#include "formats/vtar.hpp"
#include "platform/text.hpp"

namespace halvore::formats {
namespace {

constexpr std::size_t header_size = 14;
constexpr std::size_t layer_size = 34;
constexpr std::size_t step_size = 6;

// A whole 34-byte layer record, so its reads cannot fail.
MaterialLayer read_layer(ByteCursor r) {
    MaterialLayer layer;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::uint8_t red = r.read_u8().value(), green = r.read_u8().value(), blue = r.read_u8().value();
        layer.colours[c] = {red, green, blue};
        layer.alphas[c] = r.read_u8().value();
    }
    layer.layer_a = r.read_u8().value();
    layer.layer_b = r.read_u8().value();
    layer.texture = r.read_name(16).value();
    return layer;
}

// The step count is checked step by step against the bytes, so a large count costs nothing.
void read_sequences(ByteCursor& c, std::uint16_t count, Material& m) {
    // A sequence's own u32 and u16 take 6 bytes, the same as a step, so one size serves both
    // checks.
    for (std::uint16_t j = 0; j < count && c.fits(step_size); ++j) {
        MaterialSequence seq;
        seq.sequence_word = c.read_u32().value();
        const std::uint16_t k = c.read_u16().value();
        for (std::uint16_t s = 0; s < k && c.fits(step_size); ++s) {
            const std::uint32_t word = c.read_u32().value();
            seq.steps.emplace_back(word, c.read_u16().value());
        }
        // A sequence cut short keeps the steps it has and ends the list, since the bytes left
        // cannot hold another sequence header.
        const bool cut = seq.steps.size() < k;
        m.sequences.push_back(std::move(seq));
        if (cut) break;
    }
}

}  // namespace

FormatResult<Material> parse_material(std::string_view name, Bytes bytes, std::uint32_t entry_word) {
    ByteCursor c(bytes, name, 0, "material");
    if (!c.fits(header_size)) return c.fail("short material record");
    Material m;
    m.name = std::string(name);
    // The header's 14 bytes are there, so its reads cannot fail.
    const std::uint16_t n = c.read_u16().value();
    const std::uint16_t seqs = c.read_u16().value();
    m.surface_kind = c.read_u8().value();
    (void)c.skip(1);
    for (auto& b : m.header_bytes) b = c.read_u8().value();
    m.surface_value = c.read_f32().value();
    m.entry_word = entry_word;
    for (std::size_t i = 0; i < n && c.fits(layer_size); ++i) m.layers.push_back(read_layer(c.record(layer_size, "layer")));
    // The sequences begin after all n declared layers, however many were read: for n = 3 that is
    // 14 + 34 * 3 = 116.
    c.seek(header_size + std::uint64_t{layer_size} * n);
    read_sequences(c, seqs, m);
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
    // Of two materials with the same name the later one takes the index entry, though both stay in
    // the vector.
    for (std::size_t i = 0; i < library.materials.size(); ++i)
        library.index.insert_or_assign(platform::ascii_upper(library.materials[i].name), i);
    return library;
}

const Material* find_material(const MaterialLibrary& library, std::string_view name) {
    // Without a '.' the whole name is kept; "rock.tga" looks up "ROCK". The pointer returned leads
    // into the library's vector and lasts only while that is unchanged.
    const auto it = library.index.find(platform::ascii_upper(name.substr(0, name.find('.'))));
    return it == library.index.end() ? nullptr : &library.materials[it->second];
}

// Names come in step order and may repeat. If no step leads to a named texture, the layers are
// listed instead.
std::vector<std::string> material_texture_names(const Material& material) {
    std::vector<std::string> names;
    if (!material.sequences.empty()) {
        for (const auto& [word, extra] : material.sequences.front().steps) {
            // A word of 0x00050002 picks layer 2.
            const std::size_t i = word & 0xFFFF;
            if (i < material.layers.size() && !material.layers[i].texture.empty()) names.push_back(material.layers[i].texture);
        }
        if (!names.empty()) return names;
    }
    for (const auto& layer : material.layers)
        if (!layer.texture.empty()) names.push_back(layer.texture);
    return names;
}

// Null only when the material has no layers; a step index out of range falls back to the front
// layer.
const MaterialLayer* material_first_layer(const Material& material) {
    std::size_t i = 0;
    if (!material.sequences.empty() && !material.sequences.front().steps.empty())
        i = material.sequences.front().steps.front().first & 0xFFFF;
    if (i < material.layers.size()) return &material.layers[i];
    return material.layers.empty() ? nullptr : &material.layers.front();
}

}  // namespace halvore::formats

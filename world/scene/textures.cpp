/*
 * Resolves names to textures and materials, reading each archive entry only when a lookup first
 * needs it. find_texture and find_lightmap share cached_lookup, which appends decoded pictures to
 * the one texture list; stage_look builds a look on top of find_texture, and load_material
 * combines such looks into a cached material. The list only grows here, so indices stay valid, but
 * a reference into it may dangle after another lookup. Lookups change the libraries without
 * locking, so calls on the same libraries must not overlap.
 */
#include "world/scene/textures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/texm.hpp"
#include "platform/arith.hpp"
#include "platform/desktop.hpp"
#include "platform/text.hpp"

namespace halvore::world {
namespace {

using platform::Result;

std::unexpected<platform::Error> missing(std::string_view name, const std::filesystem::path& folder) {
    return std::unexpected(platform::Error(fmt::format("nothing named {} in {}", name, platform::path_display(folder)))
                               .context(fmt::format("no {}", name)));
}

// Page fields keep their 16 bits and are reread as signed, so 0xFFFF becomes -1.
platform::WorldTexture world_texture(std::string name, formats::TexmImage image) {
    platform::WorldTexture out{std::move(name), image.width, image.height, std::move(image.levels), {}};
    out.pages.reserve(image.pages.size());
    for (const auto& p : image.pages)
        out.pages.push_back({std::bit_cast<std::int16_t>(p.x), std::bit_cast<std::int16_t>(p.y),
                             std::bit_cast<std::int16_t>(p.w), std::bit_cast<std::int16_t>(p.h)});
    return out;
}

// The first Texm entry of `archive` with the key `key`, decoded and appended; none when no entry
// has the key. Nothing is cached here.
Result<TextureIndex> load_from(MaterialLibraries& libraries, const formats::VtarArchive& archive,
                               const std::string& key) {
    for (const auto& entry : archive.entries) {
        // The first match decides: if its data cannot be read or decoded, the error is returned
        // and no later entry is tried.
        if (formats::vtar_entry_type(entry) != "Texm" || name_key(entry.name) != key) continue;
        HV_TRY_ASSIGN(const formats::Bytes bytes, formats::vtar_entry_data(archive, entry));
        HV_TRY_ASSIGN(formats::TexmImage image, formats::read_texm(bytes, entry.name));
        libraries.textures.push_back(world_texture(entry.name, std::move(image)));
        return TextureIndex{libraries.textures.size() - 1};
    }
    return TextureIndex{};
}

// A name that is not found is cached as none, so the archive is scanned for it once. An error
// returns before the cache is written, so the next call tries again.
Result<TextureIndex> cached_lookup(MaterialLibraries& libraries, const formats::VtarArchive& archive,
                                   std::map<std::string, TextureIndex, std::less<>>& cache, std::string_view name) {
    std::string key = name_key(name);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    HV_TRY_ASSIGN(const TextureIndex found, load_from(libraries, archive, key));
    cache.emplace(std::move(key), found);
    return found;
}

std::array<float, 3> unit_colour(const std::array<std::uint8_t, 3>& bytes) {
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
}

// The default texture of a material that exists: that of its first texture name, else of its
// own name.
Result<TextureIndex> default_texture_of(MaterialLibraries& libraries, const formats::Material& material) {
    const auto names = formats::material_texture_names(material);
    // The name list must outlive this call, since the view passed may point into its first string.
    return find_texture(libraries, names.empty() ? std::string_view(material.name) : std::string_view(names.front()));
}


}  // namespace

// The page byte is reread as signed, so 255 becomes -1, meaning no page, and 127 is the highest
// page a layer can name.
MaterialStage material_stage(const formats::MaterialLayer& layer) {
    return {.texture = layer.texture,
            .alpha_percent = layer.layer_a,
            .page = std::bit_cast<std::int8_t>(layer.layer_b),
            .ambient = layer.colours[0],
            .diffuse = layer.colours[1],
            .specular = layer.colours[2],
            .power = layer.alphas[2]};
}

// Without a dot, find gives npos and the whole name is kept; a name that begins with a dot gives
// the empty key.
std::string name_key(std::string_view name) { return platform::ascii_upper(name.substr(0, name.find('.'))); }

Result<MaterialLibraries> load_material_libraries(const std::filesystem::path& folder) {
    MaterialLibraries libraries;
    const auto material_path = formats::resolve_game_path(folder, "Material.lib");
    if (!material_path) return missing("Material.lib", folder);
    HV_TRY_ASSIGN(libraries.materials, formats::read_material_library(*material_path));
    const auto textures_path = formats::resolve_game_path(folder, "Textures.lib");
    if (!textures_path) return missing("Textures.lib", folder);
    HV_TRY_ASSIGN(libraries.textures_lib, formats::open_vtar_archive(*textures_path));
    if (const auto lightmap_path = formats::resolve_game_path(folder, "lightmap.lib")) {
        if (auto opened = formats::open_vtar_archive(*lightmap_path)) libraries.lightmaps = std::move(*opened);
    }
    return libraries;
}

Result<TextureIndex> find_texture(MaterialLibraries& libraries, std::string_view name) {
    return cached_lookup(libraries, libraries.textures_lib, libraries.texture_cache, name);
}

// Lightmaps have a cache of their own because the same key may name a different picture in each
// archive, though both kinds land in the same texture list.
Result<TextureIndex> find_lightmap(MaterialLibraries& libraries, std::string_view name) {
    if (!libraries.lightmaps) return TextureIndex{};
    return cached_lookup(libraries, *libraries.lightmaps, libraries.lightmap_cache, name);
}

Result<MaterialLook> stage_look(MaterialLibraries& libraries, const MaterialStage& stage, TextureIndex default_texture) {
    MaterialLook look;
    look.texture = default_texture;
    if (!stage.texture.empty()) {
        HV_TRY_ASSIGN(const TextureIndex found, find_texture(libraries, stage.texture));
        // A stage texture that is not found leaves the default in place.
        if (found) look.texture = found;
    }
    if (stage.page >= 0 && look.texture) {
        // Taken only after the lookup above, which may grow the list and move its elements.
        const platform::WorldTexture& t = libraries.textures[*look.texture];
        const auto page = static_cast<std::size_t>(stage.page);
        // A texture of no width or height has no place a page could be in.
        if (page < t.pages.size() && t.width > 0 && t.height > 0) {
            const auto& r = t.pages[page];
            const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
            // The cell is in fractions of the texture: a page at (64, 0) sized 64 by 32 in a 256
            // by 128 texture gives (0.25, 0, 0.25, 0.25).
            look.cell = {r.x / w, r.y / h, r.w / w, r.h / h};
        }
    }
    look.ambient = unit_colour(stage.ambient);
    look.diffuse = unit_colour(stage.diffuse);
    look.specular = unit_colour(stage.specular);
    look.alpha = static_cast<float>(stage.alpha_percent) * 0.01f;
    look.power = stage.power;
    return look;
}

Result<WorldMaterial> load_material(MaterialLibraries& libraries, std::string_view name) {
    std::string key = name_key(name);
    // Names with the same key share one entry, so the copy takes the spelling of this request.
    if (const auto it = libraries.material_cache.find(key); it != libraries.material_cache.end()) {
        WorldMaterial copy = it->second;
        copy.name = std::string(name);
        return copy;
    }
    WorldMaterial out;
    out.name = std::string(name);
    const formats::Material* material = formats::find_material(libraries.materials, name);
    if (!material) {
        // With no such material, the name is tried as a texture; if that is not found either, the
        // material has no texture and is cached that way.
        HV_TRY_ASSIGN(out.look.texture, find_texture(libraries, name));
    } else {
        HV_TRY_ASSIGN(const TextureIndex fallback, default_texture_of(libraries, *material));
        const auto& layers = material->layers;
        const formats::MaterialSequence* first =
            material->sequences.empty() ? nullptr : &material->sequences.front();
        // The still look uses the layer of the first step: a word of 0x00020001 picks layer 1.
        // Without steps, or with an index past the layers, layer 0 is used.
        std::size_t s = first && !first->steps.empty() ? (first->steps.front().first & 0xFFFF) : 0;
        if (s >= layers.size()) s = 0;
        if (layers.empty()) {
            out.look.texture = fallback;
        } else {
            HV_TRY_ASSIGN(out.look, stage_look(libraries, material_stage(layers[s]), fallback));
        }
        // A single step has nothing to animate between, so it yields only the still look.
        if (first && first->steps.size() >= 2) {
            std::vector<MaterialKey> keys;
            keys.reserve(first->steps.size());
            for (const auto& [word, time] : first->steps) {
                const std::size_t index = word & 0xFFFF;
                // Starts from the still look, which must therefore be set by now; a step that
                // names a layer past the end keeps it along with its own time.
                MaterialKey k{out.look, static_cast<float>(time)};
                if (index < layers.size()) {
                    HV_TRY_ASSIGN(k.look, stage_look(libraries, material_stage(layers[index]), fallback));
                }
                keys.push_back(std::move(k));
            }
            out.keys = std::move(keys);
            // A sequence word of 42 gives mode 2 and flags 5.
            out.mode = first->sequence_word & 7;
            out.flags = first->sequence_word >> 3;
        }
        constexpr std::uint8_t kBlendTable[] = {0, 4, 2, 3, 5};
        // An entry word of 4 gives choice 1 and blend 4; a word of 20 gives choice 5, past the
        // table, and so blend 0.
        const std::uint32_t choice = (material->entry_word >> 2) & 15;
        out.blend = choice < std::size(kBlendTable) ? kBlendTable[choice] : 0;
    }
    // Stored only once complete; an error above leaves no material entry, though textures already
    // decoded stay in the list.
    libraries.material_cache.emplace(std::move(key), out);
    return out;
}

// Uses the layer of the first step of sequence `variant` as a still look. A variant or layer that
// does not exist gives the plain material, animation included. Only a copy is changed, so the
// cached material stays as it was.
Result<WorldMaterial> load_material_variant(MaterialLibraries& libraries, std::string_view name, std::size_t variant) {
    HV_TRY_ASSIGN(WorldMaterial out, load_material(libraries, name));
    if (variant == 0) return out;
    const formats::Material* material = formats::find_material(libraries.materials, name);
    if (!material || variant >= material->sequences.size() || material->sequences[variant].steps.empty()) return out;
    const std::size_t stage = material->sequences[variant].steps.front().first & 0xFFFF;
    if (stage >= material->layers.size()) return out;
    HV_TRY_ASSIGN(const TextureIndex fallback, default_texture_of(libraries, *material));
    HV_TRY_ASSIGN(out.look, stage_look(libraries, material_stage(material->layers[stage]), fallback));
    out.keys.reset();
    return out;
}

}  // namespace halvore::world

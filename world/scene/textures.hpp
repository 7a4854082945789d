#pragma once
// The world's materials and textures: the game's Material.lib, Textures.lib and (optional)
// lightmap.lib, from which materials and lightmaps are resolved by name on first use. Every
// texture a lookup needs is decoded once and appended to one list; its position there is the
// texture index everything else uses, and the renderer uploads the list. Lookups go by key: the
// name before its first ".", ASCII letters upper-cased, so rock.tex, ROCK and Rock.bmp are one.
//
// A material's stages are the layers of its MAT0 record: the texture name; colour 1, 2 and 3 as
// the ambient, diffuse and specular colours; the fourth byte of colour 3 as the specular power;
// `layer_a` as the alpha in percent and `layer_b` as the page index (signed, negative for none).
// Its first sequence animates it (steps of a layer index in the low 16 bits and a time in ms; the
// sequence word's low three bits are the mode, the rest the blended parts); bits 2 to 5 of the
// directory word choose the blend mode.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/materials.hpp"
#include "formats/vtar.hpp"
#include "platform/error.hpp"
#include "platform/material.hpp"
#include "platform/texture.hpp"

namespace halvore::world {

using platform::kBlendAlpha;
using platform::kBlendAmbient;
using platform::kBlendDiffuse;
using platform::kBlendSpecular;
using platform::kMaterialClamp;
using platform::kMaterialLoop;
using platform::kMaterialPingPong;
using platform::kMaterialRandom;
using platform::MaterialKey;
using platform::MaterialLook;
using platform::WorldMaterial;
using platform::animate_material;
using platform::animate_material_at_phase;
using platform::material_animation_frame;
using platform::material_fades;

// One stage of a material as the looks read it.
struct MaterialStage {
    std::string texture;
    std::uint8_t alpha_percent = 100;
    std::int8_t page = -1;
    std::array<std::uint8_t, 3> ambient{};
    std::array<std::uint8_t, 3> diffuse{};
    std::array<std::uint8_t, 3> specular{};
    std::uint8_t power = 0;
};
MaterialStage material_stage(const formats::MaterialLayer& layer);

using TextureIndex = std::optional<std::size_t>;  // none: not found

struct MaterialLibraries {
    formats::MaterialLibrary materials;
    formats::VtarArchive textures_lib;
    std::vector<platform::WorldTexture> textures;
    std::optional<formats::VtarArchive> lightmaps;
    std::map<std::string, TextureIndex, std::less<>> texture_cache;
    std::map<std::string, TextureIndex, std::less<>> lightmap_cache;
    std::map<std::string, WorldMaterial, std::less<>> material_cache;
};

// The lookup key of a texture or material name.
std::string name_key(std::string_view name);

// Errors: "no Material.lib" and "no Textures.lib", with the cause; a library that does not read
// gives the reader's error. A missing or unreadable lightmap.lib only means no lightmaps.
platform::Result<MaterialLibraries> load_material_libraries(const std::filesystem::path& folder);

platform::Result<TextureIndex> find_texture(MaterialLibraries& libraries, std::string_view name);
platform::Result<TextureIndex> find_lightmap(MaterialLibraries& libraries, std::string_view name);
platform::Result<MaterialLook> stage_look(MaterialLibraries& libraries, const MaterialStage& stage,
                                          TextureIndex default_texture);
platform::Result<WorldMaterial> load_material(MaterialLibraries& libraries, std::string_view name);
platform::Result<WorldMaterial> load_material_variant(MaterialLibraries& libraries, std::string_view name,
                                                      std::size_t variant);


}  // namespace halvore::world

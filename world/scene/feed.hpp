#pragma once
// What the scene reads from the world besides its models and sprites, once per drawn frame: the
// effects' lights sorted into classes, the light decals that effect lights throw on the ground,
// the ground texture a camouflaged machine takes on, whether the outer camera is the view, and
// the models and skins that the battle and the effects need and do not have yet.
//
// A light decal is a light's square clipped to one ground triangle, its corners pulled toward the
// eye so that it draws over the ground it lies on.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/error.hpp"
#include "platform/scene_draw.hpp"
#include "sim/effects.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"
#include "world/scene/scene.hpp"

namespace halvore::world {

// Class 0 lights what its owner number says; 1 a building's, gun's, shot's or shield's own light;
// 2 a machine's own light.
struct EffectLightItem {
    std::uint8_t light_class = 0;
    Owner owner;
    sim::PointLight point;
};
// The lights of the running instances at the world time, in instance order; own lights of
// owners that have no model of their own are left out.
std::vector<EffectLightItem> effect_light_list(const Play& play);

struct GroundLightDecal {
    std::vector<sim::MarkVertex> vertices;
    std::size_t skin = 0;
    std::array<float, 3> colour{0, 0, 0};  // of unit length
    float alpha = 0;
};
// None when the effects hold no light skin.
std::vector<GroundLightDecal> ground_light_decals(const Play& play, glm::vec3 eye, const platform::Transform& view_proj);
// A decal's polygon as a fan of quads with a repeated last corner, on the trails' layer.
std::vector<platform::SpriteQuad> decal_quads(std::span<const GroundLightDecal> decals, glm::vec3 eye);

// The name of the ground texture under a machine whose camouflage is on (the hero: none), or none.
std::optional<std::string> camouflage_skin(const Play& play, const SkinOwner& machine);
// The same with the machine's record as find_robot finds it (ignored for the hero), for a caller
// that holds it already.
std::optional<std::string> camouflage_skin(const Play& play, const SkinOwner& machine, const Robot* record);

// The sprite skins of the effects' materials, in their order: the sprites' skin numbers index it.
std::vector<platform::SpriteSkin> list_sprite_skins(const Play& play);

// True when the outer camera is on and set for the active mode.
bool outer_view_active(const Play& play);
// Whether the hero's own model is drawn: while a briefing shows, in the HQ, Command and Factory
// views (the game menu over them changes nothing) and when the outer camera is the view.
bool hero_model_visible(const Play& play, bool briefing);

// The weather's looping sound at the world time and its level in decibels: the name of the
// keyframe that switched rain on (else snow), played at the level of the sky's precipitation
// there; none without weather, with neither layer on or when that keyframe names no sound.
std::optional<std::pair<std::string, float>> weather_sound(const Play& play);

// Appends each name the effects do not hold yet (ASCII case ignored), in order.
void add_owner_materials(Fx& fx, std::span<const std::string> names);
// The object's per-part material names; none for an index out of range or an empty list.
std::optional<std::vector<std::vector<std::string>>> object_material_names(
    std::span<const std::vector<std::vector<std::string>>> wears, std::size_t object);
// The material names of the hero's first part's mesh; none without parts.
std::optional<std::vector<std::string>> hero_material_names(const Play& play);

// The materials of machines whose explosions throw debris made of them become effect materials;
// the effects' skins are prepared, the weather's snow and rain skins made, and the round kinds
// without models get a model each with its pool of hidden instances (key -1).
platform::Result<void> load_missing_models(Play& play, MaterialLibraries& materials, platform::SceneModels& models);

}  // namespace halvore::world

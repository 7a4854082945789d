/*
 * Reads the state of play and gives what the renderer and the sound need from it: effect lights,
 * the decals they throw on the ground, the camouflage texture, the weather's sound and whether the
 * hero's model shows. Decals take two steps, ground_light_decals for the clipped polygons and
 * decal_quads for their quads. Most functions leave Play unchanged; load_missing_models is the
 * exception, filling in skins and battle models and extending the scene's lists to match.
 */
#include "world/scene/feed.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/text.hpp"
#include "sim/ground.hpp"
#include "sim/sky.hpp"
#include "world/play/modes.hpp"
#include "world/scene/effect_sprites.hpp"
#include "world/scene/models.hpp"
#include "world/units/battle.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {
namespace {

// Lights whose flag word carries either bit throw no decal.
constexpr std::uint32_t kNoDecalBits = (1u << 31) | (1u << 29);
// Also one of the bits in kNoDecalBits, so a light that light_class sorts by its owner throws no
// decal.
constexpr std::uint32_t kOwnLightBit = 1u << 31;
// Ground faces that take decals: the lit bit without the water-edge bit.
constexpr std::uint32_t kDecalFaceMask = 0x2200, kDecalFace = 0x200;
// How far a decal's corners are pulled toward the eye, by their clip-space depth.
constexpr float kPullNear = 20414152.0f, kPullScale = 5596.0f;

// Without the bit the class is 0 whatever the owner. With it, battle targets give 1, and a turret
// or chassis 2. Other owners give no class, and effect_light_list then leaves the light out.
std::optional<std::uint8_t> light_class(const Owner& owner, std::uint32_t flags) {
    if (!(flags & kOwnLightBit)) return 0;
    return std::visit(
        [](const auto& o) -> std::optional<std::uint8_t> {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, owner::Building> || std::is_same_v<T, owner::Gun> ||
                          std::is_same_v<T, owner::Shot> || std::is_same_v<T, owner::Shield>)
                return 1;
            else if constexpr (std::is_same_v<T, owner::Turret> || std::is_same_v<T, owner::Chassis>) return 2;
            else return std::nullopt;
        },
        owner);
}

// The decals of one light, appended to `out`.
void light_decals(const Play& play, const sim::PointLight& light, glm::vec3 eye, const platform::Transform& m,
                  std::size_t skin, std::vector<GroundLightDecal>& out) {
    // Written as a negated comparison so that a NaN range is refused along with zero and negative
    // ones.
    if (!(light.range > 0) || (light.flags & kNoDecalBits)) return;
    const float length_sq = glm::dot(light.colour, light.colour);
    // A black light would add nothing, and its zero length would be divided by further down.
    if (length_sq == 0) return;
    const float f = std::sqrt(length_sq);
    const glm::vec3 p = light.position;
    const float r = light.range;
    const auto& land = play.ground.landscape;
    // The search takes a square around the light seen from above, so it can return faces the light
    // does not reach; the clipping below sorts those out.
    for (const std::size_t face : sim::ground_faces_in_rect(play.ground, {p.x - r, p.y - r}, {p.x + r, p.y + r})) {
        if (face >= land.triangles.size()) continue;
        const formats::LandTriangle& t = land.triangles[face];
        // Flags of 0x200 pass; 0x2200 has both bits and fails, as does 0.
        if ((t.flags & kDecalFaceMask) != kDecalFace) continue;
        const auto& c = t.corners;
        if (c[0] >= land.positions.size() || c[1] >= land.positions.size() || c[2] >= land.positions.size()) continue;
        const std::array<glm::vec3, 3> corners{land.positions[c[0]], land.positions[c[1]], land.positions[c[2]]};
        const glm::vec3 centroid = (corners[0] + corners[1] + corners[2]) / 3.0f;
        // The centroid decides for the whole face, so a face partly over a cut is either kept or
        // dropped entire.
        if (sim::inside_any_cut(play.ground, {centroid.x, centroid.y})) continue;
        std::vector<sim::MarkVertex> polygon = sim::clip_mark_to_triangle(corners, p, r);
        // Fewer than three vertices enclose no area, which is how a face out of reach ends.
        if (polygon.size() < 3) continue;
        for (sim::MarkVertex& v : polygon) {
            const glm::vec3 at = v.position;
            // The clip-space w of the vertex, taken from the matrix's fourth row.
            const float w = m[3] * at.x + m[7] * at.y + m[11] * at.z + m[15];
            // At w = 0 the factor is 1 and the vertex stays; near w = 3648 it is about 0.5,
            // halfway to the eye. Moving along the line of sight keeps the place on the screen and
            // changes just the depth. Clamping w at zero keeps the factor from exceeding 1 behind
            // the eye.
            const float k = kPullNear / (std::max(0.0f, w) * kPullScale + kPullNear);
            v.position = eye + k * (at - eye);
        }
        // Colour and strength are split: (3, 4, 0) has length 5 and gives the colour (0.6, 0.8, 0)
        // with alpha 2 * 0.25 = 0.5, the ceiling. A length of 1 gives alpha 0.25.
        out.push_back({std::move(polygon), skin, {light.colour.x / f, light.colour.y / f, light.colour.z / f},
                       std::min(f, 2.0f) * 0.25f});
    }
}

void gather_names(std::vector<std::string>& into, std::span<const std::string> names) {
    into.insert(into.end(), names.begin(), names.end());
}

std::vector<std::string> explosion_effects(const formats::Explosion& explosion) {
    std::vector<std::string> names;
    for (const formats::ResourceRef& slot : explosion.slots) names.push_back(slot.member);
    return names;
}

// A missing explosion counts as one without debris, so callers can pass optional slots straight
// in.
bool any_debris_of(Fx& fx, const std::optional<formats::Explosion>& explosion) {
    return explosion && templates_have_kind10_element(fx, explosion_effects(*explosion));
}

// The materials that debris of machines, buildings and rounds is made of.
std::vector<std::string> debris_materials(Play& play) {
    std::vector<std::string> names;
    const Battle& battle = play.battle;
    // One explosion node with debris is enough to take in the materials of the object's whole part
    // list. Once one is found, the remaining nodes are not looked up.
    for (std::size_t b = 0; b < battle.explosions.size(); ++b) {
        bool debris = false;
        for (const auto& part : battle.explosions[b])
            for (const auto& node : part) debris = debris || any_debris_of(play.fx, node);
        if (!debris) continue;
        if (const auto lists = object_material_names(battle.wears, b))
            for (const auto& list : *lists) gather_names(names, list);
    }
    bool hero_debris = false;
    for (const auto& part : play.hero.blasts)
        for (const auto& node : part) hero_debris = hero_debris || any_debris_of(play.fx, node);
    if (hero_debris)
        if (const auto list = hero_material_names(play)) gather_names(names, *list);
    // The two lists are read side by side by index, so the loop stops at the shorter one.
    for (std::size_t k = 0; k < battle.combat.kinds.size() && k < battle.kinds.size(); ++k) {
        const sim::RoundKind& kind = battle.combat.kinds[k];
        if (any_debris_of(play.fx, kind.hit) || any_debris_of(play.fx, kind.range_end))
            gather_names(names, battle.kinds[k].wear);
    }
    // Names may occur more than once here; add_owner_materials drops the repeats.
    return names;
}

}  // namespace

std::vector<EffectLightItem> effect_light_list(const Play& play) {
    std::vector<EffectLightItem> out;
    for (EffectDrawItem& item : effect_draw_items(play.fx, play.hero.robot.time_ms))
        if (const auto c = light_class(item.owner, item.point.flags)) out.push_back({*c, std::move(item.owner), item.point});
    return out;
}

std::vector<GroundLightDecal> ground_light_decals(const Play& play, glm::vec3 eye, const platform::Transform& view_proj) {
    std::vector<GroundLightDecal> out;
    // Decals share this one skin, so without it there is nothing to draw them with.
    if (!play.fx.light_skin) return out;
    for (const sim::PointLight& point : collect_effect_draw_fields(effect_draw_items(play.fx, play.hero.robot.time_ms)))
        light_decals(play, point, eye, view_proj, *play.fx.light_skin, out);
    return out;
}

std::vector<platform::SpriteQuad> decal_quads(std::span<const GroundLightDecal> decals, glm::vec3 eye) {
    std::vector<platform::SpriteQuad> out;
    for (const GroundLightDecal& d : decals) {
        if (d.vertices.size() < 3) continue;
        // Measured once from the first vertex, already pulled toward the eye, so the pieces of one
        // decal carry the same distance.
        const float distance = glm::length(d.vertices[0].position - eye);
        // The clipped polygon is convex and wound around its edge, so a fan covers it.
        for (std::size_t i = 1; i + 1 < d.vertices.size(); ++i) {
            platform::SpriteQuad q;
            const std::array<const sim::MarkVertex*, 4> at{&d.vertices[0], &d.vertices[i], &d.vertices[i + 1],
                                                           &d.vertices[i + 1]};
            for (std::size_t k = 0; k < 4; ++k) {
                q.corners[k] = {at[k]->position.x, at[k]->position.y, at[k]->position.z};
                q.uvs[k] = {at[k]->u, at[k]->v};
            }
            q.own_uvs = 1;
            q.tint = {d.colour[0], d.colour[1], d.colour[2], 1.0f};
            q.skin = d.skin;
            q.alpha = d.alpha;
            q.distance = distance;
            q.layer = platform::kTrailLayer;
            out.push_back(q);
        }
    }
    return out;
}

// An empty machine stands for the hero, who needs no record; for others the record is looked up
// and may be null.
std::optional<std::string> camouflage_skin(const Play& play, const SkinOwner& machine) {
    return camouflage_skin(play, machine, machine ? find_robot(play, *machine) : nullptr);
}

// Gives the name of the material under the machine's feet. Whether camouflage is on comes from the
// hero's switches, from the switches of the pilot driving the machine, or else from the machine's
// own power state. No ground contact, or an index beyond its list, gives no skin.
std::optional<std::string> camouflage_skin(const Play& play, const SkinOwner& machine, const Robot* record) {
    const Robot* robot = nullptr;
    if (!machine) {
        if (!play.hero.pilot.switches.camouflage) return std::nullopt;
        robot = &play.hero.robot;
    } else if (play.driving && play.driving->target == *machine) {
        if (!play.driving->pilot.switches.camouflage) return std::nullopt;
        robot = record;
    } else {
        robot = record;
        if (!robot || !robot->power || !robot->power->camouflaged) return std::nullopt;
    }
    if (!robot || !robot->walker.ground) return std::nullopt;
    const sim::Hit& hit = *robot->walker.ground;
    // A solid underfoot is decided here for good: if its material cannot be found, the landscape
    // is not tried instead.
    if (hit.solid) {
        const auto [b, c] = *hit.solid;
        const auto& standing = play.ground.standing;
        if (b >= standing.size() || c >= standing[b].faces.size()) return std::nullopt;
        const auto& skin = standing[b].faces[c].skin;
        const auto& wears = play.battle.wears;
        if (!skin || b >= wears.size()) return std::nullopt;
        // The low byte alone is the slot: 0x0103 means slot 3.
        const std::size_t part = skin->first, slot = skin->second & 0xFFu;
        if (part >= wears[b].size() || slot >= wears[b][part].size()) return std::nullopt;
        return wears[b][part][slot];
    }
    if (hit.face) {
        const auto& land = play.ground.landscape;
        if (*hit.face >= land.triangles.size()) return std::nullopt;
        // Just the first of the face's layers names the texture.
        const std::size_t named = land.triangles[*hit.face].layers[0];
        if (named >= land.wea1_names.size()) return std::nullopt;
        return platform::utf8_lossy(land.wea1_names[named]);
    }
    return std::nullopt;
}

// The list goes out whole and in order, because a quad's skin is an index into it.
std::vector<platform::SpriteSkin> list_sprite_skins(const Play& play) { return play.fx.skins; }

std::optional<std::pair<std::string, float>> weather_sound(const Play& play) {
    if (!play.weather) return std::nullopt;
    const formats::Atmosphere& sky = play.weather->atmosphere;
    const double t = play.hero.robot.time_ms / 1000.0;
    // Rain comes first; snow is asked for just when no rain slot is found at this time.
    std::optional<std::size_t> slot = sim::sky_slots_at(sky, t, sim::kSkyRain);
    if (!slot) slot = sim::sky_slots_at(sky, t, sim::kSkySnow);
    if (!slot || *slot >= sky.keyframes.size() || sky.keyframes[*slot].name.empty()) return std::nullopt;
    const sim::SkyPlace place = sim::sky_section_at(sky, t);
    const sim::SkySample sample = sim::sample_sky(sky, place.section, place.seconds);
    if (!sample.present) return std::nullopt;
    // The sixteenth root as four square roots in single precision; a NaN counts as no rain.
    float v = std::max(0.0f, sample.precipitation);
    // Zero stands first in the max above because std::max returns its first argument when the
    // comparison with a NaN fails.
    for (int k = 0; k < 4; ++k) v = std::sqrt(v);
    // The second value runs from -100 at no precipitation to 0 at full: 1 gives 0, and 1/65536,
    // whose sixteenth root is 0.5, gives -50.
    return std::pair{sky.keyframes[*slot].name, (v - 1.0f) * 100.0f};
}

bool hero_model_visible(const Play& play, bool briefing) {
    const ModeTag active = active_mode(play).tag;
    return briefing || active == ModeTag::HqCommand || active == ModeTag::Command || active == ModeTag::Factory ||
           outer_view_active(play);
}

// The outer view counts only in the mode it was opened in. On foot and in the game menu the tag is
// enough; elsewhere the object must match too, so going to another object in the same mode turns
// it off.
bool outer_view_active(const Play& play) {
    if (!play.outer) return false;
    const Mode active = active_mode(play);
    if (play.outer_mode.tag != active.tag) return false;
    return active.tag == ModeTag::OnFoot || active.tag == ModeTag::GameMenu || play.outer_mode.object == active.object;
}

void add_owner_materials(Fx& fx, std::span<const std::string> names) {
    for (const std::string& name : names) {
        // The comparison ignores ASCII case and the first spelling is kept. As names are added
        // inside the loop, repeats within the given list are caught too.
        const bool held = std::any_of(fx.owner_materials.begin(), fx.owner_materials.end(),
                                      [&](const std::string& m) { return platform::ascii_iequals(m, name); });
        if (!held) fx.owner_materials.push_back(name);
    }
}

// An unknown object and one without parts both give nothing, so a returned list has at least one
// part.
std::optional<std::vector<std::vector<std::string>>> object_material_names(
    std::span<const std::vector<std::vector<std::string>>> wears, std::size_t object) {
    if (object >= wears.size() || wears[object].empty()) return std::nullopt;
    return wears[object];
}

// No parts at all gives nothing, while a first part without a mesh gives an empty list, so a
// caller can tell the two apart.
std::optional<std::vector<std::string>> hero_material_names(const Play& play) {
    const auto& parts = play.hero.robot.parts;
    if (parts.empty()) return std::nullopt;
    if (!parts.front().mesh) return std::vector<std::string>{};
    return parts.front().mesh->wea.names;
}

platform::Result<void> load_missing_models(Play& play, MaterialLibraries& materials, platform::SceneModels& models) {
    // Done before prepare_effect_skins, so that the debris materials are already in fx when it
    // runs.
    add_owner_materials(play.fx, debris_materials(play));
    const MaterialLoader load = [&](std::string_view name) { return load_material(materials, name); };
    // A failure returns here, before weather skins and battle models are touched.
    HV_TRY(prepare_effect_skins(play.fx, load));
    prepare_weather_skins(play, load);

    // The battle numbers its pool instances in a list of its own that starts where the scene's ends.
    SceneModels pools;
    // Placeholders take up the scene's present indices: with 5 instances in the scene, the first
    // pool instance gets index 5, the same one the loop below gives it in the scene.
    pools.instances.resize(models.instances.size());
    pools.slots.resize(models.instances.size(), -1);
    const UnitModelBuilder builder = [&](Assembly& assembly, std::uint32_t kind,
                                         std::string_view name) -> platform::Result<std::optional<std::uint64_t>> {
        HV_TRY_ASSIGN(auto model, build_object_model(assembly, materials, kind, name));
        // No model under that name is not an error: the battle gets an empty index and nothing is
        // added.
        if (!model) return std::optional<std::uint64_t>{};
        models.models.push_back(std::move(*model));
        // The index is that of the model just pushed, so it stays right as long as models are only
        // appended.
        return std::optional<std::uint64_t>{models.models.size() - 1};
    };
    // The result is held back rather than returned at once, so instances numbered before a failure
    // still reach the scene and the two lists stay in step.
    const auto loaded = load_battle_models(play.battle, play.assembly, builder, pools);
    for (std::size_t i = models.instances.size(); i < pools.instances.size(); ++i) {
        platform::SceneInstance instance;
        instance.model = static_cast<std::size_t>(pools.instances[i].model);
        // Pool instances start hidden, so adding them shows nothing by itself.
        instance.hidden = true;
        models.instances.push_back(instance);
        // instance_keys grows together with instances, which keeps the new entries of both lists
        // paired.
        models.instance_keys.push_back(-1);
    }
    return loaded;
}

}  // namespace halvore::world

#pragma once
// The frame's sprites from the world: the running effects inside the view, stepped once per drawn
// frame, with the sprite skin of each sprite's material at its time; their quads (billboards,
// beams, flat quads, half spheres, debris triangles); and the weather's particles as screen-sized
// quads. The skins are the effects' skins (`fx.skins`), which the renderer takes as its sprite
// skins.
//
// How a sprite becomes quads: a debris chunk gives one quad per triangle (shaded by how far it
// faces up, fogged per fragment); a sphere the quads of a half sphere on the sprite's axes, radius
// half the extent; a sprite that takes its placement's axes one flat quad of extent x by y on them;
// a faced sprite one quad on its facing axes (a trail's segment as a beam its width wide); any
// other a billboard of the extents. The template's draw-item bit leaves a sprite unfogged; a
// sprite whose light was seen is drawn over everything.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/scene_draw.hpp"
#include "sim/effect_draw.hpp"
#include "sim/ground.hpp"
#include "sim/sky.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"

namespace halvore::world {

// Six planes (a, b, c, d) of a column-major view-projection, each scaled to a unit normal.
using FrustumPlanes = std::array<std::array<float, 4>, 6>;
FrustumPlanes frustum_planes(const platform::Transform& view_proj);
bool point_in_frustum(const FrustumPlanes& planes, glm::vec3 point, float radius = 0);

// Whether the owner of an effect is in view: free owners always, a target's by its sphere, a
// round's by the instance's own place.
bool effect_owner_in_view(const Play& play, const Owner& owner, const sim::Instance& instance,
                          const FrustumPlanes& planes);

struct EffectSpriteItem {
    sim::EffectSprite sprite;
    std::size_t skin = 0;
};
// Steps every shown effect for the frame and gives its sprites that have a skin, in instance order,
// debris at rest on the ground.
std::vector<EffectSpriteItem> scene_items_in_frustum(Play& play, glm::vec3 eye, const platform::Transform& view_proj);

// A debris chunk whose fall took it below the ground under the place it fell from is drawn lying on
// that ground: raised to the contact, turned as it was when it got there. Whether it was moved.
// Only the frame's sprite changes: the effect keeps falling as before.
bool rest_debris_on_ground(sim::EffectSprite& sprite, const sim::Ground& ground);

std::vector<platform::SpriteQuad> effect_sprite_quads(std::span<const EffectSpriteItem> items, glm::vec3 eye);

// The weather's quads of the frame (advancing the precipitation); none without weather.
std::vector<platform::SpriteQuad> weather_sprite_quads(Play& play, const sim::ViewFrame& view);

// The snow and rain skins of a sky whose keyframes snow or rain, from the sky's texture names.
void prepare_weather_skins(Play& play, const MaterialLoader& load);

}  // namespace halvore::world

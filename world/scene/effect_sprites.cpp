/*
 * Steps the running effects and turns the sprites they give, and the weather's particles, into
 * quads for the renderer. Effects take two calls: scene_items_in_frustum advances the instances
 * and pairs sprites with skins, then effect_sprite_quads builds geometry from those items without
 * touching the world. The weather takes one call for both, after prepare_weather_skins has filled
 * in its skins. Stepping changes the state held in Play, so a second call within a frame would
 * step the effects again.
 */
#include "world/scene/effect_sprites.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/math.hpp"
#include "platform/sprite_geometry.hpp"
#include "sim/combat.hpp"
#include "sim/weather.hpp"

namespace halvore::world {
namespace {

using platform::SpriteQuad;
using V3 = std::array<float, 3>;

// Templates whose effects are not stepped while out of view.
constexpr std::uint32_t kFxCullByView = 0x8;

V3 arr(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 vec(const V3& v) { return {v[0], v[1], v[2]}; }

// A zero vector gives an infinite inverse, a NaN stays NaN and an overflowing length gives an
// inverse of zero; these cases take the fallback, so the result is finite whenever the fallback
// is.
glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float inverse = 1.0f / std::sqrt(glm::dot(v, v));
    return std::isfinite(inverse) && inverse > 0 ? v * inverse : fallback;
}

float eye_distance(const V3& corner, glm::vec3 eye) { return glm::length(vec(corner) - eye); }

SpriteQuad base_quad(const sim::EffectSprite& s, std::size_t skin) {
    SpriteQuad q;
    // The fourth tint value is set apart from the colour: chunk_quads later overwrites the first
    // three with its shade and leaves this one as it is.
    q.tint = {1, 1, 1, s.template_bit ? 3.0f : 0.0f};
    q.skin = skin;
    q.alpha = s.opacity;
    q.layer = platform::kEffectLayer;
    q.blend_variant = s.light ? 1 : 0;
    return q;
}

// Fogged as a whole at the distance of its first corner.
void fog(SpriteQuad& q, glm::vec3 eye) {
    q.distance = eye_distance(q.corners[0], eye);
    q.distance_fog = 1;
}

// A new quad at the end of `out`, made in place.
SpriteQuad& add_quad(std::vector<SpriteQuad>& out, const sim::EffectSprite& s, std::size_t skin) {
    out.push_back(base_quad(s, skin));
    // The reference lasts until the next push_back may move the storage, so callers finish one
    // quad before they add another.
    return out.back();
}

void chunk_quads(const sim::EffectSprite& s, std::size_t skin, glm::vec3 eye, std::vector<SpriteQuad>& out) {
    for (const auto& t : s.chunk) {
        SpriteQuad& q = add_quad(out, s, skin);
        // A triangle fills a four-corner quad by repeating its last corner, which makes the second
        // half of the quad empty; the texture coordinates repeat in the same way.
        q.corners = {arr(t[0]), arr(t[1]), arr(t[2]), arr(t[2])};
        q.own_uvs = 1;
        q.uvs = {{{0, 0}, {0.99f, 0}, {0, 0.99f}, {0, 0.99f}}};
        const glm::vec3 n = glm::cross(t[1] - t[0], t[2] - t[0]);
        const float k = 1.0f / glm::length(n);
        // A level triangle gets 0.6 + 0.4 = 1, an upright one 0.6. The absolute value makes the
        // winding irrelevant, and a triangle without area, whose k is infinite, takes 0.6 too.
        const float shade = std::isfinite(k) && k > 0 ? 0.6f + 0.4f * std::fabs(n.z * k) : 0.6f;
        q.tint[0] = q.tint[1] = q.tint[2] = shade;
        q.distance = eye_distance(q.corners[0], eye);
    }
}

// The sprite's own axes: its placement's when it takes them, else the world's.
std::array<glm::vec3, 3> sprite_axes(const sim::EffectSprite& s) {
    if (!s.oriented) return {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    const glm::vec3 a = unit_or(glm::vec3(s.axis_a), {1, 0, 0});
    const glm::vec3 b = unit_or(glm::vec3(s.axis_b), {0, 1, 0});
    // The third axis comes from the cross product, so parallel a and b fall back to world up. The
    // first two are scaled to unit length but not made perpendicular to each other.
    return {a, b, unit_or(glm::cross(a, b), {0, 0, 1})};
}

// Here x and y are whole edges, not halves: around the origin, x = (4, 0, 0) and y = (0, 2, 0)
// give the corners (-2, 1), (-2, -1), (2, -1), (2, 1). The corners and the texture coordinates
// must keep the same order.
void flat_quad(SpriteQuad& q, const sim::EffectSprite& s, glm::vec3 x, glm::vec3 y) {
    const glm::vec3 p = s.position;
    q.corners = {arr(p - x / 2.0f + y / 2.0f), arr(p - x / 2.0f - y / 2.0f), arr(p + x / 2.0f - y / 2.0f),
                 arr(p + x / 2.0f + y / 2.0f)};
    q.own_uvs = 1;
    q.uvs = {{{0, 0.99f}, {0, 0}, {0.99f, 0}, {0.99f, 0.99f}}};
}

void sprite_quads(const EffectSpriteItem& item, glm::vec3 eye, std::vector<SpriteQuad>& out) {
    const sim::EffectSprite& s = item.sprite;
    // Tested first, so a sprite with triangles is drawn as debris whatever its sphere, facing or
    // oriented fields say.
    if (!s.chunk.empty()) return chunk_quads(s, item.skin, eye, out);
    const std::array<glm::vec3, 3> axes = sprite_axes(s);
    const glm::vec3 extent{s.extent[0], s.extent[1], s.extent[2]};
    // The value 2 means no sphere; others build one, and 0 also asks sphere_quads for its planar
    // form.
    if (s.sphere != 2) {
        // Halving the extent here turns a full width into the radius that the basis vectors carry.
        const std::array<V3, 3> basis{arr(axes[0] * extent.x * 0.5f), arr(axes[1] * extent.y * 0.5f),
                                      arr(axes[2] * extent.z * 0.5f)};
        const std::uint8_t planar = s.sphere == 0 ? 1 : 0;
        for (const auto& g : platform::sphere_quads(arr(s.position), basis, s.sphere_counts[0], s.sphere_counts[1], planar)) {
            SpriteQuad& q = add_quad(out, s, item.skin);
            q.corners = g.corners;
            q.uvs = g.uvs;
            q.own_uvs = 1;
            fog(q, eye);
        }
        return;
    }
    SpriteQuad& q = add_quad(out, s, item.skin);
    if (s.facing) {
        const glm::vec3 u(s.facing_axes.u), v(s.facing_axes.v);
        // A v without length selects the beam below. There u is not a unit axis: its length is the
        // width, and the sprite's extent is not used.
        if (glm::dot(v, v) > 0) {
            flat_quad(q, s, u * extent.x, v * extent.y);
        } else {
            // A trail's piece: a beam along its segment, its width wide.
            q.corners = platform::beam_quad(arr(s.position), arr(u), s.facing_axes.reach, glm::length(u), arr(eye));
        }
    } else if (s.oriented) {
        flat_quad(q, s, axes[0] * extent.x, axes[1] * extent.y);
    } else {
        q.corners = platform::billboard_quad(arr(s.position), {V3{extent.x, 0, 0}, V3{0, extent.y, 0}, V3{0, 0, extent.z}},
                                             arr(eye));
    }
    // Must follow the branches above, because fog measures from the first corner they set.
    fog(q, eye);
}

// A weather corner moved by its pixel offset (right and down) at its depth, so that the offset
// keeps its size on the screen; the view's field of view is the vertical one.
glm::vec3 weather_corner(const sim::ViewFrame& view, glm::vec3 point, glm::vec2 offset) {
    const float depth = glm::dot(view.forward, point - view.eye);
    // World units per pixel at depth 1. If the tangent is 1 and the height 600, this is 1/300, so
    // a 10 pixel offset at depth 30 moves the corner by one unit.
    const float per_pixel = platform::math::tan(view.fov / 2.0f) / (view.height / 2.0f);
    // A view of zero height divides by zero; the corner then stays at its unshifted place.
    if (!std::isfinite(per_pixel)) return point;
    return point + (offset.x * view.right - offset.y * view.up) * (depth * per_pixel);
}

}  // namespace

FrustumPlanes frustum_planes(const platform::Transform& m) {
    // The matrix is stored by columns, so a row is gathered with a stride of four.
    const auto row = [&](int r) { return std::array<float, 4>{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    const auto plus = [](const std::array<float, 4>& a, const std::array<float, 4>& b, float k) {
        return std::array<float, 4>{a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2], a[3] + k * b[3]};
    };
    const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A point is inside when -w <= x <= w and -w <= y <= w, which gives sums and differences with
    // the fourth row. Depth runs from 0 to w, so the near plane is the third row alone. The
    // normals point inward.
    FrustumPlanes planes{plus(r3, r0, 1), plus(r3, r0, -1), plus(r3, r1, 1), plus(r3, r1, -1), r2, plus(r3, r2, -1)};
    for (auto& p : planes) {
        // The floor keeps a degenerate matrix from dividing by zero. The offset d is scaled along
        // with the normal, so plane distances come out in world units.
        const float n = std::max(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.1920929e-7f);
        for (float& x : p) x /= n;
    }
    return planes;
}

// The test is strict: a point exactly on a plane with radius 0 is outside. A sphere is tested
// against one plane at a time, so one just beyond a corner of the view can still pass.
bool point_in_frustum(const FrustumPlanes& planes, glm::vec3 p, float radius) {
    return std::all_of(planes.begin(), planes.end(),
                       [&](const auto& a) { return a[0] * p.x + a[1] * p.y + a[2] * p.z + a[3] > -radius; });
}

bool effect_owner_in_view(const Play& play, const Owner& owner, const sim::Instance& instance,
                          const FrustumPlanes& planes) {
    const auto& targets = play.battle.combat.targets;
    const auto target_in_view = [&](std::uint64_t id) {
        // An id with no target counts as in view, so its effect goes on being stepped.
        if (id >= targets.size()) return true;
        return point_in_frustum(planes, targets[id].centre, targets[id].radius);
    };
    return std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, owner::Building> || std::is_same_v<T, owner::Gun> ||
                          std::is_same_v<T, owner::Shot>)
                return target_in_view(o.object);
            else if constexpr (std::is_same_v<T, owner::Shield>) return target_in_view(o.first);
            else if constexpr (std::is_same_v<T, owner::Round>) return point_in_frustum(planes, instance.frame.position);
            else return true;
        },
        owner);
}

std::vector<EffectSpriteItem> scene_items_in_frustum(Play& play, glm::vec3 eye, const platform::Transform& view_proj) {
    const FrustumPlanes planes = frustum_planes(view_proj);
    const double now = play.hero.robot.time_ms;
    std::vector<EffectSpriteItem> out;
    std::vector<sim::EffectSprite> sprites;
    for (FxEntry& entry : play.fx.instances) {
        sim::Instance& in = entry.instance;
        // An effect whose start lies ahead is left untouched until its time comes.
        if (in.start_ms > now) continue;
        const bool visible = effect_owner_in_view(play, entry.owner, in, planes);
        // Without the flag, an effect out of view is still stepped and its sprites are still
        // returned; being out of view alone does not drop it.
        if ((sim::effect_template(in).flags & kFxCullByView) && !visible) continue;
        const std::uint8_t level =
            sim::effect_detail_level(in, now, eye, play.lens.width, play.lens.pixels_per_radian);
        // Skipping here also skips the step, so the instance does not advance in this frame.
        if (level >= sim::kNotDrawn) continue;
        bool light_clear = true;
        if (const auto light = sim::effect_light_position(in)) {
            // The sight line starts one unit from the eye toward the light. If the light sits at
            // the eye, the zero fallback makes the line start at the eye itself.
            const glm::vec3 from = eye + unit_or(*light - eye, glm::vec3(0.0f));
            light_clear = sim::segment_clear(play.battle.combat, play.ground, from, *light);
        }
        // One buffer serves the whole loop; emptying it keeps the previous instance's moved-from
        // sprites out of this one's.
        sprites.clear();
        sim::step_effects(in, now, eye, light_clear, level, sprites);
        for (sim::EffectSprite& s : sprites) {
            if (!s.chunk.empty()) rest_debris_on_ground(s, play.ground);
            // The skin is looked up before the sprite is moved away. A sprite without a skin is
            // dropped, though its effect has already advanced.
            if (const auto skin = animated_skin(play.fx, s.texture, !s.chunk.empty(), s.cycle))
                out.push_back({std::move(s), *skin});
        }
    }
    return out;
}

bool rest_debris_on_ground(sim::EffectSprite& s, const sim::Ground& ground) {
    const sim::ChunkFall& fall = s.fall;
    if (s.chunk.empty() || !(fall.drop > 0)) return false;
    // Adding the drop back gives the height the fall began at; x and y stay those of the present
    // position.
    const glm::vec3 from = s.position + glm::vec3(0, 0, fall.drop);
    const auto contact = sim::ground_contact(ground, from.x, from.y, from.z);
    // Ground at or below the chunk means that it is still in the air, so it stays as it is.
    if (!contact || !(contact->point.z > s.position.z)) return false;
    // The drop grows with the square of the time fallen.
    const float part = std::clamp((from.z - contact->point.z) / fall.drop, 0.0f, 1.0f);
    // Set before the triangles are rebuilt, because they are placed around this position.
    s.position.z = contact->point.z;
    s.chunk = sim::debris_chunk_triangles(fall, s.position, fall.time * std::sqrt(part));
    return true;
}

std::vector<SpriteQuad> effect_sprite_quads(std::span<const EffectSpriteItem> items, glm::vec3 eye) {
    std::vector<SpriteQuad> out;
    // A lower estimate: debris and spheres can add several quads per item, and the vector then
    // grows.
    out.reserve(items.size());
    for (const EffectSpriteItem& item : items) sprite_quads(item, eye, out);
    return out;
}

std::vector<SpriteQuad> weather_sprite_quads(Play& play, const sim::ViewFrame& view) {
    std::vector<SpriteQuad> out;
    if (!play.weather) return out;
    // The tick advances the precipitation to the hero's clock, so this belongs once in a frame.
    // The quads get no fog distance here.
    for (const sim::WeatherSprite& w : sim::weather_tick(*play.weather, play.hero.robot.time_ms, view)) {
        SpriteQuad q;
        for (std::size_t k = 0; k < 4; ++k) {
            q.corners[k] = arr(weather_corner(view, w.quad.corners[k], w.quad.offsets[k]));
            q.uvs[k] = {w.quad.uvs[k].x, w.quad.uvs[k].y};
        }
        q.tint = {w.colour.r, w.colour.g, w.colour.b, 2.0f};
        q.alpha = w.colour.a;
        q.skin = w.skin;
        q.own_uvs = 1;
        q.layer = platform::kWeatherLayer;
        q.blend_variant = 1;
        out.push_back(q);
    }
    return out;
}

void prepare_weather_skins(Play& play, const MaterialLoader& load) {
    if (!play.weather) return;
    sim::Weather& w = *play.weather;
    const auto order = sim::sky_keyframe_order(w.atmosphere);
    for (const std::uint8_t slot : {0, 1}) {
        std::optional<std::uint32_t>& skin = slot == 0 ? w.snow_skin : w.rain_skin;
        // A skin already made is kept, which makes repeated calls cheap; one that failed to load
        // stays empty and is tried again.
        if (skin) continue;
        // The snow texture's name is string 7 and the rain's string 8; a sky with fewer strings,
        // or an empty one there, gets no skin.
        const std::size_t text = 7 + slot;
        if (text >= w.atmosphere.strings.size() || w.atmosphere.strings[text].empty()) continue;
        const std::uint8_t layer = slot == 0 ? sim::kSkySnow : sim::kSkyRain;
        // A texture is loaded just for a layer that some keyframe switches on.
        const bool used = std::any_of(order.begin(), order.end(),
                                      [&](const sim::SkyEvent& e) { return e.on == 1 && e.layer == layer; });
        if (!used) continue;
        if (const auto made = material_skin(play.fx, load, w.atmosphere.strings[text]))
            skin = static_cast<std::uint32_t>(*made);
    }
}

}  // namespace halvore::world

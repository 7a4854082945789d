/*
 * Turns a mission's sky into what one frame draws at a time t in seconds: lighting, dome, bodies
 * and flare. load_sky_layers resolves the textures once; sky_frame then calls the other functions
 * as its steps. They look up the sample or the bodies for t afresh, so nothing is kept between
 * calls. The first body listed for t alone sets the light direction, the visibility test and the
 * flare, while list_sky_bodies lists them all.
 */
#include "world/scene/sky.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "platform/math.hpp"

namespace halvore::world {
namespace {

std::array<float, 3> arr(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// The layer's texture and the cell of it its material shows; none when it has no texture name or
// its material does not load.
std::optional<platform::FlareSkin> layer_skin(const std::optional<std::string>& name, MaterialLibraries& materials) {
    if (!name || name->empty()) return std::nullopt;
    auto material = load_material(materials, *name);
    if (!material) return std::nullopt;
    const auto& cell = material->look.cell;
    // The cell is an origin followed by a size: {0.5, 0, 0.25, 0.25} is a quarter-wide square that
    // starts halfway across.
    return platform::FlareSkin{material->look.texture, {cell[0], cell[1]}, {cell[2], cell[3]}};
}

std::optional<sim::SkySample> sample_at(const formats::Atmosphere& sky, double t) {
    const sim::SkyPlace place = sim::sky_section_at(sky, t);
    sim::SkySample sample = sim::sample_sky(sky, place.section, place.seconds);
    // Any value of `present` but 1 counts as no sample at this time, and the callers then use
    // their own fallbacks.
    if (sample.present != 1) return std::nullopt;
    return sample;
}

std::optional<glm::vec3> first_body(const formats::Atmosphere& sky, double t) {
    const auto bodies = sim::sky_layers_at(sky, t);
    if (bodies.empty()) return std::nullopt;
    return body_direction(bodies.front().kind, bodies.front().fraction);
}

}  // namespace

SkyScenery load_sky_layers(std::optional<formats::Atmosphere> sky, MaterialLibraries& materials) {
    SkyScenery out;
    out.sky = std::move(sky);
    if (!out.sky) return out;
    const formats::Atmosphere& a = *out.sky;
    // A layer that does not load keeps SkyScenery's default, so one missing texture does not cost
    // the rest of the sky.
    if (auto s = layer_skin(sim::sky_layer_text(a, 0), materials)) out.sun_texture = *s;
    if (auto s = layer_skin(sim::sky_layer_text(a, 1), materials)) out.moon_texture = *s;
    if (auto s = layer_skin(sim::sky_layer_kind(a, "nebula"), materials)) out.nebula = s->skin;
    if (auto s = layer_skin(sim::sky_layer_kind(a, "clouds"), materials)) out.clouds = s->skin;
    out.flare = layer_skin(sim::sky_layer_kind(a, "flare"), materials);
    out.flare2 = layer_skin(sim::sky_layer_kind(a, "flare2"), materials);
    return out;
}

glm::vec3 body_direction(std::uint8_t kind, float fraction) {
    const bool sun = kind == 0;
    const float tilt = sun ? 0.5235988f : 0.87266463f;
    const float azimuth = sun ? 1.5707964f : 0.0f;
    // Fractions 0 to 1 run the arc from -18 to 198 degrees, so a body starts and ends below the
    // horizon and crosses it near 0.083 and 0.917. The result has unit length. At fraction 0.5 the
    // sun, tilted 30 degrees, stands at about (0.5, 0, 0.866), and other kinds, tilted 50 degrees,
    // at about (0, -0.766, 0.643).
    const float arc = (fraction * 1.2f - 0.1f) * 3.14159265f;
    const float sa = platform::math::sin(azimuth), ca = platform::math::cos(azimuth);
    const float st = platform::math::sin(tilt), ct = platform::math::cos(tilt);
    const float sA = platform::math::sin(arc), cA = platform::math::cos(arc);
    return {sa * st * sA - ca * cA, -sa * cA - ca * st * sA, ct * sA};
}

std::optional<SkyLighting> sky_lighting(const SkyScenery& sky, double t, const std::array<float, 3>& eye,
                                        const std::array<float, 3>& view, float fov_x, bool infrared,
                                        bool sun_visible) {
    if (!sky.sky) return std::nullopt;
    const auto sample = sample_at(*sky.sky, t);
    if (!sample) return std::nullopt;
    const float heading = platform::math::atan2(view[0], view[1]);
    const auto body = first_body(*sky.sky, t);
    const sim::SkyFrameColours colours =
        sim::sky_light_at_angle(*sample, heading, body, vec(view), infrared, sun_visible);
    SkyLighting out;
    platform::SceneLighting& l = out.lighting;
    if (body) {
        // The body's vector points from the scene towards it, so the main light travels the
        // opposite way and the second light comes from the far side.
        l.sun_direction = arr(-*body);
        l.second_direction = arr(*body);
        l.sun_colour = arr(colours.light_colour);
        l.second_colour = arr(colours.ambient_colour);
    } else {
        // Without a body both lights are black, but they still get a direction of unit length,
        // straight down.
        l.sun_direction = l.second_direction = {0, 0, -1};
        l.sun_colour = l.second_colour = {0, 0, 0};
    }
    l.clock_ms = t * 1000.0;
    l.points.fill(platform::ScenePointLight{});
    l.shared_points = l.point_count = 0;
    l.scene_colour = arr(sample->ambient_colour);
    l.fog_start = sample->fog_start;
    l.fog_end = sample->fog_end;
    l.fog_colour = arr(colours.horizon_colour);
    l.eye = eye;
    l.field_of_view = fov_x;
    l.infrared = infrared;
    out.dome_colours.reserve(colours.dome.size());
    for (const glm::vec4& c : colours.dome) out.dome_colours.push_back({c.r, c.g, c.b, c.a});
    return out;
}

platform::DomeSettings dome_frame_settings(const SkyScenery& sky, double t) {
    platform::DomeSettings out{sky.nebula, sky.clouds, {1, 1, 1}};
    if (!sky.sky) return out;
    if (const auto sample = sample_at(*sky.sky, t))
        out.clouds_colour = {sample->dome_tint.r, sample->dome_tint.g, sample->dome_tint.b};
    return out;
}

std::vector<platform::SkyBody> list_sky_bodies(const SkyScenery& sky, double t, bool infrared) {
    std::vector<platform::SkyBody> out;
    if (!sky.sky) return out;
    const auto sample = sample_at(*sky.sky, t);
    float width = 1, height = 1;
    std::array<float, 4> tint{1, 1, 1, 1};
    if (sample) {
        width = sample->extra_a;
        height = sample->extra_b;
        const glm::vec4 c = sim::sky_light_colour(*sample, infrared);
        tint = {c.r, c.g, c.b, c.a};
    }
    for (const sim::SkyBody& body : sim::sky_layers_at(*sky.sky, t)) {
        // Kind 0 is the sun; any other kind takes the moon's texture, the same split as in
        // body_direction.
        const platform::FlareSkin& skin = body.kind == 0 ? sky.sun_texture : sky.moon_texture;
        out.push_back({skin.skin, width, height, skin.uv_origin, skin.uv_size, tint,
                       arr(body_direction(body.kind, body.fraction))});
    }
    return out;
}

bool sun_is_visible(const SkyScenery& sky, const Play* play, double t, const std::array<float, 3>& eye, float far) {
    if (!play || !sky.sky) return true;
    const auto body = first_body(*sky.sky, t);
    if (!body) return true;
    const float length = glm::length(*body);
    // A zero length, or one so small that its inverse overflows, gives a zero direction instead of
    // infinities; both ends of the segment then fall on the eye.
    const glm::vec3 d = length > 0 && std::isfinite(1.0f / length) ? *body / length : glm::vec3(0.0f);
    const glm::vec3 from = vec(eye) + 0.5f * d;
    // With `far` at 1000 the segment runs from 0.5 to 500 units along the direction, so what lies
    // nearer or farther does not hide the sun.
    const glm::vec3 to = vec(eye) + (far / 2.0f) * d;
    return sim::segment_clear(play->battle.combat, play->ground, from, to);
}

std::optional<platform::FlareInput> flare_input(const SkyScenery& sky, double t, bool infrared, bool sun_visible) {
    if (!sun_visible || infrared || !sky.sky) return std::nullopt;
    const auto body = first_body(*sky.sky, t);
    if (!body) return std::nullopt;
    platform::FlareInput out;
    if (sky.flare) out.skins[0] = *sky.flare;
    if (sky.flare2) out.skins[1] = *sky.flare2;
    out.sun_direction = arr(*body);
    out.brightness = sim::sun_elevation_factor(body->z);
    return out;
}

SkyFrame sky_frame(const SkyScenery& sky, const Play* play, double t, const std::array<float, 3>& eye,
                   const std::array<float, 3>& view, float fov_x, float far, bool infrared) {
    SkyFrame out;
    // One visibility result serves both the lighting and the flare, so the two agree within a
    // frame.
    const bool visible = sun_is_visible(sky, play, t, eye, far);
    out.lighting = sky_lighting(sky, t, eye, view, fov_x, infrared, visible);
    if (!out.lighting) return out;
    out.dome = dome_frame_settings(sky, t);
    out.bodies = list_sky_bodies(sky, t, infrared);
    out.flare = flare_input(sky, t, infrared, visible);
    // The preview is lit without infrared even when the frame uses it, so the lighting is worked
    // out a second time with infrared off.
    if (auto plain = sky_lighting(sky, t, eye, view, fov_x, false, visible)) out.preview_lighting = plain->lighting;
    return out;
}

}  // namespace halvore::world

#pragma once
// The mission's sky turned into one frame's light and sky inputs for the world time: the scene's
// lighting (sun and second light, scene and fog colours, fog range), the dome's vertex colours
// and textures, the sun and moon quads, whether the sun can be seen, and the lens flare. Sky time
// is the world time in seconds. The sun rises toward -y, culminates 60° high toward +x and sets
// toward +y; the moon rises toward -x, culminates 40° high toward -y and sets toward +x.
#include <array>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/sky.hpp"
#include "platform/scene_draw.hpp"
#include "sim/sky.hpp"
#include "world/play/play.hpp"
#include "world/scene/textures.hpp"

namespace halvore::world {

// The sky of a mission start and the textures of its layers.
struct SkyScenery {
    std::optional<formats::Atmosphere> sky;  // its texture names are those of sky.wea
    platform::FlareSkin sun_texture;
    platform::FlareSkin moon_texture;
    platform::TextureRef nebula;
    platform::TextureRef clouds;
    std::optional<platform::FlareSkin> flare;
    std::optional<platform::FlareSkin> flare2;
};

// The layers' textures through their materials; a layer that is missing or fails is left empty.
SkyScenery load_sky_layers(std::optional<formats::Atmosphere> sky, MaterialLibraries& materials);

// Unit direction toward a body (kind 0 the sun, else the moon) at the fraction of its arc.
glm::vec3 body_direction(std::uint8_t kind, float fraction);

struct SkyLighting {
    platform::SceneLighting lighting;
    std::vector<std::array<float, 4>> dome_colours;
};
// None without a sky or a sample at t.
std::optional<SkyLighting> sky_lighting(const SkyScenery& sky, double t, const std::array<float, 3>& eye,
                                        const std::array<float, 3>& view, float fov_x, bool infrared,
                                        bool sun_visible);
platform::DomeSettings dome_frame_settings(const SkyScenery& sky, double t);
std::vector<platform::SkyBody> list_sky_bodies(const SkyScenery& sky, double t, bool infrared);
// Whether nothing of the battle or the ground stands between the eye and the first body up.
bool sun_is_visible(const SkyScenery& sky, const Play* play, double t, const std::array<float, 3>& eye, float far);
std::optional<platform::FlareInput> flare_input(const SkyScenery& sky, double t, bool infrared, bool sun_visible);

// All of one frame's sky inputs in the frame's order. `lighting` is none when the sky gives no
// light this frame: the renderer then keeps its lighting and nothing else of the sky is set.
struct SkyFrame {
    std::optional<SkyLighting> lighting;
    platform::DomeSettings dome;
    std::vector<platform::SkyBody> bodies;
    std::optional<platform::FlareInput> flare;
    std::optional<platform::SceneLighting> preview_lighting;  // without infrared, for model views
};
SkyFrame sky_frame(const SkyScenery& sky, const Play* play, double t, const std::array<float, 3>& eye,
                   const std::array<float, 3>& view, float fov_x, float far, bool infrared);

}  // namespace halvore::world

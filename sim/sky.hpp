#pragma once
// The mission's sky: the day cycle of the atmosphere (the clock placed in the cycle, the keyframes
// around it interpolated into a sample, the events that switch the sun and moon, rain, snow and
// storm), and what the frame draws from a sample (the dome mesh and its colours, the light with the
// sun's glare, the sprite tint, the layer textures, sprites of a fixed pixel size).
// Pure functions of the atmosphere and a time: nothing is kept between calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "formats/sky.hpp"

namespace halvore::sim {

using formats::Atmosphere;

// Colours are 0..1 (byte / 255).
struct SkySample {
    std::uint32_t present = 0;  // 0 when the section has no keyframes; the rest is then meaningless
    std::array<glm::vec3, 4> low_colours{};     // entries 2, 3, 1, 4: compass 0, 90, 180, 270
    std::array<glm::vec3, 4> middle_colours{};  // entries 7, 10, 8, 9
    std::array<glm::vec3, 4> high_colours{};    // entries 11, 14, 12, 13
    std::array<float, 4> low_alphas{};
    std::array<float, 4> middle_alphas{};
    std::array<float, 4> high_alphas{};
    glm::vec4 dome_tint{};  // red, green, blue, fourth
    float extra_a = 0, extra_b = 0;
    glm::vec4 zenith_colour{};
    float fog_start = 0, fog_end = 0;  // world units
    glm::vec3 fog_colour{};
    glm::vec3 light_colour{};  // scaled by the light strength
    glm::vec4 body_tint{};     // fourth, red, green, blue
    glm::vec3 ambient_colour{};
    float precipitation = 0;
    glm::vec3 sun_colour{};  // the light colour before scaling
};

// A place in the cycle: a section and the seconds into it.
struct SkyPlace {
    std::uint64_t section = 0;
    double seconds = 0;
};

// Layers that keyframe events switch.
inline constexpr std::uint8_t kSkyBodies = 0;
inline constexpr std::uint8_t kSkyRain = 1;
inline constexpr std::uint8_t kSkySnow = 2;
inline constexpr std::uint8_t kSkyStorm = 3;

struct SkyEvent {
    std::uint64_t section = 0;
    double start = 0;          // seconds into the section
    std::size_t keyframe = 0;  // index into the atmosphere's keyframes
    std::uint8_t layer = 0;
    std::uint8_t on = 0;
};

struct BodyArc {
    std::uint64_t section = 0;
    double start = 0;
    bool moon = false;
    double duration = 0;
};

// A sun (kind 0) or the moon (kind 1) that is up, and how far along its arc (0 rising, 1 setting).
struct SkyBody {
    std::uint8_t kind = 0;
    float fraction = 0;
};

// A section's length in seconds; a section past the list has the first record's stored length.
std::uint64_t sky_section_seconds(const Atmosphere& atmosphere, std::uint64_t section);
// A keyframe's time within its section, its 24-hour clock squeezed onto the section's length.
double keyframe_seconds(const Atmosphere& atmosphere, const formats::AtmosphereKeyframe& keyframe);

double cycle_time(const Atmosphere& atmosphere, double t);
SkyPlace sky_section_at(const Atmosphere& atmosphere, double t);
SkySample sample_sky(const Atmosphere& atmosphere, std::uint64_t section, double seconds_into_section);
std::vector<std::size_t> keyframes_in_slot(const Atmosphere& atmosphere, std::uint64_t section);
std::vector<std::size_t> sorted_keyframes_of(const Atmosphere& atmosphere, std::uint64_t section);
std::optional<SkyEvent> keyframe_event(const Atmosphere& atmosphere, std::size_t keyframe);
std::vector<SkyEvent> sky_keyframe_order(const Atmosphere& atmosphere);
// The keyframe whose event last switched the layer on, while it is on at time t.
std::optional<std::size_t> sky_slots_at(const Atmosphere& atmosphere, double t, std::uint8_t layer);
std::optional<double> body_arc_duration(const Atmosphere& atmosphere, std::uint64_t section, double start);
std::vector<BodyArc> body_arcs(const Atmosphere& atmosphere);
std::vector<SkyBody> sky_layers_at(const Atmosphere& atmosphere, double t);
std::vector<std::uint8_t> sky_layer_flags_at(const Atmosphere& atmosphere, double t);

// The view handed to the sky, weather and sprite operations.
struct ViewFrame {
    glm::vec3 eye{};
    glm::vec3 forward{0, 1, 0};
    glm::vec3 up{0, 0, 1};
    glm::vec3 right{1, 0, 0};
    float fov = 0;  // vertical, radians
    float height = 0, width = 0;  // viewport, pixels
};

inline constexpr std::size_t kDomeVertexCount = 81;
inline constexpr std::size_t kDomeIndexCount = 432;
using DomeColours = std::array<glm::vec4, kDomeVertexCount>;

struct SkyFrameColours {
    DomeColours dome{};
    glm::vec3 light_colour{};
    glm::vec3 ambient_colour{};
    glm::vec3 horizon_colour{};
    bool glare_applied = false;
};

std::array<glm::vec3, kDomeVertexCount> sky_dome_vertices();
std::array<std::uint32_t, kDomeIndexCount> sky_dome_indices();
DomeColours dome_vertex_colours(const SkySample& sample, glm::vec3 horizon_colour);
// view_yaw = atan2(view.x, view.y); sun_direction is that of the first body up, none when none is.
SkyFrameColours sky_light_at_angle(const SkySample& sample, float view_yaw,
                                   std::optional<glm::vec3> sun_direction, glm::vec3 view_direction,
                                   bool infrared, bool glare_allowed);
glm::vec4 sky_light_colour(const SkySample& sample, bool infrared);
float infrared_grey(glm::vec3 colour);
float sun_glare_factor(glm::vec3 a, glm::vec3 b);
float sun_elevation_factor(float z);
std::optional<std::string> sky_layer_kind(const Atmosphere& atmosphere, std::string_view layer);
std::optional<std::string> sky_layer_text(const Atmosphere& atmosphere, std::uint8_t kind);
// The point moved by a pixels along up and b pixels against right, at the point's own depth.
glm::vec3 project_sky_body(const ViewFrame& view, glm::vec3 point, float a, float b);

}  // namespace halvore::sim

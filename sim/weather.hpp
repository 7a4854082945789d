#pragma once
// Rain and snow: one cloud of particles per kind in a box in front of the eye that travels with it.
// Particles fall, leave the box and come back on its far side; the cloud grows or shrinks to the
// sky's precipitation; the visible ones become screen-facing quads. The weather tick drives both
// clouds from the sky once per drawn frame.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "formats/sky.hpp"
#include "sim/sky.hpp"

namespace halvore::sim {

inline constexpr std::uint8_t kWeatherSnow = 0;
inline constexpr std::uint8_t kWeatherRain = 1;
inline constexpr std::size_t kWeatherMaxParticles = 1000;
inline constexpr std::size_t kWeatherMaxQuads = 600;

struct WeatherParticles {
    bool started = false;  // stepped at least once since the last reset
    double last_ms = 0;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> previous;  // before the last step: the tail of a rain streak
    std::uint32_t configured = 0;     // 1 once placed for the box of half_height and half_width
    float half_height = 0;
    float half_width = 0;
    std::uint32_t seed = 0;  // placement generator
    std::uint16_t jitter_a = 0, jitter_b = 0;  // snow jitter generator
};

// Corners in the order 0 to 3; offsets in pixels.
struct WeatherQuad {
    std::array<glm::vec2, 4> offsets{};
    std::array<glm::vec2, 4> uvs{};
    std::array<glm::vec3, 4> corners{};
};

// An empty cloud as a reset leaves it: the kind fixes its random sequences.
WeatherParticles new_weather_particles(std::uint8_t kind);
void reset_weather(WeatherParticles& cloud, std::uint8_t kind);

void step_weather(WeatherParticles& cloud, std::uint8_t kind, double clock_ms, const ViewFrame& view,
                  float precipitation);
std::vector<WeatherQuad> weather_quads(const WeatherParticles& cloud, std::uint8_t kind, const ViewFrame& view);
glm::vec4 weather_particle_colour(glm::vec3 sun_colour);

// The lightning timer: resting since the last strike, ready to draw a wait, or a strike due.
enum class WeatherPhase : std::uint8_t { Rest = 0, Ready = 1, Due = 2 };
struct Storm {
    WeatherPhase phase = WeatherPhase::Ready;
    double time_ms = 0;      // the last strike while resting, the due time while due
    std::uint32_t state = 7;  // the strikes' generator
};

// The mission's weather: its sky and the two clouds. A kind is drawn only when it has a sprite skin.
struct Weather {
    formats::Atmosphere atmosphere;
    WeatherParticles snow = new_weather_particles(kWeatherSnow);
    WeatherParticles rain = new_weather_particles(kWeatherRain);
    Storm storm;
    // The scene's skins for the two kinds' quads, filled when the scene is built; never saved.
    std::optional<std::uint32_t> snow_skin;
    std::optional<std::uint32_t> rain_skin;
};

struct LightningStrike {
    glm::vec2 point{0.0f};
    bool mirrored = false;
    std::string effect;
};

// Once per world step: advances the storm timer and gives the strike that falls now, if any, at a
// point of the rectangle from `low` to `high`.
std::optional<LightningStrike> roll_lightning(Weather& weather, double now_ms, glm::vec2 low, glm::vec2 high);

struct WeatherSprite {
    WeatherQuad quad;
    glm::vec4 colour{};
    std::uint8_t kind = 0;
    std::uint32_t skin = 0;
};

// Steps snow, then rain, from the sky at clock_ms / 1000 seconds; the quads of snow come first.
std::vector<WeatherSprite> weather_tick(Weather& weather, double clock_ms, const ViewFrame& view);

}  // namespace halvore::sim

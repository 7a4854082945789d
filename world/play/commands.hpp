#pragma once
// The world's side of the command names that the key bindings give: the pilot's commands, the
// keys of the HQ camera and the building ghost, and every other key handed to the machine the
// player controls. A name is compared exactly; an operation that does not know a name says so,
// so that the key handler can offer it to the next.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "world/step/filters.hpp"

namespace halvore::world {

struct Play;
struct Targets;

// What the key handler hands to the pilot's commands.
struct PilotView {
    glm::mat4 view_projection{1.0f};
    glm::vec3 eye{0.0f};
    glm::vec3 forward{0.0f, 1.0f, 0.0f};
    bool shift = false;
};

// True for the nine pilot commands (also when one has nothing to do), false for any other name.
bool play_command(Play& play, std::string_view name, const PilotView& view);
// False unless the active mode is HqCommand or Command; then true for the nine names of the HQ
// camera and the building ghost.
bool hq_camera_key(Play& play, std::string_view name, bool pressed);
// The key goes to the controlled machine's controls; a press is ignored once the mission is won
// for good, a release always passes.
void control_machine(Play& play, std::string_view name, bool pressed);

// The listed candidates of one side, from the current one to the next (wrapping), or, when the
// current is not among them, the one nearest to `from` in the plane. Whether `current` changed.
enum class CycleSide : std::uint8_t { Hostile, Friendly };
bool next_target_in_cycle(Targets& targets, glm::vec3 from, std::span<const TargetEntry> entries, CycleSide side);

// Where a sphere shows on the screen (x and y over w) unless it lies wholly outside one of the
// view's six planes or behind the eye.
std::optional<glm::vec2> sphere_on_screen(const glm::mat4& view_projection, glm::vec3 centre, float radius);

// The listed object (other than the current one) that lies best in the cone along the view from
// `near` to `far` in front of the eye: nearest to the cone's start among those inside it, else
// the one nearest the screen's centre; with none in view the current target is cleared.
// `clearance` keeps objects that touch the machine at `from` out of the cone. Whether `current`
// changed.
struct AimCone {
    glm::vec3 from{0.0f};
    glm::vec3 eye{0.0f};
    glm::vec3 direction{0.0f, 1.0f, 0.0f};
    float near = 0;
    float clearance = 0;
    float far = 0;
    glm::mat4 view_projection{1.0f};
};
bool target_in_aim_cone(Targets& targets, const AimCone& cone, std::span<const TargetEntry> entries);

// The outer camera's places around its subject, by step; the fifth press brings it back.
inline constexpr float kOuterPlaces[4][2] = {{0.4f, 2.5f}, {0.2f, 4.5f}, {-0.2f, 4.5f}, {-0.4f, 2.5f}};

}  // namespace halvore::world

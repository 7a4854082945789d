#pragma once
// Phase 20 of the world step: every event of the step's list, in order, first starts the
// explosion that shows it (chosen by the surface struck, placed at the point or on the node
// that broke), then takes its consequences: struck doors open, broken nodes rebuild their
// object's solid, knocked-off nodes fly, killed objects wait for their death, hurt robots learn
// who hurt them, shields flash, ended rounds command their effects and wait to be removed, and a
// burning machine stops repairing. The blasts that a breaking node sets off return their events,
// which the step holds over for the next one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/exp.hpp"
#include "formats/pose.hpp"
#include "sim/combat.hpp"
#include "sim/effects.hpp"

namespace halvore::world {

struct Play;
struct Fx;

// The material names that label an effect of its owner, for the debris it throws.
using WearLabel = std::optional<std::vector<std::string>>;

// Starts the explosion's effect for the surface material class (0 to 10) when it has one that
// starts, else its default, labelled with `wear`; false when neither starts.
bool play_explosion(Fx& fx, const formats::Explosion& explosion, std::optional<std::uint8_t> material,
                    const sim::Placement& placement, float scale, double now_ms, WearLabel wear);
// At the rest point of a node (scaled by `scale`, placed by the node's pose), facing its up axis,
// sized by the rest radius and the explosion's radius.
bool play_explosion_at_node(Fx& fx, const formats::Explosion& explosion, const formats::Pose& node_pose,
                            glm::vec3 rest_centre, float rest_radius, float scale, double now_ms, WearLabel wear);

// The first handler of an event: the explosion that shows it; a blast's events go to `held`.
void dispatch_explosion(Play& play, const sim::Event& event, double now_ms, std::vector<sim::Event>& held);

// The robot hurt by `owner` (none: the hero) remembers its attacker and bears its clan a grudge.
void update_robot_behaviour(Play& play, std::uint64_t target, std::optional<std::uint64_t> owner);

// The events of the blasts it started.
std::vector<sim::Event> dispatch_events(Play& play, std::span<const sim::Event> events);

}  // namespace halvore::world

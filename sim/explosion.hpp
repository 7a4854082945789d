#pragma once
// How targets lose life as a whole and how blasts spread: the explosions of rounds (direct hit,
// area blast, shield blast), a target's own explosion, blasts against rounds in flight, damage in
// proportion to life, burning and killing, the per-step life step of every target and the
// periodic damage clock with its critical state. Every operation returns its events in order.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/exp.hpp"
#include "sim/combat.hpp"

namespace halvore::sim {

inline constexpr std::int32_t kDirectHit = 2;
inline constexpr std::int32_t kAreaBlast = 3;
inline constexpr std::int32_t kShieldBlast = 4;

// What an explosion struck: nothing, a target node, or a face of a target's shield.
struct NodeContact {
    std::uint64_t target = 0, part = 0, node = 0;
};
struct FaceContact {
    std::uint64_t target = 0;
    std::size_t face = 0;
};
using Contact = std::variant<std::monostate, NodeContact, FaceContact>;

std::vector<Event> apply_round_explosion(Combat& combat, const formats::Explosion& explosion, float hit_points,
                                         const Round& round, glm::vec3 point, const Contact& struck);
std::vector<Event> blast_targets(Combat& combat, glm::vec3 point, float radius, float amount,
                                 std::optional<std::uint64_t> spared, std::optional<std::uint64_t> owner,
                                 std::optional<std::uint64_t> skipped, const Contact& struck);
std::vector<Event> damage_nodes(Combat& combat, std::uint64_t target, glm::vec3 point, float radius, float amount,
                                std::optional<NodeRef> source);
std::vector<Event> blast_rounds(Combat& combat, glm::vec3 point, float radius, float amount,
                                std::optional<std::uint64_t> spared);
std::vector<Event> explode_at(Combat& combat, std::uint64_t target, NodeRef source, glm::vec3 point, float radius,
                              float amount);
std::vector<Event> damage_target(Combat& combat, std::uint64_t target, float amount);
std::vector<Event> burn_target(Combat& combat, std::uint64_t target, float amount);
std::vector<Event> kill_target(Combat& combat, std::uint64_t target);
void mark_dead(Target& target);
std::vector<Event> step_target_lives(Combat& combat, double now_ms);
std::vector<Event> step_ground_damage(Combat& combat, double now_ms, bool hero_only,
                                      const std::function<float(std::uint64_t)>& rate,
                                      const std::function<bool(std::uint64_t)>& suspended);

// The share of a sphere of radius r at distance u from a blast of radius b and amount a.
float blast_share(float r, float u, float b, float a);

}  // namespace halvore::sim

#pragma once
// The shield and deflector of a machine or building: six faces (+Y, -Y, -X, +X, +Z, -Z of the
// target's own frame), each filled from 0 to 1, working while the nodes that carry them are sound.
// The bubble is the target's construction sphere while it has one, else its agent sphere.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

namespace halvore::sim {

struct Shield {
    float max = 0;       // charge of one face at full fill
    float recharge = 0;  // fill rate while the shield works
    float cost = 0;      // power per unit of charge
    float shield_power = 0;
    float deflector_power = 0;
    std::array<float, 6> coefficients{};
    std::array<float, 6> fills{};
    std::string effect;  // the visual effect the world shows
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shield_node;     // (part, node) of the generator
    std::optional<std::pair<std::uint64_t, std::uint64_t>> deflector_node;  // (part, node) of the deflector
    float level = 0;
    float shield_condition = 0;
    float deflector_condition = 0;
};

struct Target;
struct Combat;

// What one face can still take.
float face_capacity(const Shield& shield, std::size_t face);
// The face the point lies toward, in the target's own frame.
std::size_t shield_face(const Target& target, glm::vec3 point);
// The health of a (part, node) for the conditions: 1 when it names nothing.
float node_health(const Target& target, const std::optional<std::pair<std::uint64_t, std::uint64_t>>& node);
struct Absorbed {
    float rest = 0;    // what passes on
    bool hit = false;  // the struck face held charge: the caller reports a ShieldHit at the point
};
// Without a face, only a point between the bubble and the bubble grown by `reach` is taken, by the
// face toward it. A given face takes it wherever it is and reports nothing.
Absorbed shield_absorb(Combat& combat, std::uint64_t target, glm::vec3 point, float reach,
                       std::optional<std::size_t> face, float amount);
void recharge_shield(Target& target, float dt);

}  // namespace halvore::sim

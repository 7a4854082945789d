/*
 * Drains and refills the charge of a target's six shield faces. Damage goes through shield_absorb,
 * which picks a face, lowers its fill and hands back what is left over. recharge_shield first
 * copies the health of the carrying nodes into the two stored conditions, then shifts the fills.
 * The absorb path reads those stored conditions and not the nodes, so a generator destroyed in
 * between stops the shield at the next recharge.
 */
#include "sim/shield.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "sim/combat.hpp"
#include "sim/ops.hpp"

namespace halvore::sim {
namespace {

const Sphere& bubble_of(const Target& t) { return t.construction ? *t.construction : t.agent_sphere; }

// Comparing bits makes a NaN equal to itself, so an unchanged NaN condition is not rewritten as it
// would be with !=.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

float face_capacity(const Shield& s, std::size_t f) {
    if (f >= 6) return 0;
    return s.coefficients[f] * s.deflector_condition * s.level * s.max * s.fills[f];
}

// The conjugate undoes the target's rotation, given a unit quaternion. The largest component picks
// the face and ties go to Y, then X, then Z: (3, -5, 4) gives 1, the exact centre gives 0.
std::size_t shield_face(const Target& target, glm::vec3 point) {
    const formats::Quat q = target_rotation(target);
    const glm::dquat inverse = glm::conjugate(glm::dquat(q.w, q.x, q.y, q.z));
    const glm::vec3 v(inverse * glm::dvec3(point - bubble_of(target).centre));
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (v.y >= ax && v.y >= az) return 0;
    if (v.y <= -ax && v.y <= -az) return 1;
    if (v.x <= -ay && v.x <= -az) return 2;
    if (v.x >= ay && v.x >= az) return 3;
    if (v.z >= ax && v.z >= ay) return 4;
    return 5;
}

float node_health(const Target& target, const std::optional<std::pair<std::uint64_t, std::uint64_t>>& node) {
    if (!node || node->first >= target.parts.size()) return 1;
    const auto& life = target.parts[node->first].life;
    if (!life || node->second >= life->nodes.size()) return 1;
    const NodeLife& n = life->nodes[node->second];
    if (n.destroyed) return 0;
    return n.max > 0 ? n.life / n.max : 1.0f;
}

Absorbed shield_absorb(Combat& combat, std::uint64_t index, glm::vec3 point, float reach,
                       std::optional<std::size_t> face, float amount) {
    Absorbed out{amount, false};
    Target* target = target_at(combat, index);
    if (!target || !target->shield || !target->alive) return out;
    Shield& s = *target->shield;
    if (!(s.shield_condition > 0) || !(s.deflector_condition > 0)) return out;
    std::size_t f = 0;
    if (face) {
        if (*face >= 6) return out;
        f = *face;
    } else {
        const Sphere& bubble = bubble_of(*target);
        const float d = glm::length(point - bubble.centre);
        if (!(bubble.radius < d && d < bubble.radius + reach)) return out;
        f = shield_face(*target, point);
        // Has to be read before the fill drops, or a blow that empties the face would report no
        // hit.
        out.hit = face_capacity(s, f) > 0;
    }
    // Charge per unit of fill is m * max. With m 0.5, max 100 and fill 0.8 the face can take 40;
    // an amount of 30 lowers the fill by 30 / 0.5 / 100 = 0.6, and the rest is 0.
    const float m = s.deflector_condition * s.coefficients[f] * s.level;
    const float absorbed = std::min(std::max(amount, 0.0f), m * s.max * s.fills[f]);
    if (s.max > 0 && m > 0 && absorbed > 0) s.fills[f] = std::max(s.fills[f] - absorbed / m / s.max, 0.0f);
    out.rest = amount - absorbed;
    return out;
}

void recharge_shield(Target& target, float dt) {
    if (!target.shield) return;
    Shield& s = *target.shield;
    // The generator is often the deflector too. Conditions that stay as they were are not
    // written again, so that an idle target's lines stay clean.
    const float shield_condition = node_health(target, s.shield_node);
    const float deflector_condition =
        s.deflector_node == s.shield_node ? shield_condition : node_health(target, s.deflector_node);
    if (!same_bits(s.shield_condition, shield_condition)) s.shield_condition = shield_condition;
    if (!same_bits(s.deflector_condition, deflector_condition)) s.deflector_condition = deflector_condition;
    if (!(dt > 0) || !(s.shield_condition > 0) || !(s.cost > 0) || !(s.max > 0)) return;
    // Most shields are full most steps: the refill is then min(0 x max, given), and with a mean
    // fill of 1 only a shift below 0 changes the faces; the shift has the sign of its numerator,
    // as cost and max are above 0. Only 1.0f itself has 1.0f's bits.
    constexpr std::array<float, 6> kFull{1, 1, 1, 1, 1, 1};
    if (std::memcmp(s.fills.data(), kFull.data(), sizeof kFull) == 0) {
        // An infinite max makes this NaN, in which case the given charge counts unlimited.
        const float room = 0.0f * s.max;
        const float given = s.shield_condition * s.recharge * dt;
        const float h = std::isnan(room) ? given : std::min(room, given);
        const float j = s.shield_power * dt;
        // With h at 0 the numerator is j * (level - 1), so a positive j and a level below 1 drain
        // even full faces and must take the path below.
        if (!((std::max(h, 0.0f) * s.cost + j) * s.level - j < 0)) return;
    }
    const float h = shield_refill(s, dt);
    const float j = s.shield_power * dt;
    // The net power becomes charge, then a fill shift shared by six faces: h 12, cost 2, j 6,
    // level 1 and max 100 give 24 / 2 / 100 / 6 = 0.02.
    const float x = ((std::max(h, 0.0f) * s.cost + j) * s.level - j) / s.cost / s.max / 6.0f;
    apply_shield_change(s, x);
}

}  // namespace halvore::sim

#pragma once
// Segment queries against targets: the nearest triangle of a part's posed mesh nodes, and the
// shield bubbles a round's segment enters before a given distance.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/combat.hpp"

namespace halvore::sim {

struct NodeHit {
    std::size_t node = 0;
    std::size_t triangle = 0;
    glm::vec3 point{0.0f};
    float distance_sq = 0;
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
};

// The nearest triangle the segment meets, over every node at its damage level; of equal distances
// the later triangle wins. `part` supplies the life and the portals.
std::optional<NodeHit> ray_hit_nodes(const formats::Mesh& mesh, const std::vector<formats::Pose>& poses, float scale,
                                     glm::vec3 start, glm::vec3 end, std::uint16_t flag_mask, const Part& part);

struct SphereHit {
    std::size_t target = 0;  // index in targets, or targets.size() for the hero
    glm::vec3 point{0.0f};
    float distance_sq = 0;
};

struct SphereCursor {
    std::size_t position = 0;
    bool hero_pending = true;
    std::size_t index = 0;
};

std::optional<SphereHit> sphere_contact(const Target& target, std::size_t index, glm::vec3 start, glm::vec3 end,
                                        float margin, float limit);
std::optional<SphereHit> next_target_sphere_hit(SphereCursor& cursor, const Combat& combat, glm::vec3 start,
                                                glm::vec3 end, float margin, float limit, std::size_t skip);
std::vector<SphereHit> target_sphere_hits(const Combat& combat, glm::vec3 start, glm::vec3 end, float margin,
                                          float limit, std::size_t skip);
// The same hits in the same order, from candidates that hold, ascending, every target whose shield
// bubble the segment may enter.
std::vector<SphereHit> target_sphere_hits(const Combat& combat, std::span<const std::uint64_t> near, glm::vec3 start,
                                          glm::vec3 end, float margin, float limit, std::size_t skip);
// The same hits in the same order, from the shield bubbles the index finds near the segment.
std::vector<SphereHit> target_sphere_hits(const Combat& combat, TargetIndex& index, glm::vec3 start, glm::vec3 end,
                                          float margin, float limit, std::size_t skip);

}  // namespace halvore::sim

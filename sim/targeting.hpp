#pragma once
// Target choice: what a robot's radar perceives, and the pilot's target cycle that keeps one
// chosen target among the perceived candidates (the nearest hostile, else own-clan, else any).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace halvore::sim {

// One object of the world as the target choice sees it, in the world's object order.
struct TargetCandidate {
    glm::vec3 position{0.0f};
    glm::vec3 signature{0.0f};  // visibility to each of the radar's three channels
    bool alive = true;
    bool hostile = false;
    bool own_clan = false;
    bool excluded = false;  // never a target
};

struct Radar {
    float range = 0;
    float period_ms = 0;
    glm::vec3 sensitivity{0.0f};
    float level = 0;
    bool broken = false;
    std::vector<std::uint64_t> contacts;
    double next_ms = 0;
};

struct Targets {
    std::vector<std::uint64_t> listed;
    std::optional<std::uint64_t> current;
    bool hostile_listed = false;
};

bool radar_sees(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates, std::uint64_t index);
bool radar_sees_other(std::uint64_t own, const Radar& radar, glm::vec3 viewer,
                      std::span<const TargetCandidate> candidates, std::uint64_t index);
// Every candidate the radar sees from `viewer`, in order, `own` left out; none while it is broken.
void radar_contacts_into(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                         std::optional<std::uint64_t> own, std::vector<std::uint64_t>& out);
// Refreshes the radar's contacts when due (a broken radar has none); `own` is left out.
void refresh_radar(Radar& radar, double now_ms, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                   std::optional<std::uint64_t> own);

struct TargetChoice {
    bool changed = false;
    bool hostiles_appeared = false;
};
TargetChoice choose_target(Targets& targets, glm::vec3 viewer, float range, std::span<const std::uint64_t> perceived,
                           std::span<const TargetCandidate> candidates);

// Over a run of candidate indices: the planar-nearest (strictly nearer wins; NaN counts as
// farthest) of the hostile, own-clan or all candidates; `start` when none qualifies.
std::uint64_t nearest_hostile_candidate(std::span<const std::uint64_t> run, std::uint64_t start,
                                        std::span<const TargetCandidate> candidates, glm::vec3 viewer);
std::uint64_t nearest_own_candidate(std::span<const std::uint64_t> run, std::uint64_t start,
                                    std::span<const TargetCandidate> candidates, glm::vec3 viewer);
std::uint64_t nearest_candidate(std::span<const std::uint64_t> run, std::uint64_t start,
                                std::span<const TargetCandidate> candidates, glm::vec3 viewer);

}  // namespace halvore::sim

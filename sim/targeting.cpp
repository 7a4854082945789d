#include "sim/targeting.hpp"

#include <cmath>

namespace halvore::sim {

namespace {

float planar(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// NaN counts as farther than any number.
bool nearer(float d, float best) { return !std::isnan(d) && (std::isnan(best) || d < best); }

template <typename Keep>
std::uint64_t nearest_of(std::span<const std::uint64_t> run, std::uint64_t start,
                         std::span<const TargetCandidate> candidates, glm::vec3 viewer, Keep keep) {
    std::optional<std::uint64_t> best;
    float best_d = 0;
    for (const std::uint64_t i : run) {
        if (i >= candidates.size() || !keep(candidates[i])) continue;
        const float d = planar(candidates[i].position, viewer);
        if (!best || nearer(d, best_d)) {
            best = i;
            best_d = d;
        }
    }
    return best.value_or(start);
}

}  // namespace

bool radar_sees(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates, std::uint64_t index) {
    if (radar.broken || index >= candidates.size()) return false;
    const TargetCandidate& c = candidates[index];
    if (!c.alive) return false;
    const glm::vec3 d3 = c.position - viewer;
    const float d = std::sqrt(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
    const float r = radar.range;
    if (!(d < r)) return false;
    const float f = 1 - (d * d) / (r * r);
    for (int i = 0; i < 3; ++i)
        if (radar.sensitivity[i] * radar.level * c.signature[i] * f >= 1) return true;
    return false;
}

bool radar_sees_other(std::uint64_t own, const Radar& radar, glm::vec3 viewer,
                      std::span<const TargetCandidate> candidates, std::uint64_t index) {
    return index != own && radar_sees(radar, viewer, candidates, index);
}

void refresh_radar(Radar& radar, double now_ms, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                   std::optional<std::uint64_t> own) {
    if (radar.broken) {
        radar.contacts.clear();
        return;
    }
    if (now_ms < radar.next_ms) return;
    radar.next_ms = now_ms + radar.period_ms;
    radar.contacts.clear();
    for (std::uint64_t i = 0; i < candidates.size(); ++i)
        if (own ? radar_sees_other(*own, radar, viewer, candidates, i) : radar_sees(radar, viewer, candidates, i))
            radar.contacts.push_back(i);
}

TargetChoice choose_target(Targets& targets, glm::vec3 viewer, float range, std::span<const std::uint64_t> perceived,
                           std::span<const TargetCandidate> candidates) {
    targets.listed.clear();
    for (const std::uint64_t i : perceived)
        if (i < candidates.size() && !candidates[i].excluded) targets.listed.push_back(i);
    TargetChoice out;
    bool h = false;
    for (const std::uint64_t i : targets.listed) h = h || candidates[i].hostile;
    out.hostiles_appeared = h && !targets.hostile_listed;
    targets.hostile_listed = h;

    const auto old = targets.current;
    if (old && *old < candidates.size() && candidates[*old].alive && planar(candidates[*old].position, viewer) <= range) {
        if (targets.listed.empty()) {
            targets.current.reset();
            out.changed = true;
        }
        return out;
    }
    targets.current.reset();
    if (targets.listed.empty()) {
        out.changed = old.has_value();
        return out;
    }
    const auto& listed = targets.listed;
    const auto any = [&](auto keep) {
        for (const std::uint64_t i : listed)
            if (keep(candidates[i])) return true;
        return false;
    };
    std::uint64_t pick;
    if (any([](const TargetCandidate& c) { return c.hostile; }))
        pick = nearest_hostile_candidate(listed, listed.front(), candidates, viewer);
    else if (any([](const TargetCandidate& c) { return c.own_clan; }))
        pick = nearest_own_candidate(listed, listed.front(), candidates, viewer);
    else
        pick = nearest_candidate(listed, listed.front(), candidates, viewer);
    targets.current = pick;
    out.changed = !old || *old != pick;
    return out;
}

std::uint64_t nearest_hostile_candidate(std::span<const std::uint64_t> run, std::uint64_t start,
                                        std::span<const TargetCandidate> candidates, glm::vec3 viewer) {
    return nearest_of(run, start, candidates, viewer, [](const TargetCandidate& c) { return c.hostile; });
}
std::uint64_t nearest_own_candidate(std::span<const std::uint64_t> run, std::uint64_t start,
                                    std::span<const TargetCandidate> candidates, glm::vec3 viewer) {
    return nearest_of(run, start, candidates, viewer, [](const TargetCandidate& c) { return c.own_clan; });
}
std::uint64_t nearest_candidate(std::span<const std::uint64_t> run, std::uint64_t start,
                                std::span<const TargetCandidate> candidates, glm::vec3 viewer) {
    return nearest_of(run, start, candidates, viewer, [](const TargetCandidate&) { return true; });
}

}  // namespace halvore::sim

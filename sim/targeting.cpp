#include "sim/targeting.hpp"

#include <array>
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

namespace {

// Whether a working radar at `viewer` picks the candidate up, the radar's own products taken once
// for all the candidates it looks at: each channel's gain is its sensitivity times the level.
class RadarReach {
public:
    RadarReach(const Radar& radar, glm::vec3 viewer)
        : viewer_(viewer), range_(radar.range), range_sq_(radar.range * radar.range),
          gain_{radar.sensitivity[0] * radar.level, radar.sensitivity[1] * radar.level,
                radar.sensitivity[2] * radar.level} {}
    bool sees(const TargetCandidate& c) const {
        if (!c.alive) return false;
        const glm::vec3 d3 = c.position - viewer_;
        const float d = std::sqrt(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
        if (!(d < range_)) return false;
        const float f = 1 - (d * d) / range_sq_;
        for (int i = 0; i < 3; ++i)
            if (gain_[i] * c.signature[i] * f >= 1) return true;
        return false;
    }

private:
    glm::vec3 viewer_;
    float range_, range_sq_;
    std::array<float, 3> gain_;
};

}  // namespace

bool radar_sees(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates, std::uint64_t index) {
    if (radar.broken || index >= candidates.size()) return false;
    return RadarReach(radar, viewer).sees(candidates[index]);
}

bool radar_sees_other(std::uint64_t own, const Radar& radar, glm::vec3 viewer,
                      std::span<const TargetCandidate> candidates, std::uint64_t index) {
    return index != own && radar_sees(radar, viewer, candidates, index);
}

void radar_contacts_into(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                         std::optional<std::uint64_t> own, std::vector<std::uint64_t>& out) {
    out.clear();
    if (radar.broken) return;
    const RadarReach reach(radar, viewer);
    for (std::uint64_t i = 0; i < candidates.size(); ++i)
        if (reach.sees(candidates[i]) && i != own) out.push_back(i);
}

void refresh_radar(Radar& radar, double now_ms, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                   std::optional<std::uint64_t> own) {
    if (radar.broken) {
        radar.contacts.clear();
        return;
    }
    if (now_ms < radar.next_ms) return;
    radar.next_ms = now_ms + radar.period_ms;
    radar_contacts_into(radar, viewer, candidates, own, radar.contacts);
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

/*
 * Turns what a radar can pick up into a list of candidate indices, and from such a list keeps one
 * chosen target. refresh_radar decides when a new scan is due and radar_contacts_into does it in
 * runs, eight candidates at a time where the processor allows and one by one for the rest, both by
 * the same test. choose_target then filters the perceived indices, holds on to the current target
 * while it stays valid and otherwise picks the nearest of the best group. Indices are positions in
 * the candidate span, so the scan and the choice must be given the same object order.
 */
#include "sim/targeting.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "platform/arith.hpp"

namespace halvore::sim {

namespace {

// Height is left out: points 3 and 4 apart on the ground and 100 apart in height are 5 apart here.
float planar(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// NaN counts as farther than any number.
bool nearer(float d, float best) { return !std::isnan(d) && (std::isnan(best) || d < best); }

template <typename Keep>
std::uint64_t nearest_of(std::span<const std::uint64_t> run, std::uint64_t start,
                         std::span<const TargetCandidate> candidates, glm::vec3 viewer, Keep keep) {
    // The first kept candidate is taken whatever its distance, even NaN, because best_d means
    // nothing before then. Later ones must be strictly nearer, so of equals the earliest in the
    // run stays.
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
    // `start` is handed back untested, so a caller that needs a qualifying answer has to know
    // beforehand that one exists.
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
        // Written as a negated less-than so that a NaN distance counts as out of range. It also
        // turns away a range of zero before the division by range_sq_ below.
        if (!(d < range_)) return false;
        // The signal fades with the square of the distance: with range 100 and distance 50, f is 1
        // - 2500 / 10000 = 0.75, so a gain of 2 on a signature of 0.7 gives 1.05 and is seen.
        const float f = 1 - (d * d) / range_sq_;
        // One channel has to reach 1 by itself; the three are not added together.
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

namespace {

// Every candidate from `first` to `end` that the radar sees, `own` among them; returns the count
// written. Each is written where the next would go and kept by the count.
std::size_t contacts_one_by_one(const RadarReach& reach, std::span<const TargetCandidate> candidates,
                                std::size_t first, std::size_t end, std::uint64_t* out) {
    // The write comes before the test, so `out` needs room for end - first entries even when few
    // are seen; n cannot pass i - first, which keeps the write inside that room.
    std::size_t n = 0;
    for (std::size_t i = first; i < end; ++i) {
        out[n] = i;
        n += reach.sees(candidates[i]) ? 1 : 0;
    }
    return n;
}

// A radar looks at every object of the world: eight candidates at a time where the processor has
// AVX2 (not in the Windows build, as the posing lanes), each lane taking the steps of
// RadarReach::sees in its order, so the same bits decide.
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_RADAR_BY_AVX2 1
// The lanes below read a candidate as seven floats: position at 0 to 2, signature at 3 to 5 and
// the four flags together at 6. Moving a field means changing those numbers as well.
static_assert(sizeof(TargetCandidate) == 28 && offsetof(TargetCandidate, signature) == 12 &&
              offsetof(TargetCandidate, alive) == 24);

// For each mask of eight lanes, its set lanes' numbers in order, four bits each from the lowest.
constexpr std::array<std::uint32_t, 256> kLanesOfMask = [] {
    // Mask 0b00100101 has lanes 0, 2 and 5 set and gives 0x520: lane 0 in the lowest four bits,
    // then 2, then 5. Unused places stay 0.
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t m = 0; m < 256; ++m)
        for (std::uint32_t lane = 0, at = 0; lane < 8; ++lane)
            if (m & (1u << lane)) t[m] |= lane << (4 * at++);
    return t;
}();

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
// Takes whole blocks of eight and sets `done` to the first index it did not look at, which the
// caller must finish one by one. It is compiled for AVX2, so it may be called only after the
// processor has been asked.
std::size_t contacts_by_eight(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                              std::size_t first, std::size_t end, std::uint64_t* out, std::size_t& done) {
    constexpr int kStride = sizeof(TargetCandidate) / sizeof(float);
    // Offsets in floats from the block's first candidate, 0, 7, 14 and so on, so that one gather
    // fetches the same field of eight candidates.
    const __m256i lane = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(kStride));
    const __m256 vx = _mm256_set1_ps(viewer.x), vy = _mm256_set1_ps(viewer.y), vz = _mm256_set1_ps(viewer.z);
    const __m256 range = _mm256_set1_ps(radar.range), range_sq = _mm256_set1_ps(radar.range * radar.range);
    const __m256 g0 = _mm256_set1_ps(radar.sensitivity[0] * radar.level);
    const __m256 g1 = _mm256_set1_ps(radar.sensitivity[1] * radar.level);
    const __m256 g2 = _mm256_set1_ps(radar.sensitivity[2] * radar.level);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i nibble = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    std::size_t n = 0, i = first;
    for (; i + 8 <= end; i += 8) {
        const float* at = reinterpret_cast<const float*>(candidates.data() + i);
        const auto field = [&](int k) { return _mm256_i32gather_ps(at + k, lane, 4); };
        const __m256 dx = _mm256_sub_ps(field(0), vx);
        const __m256 dy = _mm256_sub_ps(field(1), vy);
        const __m256 dz = _mm256_sub_ps(field(2), vz);
        const __m256 sum =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        const __m256 d = _mm256_sqrt_ps(sum);
        const __m256 f = _mm256_sub_ps(one, _mm256_div_ps(_mm256_mul_ps(d, d), range_sq));
        const auto reaches = [&](__m256 gain, int k) {
            // The ordered comparison is false for NaN, as the scalar >= is, so both paths reject
            // the same candidates.
            return _mm256_cmp_ps(_mm256_mul_ps(_mm256_mul_ps(gain, field(k)), f), one, _CMP_GE_OQ);
        };
        const __m256 picked = _mm256_or_ps(_mm256_or_ps(reaches(g0, 3), reaches(g1, 4)), reaches(g2, 5));
        const __m256i flags = _mm256_i32gather_epi32(reinterpret_cast<const int*>(at + 6), lane, 4);
        // The four flags arrive as one word whose lowest byte is `alive`; the mask drops the other
        // three, which would make a dead but hostile candidate look alive.
        const __m256i dead = _mm256_cmpeq_epi32(_mm256_and_si256(flags, byte), _mm256_setzero_si256());
        const __m256 in_range = _mm256_cmp_ps(d, range, _CMP_LT_OQ);
        const __m256 seen = _mm256_andnot_ps(_mm256_castsi256_ps(dead), _mm256_and_ps(in_range, picked));
        // The seen lanes' numbers side by side, widened and stored whole: the eight places from n on
        // lie below i + 8 - first, inside the buffer.
        const unsigned m = static_cast<unsigned>(_mm256_movemask_ps(seen));
        // Each lane shifts the packed word by its own multiple of four and keeps four bits. Places
        // past the count of seen lanes come out as lane 0; n does not count them, so the next
        // store or the tail overwrites them or they go unread.
        const __m256i picked_lanes = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kLanesOfMask[m])), nibble), _mm256_set1_epi32(0xF));
        // The index is formed in 32 signed bits and widened afterwards, so candidate positions
        // have to stay below 2^31.
        const __m256i index = _mm256_add_epi32(picked_lanes, _mm256_set1_epi32(static_cast<int>(i)));
        const __m256i low = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(index));
        const __m256i high = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(index, 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n + 4), high);
        n += static_cast<std::size_t>(__builtin_popcount(m));
    }
    done = i;
    return n;
}
#pragma GCC pop_options
#else
#define HALVORE_RADAR_BY_AVX2 0
#endif

}  // namespace

void radar_contacts_into(const Radar& radar, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                         std::optional<std::uint64_t> own, std::vector<std::uint64_t>& out) {
    // Cleared ahead of the broken test, so that a broken radar leaves an empty list and not the
    // previous one.
    out.clear();
    if (radar.broken) return;
    const RadarReach reach(radar, viewer);
    // A run at a time through a buffer, the asker taken out of its run: a list grown by the whole
    // world would first be filled with zeros.
    constexpr std::size_t kRun = 256;
    std::array<std::uint64_t, kRun> run;
    for (std::size_t first = 0; first < candidates.size(); first += kRun) {
        const std::size_t end = std::min(candidates.size(), first + kRun);
        // `done` stays at `first` when the lanes are not used, and the scalar pass then covers the
        // whole run.
        std::size_t n = 0, done = first;
#if HALVORE_RADAR_BY_AVX2
        if (platform::avx2_lanes()) n = contacts_by_eight(radar, viewer, candidates, first, end, run.data(), done);
#endif
        n += contacts_one_by_one(reach, candidates, done, end, run.data() + n);
        std::uint64_t* const last = run.data() + n;
        // The run is ascending, so a binary search finds the asker. Without `own`, `asker` equals
        // `last`, and testing that first keeps both the empty optional and the slot past the end
        // from being read.
        std::uint64_t* const asker = own ? std::lower_bound(run.data(), last, *own) : last;
        if (asker != last && *asker == *own) {
            out.insert(out.end(), run.data(), asker);
            out.insert(out.end(), asker + 1, last);
        } else {
            out.insert(out.end(), run.data(), last);
        }
    }
}

void refresh_radar(Radar& radar, double now_ms, glm::vec3 viewer, std::span<const TargetCandidate> candidates,
                   std::optional<std::uint64_t> own) {
    if (radar.broken) {
        radar.contacts.clear();
        return;
    }
    // Until the next scan is due the old contacts stay as they are, so they can name objects that
    // have since moved or died.
    if (now_ms < radar.next_ms) return;
    // Counted from now and not from the missed due time: a scan due at 1000 but run at 1200 with a
    // period of 500 is next due at 1700, with no catching up.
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
    // Reported on the change from no listed hostile to some; while hostiles stay listed it is not
    // repeated.
    out.hostiles_appeared = h && !targets.hostile_listed;
    targets.hostile_listed = h;

    const auto old = targets.current;
    // The current target is kept on life and planar range alone. It need not be in the new list,
    // and a nearer or hostile candidate does not displace it. A NaN distance fails the comparison
    // and leads to a new choice.
    if (old && *old < candidates.size() && candidates[*old].alive && planar(candidates[*old].position, viewer) <= range) {
        // An empty list drops even a target that is alive and in range.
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
    // Each group is searched only after a member has been found in it, so listed.front() serves as
    // a formal fallback and cannot slip in a candidate of the wrong group.
    if (any([](const TargetCandidate& c) { return c.hostile; }))
        pick = nearest_hostile_candidate(listed, listed.front(), candidates, viewer);
    else if (any([](const TargetCandidate& c) { return c.own_clan; }))
        pick = nearest_own_candidate(listed, listed.front(), candidates, viewer);
    else
        pick = nearest_candidate(listed, listed.front(), candidates, viewer);
    targets.current = pick;
    // A target that went out of range may still be listed and be picked again; that does not count
    // as a change.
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

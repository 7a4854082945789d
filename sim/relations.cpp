/*
 * Keeps a matrix of attitudes between clans, filled from a table of relation codes and moved along
 * by a timed step. When a clan's timer is due, each pair in its row except the one with itself
 * takes its pending changes, is clamped to 0..1, sorted into a band and nudged towards that band's
 * resting value. A band change is also written to the opposite pair. Matrix, timers and random
 * seed all live in Attitudes, so a replay needs the same state and the same step times.
 */
#include "sim/relations.hpp"

#include <algorithm>

#include "sim/random.hpp"

namespace halvore::sim {

namespace {

constexpr float kDriftStep = 0.0033051665f;

// A threshold belongs to the band above it: 0.3333f itself is already band 1.
std::uint32_t band_of(float value) {
    if (value < 0.3333f) return 0;
    if (value < 0.6666f) return 1;
    return 2;
}

// The outer values lie 0.05 inside their bands, so drift alone never changes a band. A pair of
// kind 0 climbs from 0.16665 to 0.2833 in 36 updates, the last one cut short.
float resting_value(std::uint32_t band) {
    switch (band) {
        case 0: return 0.2833f;
        case 1: return 0.49995f;
        default: return 0.7166f;
    }
}

// Band 0 only ever rises to its resting value and band 2 only falls to it; the middle band moves
// towards it from both sides and may overshoot by less than a step.
float drift(float value, std::uint32_t band) {
    const float rest = resting_value(band);
    switch (band) {
        case 0: return value < rest ? std::min(value + kDriftStep, rest) : value;
        case 2: return value > rest ? std::max(value - kDriftStep, rest) : value;
        default:
            if (value < rest) return value + kDriftStep;
            if (value > rest) return value - kDriftStep;
            return value;
    }
}

}  // namespace

Pair initial_relation(std::uint32_t code) {
    // The code is stored unchanged, so a code above 2 counts as a band change at the first update.
    return Pair{code == 0 ? 0.16665f : (code == 1 ? 0.49995f : 0.8333f), 0, 0, code};
}

std::vector<std::vector<Pair>> initial_relation_rows(const std::vector<std::vector<std::uint32_t>>& rows) {
    std::vector<std::vector<Pair>> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        auto& pairs = out.emplace_back();
        pairs.reserve(row.size());
        for (const std::uint32_t kind : row) pairs.push_back(initial_relation(kind));
    }
    return out;
}

Attitudes new_attitudes(const std::vector<std::vector<std::uint32_t>>& table, std::size_t count) {
    Attitudes out;
    out.pairs.assign(count, std::vector<Pair>(count));
    // Timers at 0 make every clan due at the first step from time 0 on; the jitter then spreads
    // them.
    out.due.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t code = (i < table.size() && k < table[i].size()) ? table[i][k] : 0;
            out.pairs[i][k] = initial_relation(code);
        }
    }
    return out;
}

bool step_relations(Attitudes& attitudes, double now_ms) {
    bool changed = false;
    const std::size_t clans = std::min(attitudes.pairs.size(), attitudes.due.size());
    for (std::size_t i = 0; i < clans; ++i) {
        if (!(now_ms >= attitudes.due[i])) continue;
        // One draw per due clan in index order: changing the loop's order would change a replay.
        attitudes.seed = xorshift32(attitudes.seed);
        const double jitter = xorshift_value(attitudes.seed);
        // Counted from now, not from the old due time, so a long gap brings one update and no
        // catching up.
        attitudes.due[i] = now_ms + 7000.0 + jitter * 1000.0;

        auto& row = attitudes.pairs[i];
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k == i) continue;
            Pair& p = row[k];
            float h = p.attitude;
            // Both changes go in before the clamp: 0.2 with 0.4 down and 0.3 up gives 0.1, where
            // clamping in between would give 0.3.
            if (p.down != 0) h -= p.down;
            if (p.up != 0) h += p.up;
            p.down = 0;
            p.up = 0;
            const float o = std::clamp(h, 0.0f, 1.0f);
            const std::uint32_t band = band_of(o);
            const std::uint32_t previous = p.word;
            p.attitude = drift(o, band);
            p.word = band;
            if (band != previous) {
                changed = true;
                // Saved or edited tables may be ragged: only a mirror cell that exists is set.
                if (k < attitudes.pairs.size() && i < attitudes.pairs[k].size()) {
                    // The opposite pair keeps its own pending changes; if clan k is due later in
                    // this call, it starts from these values.
                    attitudes.pairs[k][i].word = band;
                    attitudes.pairs[k][i].attitude = p.attitude;
                }
            }
        }
    }
    return changed;
}

std::vector<std::vector<std::uint32_t>> copy_relation_rows(const Attitudes& attitudes) {
    std::vector<std::vector<std::uint32_t>> rows;
    rows.reserve(attitudes.pairs.size());
    for (const auto& row : attitudes.pairs) {
        auto& out = rows.emplace_back();
        out.reserve(row.size());
        for (const Pair& p : row) out.push_back(p.word);
    }
    return rows;
}

}  // namespace halvore::sim

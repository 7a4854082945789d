#include "world/step/behaviour_lists.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "platform/arith.hpp"
#include "sim/damage.hpp"
#include "sim/ops.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"

namespace halvore::world {

namespace {

inline constexpr std::uint32_t kHeroTypeWord = 0x1020000;

// The lives' sums and the first armour's first value.
struct LivesStrength {
    float hit = 0, max = 0;
    std::optional<float> armour;
};

// Over each life that `life_of(k)` gives for k below `count` (null to skip).
template <class LifeOf>
LivesStrength lives_strength(std::size_t count, LifeOf life_of) {
    float hit = 0, max = 0;
    const sim::Life* armoured = nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        const sim::Life* life = life_of(k);
        if (!life) continue;
        // life_total and life_max_total, each summed as they sum it: kept while the life stays settled.
        const sim::LifeSums sums = sim::life_sums(*life);
        hit += sums.life;
        max += sums.max;
        if (!armoured && life->armour) armoured = life;
    }
    return {hit, max, armoured ? std::optional<float>((*armoured->armour)[0]) : std::nullopt};
}

// lives_strength over a target's parts, kept under its settled lives' key.
LivesStrength kept_lives_strength(const sim::Target& target) {
    const std::uint64_t key = sim::settled_lives_key(target);
    sim::Target::LivesMemo& memo = target.lives_memo;
    if (key != 0 && memo.sums_key == key) return {memo.sums_life, memo.sums_max, memo.armour};
    const LivesStrength s = lives_strength(target.parts.size(), [&](std::size_t k) {
        return target.parts[k].life ? &*target.parts[k].life : nullptr;
    });
    if (key != 0) {
        memo.sums_key = key;
        memo.sums_life = s.hit;
        memo.sums_max = s.max;
        memo.armour = s.armour;
    }
    return s;
}

Strength strength_of(LivesStrength lives, const sim::Shield* shield, const Robot* robot) {
    float hit = lives.hit, max = lives.max;
    bool unbreakable = false;
    if (lives.armour) {
        const float a = *lives.armour;
        if (a == 0) {
            hit = max = std::numeric_limits<float>::max();
            unbreakable = true;
        } else {
            hit /= a;
            max /= a;
        }
    }
    if (shield && !unbreakable) {
        hit += sim::shield_strength(*shield);
        max += sim::shield_charge(*shield);
    }
    float firepower = 0;
    if (robot)
        for (const sim::Gun& gun : robot->guns) firepower += gun.round_damage * 1000.0f / std::max(gun.interval_ms, 1.0f);
    return {hit, max, firepower};
}

}  // namespace

Strength agent_strength(std::span<const sim::Part> parts, const sim::Shield* shield, const Robot* robot) {
    return strength_of(
        lives_strength(parts.size(), [&](std::size_t k) { return parts[k].life ? &*parts[k].life : nullptr; }), shield,
        robot);
}

Strength target_strength(const sim::Target& target, const Robot* robot) {
    return strength_of(kept_lives_strength(target), target.shield ? &*target.shield : nullptr, robot);
}

namespace {

bool clan_index(std::optional<std::int64_t> clan, std::size_t count) {
    return clan && *clan >= 0 && static_cast<std::uint64_t>(*clan) < count;
}

bool relation_hostile(const Play& play, std::int64_t row, std::int64_t column) {
    if (row < 0 || column < 0) return false;
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    return r < play.relations.size() && c < play.relations[r].size() && play.relations[r][c] == 0;
}

bool hostile_to_player(const Play& play, std::optional<std::int64_t> clan) {
    if (!clan_index(clan, play.clans.size()) || *clan == play.player_clan) return false;
    if (play.clans[static_cast<std::size_t>(*clan)].kind == 0) return false;
    return relation_hostile(play, play.player_clan, *clan);
}

bool hostile_to_robot(const Play& play, std::optional<std::int64_t> own, std::optional<std::int64_t> other) {
    if (!own || !other || *other == *own || !clan_index(own, play.clans.size())) return false;
    const std::uint32_t own_kind = play.clans[static_cast<std::size_t>(*own)].kind;
    if (own_kind == 3) return false;
    if (own_kind != 0 && !relation_hostile(play, *own, *other)) return false;
    if (!clan_index(other, play.clans.size())) return false;
    const std::uint32_t kind = play.clans[static_cast<std::size_t>(*other)].kind;
    return kind != 0 && kind != 3;
}

// A hostility rule's answer for each clan, worked out once per clan met: `rule(other)`.
template <class Rule>
class PerClan {
public:
    explicit PerClan(Rule rule) : rule_(std::move(rule)) { known_.fill(-1); }
    bool operator()(std::optional<std::int64_t> other) {
        if (!other || *other < 0 || static_cast<std::uint64_t>(*other) >= known_.size()) return rule_(other);
        std::int8_t& k = known_[static_cast<std::size_t>(*other)];
        if (k < 0) k = rule_(other) ? 1 : 0;
        return k != 0;
    }

private:
    Rule rule_;
    std::array<std::int8_t, 64> known_{};
};

// The asking robot's hostility to each clan.
auto hostility_of(const Play& play, std::optional<std::int64_t> clan) {
    return PerClan([&play, clan](std::optional<std::int64_t> other) { return hostile_to_robot(play, clan, other); });
}

}  // namespace

void collect_visible_objects_into(const Play& play, std::vector<SeenRow>& rows, bool strengths) {
    rows.clear();
    const auto& targets = play.battle.combat.targets;
    const std::size_t n = std::min(play.units.size(), targets.size());
    rows.reserve(n + 1);  // the hero's row may follow
    // find_robot by id for every row: the first of the robots, else of the emplacements.
    std::vector<const Robot*> machines(strengths ? n : 0, nullptr);
    if (strengths)
        for (const auto* list : {&play.emplacements, &play.robots})
            for (auto it = list->rbegin(); it != list->rend(); ++it)
                if (it->first < n) machines[it->first] = &it->second;
    PerClan hostile([&play](std::optional<std::int64_t> clan) { return hostile_to_player(play, clan); });
    for (std::size_t id = 0; id < n; ++id) {
        const sim::Target& target = targets[id];
        const Unit& unit = play.units[id];
        if (!target.alive || (unit.kind != 0 && unit.kind != 1)) continue;
        SeenRow row;
        row.id = id;
        row.logical_id = unit.logical_id;
        row.position = target.position;
        row.radius = target.radius;
        row.type_word = unit.type_word;
        row.building = unit.kind == 0;
        if (unit.kind == 1 && strengths)
            row.strength = target_strength(target, machines[id]);
        row.players = unit.clan && *unit.clan == play.player_clan;
        row.hostile = hostile(unit.clan);
        row.clan = unit.clan;
        rows.push_back(row);
    }
}

std::vector<SeenRow> collect_visible_objects(const Play& play) {
    std::vector<SeenRow> rows;
    collect_visible_objects_into(play, rows);
    return rows;
}

namespace {

constexpr std::uint32_t kNoRow = 0xFFFFFFFF;

// Written in place: a contact row is built for every robot and every object each step.
template <class Hostile>
void add_contact(std::vector<sim::SeenObject>& out, const SeenRow& row, std::optional<std::int64_t> clan,
                 Hostile& hostile, bool detected) {
    sim::SeenObject& o = out.emplace_back();
    o.id = row.logical_id;
    o.position = row.position;
    o.radius = row.radius;
    o.type_word = row.type_word;
    o.life = row.strength[0];
    o.max_life = row.strength[1];
    o.firepower = row.strength[2];
    o.building = row.building;
    o.own_clan = clan && row.clan && *row.clan == *clan;
    o.hostile = hostile(row.clan);
    o.detected = detected;
}

template <class Detected>
std::vector<sim::SeenObject> contacts_from_rows(std::span<const SeenRow> rows, std::int32_t logical_id,
                                                std::optional<std::int64_t> clan, const Play& play, Detected detected) {
    auto hostile = hostility_of(play, clan);
    std::vector<sim::SeenObject> out;
    out.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].logical_id != logical_id) add_contact(out, rows[r], clan, hostile, detected(r));
    return out;
}

}  // namespace

std::vector<sim::SeenObject> collect_contacts(std::span<const SeenRow> rows, std::int32_t logical_id,
                                              std::optional<std::int64_t> clan, const Play& play,
                                              std::span<const std::int32_t> listed) {
    std::vector<std::int32_t> sorted(listed.begin(), listed.end());
    std::sort(sorted.begin(), sorted.end());
    return contacts_from_rows(rows, logical_id, clan, play, [&](std::size_t r) {
        return std::binary_search(sorted.begin(), sorted.end(), rows[r].logical_id);
    });
}

namespace {

// (logical id, row) pairs made in row order, sorted: a stable radix sort on the logical id keeps
// the rows ascending within one id. A robot answering an attack indexes the rows again.
void sort_by_logical(std::vector<std::pair<std::int32_t, std::uint32_t>>& pairs) {
    // The logical ids mostly come in a few ascending runs: merging them (the earlier run's first
    // among equals) is as stable and costs less. Many runs go to the radix sort.
    constexpr std::size_t kMostRuns = 16;
    const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::vector<std::size_t> runs{0};
    for (std::size_t k = 1; k < pairs.size() && runs.size() <= kMostRuns; ++k)
        if (less(pairs[k], pairs[k - 1])) runs.push_back(k);
    if (runs.size() <= kMostRuns) {
        runs.push_back(pairs.size());
        while (runs.size() > 2) {
            std::vector<std::size_t> merged{0};
            for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
                const auto at = [&](std::size_t b) { return pairs.begin() + static_cast<std::ptrdiff_t>(runs[b]); };
                std::inplace_merge(at(r), at(r + 1), at(r + 2), less);
                merged.push_back(runs[r + 2]);
            }
            if (merged.back() != runs.back()) merged.push_back(runs.back());
            runs.swap(merged);
        }
        return;
    }
    const auto key = [](std::int32_t v) { return static_cast<std::uint32_t>(v) ^ 0x80000000u; };
    std::vector<std::pair<std::int32_t, std::uint32_t>> other(pairs.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (const auto& p : pairs) ++start[((key(p.first) >> shift) & 0xFFu) + 1];
        if (std::find(start.begin() + 1, start.end(), pairs.size()) != start.end()) continue;  // one byte for all
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (const auto& p : pairs) other[start[(key(p.first) >> shift) & 0xFFu]++] = p;
        pairs.swap(other);
    }
}

}  // namespace

SeenLookup index_seen_rows(std::span<const SeenRow> rows) {
    SeenLookup lookup;
    lookup.by_logical.reserve(rows.size());
    std::uint64_t objects = 0;
    for (const SeenRow& row : rows) objects = std::max(objects, row.id + 1);
    lookup.row_of_object.assign(objects, kNoRow);
    lookup.logical.resize(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        lookup.logical[r] = rows[r].logical_id;
        lookup.by_logical.emplace_back(rows[r].logical_id, static_cast<std::uint32_t>(r));
        lookup.row_of_object[rows[r].id] = static_cast<std::uint32_t>(r);
    }
    sort_by_logical(lookup.by_logical);
    lookup.shared.assign(rows.size(), 0);
    for (std::size_t k = 1; k < lookup.by_logical.size(); ++k)
        if (lookup.by_logical[k].first == lookup.by_logical[k - 1].first) {
            lookup.shared[lookup.by_logical[k].second] = 1;
            lookup.shared[lookup.by_logical[k - 1].second] = 1;
        }
    return lookup;
}

std::vector<sim::SeenObject> clan_contact_rows(std::span<const SeenRow> rows, std::optional<std::int64_t> clan,
                                               const Play& play) {
    auto hostile = hostility_of(play, clan);
    std::vector<sim::SeenObject> out;
    out.reserve(rows.size());
    for (const SeenRow& row : rows) add_contact(out, row, clan, hostile, false);
    return out;
}

std::vector<std::uint32_t> contact_rows(std::span<const SeenRow> rows, const SeenLookup& lookup, const Play& play) {
    // A contact's own row is found by its object id; only a logical id that several rows carry,
    // or a row that is not the contact's, needs the search.
    std::vector<std::uint32_t> out(play.units.size() + 1, kSearchRows);
    for (std::size_t contact = 0; contact < out.size(); ++contact) {
        const std::int32_t logical = contact < play.units.size() ? play.units[contact].logical_id : play.hero_id;
        const std::uint32_t hint = contact < lookup.row_of_object.size() ? lookup.row_of_object[contact] : kNoRow;
        if (hint < rows.size() && rows[hint].logical_id == logical && !lookup.shared[hint]) out[contact] = hint;
    }
    return out;
}

namespace {

// Whether each of the n rows from `from` on (the first has none before it) is above the one before.
bool ascending_one_by_one(const std::uint32_t* rows, std::size_t n, std::size_t from) {
    for (std::size_t k = std::max<std::size_t>(from, 1); k < n; ++k)
        if (!(rows[k - 1] < rows[k])) return false;
    return true;
}

// A task reading its detected enemies walks its whole radar: eight contacts at a time where the
// processor has AVX2 (not in the Windows build, as the posing lanes).
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_ROWS_BY_AVX2 1
// For each mask of eight lanes, its set lanes' numbers in order, four bits each from the lowest.
constexpr std::array<std::uint32_t, 256> kLanesOfMask = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t m = 0; m < 256; ++m)
        for (std::uint32_t lane = 0, at = 0; lane < 8; ++lane)
            if (m & (1u << lane)) t[m] |= lane << (4 * at++);
    return t;
}();

#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
// The gather of detected_rows over a clan's enemy table, eight contacts at a time, the rows written
// from `count` on and the contacts to search pushed in their order; returns where it stopped. Each
// block writes eight places from `count`, which lie below its contacts' end, inside the buffer.
// A contact below `known` fits its low word, which alone indexes the table.
std::size_t tabled_rows_by_eight(std::span<const std::uint64_t> contacts, const std::uint32_t* direct,
                                 std::size_t known, const std::int32_t* logical, std::size_t limit,
                                 std::int32_t logical_id, std::uint32_t* detected, std::size_t& count,
                                 std::vector<std::uint64_t>& to_search) {
    const __m256i sign64 = _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min());
    const __m256i known_signed = _mm256_xor_si256(_mm256_set1_epi64x(static_cast<std::int64_t>(known)), sign64);
    const __m256i sign32 = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
    const __m256i limit_signed = _mm256_xor_si256(_mm256_set1_epi32(static_cast<std::int32_t>(limit)), sign32);
    const __m256i no_row = _mm256_set1_epi32(static_cast<std::int32_t>(kNoRow));
    const __m256i search_row = _mm256_set1_epi32(static_cast<std::int32_t>(kSearchRows));
    const __m256i own = _mm256_set1_epi32(logical_id);
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i nibble = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i lane_bits = _mm256_set1_epi32(0xF);
    const int* direct_words = reinterpret_cast<const int*>(direct);
    // The low words of four contacts and of their listed marks, in the lower half.
    const auto low_of = [&](__m256i v) { return _mm256_permutevar8x32_epi32(v, low_words); };
    std::size_t k = 0;
    for (; k + 8 <= contacts.size(); k += 8) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(contacts.data() + k));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(contacts.data() + k + 4));
        const __m256i listed_first = _mm256_cmpgt_epi64(known_signed, _mm256_xor_si256(first, sign64));
        const __m256i listed_second = _mm256_cmpgt_epi64(known_signed, _mm256_xor_si256(second, sign64));
        const __m256i contact = _mm256_permute2x128_si256(low_of(first), low_of(second), 0x20);
        const __m256i listed = _mm256_permute2x128_si256(low_of(listed_first), low_of(listed_second), 0x20);
        const __m256i row = _mm256_mask_i32gather_epi32(no_row, direct_words, contact, listed, 4);
        const __m256i below = _mm256_cmpgt_epi32(limit_signed, _mm256_xor_si256(row, sign32));
        const __m256i id = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), logical, row, below, 4);
        const __m256i kept = _mm256_andnot_si256(_mm256_cmpeq_epi32(id, own), below);
        const unsigned m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(kept)));
        const __m256i pack = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kLanesOfMask[m])), nibble), lane_bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(detected + count), _mm256_permutevar8x32_epi32(row, pack));
        count += static_cast<std::size_t>(__builtin_popcount(m));
        const __m256i to_find = _mm256_cmpeq_epi32(row, search_row);
        for (unsigned searched = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(to_find))); searched != 0;
             searched &= searched - 1)
            to_search.push_back(contacts[k + static_cast<unsigned>(__builtin_ctz(searched))]);
    }
    return k;
}

// ascending_one_by_one, eight pairs at a time.
bool ascending_by_eight(const std::uint32_t* rows, std::size_t n) {
    const __m256i sign = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
    std::size_t k = 1;
    for (; k + 8 <= n; k += 8) {
        const auto words_from = [&](std::size_t i) {
            return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + i)), sign);
        };
        const __m256i before = words_from(k - 1), at = words_from(k);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(at, before)) != -1) return false;
    }
    return ascending_one_by_one(rows, n, k);
}
#pragma GCC pop_options
#else
#define HALVORE_ROWS_BY_AVX2 0
#endif

bool strictly_ascending(const std::uint32_t* rows, std::size_t n) {
#if HALVORE_ROWS_BY_AVX2
    if (platform::avx2_lanes()) return ascending_by_eight(rows, n);
#endif
    return ascending_one_by_one(rows, n, 1);
}

// The rows below `limit` that the radar's contacts name, ascending, none of the asker's own
// (its logical id): those are left out of the list, so never detected. With `enemies`, only
// the rows that `base` marks as enemies.
std::vector<std::uint32_t> detected_rows(std::span<const SeenRow> rows, const SeenLookup& lookup,
                                         std::span<const std::uint32_t> direct, std::span<const sim::SeenObject> base,
                                         std::size_t limit, std::int32_t logical_id, const Play& play,
                                         std::span<const std::uint64_t> contacts, bool enemies,
                                         std::span<const std::uint32_t> enemy_direct) {
    // The clan's enemy table holds only enemies' rows: its direct rows need no look at `base`.
    const bool tabled = enemies && !enemy_direct.empty();
    if (tabled) direct = enemy_direct;
    // The radar lists its contacts in object order, and the rows mostly follow it. A contact
    // whose logical id needs the search marks its rows after the others. A task that reads them
    // runs this over its whole radar: the loop stays small.
    const std::size_t known = std::min<std::size_t>(direct.size(), play.units.size() + 1);
    const auto kept = [&](std::uint32_t row) { return !enemies || sim::SeenObjects::enemy(base[row]); };
    const auto kept_direct = [&](std::uint32_t row) { return tabled || kept(row); };
    std::vector<std::uint32_t> detected;
    detected.reserve(contacts.size());
    std::vector<std::uint64_t> to_search;
    // The rows' own logical ids, kept apart from the rows, stay in the cache over a whole radar.
    const bool logical_kept = lookup.logical.size() == rows.size();
    // A run of contacts at a time through a buffer: a list made as long as the radar's would first
    // be filled with zeros.
    constexpr std::size_t kRun = 256;
    std::array<std::uint32_t, kRun> run;
    for (std::size_t first = 0; first < contacts.size(); first += kRun) {
        const auto part = contacts.subspan(first, std::min(kRun, contacts.size() - first));
        std::size_t count = 0, from = 0;
        const auto gather = [&](auto logical_of) {
            for (const std::uint64_t contact : part.subspan(from)) {
                if (contact >= known) continue;
                const std::uint32_t row = direct[contact];
                if (row >= limit) {
                    if (row == kSearchRows) to_search.push_back(contact);
                    continue;
                }
                if (logical_of(row) == logical_id || !kept_direct(row)) continue;
                run[count++] = row;
            }
        };
#if HALVORE_ROWS_BY_AVX2
        if (tabled && logical_kept && platform::avx2_lanes())
            from = tabled_rows_by_eight(part, direct.data(), known, lookup.logical.data(), limit, logical_id, run.data(),
                                        count, to_search);
#endif
        if (logical_kept)
            gather([&](std::uint32_t row) { return lookup.logical[row]; });
        else
            gather([&](std::uint32_t row) { return rows[row].logical_id; });
        detected.insert(detected.end(), run.data(), run.data() + count);
    }
    const std::size_t count = detected.size();
    const bool ascending = strictly_ascending(detected.data(), count);
    const std::size_t units = play.units.size();
    for (const std::uint64_t contact : to_search) {
        const std::int32_t logical = contact < units ? play.units[contact].logical_id : play.hero_id;
        if (logical == logical_id) continue;
        auto it = std::lower_bound(lookup.by_logical.begin(), lookup.by_logical.end(), std::pair{logical, std::uint32_t{0}});
        for (; it != lookup.by_logical.end() && it->first == logical; ++it)
            if (it->second < limit && kept(it->second)) detected.push_back(it->second);
    }
    // The searched rows are few: direct rows that stand in order take them by a merge.
    const auto searched_from = detected.begin() + static_cast<std::ptrdiff_t>(count);
    if (!ascending) {
        std::sort(detected.begin(), detected.end());
    } else if (searched_from != detected.end()) {
        std::sort(searched_from, detected.end());
        std::inplace_merge(detected.begin(), searched_from, detected.end());
    } else {
        return detected;
    }
    detected.erase(std::unique(detected.begin(), detected.end()), detected.end());
    return detected;
}

}  // namespace

sim::SeenObjects radar_contacts(std::span<const SeenRow> rows, const SeenLookup& lookup, std::span<const std::uint32_t> direct,
                                std::span<const sim::SeenObject> base, std::int32_t logical_id, const Play& play,
                                std::span<const std::uint64_t> contacts) {
    return radar_contacts(rows, lookup, direct, nullptr, base, logical_id, play, contacts);
}

std::span<const std::uint32_t> EnemyContactRows::read() {
    if (!std::exchange(read_, true)) return {};
    if (rows_.empty() && !direct_.empty()) {
        rows_.resize(direct_.size());
        for (std::size_t contact = 0; contact < direct_.size(); ++contact) {
            const std::uint32_t row = direct_[contact];
            rows_[contact] = row < base_.size() ? (sim::SeenObjects::enemy(base_[row]) ? row : kNoRow) : row;
        }
    }
    return rows_;
}

sim::SeenObjects radar_contacts(std::span<const SeenRow> rows, const SeenLookup& lookup, std::span<const std::uint32_t> direct,
                                EnemyContactRows* enemies, std::span<const sim::SeenObject> base,
                                std::int32_t logical_id, const Play& play, std::span<const std::uint64_t> contacts) {
    // Worked out when the task first reads the detected rows: most steps it reads none.
    const std::size_t limit = std::min(rows.size(), base.size());
    const SeenLookup* index = &lookup;
    const Play* world = &play;
    return sim::SeenObjects(base, lookup.by_logical, logical_id,
                            [rows, index, direct, enemies, base, limit, logical_id, world, contacts](bool only_enemies) {
                                const auto table = only_enemies && enemies ? enemies->read() : std::span<const std::uint32_t>();
                                return detected_rows(rows, *index, direct, base, limit, logical_id, *world, contacts,
                                                     only_enemies, table);
                            });
}

std::vector<sim::SeenObject> collect_radar_contacts(std::span<const SeenRow> rows, const SeenLookup& lookup,
                                                    std::int32_t logical_id, std::optional<std::int64_t> clan,
                                                    const Play& play, std::span<const std::uint64_t> contacts) {
    const std::vector<sim::SeenObject> base = clan_contact_rows(rows, clan, play);
    return radar_contacts(rows, lookup, contact_rows(rows, lookup, play), base, logical_id, play, contacts).list();
}

std::vector<Agent> agents_from_rows(std::span<const SeenRow> rows) {
    std::vector<Agent> out;
    out.reserve(rows.size());
    for (const SeenRow& row : rows) {
        Agent a;
        a.present = true;
        a.object = row.id;
        a.logical_id = row.logical_id;
        a.position = row.position;
        a.radius = row.radius;
        a.type_word = row.type_word;
        a.hit_points = row.strength[0];
        a.max_hit_points = row.strength[1];
        a.firepower = row.strength[2];
        a.clan = row.clan;
        out.push_back(a);
    }
    return out;
}

std::optional<SeenRow> hero_seen_row(const Play& play) {
    if (hero_down(play) || hero_aboard(play)) return std::nullopt;
    const Robot& hero = play.hero.robot;
    const auto& lives = play.hero.lives;
    const sim::Target* target = play.battle.combat.hero ? &*play.battle.combat.hero : nullptr;
    SeenRow row;
    row.id = sim::hero_index(play.battle.combat);
    row.logical_id = play.hero_id;
    row.position = hero.walker.body.position;
    row.radius = hero.collision.radius;
    row.type_word = kHeroTypeWord;
    row.strength = strength_of(lives_strength(lives.size(), [&](std::size_t k) { return lives[k] ? &*lives[k] : nullptr; }),
                               target && target->shield ? &*target->shield : nullptr, &hero);
    row.players = true;
    row.clan = play.player_clan;
    return row;
}

void visible_objects_for_into(const Play& play, std::vector<SeenRow>& rows, bool strengths) {
    collect_visible_objects_into(play, rows, strengths);
    if (auto hero = hero_seen_row(play)) rows.push_back(*hero);
}

std::vector<SeenRow> visible_objects_for(const Play& play) {
    std::vector<SeenRow> rows;
    visible_objects_for_into(play, rows);
    return rows;
}

std::vector<Agent> world_agents(const Play& play, std::span<const SeenRow> visible) {
    std::vector<Agent> out = agents_from_rows(visible);
    if (!out.empty() && visible.back().id == sim::hero_index(play.battle.combat)) out.back().flags = {0, 1};
    return out;
}

std::vector<Agent> world_agents(const Play& play) { return world_agents(play, visible_objects_for(play)); }

}  // namespace halvore::world

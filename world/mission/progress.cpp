/*
 * Sets up the state a mission's progress starts from and hands out logical ids. Ids fall into two
 * ranges of 32-bit words: plain ones from zero up, and generated ones with the top bit set. A
 * NextIds pair holds the next of each, is first worked out from the ids in use, and then only
 * moves forward as ids are drawn or seen. A counter that has run out stays spent, so no id is
 * given twice by wrapping round.
 */
#include "world/mission/progress.hpp"

#include <algorithm>
#include <limits>

namespace halvore::world {

ScriptTakt first_takt(std::int64_t clan) {
    // The lowest bit is forced on, so the value is odd and never zero: clan 0 gets 1, clans 1 and
    // 2 both get 3.
    return ScriptTakt{0.0, 0, static_cast<std::uint32_t>(clan + 1) | 1u};
}

NextIds first_next_ids(std::span<const std::int32_t> logical_ids) {
    std::int64_t largest_plain = -1;
    std::uint32_t largest_generated = 0;
    for (const std::int32_t id : logical_ids) {
        // The id -1 belongs to neither range, being the mark of a spent generated counter. Ids 4,
        // 9 and 0x80000005 give 10 and 0x80000006; an empty list gives 1 and 0x80000001.
        if (id >= 0) largest_plain = std::max<std::int64_t>(largest_plain, id);
        else if (id < -1) largest_generated = std::max(largest_generated, static_cast<std::uint32_t>(id) & 0x7FFFFFFFu);
    }
    // The largest plain id wraps into the generated range, as 32-bit ids do.
    const auto plain = largest_plain < 0 ? 1u : static_cast<std::uint32_t>(largest_plain + 1);
    // The last generated id, 0xFFFFFFFE, leads to all bits set here, which draw_generated_id
    // refuses.
    const std::uint32_t generated = (largest_generated + 1) | 0x80000000u;
    return NextIds{static_cast<std::int32_t>(plain), static_cast<std::int32_t>(generated)};
}

std::optional<std::int32_t> draw_plain_id(std::int32_t& counter, std::int32_t least) {
    if (counter < 0 || least < 0) return std::nullopt;
    // The counter skips up to `least` when that is higher: a counter of 5 with a least of 8 yields
    // 8 and leaves 9.
    const std::int32_t id = std::max(counter, least);
    // The last plain id leaves the counter spent (negative) rather than wrapped.
    counter = id == std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::min() : id + 1;
    return id;
}

std::optional<std::int32_t> draw_generated_id(std::int32_t& counter, std::int32_t least) {
    constexpr std::uint32_t kLast = 0xFFFFFFFEu;
    // Compared as unsigned words, since generated ids are negative when signed. The third term
    // lifts a plain or zero value into the generated range.
    const std::uint32_t id = std::max({static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(least),
                                       kFirstGeneratedId});
    if (id > kLast) return std::nullopt;
    counter = static_cast<std::int32_t>(id + 1);  // all bits set after the last: spent
    return static_cast<std::int32_t>(id);
}

NextIds later_next_ids(const NextIds& a, const NextIds& b) {
    // As unsigned words a spent counter lies beyond every live one, so it stays spent.
    const auto later = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::int32_t>(std::max(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
    };
    return NextIds{later(a.plain, b.plain), later(a.generated, b.generated)};
}

// Only the range that `used` belongs to really moves: a plain 20 raises the plain counter to at
// least 21, while the other half gets just the lowest start value.
void pass_next_ids(NextIds& ids, std::int32_t used) { ids = later_next_ids(ids, first_next_ids(std::span(&used, 1))); }

NextIds first_next_ids(const formats::MissionData& mission) {
    std::vector<std::int32_t> ids;
    ids.reserve(mission.objects.size());
    for (const auto& object : mission.objects) ids.push_back(static_cast<std::int32_t>(object.logical_id));
    return first_next_ids(ids);
}

std::vector<std::uint64_t> first_free_minds(std::span<const formats::Clan> clans,
                                            const sim::MissionProgress& progress) {
    std::vector<std::uint64_t> minds;
    minds.reserve(clans.size());
    for (std::size_t c = 0; c < clans.size(); ++c) {
        const std::uint32_t taken = sim::count_in_list(progress, static_cast<std::int64_t>(c), kMindfulTypeBit);
        // Clamped at zero because the subtraction is unsigned: 10 minds with 3 taken leave 7, and
        // 2 with 5 taken leave 0 instead of a huge number.
        minds.push_back(clans[c].minds > taken ? clans[c].minds - taken : 0);
    }
    return minds;
}

sim::MissionProgress new_mission_progress(sim::ProgressAreals areals, const std::vector<bool>& exempt,
                                          std::span<const MissionMessage> messages) {
    sim::MissionProgress p;
    p.areals = std::move(areals);
    // The areals are kept but their lists start empty, whatever the caller passed in.
    for (auto& list : p.areals.lists) list.clear();
    p.objectives.reserve(exempt.size());
    // One objective for each flag, in the same order, so an index into `exempt` is also the
    // objective's index.
    for (const bool e : exempt) p.objectives.push_back(sim::Objective{e, 0});
    // Messages that share an index share one entry, which starts as not played.
    for (const auto& m : messages) p.played.emplace(m.entry.message_index, false);
    p.win_is_final = true;
    p.next_mission_ms = 0.0;
    p.seed = 1;
    return p;
}

std::optional<std::pair<std::filesystem::path, std::string>> play_sound_path(const Progression& progression,
                                                                             std::string_view key) {
    return cfg_file_path(progression.sounds, key);
}

}  // namespace halvore::world

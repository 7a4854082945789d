/*
 * Translates the progression's notices into text and voice cues for the player. Cues is visited
 * with each notice and appends to one shared list, taking texts from the mission's messages or the
 * game's strings and sounds from the sound configuration. What is not found adds no cue, so one
 * notice gives none, one or two, the text ahead of the voice.
 */
#include "world/mission/mission_results.hpp"

#include <algorithm>

namespace halvore::world {

namespace {

// The string table is optional: without it, or without this id in it, the event simply has no
// text.
void game_string(const Progression& p, std::uint32_t id, std::vector<ResultCue>& out) {
    if (!p.strings) return;
    const auto it = p.strings->find(id);
    if (it != p.strings->end()) out.push_back({0, 0, it->second, {}, {}});
}

void sound(const Progression& p, std::string_view key, std::vector<ResultCue>& out) {
    if (auto found = play_sound_path(p, key)) out.push_back({1, 0, {}, std::move(found->first), std::move(found->second)});
}

// One overload for each kind of notice; std::visit does not compile if a kind has none that fits.
// It holds references only, so it must not outlive the visit.
struct Cues {
    const Progression& p;
    std::vector<ResultCue>& out;

    void operator()(const sim::NoticeMessage& m) const {
        // A repeated message gives the game's short notice alone; its own text and voice are not
        // given again.
        if (!m.first_time) {
            game_string(p, kStringMessageAgain, out);
            return;
        }
        const auto it = std::find_if(p.messages.begin(), p.messages.end(),
                                     [&](const MissionMessage& mm) { return mm.entry.message_index == m.key; });
        if (it == p.messages.end()) return;
        if (it->text) out.push_back({0, static_cast<std::uint8_t>(it->entry.info_system ? 2 : 1), *it->text, {}, {}});
        if (it->voice) out.push_back({1, 0, {}, *it->voice, {}});
    }
    void operator()(const sim::NoticeDone&) const {
        game_string(p, kStringObjectiveComplete, out);
        sound(p, "VOICE_OBJ_COMPLETE", out);
    }
    void operator()(const sim::NoticeFailed&) const { game_string(p, kStringObjectiveFailed, out); }
    void operator()(const sim::NoticeWon&) const { sound(p, "VOICE_MISSION_COMPLETE", out); }
    void operator()(const sim::NoticeLost&) const { sound(p, "VOICE_MISSION_FAIL", out); }
};

}  // namespace

std::vector<ResultCue> mission_result_voices(const Progression& progression, const sim::ProgressNotice& notice) {
    std::vector<ResultCue> out;
    std::visit(Cues{progression, out}, notice);
    return out;
}

std::vector<ResultCue> collect_result_cues(const Progression& progression, std::span<const sim::ProgressNotice> results) {
    std::vector<ResultCue> cues;
    for (const auto& result : results)
        for (auto& cue : mission_result_voices(progression, result)) cues.push_back(std::move(cue));
    return cues;
}

}  // namespace halvore::world

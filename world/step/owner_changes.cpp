// Phase 13: captured buildings change hands.
#include <algorithm>
#include <array>

#include "world/bases/factory.hpp"
#include "world/bases/research.hpp"
#include "world/mission/mission_step.hpp"
#include "world/play/control.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/step/building_step.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kStringCapture = 5039;
constexpr std::uint32_t kGenerator = 0x80000002, kMine = 0x80000004, kStorage = 0x80000008, kPlant = 0x80000010,
                        kHangar = 0x80000040, kInstitute = 0x80000400;
constexpr std::array<std::uint32_t, 3> kBunkers{0x80010000, 0x80020000, 0x80040000};
constexpr std::array<std::uint32_t, 2> kTowers{0x80100000, 0x80200000};

template <std::size_t N>
bool is_one_of(std::uint32_t word, const std::array<std::uint32_t, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The voice of a building changing from clan `was` to clan `now`; the message goes with every
// capture the player makes.
std::string_view capture_voice(const Play& play, std::optional<std::int64_t> was, std::int64_t now) {
    const std::int64_t p = play.player_clan;
    // Only changes that involve the player have a voice. One between two other clans returns an
    // empty name, which tell_the_mission does not queue.
    if (now != p) return was == p ? "VOICE_BUILD_CAPTURE" : "";
    // A building with no former owner, or one whose clan number is outside the list, gets the same
    // voice as one taken from a clan of kind 3.
    if (!was || *was < 0 || static_cast<std::uint64_t>(*was) >= play.clans.size()) return "VOICE_NBUILD_CAPTURE";
    if (play.clans[static_cast<std::size_t>(*was)].kind == 3) return "VOICE_NBUILD_CAPTURE";
    const auto o = static_cast<std::size_t>(*was);
    // The row is the former owner and the column the new one, so this is how the loser regards the
    // player. A missing entry, or a relation other than 0 or 1, falls through to the general
    // capture voice.
    if (o < play.relations.size() && now >= 0 && static_cast<std::uint64_t>(now) < play.relations[o].size()) {
        const std::uint32_t relation = play.relations[o][static_cast<std::size_t>(now)];
        if (relation == 0) return "VOICE_EBUILD_CAPTURE";
        if (relation == 1) return "VOICE_NBUILD_CAPTURE";
    }
    return "VOICE_BUILD_CAPTURE";
}

// Expects b to be a valid unit index, which apply_capture has checked. The building is relisted
// under its new clan before the former clan's task is reported.
void tell_the_mission(Play& play, std::uint64_t b, std::optional<std::int64_t> was, std::int64_t now) {
    if (!play.progression) return;
    const std::int32_t logical = play.units[b].logical_id;
    sim::relist_entity(play.progression->progress, logical, now);
    // A building nobody owned has no clan whose task could be completed.
    if (was) {
        ScriptBudget budget;
        auto cues = report_fort_task_complete(play, *was, logical, budget);
        play.voice_cues.insert(play.voice_cues.end(), std::make_move_iterator(cues.begin()),
                               std::make_move_iterator(cues.end()));
    }
    const std::string_view voice = capture_voice(play, was, now);
    // The text needs a string table that contains the capture message. If either is absent the
    // text is left out, but the voice below is still queued.
    if (now == play.player_clan && play.progression->strings) {
        const auto text = play.progression->strings->find(kStringCapture);
        if (text != play.progression->strings->end())
            play.voice_cues.push_back(ResultCue{.kind = 0, .text_class = 0, .text = text->second, .voice = {}, .value = {}});
    }
    if (!voice.empty()) queue_voice(play, voice, 1);
}

// The former owner has to be passed in, because the first statement overwrites it and both the
// reservation and the mission report still need it.
void change_owner(Play& play, std::uint64_t b, std::optional<std::int64_t> was, std::int64_t now) {
    play.units[b].clan = now;
    play.reskinned.push_back(b);
    const auto factory = std::find_if(play.factories.begin(), play.factories.end(),
                                      [&](const Factory& f) { return f.target == b; });
    // The cancel is part of the condition and stands before the test of the former owner, so a
    // build is cancelled even in an unowned building. A reservation goes back only if the cancel
    // returns true and the former clan has a count above zero, which keeps the count from dropping
    // below zero.
    if (factory != play.factories.end() && cancel_factory_build(*factory) && was) {
        const auto reserved = play.reserved.find(*was);
        if (reserved != play.reserved.end() && reserved->second > 0) --reserved->second;
    }
    stop_research_centre(play, b);
    tell_the_mission(play, b, was, now);
}

// When play.driving is set it decides alone; the mode stack is consulted only without it.
bool drives_unit(const Play& play, std::uint64_t unit) {
    if (play.driving) return play.driving->target == unit;
    const auto& modes = play.modes;
    return modes.size() >= 2 && modes[0].tag == ModeTag::OnFoot && modes[1].tag == ModeTag::Driving &&
           modes[1].object == unit;
}

// A robot's capture matters here only if the player drives that robot and the building went to the
// player's clan. Any other occupant selects the building and opens the mode that suits its type;
// types not named below are just selected.
void follow_for_the_player(Play& play, const Capture& capture, std::int64_t now) {
    const std::uint64_t b = capture.building;
    const std::uint32_t kind = play.units[b].type_word;
    if (const auto* robot = std::get_if<pod_occupant::Robot>(&capture.who)) {
        if (!drives_unit(play, robot->id) || now != play.player_clan) return;
        select_building(play, b);
        // For these four types the selection goes back to the robot; for the rest it stays on the
        // building.
        if (kind == kGenerator || kind == kMine || kind == kStorage || kind == kHangar) select_robot(play, robot->id);
        return;
    }
    select_building(play, b);
    if (is_one_of(kind, kBunkers)) {
        enter_command_mode(play, b);
    } else if (kind == kPlant || kind == kInstitute) {
        enter_factory_mode(play, b);
    } else if (is_one_of(kind, kTowers)) {
        (void)enter_manual_mode(play, b);
    }
}

}  // namespace

void apply_capture(Play& play, const Capture& capture) {
    const std::uint64_t b = capture.building;
    if (b >= play.units.size()) return;
    // The player's clan is the default, so an occupant that is not a robot captures for the
    // player. A robot captures for its own clan, and one without a clan captures nothing.
    std::int64_t now = play.player_clan;
    if (const auto* robot = std::get_if<pod_occupant::Robot>(&capture.who)) {
        if (robot->id >= play.units.size() || !play.units[robot->id].clan) return;
        now = *play.units[robot->id].clan;
    }
    const std::optional<std::int64_t> was = play.units[b].clan;
    // A capture by the clan that already owns the building changes nothing and announces nothing,
    // but the selection and mode change still follow.
    if (was != now) change_owner(play, b, was, now);
    follow_for_the_player(play, capture, now);
}

// Captures apply in list order, so a second capture of the same building sees the owner the first
// one left. The list is emptied afterwards so that none is applied again.
void owner_changes_phase(Play& play, BuildingStepLists& lists) {
    for (const Capture& capture : lists.captures) apply_capture(play, capture);
    lists.captures.clear();
}

}  // namespace halvore::world

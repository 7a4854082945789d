/*
 * Checks which cues the mission's results screen of texts and voices gets for each progress
 * notice. Each case builds a small progression, with or without the game's string table, and
 * compares the whole list of cues.
 */
#include "world/mission/mission_results.hpp"

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

// Message 4 has a text and a voice, message 5 a voice alone. Without strings the messages keep
// their own texts; only the game's lines for done, failed and repeated are gone.
Progression with_messages(bool strings) {
    Progression p;
    MissionMessage spoken;
    spoken.entry.message_index = 4;
    spoken.entry.info_system = true;
    spoken.text = "Raiders!";
    spoken.voice = "voices/raiders.wav";
    MissionMessage voice_only;
    voice_only.entry.message_index = 5;
    voice_only.voice = "voices/quiet.wav";
    p.messages = {spoken, voice_only};
    if (strings) p.strings = formats::StringTable{{5040, "Done."}, {5041, "Failed."}, {6170, "Again."}};
    return p;
}

TEST(MissionResults, CuesOfEachNotice) {
    struct Case {
        bool strings;
        sim::ProgressNotice notice;
        std::vector<ResultCue> want;
    };
    // The notice's first field tells a first showing from a repeat: {true, 4} gives the message's
    // text and then its voice, {false, 4} only "Again." When the line needed is not in the string
    // table, the list is empty.
    const Case cases[] = {
        {true, sim::NoticeMessage{true, 4},
         {{0, 2, "Raiders!", {}, {}}, {1, 0, {}, "voices/raiders.wav", {}}}},
        {true, sim::NoticeMessage{true, 5}, {{1, 0, {}, "voices/quiet.wav", {}}}},  // no text: the voice alone
        {true, sim::NoticeMessage{true, 9}, {}},                                      // no such message
        {true, sim::NoticeMessage{false, 4}, {{0, 0, "Again.", {}, {}}}},
        {false, sim::NoticeMessage{false, 4}, {}},
        {true, sim::NoticeDone{0}, {{0, 0, "Done.", {}, {}}}},  // no sound configuration: no voice
        {true, sim::NoticeFailed{0}, {{0, 0, "Failed.", {}, {}}}},
        {false, sim::NoticeFailed{0}, {}},
        {true, sim::NoticeWon{}, {}},
        {true, sim::NoticeLost{}, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(mission_result_voices(with_messages(cases[i].strings), cases[i].notice), cases[i].want) << i;
}

}  // namespace
}  // namespace halvore::world

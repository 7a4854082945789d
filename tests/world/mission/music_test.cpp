/*
 * Drives the cd playlist and the mission's ambient sounds with hand-fed clock times and fixed
 * generator states, so every expected pick can be worked out on paper. A playlist call changes the
 * list it is given and returns a MusicChange to act on; no audio plays here, so the tests write
 * end_ms themselves to stand for a track's end. Track arguments are zero-based indexes, while
 * MusicStart and the briefing use numbers from one. The ambient tests write a small game folder,
 * read its mission.cfg into an AmbientMusic and then ask that for picks.
 */
#include "world/mission/music.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/temp_dir.hpp"

#include <cmath>
#include <limits>
#include <set>

namespace halvore::world {
namespace {

using Tracks = std::vector<std::optional<std::filesystem::path>>;

// An absent slot still uses up its number, so {false, true} gives an empty slot followed by
// Track2.ogg. Index and track number therefore stay one apart whatever is missing.
Tracks tracks(std::initializer_list<bool> present) {
    Tracks out;
    int n = 1;
    for (bool p : present) {
        if (p) out.emplace_back("Track" + std::to_string(n) + ".ogg");
        else out.emplace_back(std::nullopt);
        ++n;
    }
    return out;
}

// Gives nullopt for a stop as well as for no change at all. Tests that must tell those two apart
// compare the MusicChange itself.
std::optional<std::uint32_t> started(const MusicChange& change) {
    if (const auto* s = std::get_if<MusicStart>(&change)) return s->number;
    return std::nullopt;
}

struct ChoiceCase {
    const char* name;
    Tracks tracks;
    std::optional<std::uint32_t> first;  // the track number of the first choice
};

TEST(Music, FirstChoiceByTracks) {
    const ChoiceCase cases[] = {
        {"theme opener alone", tracks({true}), 1},
        {"two without the opener", tracks({false, true}), 2},
        {"one without the opener", tracks({false}), std::nullopt},
        {"none", {}, std::nullopt},
        // seed 0: 2531011 >> 16 = 38, 38 mod 3 = 2
        {"three by the seed", tracks({true, true, true}), 3},
    };
    for (const auto& c : cases) {
        Playlist list = make_playlist(c.tracks, 0, true);
        EXPECT_EQ(started(choose_next_track(list, 0)), c.first) << c.name;
    }
}

// With only one playable track the rule against repeats has to give way, or nothing could be
// chosen after the first round.
TEST(Music, SecondOfTwoPlaysEveryTime) {
    Playlist list = make_playlist(tracks({false, true}), 7, true);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(started(choose_next_track(list, 0)), 2u);
        // The choice leaves the end at infinity, so no tick can fall due until a real end time is
        // written into end_ms.
        EXPECT_EQ(list.end_ms, std::numeric_limits<double>::infinity());
    }
}

TEST(Music, RandomPickFollowsTheSeedAndNeverRepeats) {
    Playlist list = make_playlist(tracks({false, true, true, true}), 12345, true);
    // A second copy of the generator, stepped beside the one in the list. Unsigned 32-bit
    // arithmetic wraps, which the sequence relies on.
    std::uint32_t state = 12345;
    std::optional<std::size_t> current;
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 40; ++i) {
        std::size_t d = 0;
        do {
            state = state * 214013u + 2531011u;
            d = ((state >> 16) & 0x7FFFu) % 4;
        } while ((current && d == *current) || d == 0);
        current = d;
        const auto got = started(choose_next_track(list, 0));
        ASSERT_EQ(got, d + 1) << i;
        seen.insert(*got);
    }
    // Equal states show that the list drew exactly as often as the model, refused draws included.
    // A pick that skipped bad values without drawing again would part from it here.
    EXPECT_EQ(list.state, state);
    EXPECT_EQ(seen, (std::set<std::uint32_t>{2, 3, 4}));
}

TEST(Music, TickWaitsTwoSecondsPastTheEnd) {
    Playlist list = make_playlist(tracks({false, true}), 0, true);
    EXPECT_EQ(started(music_tick(list, 0, false)), 2u);  // nothing played yet: due at once
    // The wait is strict: with the end at 1000 a tick at 3000 is exactly two seconds later and
    // still does nothing, while 3000.5 starts the next track.
    list.end_ms = 1000;
    EXPECT_EQ(music_tick(list, 3000, false), MusicChange{});
    EXPECT_EQ(started(music_tick(list, 3000.5, false)), 2u);
}

// The third argument holds the music back. A change that falls due meanwhile is remembered in
// pending, and the first tick without the hold carries it out and clears the flag.
TEST(Music, HoldKeepsTheChangePending) {
    Playlist list = make_playlist(tracks({true, true}), 0, true);
    EXPECT_EQ(music_tick(list, 0, true), MusicChange{});
    EXPECT_TRUE(list.pending);
    EXPECT_EQ(music_tick(list, 10, true), MusicChange{});
    EXPECT_TRUE(started(music_tick(list, 20, false)));
    EXPECT_FALSE(list.pending);
}

TEST(Music, ModeOneRepeatsTheTrack) {
    Playlist list = make_playlist(tracks({true, true, true}), 0, true);
    // Index 1 is track number 2; the last argument is the mode. The tick at 2501 is just past 500
    // + 2000 and starts number 2 again, where a free choice among three tracks would not repeat
    // it.
    EXPECT_EQ(started(play_music_track(list, 1, 1)), 2u);
    list.end_ms = 500;
    EXPECT_EQ(started(music_tick(list, 2501, false)), 2u);
    EXPECT_EQ(list.mode, 1);
    EXPECT_EQ(play_music_track(list, 3, 1), MusicChange{});  // out of range
}

// While the music is off, neither a choice nor a direct request starts anything. Switching to the
// state it is already in changes nothing, so only a real switch yields a start or a stop.
TEST(Music, OffAndOn) {
    Playlist list = make_playlist(tracks({true}), 0, false);
    EXPECT_EQ(choose_next_track(list, 0), MusicChange{});
    EXPECT_EQ(play_music_track(list, 0, 0), MusicChange{});
    EXPECT_EQ(set_music_on(list, false), MusicChange{});
    EXPECT_EQ(started(set_music_on(list, true)), 1u);
    EXPECT_EQ(set_music_on(list, true), MusicChange{});
    // Mode 1 is set by hand to show that switching off also puts the mode back to 0, so a repeated
    // track does not carry over to the next switch on.
    list.mode = 1;
    EXPECT_EQ(set_music_on(list, false), MusicChange{MusicStop{}});
    EXPECT_EQ(list.mode, 0);
}

// An index inside the list is accepted even when its slot is empty: current and playing are
// updated as for a real track, though there is nothing to start.
TEST(Music, AbsentTrackStartsNothingButBecomesCurrent) {
    Playlist list = make_playlist(tracks({true, false}), 0, true);
    EXPECT_EQ(play_music_track(list, 1, 0), MusicChange{});
    EXPECT_EQ(list.current, 1u);
    EXPECT_TRUE(list.playing);
}

// The briefing's track: a number naming an absent or unknown slot plays nothing and is noted once.
TEST(Music, TheBriefingsTrackRepeatsAndAMissingOneIsNoted) {
    // Numbers count from one here. Slot 2 exists but is empty and 9 lies past the end, so both are
    // noted; 0 plays nothing and stays silent.
    const struct {
        std::uint64_t number;
        std::optional<std::uint32_t> started;
        bool noted;
    } cases[] = {{1, 1, false}, {2, std::nullopt, true}, {9, std::nullopt, true}, {0, std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        Playlist list = make_playlist(tracks({true, false}), 0, true);
        testing::internal::CaptureStderr();
        const MusicChange change = play_briefing_track(list, c.number);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started(change), c.started);
        if (c.started) {
            EXPECT_EQ(list.mode, 1);
        }
        EXPECT_EQ(said.empty(), !c.noted) << said;
        if (c.noted) {
            // Comparing the whole captured text, not just a part of it, is what proves the note is
            // written once.
            EXPECT_EQ(said, fmt::format("skipped cd track {}: the briefing's track is not in the game's MUSIC folder\n", c.number));
        }
    }
}

// A mission folder whose mission.cfg names ambient sounds; each value names a file of the game
// folder unless it is one of `missing`.
class Ambient : public ::testing::Test {
protected:
    std::filesystem::path mission(std::vector<std::pair<std::string, std::string>> loop,
                                  std::vector<std::pair<std::string, std::string>> variation) {
        // Runs before the desc entries are added below, since otherwise a file called "resource"
        // would be written too. SOUND/gone.wav is the one value left without a file.
        for (auto* pairs : {&loop, &variation})
            for (const auto& [key, value] : *pairs)
                if (value != "SOUND/gone.wav") dir_.write(value, "RIFF");
        loop.insert(loop.begin(), {"desc", "resource"});
        variation.insert(variation.begin(), {"desc", "resource"});
        dir_.write("MISSIONS/M/mission.cfg",
                   test::write_cfg_text({{"ambient_music_loop", loop}, {"ambient_music_variation", variation}}));
        return dir_.path() / "MISSIONS/M";
    }
    test::TempDir dir_;
};

TEST_F(Ambient, ListsEndAtTheFirstGapAndTheThemeResolvesUnderTheGame) {
    const auto folder = mission({{"THEME", "SOUND/theme.wav"}},
                                {{"DEFAULT_VARIATION1", "SOUND/a.wav"}, {"DEFAULT_VARIATION3", "SOUND/c.wav"},
                                 {"DAY_VARIATION1", "SOUND/d1.wav"}, {"DAY_VARIATION2", "SOUND/gone.wav"},
                                 {"DAY_VARIATION3", "SOUND/d3.wav"}});
    testing::internal::CaptureStderr();
    auto music = ambient_music_config(dir_.path(), folder);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(music) << music.error().report();
    // The variation that names no file is noted, once; a missing key is the list's end, not a fault.
    EXPECT_EQ(said, "skipped SOUND/gone.wav: the DAY_VARIATION2 of mission.cfg's ambient_music_variation is not in the "
                    "game folder\n");
    ASSERT_TRUE(music->theme);
    EXPECT_EQ(music->theme->value, "SOUND/theme.wav");
    EXPECT_TRUE(std::filesystem::is_regular_file(music->theme->path));
    ASSERT_EQ(music->default_tracks.size(), 1u);  // 2 is missing: 3 is never reached
    ASSERT_EQ(music->day_tracks.size(), 1u);      // 2 names no file
    EXPECT_TRUE(music->night_tracks.empty());
    // Day keys but no night ones: at night nothing plays, the default list is not taken.
    EXPECT_FALSE(next_ambient_track(*music, 1.0, true));
    EXPECT_FALSE(music->current);
    // The time is far beyond any gap between changes, so the day pick is due whatever the night
    // call did to the next change time.
    const auto day = next_ambient_track(*music, 1e9, false);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->value, "SOUND/d1.wav");

    // Without a mission.cfg: empty lists, no error.
    auto none = ambient_music_config(dir_.path(), dir_.path() / "nowhere");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->theme);
    EXPECT_TRUE(none->default_tracks.empty());
}

TEST_F(Ambient, ChangesComeTenToNineteenSecondsApartAndNeverRepeatAPick) {
    const auto folder = mission({}, {{"DEFAULT_VARIATION1", "SOUND/a.wav"},
                                     {"DEFAULT_VARIATION2", "SOUND/b.wav"},
                                     {"DEFAULT_VARIATION3", "SOUND/c.wav"}});
    auto music = ambient_music_config(dir_.path(), folder);
    ASSERT_TRUE(music);
    EXPECT_FALSE(music->theme);
    music->state = 12345;
    double now = 1.0;
    std::optional<std::string> last;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto pick = next_ambient_track(*music, now, false);
        ASSERT_TRUE(pick);
        // In the first round last is empty, and an empty optional differs from every string, so
        // the check passes without a special case.
        EXPECT_NE(pick->value, last);
        last = pick->value;
        seen.insert(pick->value);
        const double gap = music->next_change_ms - now;
        EXPECT_GE(gap, 10000.0);
        EXPECT_LE(gap, 19000.0);
        // Gaps are whole seconds. All times here are whole milliseconds small enough for a double
        // to hold exactly, so comparing the remainder with 0.0 is sound.
        EXPECT_EQ(std::fmod(gap, 1000.0), 0.0);
        EXPECT_FALSE(next_ambient_track(*music, music->next_change_ms, false));  // not yet due
        // A change is due only after next_change_ms, not at it, hence the extra millisecond.
        now = music->next_change_ms + 1.0;
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(AmbientChoice, TheFirstPicksFollowTheGenerator) {
    // From 0xACE1 and 0x1234: h = (0x159C2 ^ 0x1234 ^ 0x091A) & 0xFFFF = 0x42EC, 17132 mod 3 = 2.
    AmbientMusic music;
    music.default_tracks = {{"a", "a"}, {"b", "b"}, {"c", "c"}};
    const auto first = next_ambient_track(music, 1.0, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value, "c");
    // Both halves of the generator move on. bits_b takes h itself, and bits_a the value before the
    // last term is mixed in: 0x159C2 ^ 0x1234 = 0x14BF6, cut to 16 bits is 0x4BF6.
    EXPECT_EQ(music.bits_b, 0x42EC);
    EXPECT_EQ(music.bits_a, 0x4BF6);
}

}  // namespace
}  // namespace halvore::world

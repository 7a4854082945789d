#include "world/mission/music.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace halvore::world {
namespace {

using Tracks = std::vector<std::optional<std::filesystem::path>>;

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

TEST(Music, SecondOfTwoPlaysEveryTime) {
    Playlist list = make_playlist(tracks({false, true}), 7, true);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(started(choose_next_track(list, 0)), 2u);
        EXPECT_EQ(list.end_ms, std::numeric_limits<double>::infinity());
    }
}

TEST(Music, RandomPickFollowsTheSeedAndNeverRepeats) {
    Playlist list = make_playlist(tracks({false, true, true, true}), 12345, true);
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
    EXPECT_EQ(list.state, state);
    EXPECT_EQ(seen, (std::set<std::uint32_t>{2, 3, 4}));
}

TEST(Music, TickWaitsTwoSecondsPastTheEnd) {
    Playlist list = make_playlist(tracks({false, true}), 0, true);
    EXPECT_EQ(started(music_tick(list, 0, false)), 2u);  // nothing played yet: due at once
    list.end_ms = 1000;
    EXPECT_EQ(music_tick(list, 3000, false), MusicChange{});
    EXPECT_EQ(started(music_tick(list, 3000.5, false)), 2u);
}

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
    EXPECT_EQ(started(play_music_track(list, 1, 1)), 2u);
    list.end_ms = 500;
    EXPECT_EQ(started(music_tick(list, 2501, false)), 2u);
    EXPECT_EQ(list.mode, 1);
    EXPECT_EQ(play_music_track(list, 3, 1), MusicChange{});  // out of range
}

TEST(Music, OffAndOn) {
    Playlist list = make_playlist(tracks({true}), 0, false);
    EXPECT_EQ(choose_next_track(list, 0), MusicChange{});
    EXPECT_EQ(play_music_track(list, 0, 0), MusicChange{});
    EXPECT_EQ(set_music_on(list, false), MusicChange{});
    EXPECT_EQ(started(set_music_on(list, true)), 1u);
    EXPECT_EQ(set_music_on(list, true), MusicChange{});
    list.mode = 1;
    EXPECT_EQ(set_music_on(list, false), MusicChange{MusicStop{}});
    EXPECT_EQ(list.mode, 0);
}

TEST(Music, AbsentTrackStartsNothingButBecomesCurrent) {
    Playlist list = make_playlist(tracks({true, false}), 0, true);
    EXPECT_EQ(play_music_track(list, 1, 0), MusicChange{});
    EXPECT_EQ(list.current, 1u);
    EXPECT_TRUE(list.playing);
}

}  // namespace
}  // namespace halvore::world

#pragma once
// The music playlist: the game's numbered MUSIC tracks played one after another in a random order
// that never repeats the track just played, or one track again and again (mode 1). The caller
// feeds it the time, plays what it asks for and then records when that track ends.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace halvore::world {

struct Playlist {
    std::vector<std::optional<std::filesystem::path>> tracks;  // index i: track number i + 1
    std::optional<std::size_t> current;
    bool playing = false;
    double end_ms = 0;  // on the caller's clock; +infinity from a start until the caller sets it
    std::uint32_t state = 0;
    bool has_first = false;
    bool on = true;
    std::uint8_t mode = 0;  // 1: the current track is repeated when it ends
    bool pending = false;   // a change of track waits for the hold to end
};
// The menus' and missions' CD music is this playlist.
using CdMusic = Playlist;

struct MusicStop {
    bool operator==(const MusicStop&) const = default;
};
struct MusicStart {
    std::filesystem::path path;
    std::uint32_t number = 0;  // the track's number, index + 1
    std::uint8_t mode = 0;
    bool operator==(const MusicStart&) const = default;
};
// What the playlist asks of the caller: nothing, stop the music, or start a track.
using MusicChange = std::variant<std::monostate, MusicStop, MusicStart>;

Playlist make_playlist(std::vector<std::optional<std::filesystem::path>> tracks, std::uint32_t seed, bool on);
// The playlist of the game's MUSIC folder.
Playlist new_cd_music(const std::filesystem::path& game_folder, std::uint32_t seed, bool on);

MusicChange play_music_track(Playlist& list, std::size_t index, std::uint8_t mode);
MusicChange choose_next_track(Playlist& list, std::uint8_t mode);
// `hold` keeps a due change waiting (a briefing runs).
MusicChange music_tick(Playlist& list, double now_ms, bool hold);
MusicChange set_music_on(Playlist& list, bool on);

}  // namespace halvore::world

#pragma once
// The music playlist: the game's numbered MUSIC tracks played one after another in a random order
// that never repeats the track just played, or one track again and again (mode 1). The caller
// feeds it the time, plays what it asks for and then records when that track ends.
//
// A mission's ambient music: the theme of mission.cfg's "ambient_music_loop" and its variations
// ("ambient_music_variation"), one picked every 10 to 19 seconds from the day or the night list
// (or the default list when the mission has neither).
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/texttable.hpp"
#include "platform/error.hpp"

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
// The briefing's track `number` (1 for the first), repeated; a number that names no file of the
// list plays nothing and is noted in the log.
MusicChange play_briefing_track(Playlist& list, std::uint64_t number);
// `hold` keeps a due change waiting (a briefing runs).
MusicChange music_tick(Playlist& list, double now_ms, bool hold);
MusicChange set_music_on(Playlist& list, bool on);

// A sound that mission.cfg names: the file found under the game folder and the value as written.
struct AmbientEntry {
    std::filesystem::path path;
    std::string value;
    bool operator==(const AmbientEntry&) const = default;
};

struct AmbientMusic {
    std::optional<AmbientEntry> theme;
    std::vector<AmbientEntry> default_tracks, day_tracks, night_tracks;
    std::optional<std::size_t> current;  // into the list last used
    double next_change_ms = 0.0;
    std::uint16_t bits_a = 0xACE1, bits_b = 0x1234;  // the choice generator
    std::uint32_t state = 0;                         // the timing generator
};

// The entry's keys prefix + "VARIATION" + n for n = 1, 2, ..., each with the file its value names
// under the game folder; the list ends at the first key that is missing or names no file.
std::vector<AmbientEntry> collect_music_variations(const std::filesystem::path& game_folder,
                                                   const formats::ResourceEntry& entry, std::string_view prefix);

// The lists of the mission folder's mission.cfg (empty without one); its read error otherwise.
platform::Result<AmbientMusic> ambient_music_config(const std::filesystem::path& game_folder,
                                                    const std::filesystem::path& mission_folder);
// The variation to play now, when a change is due (`now_ms` past the next change).
std::optional<AmbientEntry> next_ambient_track(AmbientMusic& music, double now_ms, bool night);

}  // namespace halvore::world

#include "world/mission/music.hpp"

#include <utility>

#include "world/keys/settings.hpp"

namespace halvore::world {

namespace {

MusicChange start_track(Playlist& list, std::size_t index, std::uint8_t mode) {
    list.current = index;
    list.mode = mode;
    list.pending = false;
    list.playing = true;
    list.end_ms = std::numeric_limits<double>::infinity();
    if (index >= list.tracks.size() || !list.tracks[index]) return std::monostate{};
    return MusicStart{*list.tracks[index], static_cast<std::uint32_t>(index + 1), mode};
}

}  // namespace

Playlist make_playlist(std::vector<std::optional<std::filesystem::path>> tracks, std::uint32_t seed, bool on) {
    Playlist list;
    list.has_first = !tracks.empty() && tracks.front().has_value();
    list.tracks = std::move(tracks);
    list.state = seed;
    list.on = on;
    return list;
}

Playlist new_cd_music(const std::filesystem::path& game_folder, std::uint32_t seed, bool on) {
    return make_playlist(music_folder_tracks(game_folder), seed, on);
}

MusicChange play_music_track(Playlist& list, std::size_t index, std::uint8_t mode) {
    if (!list.on || index >= list.tracks.size()) return std::monostate{};
    return start_track(list, index, mode);
}

MusicChange choose_next_track(Playlist& list, std::uint8_t mode) {
    if (!list.on) return std::monostate{};
    const std::size_t n = list.tracks.size();
    if (n == 1 && list.has_first) return start_track(list, 0, mode);
    if (n == 2 && !list.has_first) return start_track(list, 1, mode);
    if (n < 2) return std::monostate{};
    // n >= 2 with the first track there (or n > 2), so some track always qualifies.
    std::size_t d = 0;
    do {
        list.state = list.state * 214013u + 2531011u;
        d = (list.state >> 16) & 0x7FFFu;
        if (d >= n) d %= n;
    } while ((list.current && d == *list.current) || (d == 0 && !list.has_first));
    return start_track(list, d, mode);
}

MusicChange music_tick(Playlist& list, double now_ms, bool hold) {
    if (list.pending) return hold ? MusicChange{} : choose_next_track(list, 0);
    const bool due = !list.playing || now_ms > list.end_ms + 2000.0;
    if (!due) return std::monostate{};
    if (list.mode != 1 || !list.current) {
        list.pending = true;
        return hold ? MusicChange{} : choose_next_track(list, 0);
    }
    if (list.on && *list.current < list.tracks.size()) return start_track(list, *list.current, 1);
    return std::monostate{};
}

MusicChange set_music_on(Playlist& list, bool on) {
    if (list.on == on) return std::monostate{};
    list.on = on;
    if (on) return choose_next_track(list, 0);
    list.mode = 0;
    return MusicStop{};
}

}  // namespace halvore::world

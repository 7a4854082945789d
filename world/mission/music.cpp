/*
 * Decides what music should play and leaves the playing to the caller. For the playlist, each call
 * returns a change to carry out, and the caller must write the end time back after a start, or the
 * next track never comes due. Track choice, repeats and the on switch share the one Playlist state
 * and meet in a single start function. Ambient music is separate: its lists are read from
 * mission.cfg, and a pick is made whenever its own timer runs out.
 */
#include "world/mission/music.hpp"

#include <utility>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/texttable.hpp"
#include "world/keys/settings.hpp"
#include "world/mission/mission_files.hpp"

namespace halvore::world {

namespace {

// Every start goes through here, so a waiting change is cleared and the state is consistent before
// the caller hears of it.
MusicChange start_track(Playlist& list, std::size_t index, std::uint8_t mode) {
    list.current = index;
    list.mode = mode;
    list.pending = false;
    list.playing = true;
    // An infinite end keeps music_tick from finding the track due until the caller records its
    // real end.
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

MusicChange play_briefing_track(Playlist& list, std::uint64_t number) {
    // Zero must leave before number - 1, which would wrap to a huge index. Number 3 is index 2.
    if (number == 0) return std::monostate{};
    if (number > list.tracks.size() || !list.tracks[number - 1])
        formats::log_skipped(fmt::format("cd track {}", number), "the briefing's track is not in the game's MUSIC folder");
    return play_music_track(list, static_cast<std::size_t>(number - 1), 1);
}

MusicChange choose_next_track(Playlist& list, std::uint8_t mode) {
    if (!list.on) return std::monostate{};
    const std::size_t n = list.tracks.size();
    // With a single playable candidate the draw below could not avoid the current track and would
    // never end, so that track is simply started again.
    if (n == 1 && list.has_first) return start_track(list, 0, mode);
    if (n == 2 && !list.has_first) return start_track(list, 1, mode);
    if (n < 2) return std::monostate{};
    // n >= 2 with the first track there (or n > 2), so some track always qualifies.
    std::size_t d = 0;
    do {
        // The draw takes 15 bits above the low 16. From state 1 the new state is 2745024, which
        // gives 41, and with 12 tracks index 5. Rejected draws advance the state too.
        list.state = list.state * 214013u + 2531011u;
        d = (list.state >> 16) & 0x7FFFu;
        if (d >= n) d %= n;
    } while ((list.current && d == *list.current) || (d == 0 && !list.has_first));
    return start_track(list, d, mode);
}

MusicChange music_tick(Playlist& list, double now_ms, bool hold) {
    // A waiting change is tried on each tick once the hold ends; while the music is off it stays
    // waiting.
    if (list.pending) return hold ? MusicChange{} : choose_next_track(list, 0);
    // Two seconds of silence follow a track: with an end at 60000 the next is due only after
    // 62000.
    const bool due = !list.playing || now_ms > list.end_ms + 2000.0;
    if (!due) return std::monostate{};
    if (list.mode != 1 || !list.current) {
        // Set before choosing, so a hold or switched-off music leaves the change waiting;
        // start_track clears it.
        list.pending = true;
        return hold ? MusicChange{} : choose_next_track(list, 0);
    }
    // The hold delays only a change of track, so a repeated one starts again even while a briefing
    // runs.
    if (list.on && *list.current < list.tracks.size()) return start_track(list, *list.current, 1);
    return std::monostate{};
}

MusicChange set_music_on(Playlist& list, bool on) {
    // Setting the same value again must not restart the music.
    if (list.on == on) return std::monostate{};
    list.on = on;
    if (on) return choose_next_track(list, 0);
    // Dropping the repeat mode means that switching on later goes on with random tracks.
    list.mode = 0;
    return MusicStop{};
}

namespace {

// The first entry of that name wins. The pointer is into `entries`, so it lasts only as long as
// that vector.
const formats::ResourceEntry* first_named(const std::vector<formats::ResourceEntry>& entries, std::string_view name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

std::optional<AmbientEntry> ambient_entry(const std::filesystem::path& game_folder, const formats::ResourceEntry& entry,
                                          std::string_view key) {
    const auto value = formats::resource_value(entry, key);
    // A missing key is normal and goes unlogged, as it is also how a list of variations ends; only
    // a named file that cannot be found is logged.
    if (!value) return std::nullopt;
    auto path = resolve_named_game_file(game_folder, *value);
    if (!path) {
        // The mission plays on without it; the configuration is read once a mission start.
        formats::log_skipped(*value, fmt::format("the {} of mission.cfg's {} is not in the game folder", key, entry.name));
        return std::nullopt;
    }
    return AmbientEntry{std::move(*path), std::string(*value)};
}

// One step of the choice generator: the new pair and the raw pick.
std::uint16_t choice_step(AmbientMusic& m, std::uint16_t& next_a) {
    // The pair itself is left alone; the caller stores next_a and the pick as the new bits. From
    // 0xACE1 and 0x1234, next_a is 0x4BF6 and the pick 0x42EC.
    const unsigned a2 = 2u * m.bits_a;
    next_a = static_cast<std::uint16_t>((a2 ^ m.bits_b) & 0xFFFFu);
    return static_cast<std::uint16_t>((a2 ^ m.bits_b ^ (m.bits_b >> 1)) & 0xFFFFu);
}

}  // namespace

std::vector<AmbientEntry> collect_music_variations(const std::filesystem::path& game_folder,
                                                   const formats::ResourceEntry& entry, std::string_view prefix) {
    // Each key is one the entry holds, so the walk ends within its key count.
    std::vector<AmbientEntry> out;
    for (std::size_t n = 1;; ++n) {
        // With the prefix "DAY_" the keys run DAY_VARIATION1, DAY_VARIATION2 and so on; a gap
        // hides every later number.
        auto found = ambient_entry(game_folder, entry, std::string(prefix) + "VARIATION" + std::to_string(n));
        if (!found) break;
        out.push_back(std::move(*found));
    }
    return out;
}

platform::Result<AmbientMusic> ambient_music_config(const std::filesystem::path& game_folder,
                                                    const std::filesystem::path& mission_folder) {
    HV_TRY_ASSIGN(const std::vector<formats::ResourceEntry> entries,
                  cfg_file_resources(formats::resolve_game_path(mission_folder, "mission.cfg")));
    AmbientMusic music;
    if (const auto* loop = first_named(entries, "ambient_music_loop")) music.theme = ambient_entry(game_folder, *loop, "THEME");
    if (const auto* variation = first_named(entries, "ambient_music_variation")) {
        const std::pair<const char*, std::vector<AmbientEntry>*> lists[] = {
            {"DEFAULT_", &music.default_tracks}, {"DAY_", &music.day_tracks}, {"NIGHT_", &music.night_tracks}};
        for (const auto& [prefix, list] : lists) *list = collect_music_variations(game_folder, *variation, prefix);
    }
    return music;
}

std::optional<AmbientEntry> next_ambient_track(AmbientMusic& music, double now_ms, bool night) {
    if (now_ms <= music.next_change_ms) return std::nullopt;
    music.state = music.state * 214013u + 2531011u;
    // The delay is set before the list is looked at, so an empty list also waits its turn. From
    // state 0 the draw is 38, giving 8 seconds on top of 10.
    music.next_change_ms = now_ms + static_cast<double>(((music.state >> 16) & 0x7FFFu) % 10u) * 1000.0 + 10000.0;
    // One filled day or night list rules out the default list: a mission with only day tracks has
    // no variation at night.
    const bool day_or_night = !music.day_tracks.empty() || !music.night_tracks.empty();
    const std::vector<AmbientEntry>& list =
        day_or_night ? (night ? music.night_tracks : music.day_tracks) : music.default_tracks;
    const std::size_t n = list.size();
    if (n == 0) {
        music.current.reset();
        return std::nullopt;
    }
    std::size_t index = 0;
    // A single track is always index 0 and may repeat; the choice generator is left untouched.
    if (n > 1) {
        std::uint16_t next_a = 0;
        std::uint16_t h = choice_step(music, next_a);
        // The first pick 0x42EC is 17132, so with 5 tracks the index is 2.
        index = h < n ? h : h % n;
        // The generator's period is far longer than any run of one pick; the bound only keeps a
        // degenerate list length from looping for ever.
        for (std::uint32_t tries = 0; music.current && index == *music.current && tries < 65536; ++tries) {
            // A rejected pick still has to be stored, or the next step would give the same pick
            // again.
            music.bits_a = next_a;
            music.bits_b = h;
            h = choice_step(music, next_a);
            index = h < n ? h : h % n;
        }
        music.bits_a = next_a;
        music.bits_b = h;
    }
    // Only the index is remembered, so after a change between day and night the same position in
    // the other list is avoided too.
    music.current = index;
    return list[index];
}

}  // namespace halvore::world

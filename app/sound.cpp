/*
 * Opens the game's sound bank, starts the audio engine with an effects and a music track, and
 * turns cues, voices, ambient loops and music into mixer calls. SoundSystem holds the state shared
 * by these functions: the handles of playing sounds, the voice queue and two caches of decoded
 * sounds. Cue sounds are found again by their key, so a Loop cue has to come before the Move and
 * Stop cues meant for it. Voices play one at a time, and next_voice has to be called repeatedly
 * for the queue to move on. A sound that cannot be loaded is skipped and the rest carries on.
 */
#include "app/sound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "formats/notices.hpp"
#include "platform/text.hpp"

namespace halvore::app {

namespace {

using platform::kSilenceDb;
using platform::PlaySettings;
using platform::SharedSound;

// At least -60 dB; NaN is silence too.
float floored(float db) { return db > kSilenceDb ? db : kSilenceDb; }

// The test on the inverse catches every bad length: zero gives infinity, an infinite length gives
// 0 and NaN fails the comparison, so all of them end as the zero vector.
glm::vec3 normalised_or_zero(glm::vec3 v) {
    const float inv = 1.0f / glm::length(v);
    if (!(std::isfinite(inv) && inv > 0.0f)) return glm::vec3(0.0f);
    return v * inv;
}

}  // namespace

// The bytes are copied into a vector of their own because the archive is closed when the function
// returns.
platform::Result<std::vector<std::uint8_t>> read_archive_member(const SoundFileRef& ref) {
    auto archive = formats::open_vtar_archive(ref.archive);
    if (!archive) return std::unexpected(archive.error().to_error());
    auto bytes = formats::vtar_member_by_name(*archive, ref.member);
    if (!bytes) return std::unexpected(bytes.error().to_error());
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Turns a 0 to 100 setting into decibels: 100 gives 0 dB, 50 about -6 dB and 10 gives -20 dB.
// Values above 100 count as 100, and 0, whose logarithm is minus infinity, is raised to the
// silence floor.
float track_level(std::uint32_t volume) {
    const float v = static_cast<float>(std::min<std::uint32_t>(volume, 100)) / 100.0f;
    return floored(20.0f * std::log10(v));
}

// Full level up to `near`, then a fall of about 6 dB for each doubling of the distance, and
// silence past `far`. With near 10 and far 100, a distance of 20 gives about -6 dB and 100 gives
// -20 dB. A `near` of 0 or less makes the ratio 0 for a positive distance, which ends at the
// floor.
float cue_level(float dist, float near, float far) {
    if (dist > far) return kSilenceDb;
    if (dist <= near) return 0.0f;
    const float n = std::max(near, 0.0f);
    return floored(20.0f * std::log10(n / ((dist - n) + n)));
}

// Takes the part along `up` out of the offset, so height does not affect the pan, and measures the
// rest against `right`. With right (1,0,0) and up (0,1,0), an offset of (3,5,4) flattens to
// (3,0,4) and pans 0.6. A sound straight overhead flattens to zero and stays centred.
float cue_pan(glm::vec3 d, glm::vec3 right, glm::vec3 up) {
    const glm::vec3 u = normalised_or_zero(up);
    const glm::vec3 h = d - glm::dot(d, u) * u;
    const float pan = glm::dot(normalised_or_zero(right), normalised_or_zero(h));
    return std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
}

std::optional<SoundSystem> load_sound_bank(const std::filesystem::path& game_folder) {
    return load_sound_bank(game_folder, [] { return AudioEngine::start(); });
}

// The bank is opened before the engine is started, so a game without a usable bank starts no
// engine. Each failure gives a notice and an empty result, which callers take as running without
// sound.
std::optional<SoundSystem> load_sound_bank(const std::filesystem::path& game_folder, const EngineStarter& start) {
    const auto path = formats::resolve_game_path(game_folder, "sounds.lib");
    if (!path) {
        formats::notice_no_sound_bank("the game has no sounds.lib");
        return std::nullopt;
    }
    auto bank = formats::open_vtar_archive(*path);
    if (!bank) {
        formats::notice_no_sound_bank(bank.error().to_string());
        return std::nullopt;
    }
    auto engine = start();
    if (!engine) {
        formats::notice_no_sound(engine.error().one_line());
        return std::nullopt;
    }
    auto effects = (*engine)->mixer().add_track();
    // When the first track failed, its error is copied and no second track is asked for; the
    // notice below then reports whichever track failed.
    auto music = effects ? (*engine)->mixer().add_track() : effects;
    if (!effects || !music) {
        formats::notice_no_sound((effects ? music : effects).error().one_line());
        return std::nullopt;
    }
    SoundSystem sound;
    sound.bank = std::move(*bank);
    sound.engine = std::move(*engine);
    sound.effects_track = *effects;
    sound.music_track = *music;
    set_track_volumes(sound, world::read_game_settings(game_folder));
    return sound;
}

std::optional<SoundSystem> open_sound_system(const Options& options, const std::filesystem::path& game_folder) {
    // Returns before the bank is looked for, so a silent run gives no notice about missing sound.
    if (options.silent) return std::nullopt;
    auto sound = load_sound_bank(game_folder);
    if (sound) sound->trace = options.trace;
    return sound;
}

void set_track_volumes(SoundSystem& sound, const world::GameSettings& settings) {
    sound.mixer().set_track_volume(sound.effects_track, track_level(settings.sfx_volume), kChangeSeconds);
    sound.mixer().set_track_volume(sound.music_track, track_level(settings.music_volume), kChangeSeconds);
}

void play_step_sounds(SoundSystem& sound, const sim::Cue& cue, glm::vec3 eye, glm::vec3 right, glm::vec3 up) {
    auto& mixer = sound.mixer();
    const glm::vec3 d = cue.position - eye;
    const float dist = glm::length(d);
    // Computed for all cue kinds, but a Stop cue uses none of it and needs only its key.
    const bool beyond = dist > cue.far;
    const float level = cue_level(dist, cue.near, cue.far);
    const float pan = cue_pan(d, right, up);
    switch (cue.kind) {
        case sim::CueKind::Once: {
            // An earlier one-shot with the same key is stopped first, even if the new one then
            // turns out to be too far away to start.
            if (auto it = sound.one_shots.find(cue.key); it != sound.one_shots.end()) {
                mixer.stop(it->second, kStopSeconds);
                sound.one_shots.erase(it);
            }
            if (beyond) return;
            SharedSound s = bank_sound(sound, cue.sound);
            if (!s) return;
            if (auto h = mixer.play(sound.effects_track, std::move(s), PlaySettings{level, pan, false}))
                sound.one_shots[cue.key] = *h;
            return;
        }
        case sim::CueKind::Loop: {
            SharedSound s = bank_sound(sound, cue.sound);
            if (!s) return;
            auto h = mixer.play(sound.effects_track, std::move(s), PlaySettings{level, pan, true});
            if (!h) return;
            // A loop out of range is still started and then paused, so that its handle exists and
            // a later Move can resume it.
            if (beyond) mixer.pause(*h, kStopSeconds);
            sound.loops[cue.key] = *h;
            return;
        }
        case sim::CueKind::Stop:
            if (auto it = sound.loops.find(cue.key); it != sound.loops.end()) {
                mixer.stop(it->second, kStopSeconds);
                sound.loops.erase(it);
            }
            return;
        case sim::CueKind::Move: {
            // Loops and one-shots differ out of range: a loop is paused and comes back when it is
            // near again, while a one-shot is stopped and forgotten.
            if (auto it = sound.loops.find(cue.key); it != sound.loops.end()) {
                if (beyond) {
                    mixer.pause(it->second, kStopSeconds);
                } else {
                    mixer.set_volume(it->second, level, kChangeSeconds);
                    mixer.set_pan(it->second, pan, kChangeSeconds);
                    mixer.resume(it->second, kStopSeconds);
                }
            }
            if (auto it = sound.one_shots.find(cue.key); it != sound.one_shots.end()) {
                // A one-shot that has played out is dropped here, so no volume or pan change is
                // sent to it.
                if (mixer.finished(it->second)) {
                    sound.one_shots.erase(it);
                } else if (beyond) {
                    mixer.stop(it->second, kStopSeconds);
                    sound.one_shots.erase(it);
                } else {
                    mixer.set_volume(it->second, level, kChangeSeconds);
                    mixer.set_pan(it->second, pan, kChangeSeconds);
                }
            }
            return;
        }
    }
}

void set_ambient_loop(SoundSystem& sound, const std::optional<std::pair<std::string, float>>& loop) {
    auto& mixer = sound.mixer();
    if (!loop) {
        if (sound.ambient) mixer.stop(sound.ambient->second, kStopSeconds);
        sound.ambient.reset();
        return;
    }
    const float level = floored(loop->second);
    // The same name only changes the level, so repeated calls do not restart the loop from its
    // beginning.
    if (sound.ambient && sound.ambient->first == loop->first) {
        mixer.set_volume(sound.ambient->second, level, kChangeSeconds);
        return;
    }
    if (sound.ambient) mixer.stop(sound.ambient->second, kStopSeconds);
    sound.ambient.reset();
    SharedSound s = bank_sound(sound, loop->first);
    if (!s) return;
    // The name is remembered only once the loop plays; after a failure `ambient` stays empty and
    // the next call tries again.
    if (auto h = mixer.play(sound.effects_track, std::move(s), PlaySettings{level, 0.0f, true}))
        sound.ambient.emplace(loop->first, *h);
}

// Works on the two tracks and leaves the handles and the voice queue as they are, so playback
// picks up from the same state.
void pause_sounds(SoundSystem& sound, bool paused) {
    for (auto track : {sound.effects_track, sound.music_track}) {
        if (paused)
            sound.mixer().pause_track(track, kStopSeconds);
        else
            sound.mixer().resume_track(track, kStopSeconds);
    }
}

std::string sound_file_name(const SoundFileRef& ref) {
    if (!ref.member.empty()) return ref.member;
    return std::filesystem::path(ref.archive).filename().string();
}

// next_voice runs even when this sound did not load, so voices already waiting still get their
// turn.
void queue_voice_sound(SoundSystem& sound, const SoundFileRef& ref) {
    if (SharedSound s = load_game_sound(sound, ref)) sound.voice_queue.push_back({sound_file_name(ref), std::move(s)});
    next_voice(sound);
}

// Starts at most one voice per call, and none while the current one is playing. A voice that fails
// to start is already off the queue, so the next call goes on to the one after it.
void next_voice(SoundSystem& sound) {
    if (sound.current_voice && !sound.mixer().finished(*sound.current_voice)) return;
    if (sound.voice_queue.empty()) return;
    QueuedVoice voice = std::move(sound.voice_queue.front());
    sound.voice_queue.pop_front();
    sound.current_voice = sound.mixer().play(sound.effects_track, std::move(voice.sound), PlaySettings{});
    if (sound.trace && sound.current_voice) fmt::print(stderr, "sound: voice {}\n", voice.name);
}

void stop_voices(SoundSystem& sound) {
    // The queue is emptied along with the current voice; otherwise the next call of next_voice
    // would start a waiting one.
    sound.voice_queue.clear();
    if (sound.current_voice) sound.mixer().stop(*std::exchange(sound.current_voice, std::nullopt), kStopSeconds);
}

// The handle is not kept, so stop_voices and the cue code do not reach this sound; it follows only
// the effects track's volume and pause.
void play_sound_once(SoundSystem& sound, const SoundFileRef& ref) {
    SharedSound s = load_game_sound(sound, ref);
    if (!s) return;
    const bool played = sound.mixer().play(sound.effects_track, std::move(s), PlaySettings{}).has_value();
    if (sound.trace && played) fmt::print(stderr, "sound: once {}\n", sound_file_name(ref));
}

// Loops at full level on the effects track, again without keeping the handle.
void play_theme_loop(SoundSystem& sound, const SoundFileRef& ref) {
    if (SharedSound s = load_game_sound(sound, ref))
        sound.mixer().play(sound.effects_track, std::move(s), PlaySettings{0.0f, 0.0f, true});
}

// Returns the track's length in milliseconds, nothing when no track was asked for, and 0 when one
// was asked for but could not be played. The old track is stopped first, so a failed start leaves
// silence.
std::optional<double> start_music(SoundSystem& sound, const std::optional<std::filesystem::path>& path) {
    if (sound.music) sound.mixer().stop(*sound.music, kStopSeconds);
    sound.music.reset();
    if (!path) return std::nullopt;
    auto stream = SoundStream::open(*path);
    if (!stream) {
        formats::log_fault(fmt::format("no music: {}", stream.error().one_line()));
        return 0.0;
    }
    // Frames and rate are read before the stream is moved into the mixer. Whole seconds and the
    // remainder are worked out apart in integers: 120,000 frames at 48,000 per second are 2 s and
    // 500,000,000 ns, which makes 2500 ms.
    const std::uint64_t frames = (*stream)->frames();
    const std::uint64_t rate = (*stream)->rate();
    const std::uint64_t seconds = frames / rate;
    const std::uint64_t nanos = (frames % rate) * 1'000'000'000u / rate;
    const double length_ms = (static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9) * 1000.0;
    auto h = sound.mixer().play_stream(sound.music_track, std::move(*stream), PlaySettings{});
    if (!h) return 0.0;
    sound.music = *h;
    return length_ms;
}

// Names differing only in ASCII case share one cache entry.
SharedSound bank_sound(SoundSystem& sound, std::string_view name) {
    std::string key = platform::ascii_lower(name);
    if (auto it = sound.bank_cache.find(key); it != sound.bank_cache.end()) return it->second;
    SharedSound decoded;
    if (const formats::VtarEntry* entry = formats::find_vtar_entry(sound.bank, name)) {
        if (auto bytes = formats::vtar_entry_data(sound.bank, *entry)) {
            if (auto d = decode_sound(*bytes)) decoded = std::move(*d);
        }
    }
    // Failures are cached too, as an empty sound, so a missing or undecodable name is tried once
    // and callers must test the result.
    sound.bank_cache.emplace(std::move(key), decoded);
    return decoded;
}

// Like bank_sound, but for sounds outside the opened bank. The key joins archive path, flag and
// lower-cased member, so equal member names in two archives stay apart.
SharedSound load_game_sound(SoundSystem& sound, const SoundFileRef& ref) {
    SoundSystem::FileKey key{ref.archive, ref.flag, platform::ascii_lower(ref.member)};
    if (auto it = sound.file_cache.find(key); it != sound.file_cache.end()) return it->second;
    SharedSound decoded;
    // A reference without a member names a loose file.
    auto bytes = ref.member.empty() ? platform::read_file(ref.archive, kMaxLooseSoundBytes) : read_archive_member(ref);
    if (bytes) {
        if (auto d = decode_sound(*bytes)) decoded = std::move(*d);
    }
    // An unreadable file is remembered as an empty sound as well, and is not read again while this
    // SoundSystem lives.
    sound.file_cache.emplace(std::move(key), decoded);
    return decoded;
}

}  // namespace halvore::app

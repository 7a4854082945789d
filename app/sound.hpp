#pragma once
// The program's sound: the world's cues placed around the listener, one ambient loop, queued
// voices, interface sounds and a mission's theme on the effects track, and music streamed from
// files on the music track.
//
// The engine does no spatial processing: a cue's level falls off by the inverse-distance law from
// `near` (full level) to silence beyond `far`, and its pan is the cosine between the listener's
// right and the direction to the sound in the listener's horizontal plane. Levels are decibels,
// -60 dB being silence. Every decoded sound is cached by name, and so is every name that could not
// be found or decoded, so that each is tried once only.
//
// Without a SoundSystem (--silent, no audio output, no sounds.lib) the callers skip every call.
// With `trace` set (--trace) every voice that starts and every sound played once is told on
// standard error as "sound: voice NAME" or "sound: once NAME", NAME being the file's or the
// member's name.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "app/audio.hpp"
#include "app/options.hpp"
#include "formats/vtar.hpp"
#include "platform/error.hpp"
#include "platform/mixer.hpp"
#include "sim/effects.hpp"
#include "world/keys/settings.hpp"

namespace halvore::app {

inline constexpr double kChangeSeconds = 0.030;  // volume and panning
inline constexpr double kStopSeconds = 0.010;    // stop, pause and resume
inline constexpr std::uint64_t kMaxLooseSoundBytes = 64u << 20;

// A sound stored as a member of a game archive, as the game's configuration names it; with no
// member, the archive path is the sound file itself.
struct SoundFileRef {
    std::string archive;  // the archive's path
    std::uint8_t flag = 0;
    std::string member;
    bool operator==(const SoundFileRef&) const = default;
};

// The member's bytes: the archive read with open_vtar_archive, the member found by name.
platform::Result<std::vector<std::uint8_t>> read_archive_member(const SoundFileRef& ref);

// max(20 log10(min(v, 100) / 100), -60) dB in single precision.
float track_level(std::uint32_t volume);
// 0 dB up to `near`, -60 dB beyond `far`, the inverse-distance law between, at least -60 dB.
float cue_level(float dist, float near, float far);
// The pan of a sound at `d` from the listener: -1 left .. 1 right.
float cue_pan(glm::vec3 d, glm::vec3 right, glm::vec3 up);

struct CueKeyLess {
    bool operator()(const sim::CueKey& a, const sim::CueKey& b) const {
        return std::tie(a.id, a.emitter) < std::tie(b.id, b.emitter);
    }
};

// The name a trace line gives a game sound: the member's, else the loose file's.
std::string sound_file_name(const SoundFileRef& ref);

struct QueuedVoice {
    std::string name;  // for the trace
    platform::SharedSound sound;
};

struct SoundSystem {
    using FileKey = std::tuple<std::string, std::uint8_t, std::string>;  // member name lower-cased

    formats::VtarArchive bank;
    std::unique_ptr<AudioEngine> engine;
    platform::TrackHandle effects_track;
    platform::TrackHandle music_track;
    std::deque<QueuedVoice> voice_queue;
    std::optional<platform::SoundHandle> current_voice;
    std::optional<std::pair<std::string, platform::SoundHandle>> ambient;
    // A null sound records a failure.
    std::map<std::string, platform::SharedSound> bank_cache;
    std::map<FileKey, platform::SharedSound> file_cache;
    std::map<sim::CueKey, platform::SoundHandle, CueKeyLess> loops;
    std::map<sim::CueKey, platform::SoundHandle, CueKeyLess> one_shots;
    std::optional<platform::SoundHandle> music;
    bool trace = false;

    platform::Mixer& mixer() { return engine->mixer(); }
};

using EngineStarter = std::function<platform::Result<std::unique_ptr<AudioEngine>>()>;

// Opens sounds.lib and the default audio output; none (after a notice) when either fails.
std::optional<SoundSystem> load_sound_bank(const std::filesystem::path& game_folder);
std::optional<SoundSystem> load_sound_bank(const std::filesystem::path& game_folder, const EngineStarter& start);
// None with --silent, else load_sound_bank.
std::optional<SoundSystem> open_sound_system(const Options& options, const std::filesystem::path& game_folder);

void set_track_volumes(SoundSystem& sound, const world::GameSettings& settings);
void play_step_sounds(SoundSystem& sound, const sim::Cue& cue, glm::vec3 eye, glm::vec3 right, glm::vec3 up);
void set_ambient_loop(SoundSystem& sound, const std::optional<std::pair<std::string, float>>& loop);
void pause_sounds(SoundSystem& sound, bool paused);
void queue_voice_sound(SoundSystem& sound, const SoundFileRef& ref);
void next_voice(SoundSystem& sound);
// The voice speaking and those waiting, silenced.
void stop_voices(SoundSystem& sound);
void play_sound_once(SoundSystem& sound, const SoundFileRef& ref);
void play_theme_loop(SoundSystem& sound, const SoundFileRef& ref);
// Stops the music and starts the file's stream; its length in milliseconds, 0 when it cannot be
// played, none without a path.
std::optional<double> start_music(SoundSystem& sound, const std::optional<std::filesystem::path>& path);

// Null when the sound is not there or does not decode.
platform::SharedSound bank_sound(SoundSystem& sound, std::string_view name);
platform::SharedSound load_game_sound(SoundSystem& sound, const SoundFileRef& ref);

}  // namespace halvore::app

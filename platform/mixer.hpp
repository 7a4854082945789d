#pragma once
// The audio engine's mixer: in-memory sounds and streams on sub-tracks, mixed into interleaved
// stereo float frames at one output rate. It knows nothing of devices or file formats: a device
// pulls frames with mix(), a decoder hands it decoded sounds or stream sources.
//
// Levels are decibels; -60 dB and below is silence. Every change of a level or a pan runs as a
// linear transition in decibels (and in pan units) over a given time, counted in output frames;
// pause, resume and stop are transitions of a fade level between 0 dB and -60 dB. Panning is a
// balance: the far side is scaled by 1 - |pan|, the near side stays whole. Sounds of another rate
// are resampled by linear interpolation. Each stream is decoded ahead by a thread of its own into
// a ring of a few seconds; the mixer never waits for it (an empty ring plays silence).
//
// All commands and mix() may come from different threads: one lock guards the whole state, and a
// command takes effect from the next mixed frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/error.hpp"

namespace halvore::platform {

inline constexpr float kSilenceDb = -60.0f;
// The amplitude factor of a level: 0 at or below -60 dB (and for NaN), else 10^(dB/20).
float db_to_gain(float db);

// A decoded sound: interleaved 16-bit samples, one or two channels.
struct SoundData {
    std::uint32_t rate = 0;
    std::uint16_t channels = 1;
    std::vector<std::int16_t> samples;
    std::uint64_t frames() const { return channels ? samples.size() / channels : 0; }
};
using SharedSound = std::shared_ptr<const SoundData>;

// A source of decoded frames for a stream; read() is called from the stream's own thread only.
class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual std::uint32_t rate() const = 0;
    virtual std::uint16_t channels() const = 0;  // 1 or 2
    // Fills `out` (interleaved) from the start with whole frames; the number of frames, 0 at the end
    // or on an error.
    virtual std::size_t read(std::span<float> out) = 0;
};

struct TrackHandle {
    std::size_t index = 0;
};
struct SoundHandle {
    std::uint64_t id = 0;
    bool operator==(const SoundHandle&) const = default;
};

struct PlaySettings {
    float volume_db = 0.0f;
    float pan = 0.0f;   // -1 left .. 1 right
    bool loop = false;  // the whole sound, again and again
};

class Mixer {
public:
    static constexpr std::size_t kMaxTracks = 8;
    static constexpr std::size_t kSoundsPerTrack = 128;
    static constexpr std::uint32_t kMinRate = 1000;
    static constexpr std::uint32_t kMaxRate = 384000;
    static constexpr double kStreamAheadSeconds = 2.0;
    // Decoded on the caller's thread before a stream starts, so that it starts without a gap.
    static constexpr double kStreamPrefillSeconds = 1.0;

    explicit Mixer(std::uint32_t rate);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    std::uint32_t rate() const { return rate_; }

    Result<TrackHandle> add_track();

    // None when the track is full or the sound cannot be played (no frames, a rate or channel
    // count out of range).
    std::optional<SoundHandle> play(TrackHandle track, SharedSound sound, const PlaySettings& settings);
    std::optional<SoundHandle> play_stream(TrackHandle track, std::unique_ptr<StreamSource> source,
                                           const PlaySettings& settings);

    // Unknown or finished handles are ignored.
    void set_volume(SoundHandle sound, float db, double seconds);
    void set_pan(SoundHandle sound, float pan, double seconds);
    void pause(SoundHandle sound, double seconds);
    void resume(SoundHandle sound, double seconds);
    void stop(SoundHandle sound, double seconds);
    // Stopped, or played to its end (a stream: its source ended and everything read was played).
    bool finished(SoundHandle sound) const;

    void set_track_volume(TrackHandle track, float db, double seconds);
    void pause_track(TrackHandle track, double seconds);
    void resume_track(TrackHandle track, double seconds);

    // Sounds playing or paused on every track.
    std::size_t sound_count() const;

    // Mixes out.size() / 2 stereo frames; the output is clamped to [-1, 1].
    void mix(std::span<float> out);

    // A stream's ring, shared with its decoding thread.
    struct Stream;

private:
    // A level moving linearly from `start` to `target` over `len` output frames.
    struct Ramp {
        float value = 0;
        float start = 0;
        float target = 0;
        std::uint32_t pos = 0;
        std::uint32_t len = 0;
        float per_frame = 0;  // (target - start) / len
        void set(float to, std::uint32_t frames);
        bool active() const { return pos < len; }
        void step();
    };
    enum class Phase : std::uint8_t { Playing, Pausing, Paused, Stopping };
    struct Voice;
    struct Track {
        Ramp volume_db;
        Ramp fade_db;
        Phase phase = Phase::Playing;
        std::size_t sounds = 0;
    };

    std::uint32_t frames_of(double seconds) const;
    Voice* find(SoundHandle sound);
    const Voice* find(SoundHandle sound) const;
    std::optional<SoundHandle> add_voice(TrackHandle track, Voice voice);
    void fade(Phase& phase, Ramp& fade_db, Phase to, double seconds);
    void mix_voice(Voice& voice, std::span<const float> track_gain, std::span<float> out);
    void reap_streams();

    std::uint32_t rate_;
    mutable std::mutex lock_;
    std::vector<Track> tracks_;
    std::vector<Voice> voices_;
    std::uint64_t next_id_ = 1;
    std::vector<float> track_gain_;  // per track, per frame of the current block
    // The decoding threads, joined once their stream is done; never touched by mix().
    std::mutex threads_lock_;
    std::vector<std::pair<std::shared_ptr<Stream>, std::thread>> stream_threads_;
};

}  // namespace halvore::platform

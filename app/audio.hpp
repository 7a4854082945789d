#pragma once
// The audio engine's two outer sides: the system's audio output (an SDL audio device that pulls
// its frames from the mixer) and the decoder (libsndfile) that turns the game's sound files into
// mixer sounds and music streams.
//
// Formats decoded: WAV (PCM, A-law, mu-law, IMA and MS ADPCM, float) and Ogg Vorbis, recognised
// from the bytes; other formats libsndfile knows are refused. One or two channels, 1 kHz to
// 384 kHz. A decoded sound holds at most kMaxSoundSamples samples: a file that declares more is
// refused before anything is decoded, and one that turns out longer than it declared is refused
// when it reaches the cap.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/error.hpp"
#include "platform/mixer.hpp"

namespace halvore::app {

// 2^26 16-bit samples (128 MiB): about 12 minutes of 44.1 kHz stereo.
inline constexpr std::uint64_t kMaxSoundSamples = std::uint64_t{1} << 26;
inline constexpr std::uint32_t kOutputRate = 48000;

// Decodes the whole file held in `bytes` (read through libsndfile's virtual I/O, never a path).
platform::Result<platform::SharedSound> decode_sound(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t max_samples = kMaxSoundSamples);

// The file at `path`, opened for decoding while it plays; its frames and rate are known at once.
class SoundStream final : public platform::StreamSource {
public:
    static platform::Result<std::unique_ptr<SoundStream>> open(const std::filesystem::path& path);
    ~SoundStream() override;
    std::uint32_t rate() const override;
    std::uint16_t channels() const override;
    std::size_t read(std::span<float> out) override;
    std::uint64_t frames() const;

    struct State;

private:
    explicit SoundStream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The mixer and, unless it was made without one, the audio output that plays it.
class AudioEngine {
public:
    // Opens the system's default output (48 kHz float stereo; SDL converts to what the output
    // takes) and starts it playing.
    static platform::Result<std::unique_ptr<AudioEngine>> start();
    // A mixer with no output: whoever holds it pulls the frames with mixer().mix().
    static std::unique_ptr<AudioEngine> without_device(std::uint32_t rate = kOutputRate);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    platform::Mixer& mixer() { return *mixer_; }
    bool has_device() const { return device_ != 0; }

private:
    AudioEngine() = default;
    std::unique_ptr<platform::Mixer> mixer_;
    std::uint32_t device_ = 0;
};

}  // namespace halvore::app

#pragma once
// Short sounds made in code for the synthetic install: sine tones with a fade at both ends, as
// 16-bit PCM WAV or as Ogg Vorbis (encoded by libsndfile). Both are the same bytes on every run:
// the Ogg stream's serial number, which the encoder picks at random, is set to a fixed one.
#include <cstdint>
#include <vector>

namespace halvore::test {

struct ToneFixture {
    double frequency = 440.0;  // Hz
    double seconds = 0.25;
    std::uint32_t rate = 22050;
    std::uint16_t channels = 1;
    double volume = 0.5;  // of full scale
};

// Interleaved samples of the tone.
std::vector<std::int16_t> tone_samples(const ToneFixture& tone);
std::vector<std::uint8_t> write_tone_wav(const ToneFixture& tone);
std::vector<std::uint8_t> write_tone_ogg(const ToneFixture& tone);

// What libsndfile finds in a sound file's bytes: its rate, channels and frames; zeros when it
// cannot read them.
struct DecodedSound {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
    bool operator==(const DecodedSound&) const = default;
};
DecodedSound decode_sound(const std::vector<std::uint8_t>& bytes);

// The serial number of every page set to `serial` and each page's checksum made again.
void set_ogg_serial(std::vector<std::uint8_t>& ogg, std::uint32_t serial);

}  // namespace halvore::test

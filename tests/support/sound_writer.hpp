#pragma once
// Writes sound files with libsndfile: tones in WAV (any of its encodings) or Ogg Vorbis, to bytes
// or to a file, reads sound files back, and reads raw float output back for the tests that listen to the mixer.
#include <cstdint>
#include <filesystem>
#include <vector>

#if __has_include(<sndfile.h>)
#include <sndfile.h>
#else
// Builds without libsndfile (the Windows build: no package of it) write and read 16-bit PCM WAV
// themselves; other formats come out empty. libsndfile's values for the formats they name:
inline constexpr int SF_FORMAT_WAV = 0x010000, SF_FORMAT_OGG = 0x200000, SF_FORMAT_PCM_16 = 0x0002,
                     SF_FORMAT_VORBIS = 0x0060;
#endif

namespace halvore::test {

struct ToneFixture {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::uint32_t rate = 48000;
    std::uint16_t channels = 1;
    std::uint64_t frames = 4800;
    // A square wave of +-amplitude, `period` frames long (exact in 16-bit PCM); with sine set, a
    // sine of that period.
    float amplitude = 0.5f;
    std::uint32_t period = 96;
    bool sine = false;
    // Stereo: the right channel's amplitude (the left has `amplitude`); negative takes `amplitude`.
    float right_amplitude = -1.0f;
};

// The tone's samples as the writer hands them to libsndfile, interleaved.
std::vector<float> tone_samples(const ToneFixture& tone);
std::vector<std::uint8_t> write_tone(const ToneFixture& tone);
void write_tone_file(const std::filesystem::path& path, const ToneFixture& tone);

// What libsndfile finds in a sound file's bytes: its rate, channels and frames (counted by
// decoding them); zeros when it cannot open them.
struct DecodedSound {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
    bool operator==(const DecodedSound&) const = default;
};
DecodedSound decode_sound(const std::vector<std::uint8_t>& bytes);

// The serial number of every Ogg page set to `serial` and each page's checksum made again: the
// encoder picks the serial at random, and fixtures want the same bytes on every run.
void set_ogg_serial(std::vector<std::uint8_t>& ogg, std::uint32_t serial);

// A file of interleaved 32-bit floats in the machine's order (SDL's disk audio output).
std::vector<float> read_raw_floats(const std::filesystem::path& path);

}  // namespace halvore::test

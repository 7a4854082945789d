/*
 * Generates square or sine tones, encodes them, and measures or patches encoded sound. Both
 * write_tone variants take their samples from tone_samples: with sndfile.h present, libsndfile
 * works through callbacks on an in-memory Growing, otherwise a hand-written RIFF layout carries
 * 16-bit PCM. write_tone_file stores what write_tone returns. set_ogg_serial edits finished Ogg
 * bytes in place and renews each page's checksum with ogg_crc.
 */
#include "tests/support/sound_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

namespace halvore::test {

namespace {

#if __has_include(<sndfile.h>)
// Memory in place of a file, with one position shared by reads and writes. It must outlive the
// SNDFILE opened on it, because the callbacks reach it by pointer.
struct Growing {
    std::vector<std::uint8_t> bytes;
    sf_count_t pos = 0;
};

// The lambdas capture nothing, so they convert to the plain function pointers libsndfile takes;
// their state arrives through the user pointer.
SF_VIRTUAL_IO growing_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Growing*>(u)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
        auto* g = static_cast<Growing*>(u);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? g->pos : static_cast<sf_count_t>(g->bytes.size());
        // Only the lower bound is clamped. A position past the end stays, and a later write fills
        // the gap with zeros through resize.
        g->pos = std::max<sf_count_t>(0, base + offset);
        return g->pos;
    };
    io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* g = static_cast<Growing*>(u);
        const auto size = static_cast<sf_count_t>(g->bytes.size());
        // Without this check a position past the end would make the length negative, and memcpy
        // would see it as a huge size.
        if (g->pos >= size || count <= 0) return 0;
        const sf_count_t n = std::min(count, size - g->pos);
        std::memcpy(ptr, g->bytes.data() + g->pos, static_cast<std::size_t>(n));
        g->pos += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* g = static_cast<Growing*>(u);
        const auto end = static_cast<std::size_t>(g->pos + count);
        // Grows only when the write ends past the current size, so going back to rewrite a header
        // keeps what follows: 44 bytes at position 0 of 1000 leave 1000.
        if (g->bytes.size() < end) g->bytes.resize(end);
        std::memcpy(g->bytes.data() + g->pos, ptr, static_cast<std::size_t>(count));
        g->pos += count;
        return count;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<Growing*>(u)->pos; };
    return io;
}

#endif

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, not reflected, starting at 0.
std::uint32_t ogg_crc(const std::uint8_t* data, std::size_t size) {
    // Built once, on the first call. Each entry is its index byte pushed through eight polynomial
    // steps, so the loop below takes a whole byte at a time; entry 1 is 0x04C11DB7.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

}  // namespace

std::vector<float> tone_samples(const ToneFixture& tone) {
    std::vector<float> out(tone.frames * tone.channels);
    for (std::uint64_t i = 0; i < tone.frames; ++i) {
        const std::uint64_t phase = i % tone.period;
        // The square wave's half is an integer division: period 96 gives 48 frames up and 48 down,
        // period 25 gives 12 and 13.
        const float unit = tone.sine ? static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(phase) / tone.period))
                                     : (phase < tone.period / 2 ? 1.0f : -1.0f);
        for (std::uint16_t c = 0; c < tone.channels; ++c) {
            // Zero counts as given, so a right_amplitude of 0 silences the second channel.
            const float amp = c == 1 && tone.right_amplitude >= 0 ? tone.right_amplitude : tone.amplitude;
            out[i * tone.channels + c] = unit * amp;
        }
    }
    return out;
}

#if __has_include(<sndfile.h>)

std::vector<std::uint8_t> write_tone(const ToneFixture& tone) {
    Growing file;
    SF_VIRTUAL_IO io = growing_io();
    SF_INFO info{};
    info.samplerate = static_cast<int>(tone.rate);
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!f) throw std::runtime_error(std::string("libsndfile cannot write the tone: ") + sf_strerror(nullptr));
    const auto samples = tone_samples(tone);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(tone.frames));
    // Closing finishes the file through the callbacks, so the bytes are complete only after it.
    sf_close(f);
    return file.bytes;
}

#else

namespace {

// Little-endian fields of the RIFF layout.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get_le(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::uint8_t> write_tone(const ToneFixture& tone) {
    // An empty result here makes write_tone_file leave an empty file.
    if (tone.format != (SF_FORMAT_WAV | SF_FORMAT_PCM_16)) return {};
    const auto samples = tone_samples(tone);
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header: 4800 mono frames are
    // 9600 data bytes, so 9636.
    put_le(out, 36 + data_size, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, tone.channels, 2);
    put_le(out, tone.rate, 4);
    put_le(out, tone.rate * tone.channels * 2u, 4);
    put_le(out, tone.channels * 2u, 2);
    put_le(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data_size, 4);
    for (const float sample : samples) {
        // Clamping first keeps the scaled value within 16 bits: 1.5 becomes 32767 and -1.0 becomes
        // -32767.
        const auto value = static_cast<std::int16_t>(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        put_le(out, static_cast<std::uint16_t>(value), 2);
    }
    return out;
}

#endif

void write_tone_file(const std::filesystem::path& path, const ToneFixture& tone) {
    const auto bytes = write_tone(tone);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

#if __has_include(<sndfile.h>)

DecodedSound decode_sound(const std::vector<std::uint8_t>& bytes) {
    Growing file{bytes};
    SF_VIRTUAL_IO io = growing_io();
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!f) return {};
    std::vector<float> buffer(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
    std::uint64_t frames = 0;
    for (sf_count_t n; (n = sf_readf_float(f, buffer.data(), 4096)) > 0;) frames += static_cast<std::uint64_t>(n);
    sf_close(f);
    return {static_cast<std::uint32_t>(info.samplerate), static_cast<std::uint32_t>(info.channels), frames};
}

#else

// Reads the canonical 44-byte header of 16-bit PCM WAV, the only kind this build writes.
DecodedSound decode_sound(const std::vector<std::uint8_t>& bytes) {
    // The size test comes first because get_le and memcmp check no bounds.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
        get_le(bytes, 20, 2) != 1 || get_le(bytes, 34, 2) != 16 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return {};
    const std::uint32_t channels = get_le(bytes, 22, 2);
    // A truncated file counts only the data it holds: 60 bytes in mono give 16 data bytes, 8
    // frames, whatever the header declares.
    const std::uint64_t data = std::min<std::uint64_t>(get_le(bytes, 40, 4), bytes.size() - 44);
    if (channels == 0) return {};
    return {get_le(bytes, 24, 4), channels, data / (2u * channels)};
}

#endif

// Walks page by page and stops at the first bytes that are not a whole page; pages before that
// point stay changed.
void set_ogg_serial(std::vector<std::uint8_t>& ogg, std::uint32_t serial) {
    std::size_t at = 0;
    while (at + 27 <= ogg.size() && std::memcmp(ogg.data() + at, "OggS", 4) == 0) {
        // Byte 26 counts the segment sizes that follow the 27-byte header. Two segments of 255 and
        // 10 make a page of 27 + 2 + 265 = 294 bytes.
        const std::size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) break;
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += ogg[at + 27 + s];
        const std::size_t size = 27 + segments + body;
        if (at + size > ogg.size()) break;
        for (int i = 0; i < 4; ++i) ogg[at + 14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        // The checksum covers the page with its own field zeroed and the new serial in place, so
        // both come before ogg_crc.
        std::fill_n(ogg.begin() + static_cast<std::ptrdiff_t>(at + 22), 4, 0);
        const std::uint32_t crc = ogg_crc(ogg.data() + at, size);
        for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        at += size;
    }
}

std::vector<float> read_raw_floats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an incomplete last float: 10 bytes give 2 values. A file that cannot be
    // opened gives none.
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

}  // namespace halvore::test

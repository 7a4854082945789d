/*
 * Makes sine tones, packs them as WAV or Ogg Vorbis bytes, and reads sound bytes back to their
 * rate, channels and frame count. Both writers start from the samples of tone_samples. WAV is laid
 * out by hand, while Ogg passes through libsndfile, whose callbacks share one MemoryFile as buffer
 * and position. The finished Ogg bytes then go through set_ogg_serial, which rewrites each whole
 * page's serial and checksum in place.
 */
#include "tests/support/synthetic_sound.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include <sndfile.h>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

namespace {

// libsndfile writes through these callbacks into a growing buffer.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    // May lie past the end after a seek: a read there gives 0 bytes, and a write fills the gap
    // with zeros.
    sf_count_t pos = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : static_cast<sf_count_t>(f->bytes.size());
    f->pos = std::max<sf_count_t>(0, base + offset);
    return f->pos;
}

sf_count_t memory_read(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    // With 10 bytes held and pos 8, a request for 4 yields 2; a pos past the end makes the
    // difference negative, which clamps to 0.
    const sf_count_t n = std::clamp<sf_count_t>(size - f->pos, 0, count);
    if (n > 0) std::memcpy(out, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t memory_write(const void* in, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    // Writing inside the buffer overwrites and never shortens it. Only a write past the end grows
    // it: 10 bytes, pos 8 and count 4 give 12.
    const auto end = static_cast<std::size_t>(f->pos + count);
    if (end > f->bytes.size()) f->bytes.resize(end);
    std::memcpy(f->bytes.data() + f->pos, in, static_cast<std::size_t>(count));
    f->pos += count;
    return count;
}

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, not reflected, starting at 0.
std::uint32_t ogg_crc(const std::uint8_t* data, std::size_t size) {
    // Built once, on the first call: entry i is what the byte i leaves after eight shifts, so the
    // loop below takes a whole byte per step.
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

std::vector<std::int16_t> tone_samples(const ToneFixture& tone) {
    // The fraction is dropped: 0.25 s at 22050 Hz is 5512.5, so 5512 frames, with a fade of 551 at
    // each end. The minimum of 1 keeps the divisor above zero for tones under 10 frames.
    const auto frames = static_cast<std::size_t>(tone.seconds * tone.rate);
    const std::size_t fade = std::max<std::size_t>(1, frames / 10);
    std::vector<std::int16_t> out;
    out.reserve(frames * tone.channels);
    for (std::size_t i = 0; i < frames; ++i) {
        // The smallest of full level, the rise and the fall wins, so the first and last frames are
        // exactly 0.
        const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - 1 - i) / fade});
        const double v = std::sin(2 * std::numbers::pi * tone.frequency * static_cast<double>(i) / tone.rate);
        // A volume of at most 1 keeps the result within 16 bits.
        const auto sample = static_cast<std::int16_t>(std::lround(v * envelope * tone.volume * 32767.0));
        for (std::uint16_t c = 0; c < tone.channels; ++c) out.push_back(sample);
    }
    return out;
}

std::vector<std::uint8_t> write_tone_wav(const ToneFixture& tone) {
    const auto samples = tone_samples(tone);
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    ByteWriter w;
    // 36 counts what follows the size field besides the samples: 4 for WAVE, 24 for the fmt chunk,
    // 8 for the data header. 5512 mono samples make 11024 data bytes and a size of 11060.
    w.raw("RIFF").u32(36 + data_size).raw("WAVE");
    w.raw("fmt ").u32(16).u16(1).u16(tone.channels).u32(tone.rate).u32(tone.rate * tone.channels * 2u);
    w.u16(static_cast<std::uint16_t>(tone.channels * 2)).u16(16);
    w.raw("data").u32(data_size);
    for (auto s : samples) w.i16(s);
    return w.take();
}

std::vector<std::uint8_t> write_tone_ogg(const ToneFixture& tone) {
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = static_cast<int>(tone.rate);
    info.channels = tone.channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf) throw std::runtime_error(std::string("libsndfile cannot write Ogg Vorbis: ") + sf_strerror(nullptr));
    double quality = 0.1;
    // The quality has to be set before the first samples are written.
    sf_command(sf, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const auto samples = tone_samples(tone);
    // Counts frames, not single samples, hence the division by the channels.
    sf_writef_short(sf, samples.data(), static_cast<sf_count_t>(samples.size() / tone.channels));
    // Closing writes out the pages still held by the encoder, so the serial can be set only
    // afterwards.
    sf_close(sf);
    set_ogg_serial(file.bytes, 0x48564F52u);
    return std::move(file.bytes);
}

DecodedSound decode_sound(const std::vector<std::uint8_t>& bytes) {
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    // A copy, so the caller's bytes stay untouched.
    MemoryFile file{bytes};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) return {};
    // Count the frames by decoding them: a damaged stream stops short.
    std::vector<short> buffer(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
    std::uint64_t frames = 0;
    for (sf_count_t n; (n = sf_readf_short(sf, buffer.data(), 4096)) > 0;) frames += static_cast<std::uint64_t>(n);
    sf_close(sf);
    return {static_cast<std::uint32_t>(info.samplerate), static_cast<std::uint32_t>(info.channels), frames};
}

void set_ogg_serial(std::vector<std::uint8_t>& ogg, std::uint32_t serial) {
    std::size_t at = 0;
    // Stops at the first place without a whole page; the bytes from there on stay as they are.
    while (at + 27 <= ogg.size() && std::memcmp(ogg.data() + at, "OggS", 4) == 0) {
        const std::size_t segments = ogg[at + 26];
        if (at + 27 + segments > ogg.size()) break;
        // The segment table gives the body's length: entries 255, 255 and 90 make 600 bytes, and a
        // page of 27 + 3 + 600 = 630.
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += ogg[at + 27 + s];
        const std::size_t size = 27 + segments + body;
        if (at + size > ogg.size()) break;
        for (int i = 0; i < 4; ++i) ogg[at + 14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        // The checksum is taken over the page with its own field zeroed and the new serial already
        // in place.
        std::fill_n(ogg.begin() + static_cast<std::ptrdiff_t>(at + 22), 4, 0);
        const std::uint32_t crc = ogg_crc(ogg.data() + at, size);
        for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        at += size;
    }
}

}  // namespace halvore::test

#include "tests/support/sound_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

namespace halvore::test {

namespace {

struct Growing {
    std::vector<std::uint8_t> bytes;
    sf_count_t pos = 0;
};

SF_VIRTUAL_IO growing_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Growing*>(u)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
        auto* g = static_cast<Growing*>(u);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? g->pos : static_cast<sf_count_t>(g->bytes.size());
        g->pos = std::max<sf_count_t>(0, base + offset);
        return g->pos;
    };
    io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* g = static_cast<Growing*>(u);
        const auto size = static_cast<sf_count_t>(g->bytes.size());
        if (g->pos >= size || count <= 0) return 0;
        const sf_count_t n = std::min(count, size - g->pos);
        std::memcpy(ptr, g->bytes.data() + g->pos, static_cast<std::size_t>(n));
        g->pos += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* g = static_cast<Growing*>(u);
        const auto end = static_cast<std::size_t>(g->pos + count);
        if (g->bytes.size() < end) g->bytes.resize(end);
        std::memcpy(g->bytes.data() + g->pos, ptr, static_cast<std::size_t>(count));
        g->pos += count;
        return count;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<Growing*>(u)->pos; };
    return io;
}

}  // namespace

std::vector<float> tone_samples(const ToneFixture& tone) {
    std::vector<float> out(tone.frames * tone.channels);
    for (std::uint64_t i = 0; i < tone.frames; ++i) {
        const std::uint64_t phase = i % tone.period;
        const float unit = tone.sine ? static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(phase) / tone.period))
                                     : (phase < tone.period / 2 ? 1.0f : -1.0f);
        for (std::uint16_t c = 0; c < tone.channels; ++c) {
            const float amp = c == 1 && tone.right_amplitude >= 0 ? tone.right_amplitude : tone.amplitude;
            out[i * tone.channels + c] = unit * amp;
        }
    }
    return out;
}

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
    sf_close(f);
    return file.bytes;
}

void write_tone_file(const std::filesystem::path& path, const ToneFixture& tone) {
    const auto bytes = write_tone(tone);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> read_raw_floats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

}  // namespace halvore::test

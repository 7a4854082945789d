/*
 * Decodes sound files through libsndfile and feeds mixed frames to an SDL audio device. Whole
 * sounds are decoded from a byte buffer into 16-bit samples, and streams keep a file open and
 * decode on demand; both go through open_checked, so the same limits on encoding, channels and
 * rate hold for each. The two sources differ only in their callback tables, which receive the
 * source as a raw pointer, so it has to outlive the libsndfile handle. On the output side SDL
 * calls pull_frames, which has the engine's mixer fill the device's buffer, so the device must be
 * closed before the mixer goes.
 */
#include "app/audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include <SDL.h>
#include <fmt/format.h>
#include <sndfile.h>

#include "platform/desktop.hpp"
#include "platform/files.hpp"

namespace halvore::app {

namespace {

using platform::Error;
using platform::Result;

// ---- libsndfile's virtual I/O over a byte buffer and over an open file

struct MemoryFile {
    // A view, not a copy: the caller's buffer has to stay in place until decoding ends.
    std::span<const std::uint8_t> bytes;
    sf_count_t pos = 0;
};

// Adds without signed overflow and gives -1 for a target before the start: base 100 with offset
// -120 fails. A target past the end is accepted, and a read there returns 0 bytes.
sf_count_t seek_to(sf_count_t base, sf_count_t offset) {
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    return base + offset;
}

SF_VIRTUAL_IO memory_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
    };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto* m = static_cast<MemoryFile*>(user);
        const sf_count_t base =
            whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : static_cast<sf_count_t>(m->bytes.size());
        const sf_count_t to = seek_to(base, offset);
        // A refused seek leaves the position as it was.
        if (to < 0) return -1;
        m->pos = to;
        return to;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* m = static_cast<MemoryFile*>(user);
        const auto size = static_cast<sf_count_t>(m->bytes.size());
        if (count <= 0 || m->pos >= size) return 0;
        // Cuts the request to what is left: with 10 bytes, position 8 and a count of 4, it copies
        // 2.
        const sf_count_t n = std::min(count, size - m->pos);
        std::copy_n(m->bytes.data() + m->pos, n, static_cast<std::uint8_t*>(ptr));
        m->pos += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->pos; };
    return io;
}

struct DiskFile {
    std::ifstream in;
    sf_count_t size = 0;
};

SF_VIRTUAL_IO disk_io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t { return static_cast<DiskFile*>(user)->size; };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto* d = static_cast<DiskFile*>(user);
        // A stream in a failed state ignores seeks, so the flags are cleared first.
        d->in.clear();
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<sf_count_t>(d->in.tellg()) : d->size;
        const sf_count_t to = seek_to(base, offset);
        if (to < 0) return -1;
        d->in.seekg(to);
        return d->in ? to : -1;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* d = static_cast<DiskFile*>(user);
        if (count <= 0) return 0;
        d->in.read(static_cast<char*>(ptr), count);
        const auto n = static_cast<sf_count_t>(d->in.gcount());
        // A read that reaches the end sets the end and fail flags, and tellg would then answer -1.
        // Clearing them keeps the position usable, while the byte count already tells libsndfile
        // that the read was short.
        d->in.clear();
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(static_cast<DiskFile*>(user)->in.tellg()); };
    return io;
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// The masks split the container from the sample encoding and drop the byte-order bits. In an Ogg
// container only Vorbis passes, so other codecs carried in Ogg are refused.
bool known_encoding(int format) {
    const int type = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    if (type == SF_FORMAT_OGG) return sub == SF_FORMAT_VORBIS;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) return false;
    switch (sub) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
            return true;
        default:
            return false;
    }
}

// Opens through `io` and checks what the decoder and the mixer take.
Result<Sndfile> open_checked(SF_VIRTUAL_IO& io, void* user, SF_INFO& info) {
    // libsndfile expects a zeroed format field when it opens a file for reading, so whatever the
    // caller left in info is wiped.
    info = SF_INFO{};
    Sndfile f(sf_open_virtual(&io, SFM_READ, &info, user));
    // With no handle to ask, a null argument gives the error of the last failed open.
    if (!f) return platform::fail(fmt::format("not a sound file: {}", sf_strerror(nullptr)));
    if (!known_encoding(info.format)) return platform::fail("neither a WAV file of a known encoding nor Ogg Vorbis");
    // Callers divide by the channel count, so this check is also what keeps zero out of those
    // divisions.
    if (info.channels != 1 && info.channels != 2)
        return platform::fail(fmt::format("{} channels, not 1 or 2", info.channels));
    if (info.samplerate < static_cast<int>(platform::Mixer::kMinRate) ||
        info.samplerate > static_cast<int>(platform::Mixer::kMaxRate))
        return platform::fail(fmt::format("a rate of {} Hz, outside {} to {}", info.samplerate,
                                          platform::Mixer::kMinRate, platform::Mixer::kMaxRate));
    // Must come before the callers cast the length to an unsigned type, where a negative one would
    // turn huge.
    if (info.frames < 0) return platform::fail("a negative length");
    return f;
}

// 1.0 is 32768, the scale the mixer reads with, so 16-bit PCM comes back exactly.
std::int16_t to_sample(float x) {
    // Only a NaN differs from itself; it becomes silence, because clamping would let it through to
    // the integer conversion.
    if (!(x == x)) return 0;
    // Full positive scale does not fit 16 bits, so 1.0 becomes 32767, while -1.0 becomes -32768
    // and 0.5 becomes 16384.
    const float scaled = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::lrint(scaled));
}

std::string cap_text(std::uint64_t max_samples) {
    return fmt::format("more than the {} samples a sound may hold", max_samples);
}

}  // namespace

Result<platform::SharedSound> decode_sound(std::span<const std::uint8_t> bytes, std::uint64_t max_samples) {
    MemoryFile file{bytes, 0};
    SF_VIRTUAL_IO io = memory_io();
    SF_INFO info;
    HV_TRY_ASSIGN(Sndfile f, open_checked(io, &file, info));
    const auto channels = static_cast<std::uint64_t>(info.channels);
    const auto declared = static_cast<std::uint64_t>(info.frames);
    // Dividing the cap instead of multiplying the declared length cannot overflow. With the
    // default cap, stereo allows 33,554,432 frames; past this line the product of frames and
    // channels is known to fit.
    if (declared > max_samples / channels)
        return platform::fail(fmt::format("{} frames of {} channels declared, {}", declared, channels, cap_text(max_samples)));
    auto sound = std::make_shared<platform::SoundData>();
    sound->rate = static_cast<std::uint32_t>(info.samplerate);
    sound->channels = static_cast<std::uint16_t>(channels);
    // Compressed data may grow when decoded, but not beyond reason before the first reads show it.
    sound->samples.reserve(std::min<std::uint64_t>(declared * channels, std::uint64_t{16} * bytes.size() + 4096));
    constexpr sf_count_t kChunkFrames = 4096;
    // Read as normalised floats (integer reads of float data would not scale them).
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(f.get(), chunk.data(), kChunkFrames);
        if (got <= 0) break;
        const auto samples = static_cast<std::uint64_t>(got) * channels;
        // Tested before the block is appended, so the vector never holds more than the cap even
        // when the declared length was too small.
        if (sound->samples.size() + samples > max_samples)
            return platform::fail(fmt::format("decodes to {}", cap_text(max_samples)));
        for (std::uint64_t i = 0; i < samples; ++i) sound->samples.push_back(to_sample(chunk[i]));
    }
    // The loop ends in the same way on a read error as at the end of the data. Asking here makes a
    // damaged file fail as a whole instead of passing as a shorter sound.
    if (sf_error(f.get()) != SF_ERR_NO_ERROR) return platform::fail(fmt::format("damaged: {}", sf_strerror(f.get())));
    if (sound->samples.empty()) return platform::fail("no sound in it");
    return platform::SharedSound(std::move(sound));
}

// Member order matters: members are destroyed in reverse, so the libsndfile handle closes while
// the file it reads through still exists. The state lives on the heap because that handle keeps
// the address of `file`, which must not change when the stream takes ownership.
struct SoundStream::State {
    DiskFile file;
    SF_VIRTUAL_IO io = disk_io();
    SF_INFO info{};
    Sndfile sndfile;
};

SoundStream::SoundStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
SoundStream::~SoundStream() = default;

Result<std::unique_ptr<SoundStream>> SoundStream::open(const std::filesystem::path& path) {
    // Only a regular file is streamed: a pipe in a track's place would hold the open for ever.
    if (auto regular = platform::read_file_start(path, 0); !regular)
        return std::unexpected(std::move(regular).error().context(fmt::format("cannot open {}", platform::path_display(path))));
    auto state = std::make_unique<State>();
    state->file.in.open(path, std::ios::binary);
    if (!state->file.in) return platform::fail(fmt::format("cannot open {}", platform::path_display(path)));
    state->file.in.seekg(0, std::ios::end);
    // The size is measured once, at opening, and serves later as the length and as the base for
    // seeks from the end. tellg gives -1 on failure, which the check below catches.
    state->file.size = static_cast<sf_count_t>(state->file.in.tellg());
    state->file.in.seekg(0);
    if (state->file.size < 0) return platform::fail(fmt::format("cannot read {}", platform::path_display(path)));
    auto opened = open_checked(state->io, &state->file, state->info);
    if (!opened) return std::unexpected(std::move(opened).error().context(platform::path_display(path)));
    state->sndfile = std::move(*opened);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<SoundStream>(new SoundStream(std::move(state)));
}

std::uint32_t SoundStream::rate() const { return static_cast<std::uint32_t>(state_->info.samplerate); }
std::uint16_t SoundStream::channels() const { return static_cast<std::uint16_t>(state_->info.channels); }
std::uint64_t SoundStream::frames() const { return static_cast<std::uint64_t>(state_->info.frames); }

// Counts in frames, not floats: a stereo buffer of 1025 floats asks for 512 frames and leaves the
// last float untouched. A result of 0 stands for the end and for a read error alike.
std::size_t SoundStream::read(std::span<float> out) {
    const sf_count_t want = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(state_->info.channels));
    const sf_count_t got = sf_readf_float(state_->sndfile.get(), out.data(), want);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

namespace {

// SDL runs this on its own audio thread and gives the length in bytes: 1024 stereo frames are 8192
// bytes, so the mixer gets 2048 floats to fill.
void pull_frames(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<platform::Mixer*>(user);
    mixer->mix(std::span<float>(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / sizeof(float)));
}

}  // namespace

Result<std::unique_ptr<AudioEngine>> AudioEngine::start() {
    constexpr const char* kNoOutput = "the audio output cannot be opened";
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(Error(SDL_GetError()).context(kNoOutput));
    std::unique_ptr<AudioEngine> engine(new AudioEngine());
    engine->mixer_ = std::make_unique<platform::Mixer>(kOutputRate);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = pull_frames;
    // The callback holds a bare pointer to the mixer, so the mixer has to exist before the device
    // opens and must not be replaced while it is open.
    want.userdata = engine->mixer_.get();
    SDL_AudioSpec have{};
    // Allowing no changes (the last 0) makes SDL convert behind the callback, so pull_frames can
    // rely on stereo floats at kOutputRate.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        Error e = Error(SDL_GetError()).context(kNoOutput);
        // device_ is still 0 here, so the engine's destructor will not shut the subsystem down; it
        // has to happen on this path.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::unexpected(std::move(e));
    }
    engine->device_ = device;
    // SDL opens a device paused, and no frames are pulled until this call.
    SDL_PauseAudioDevice(device, 0);
    return engine;
}

std::unique_ptr<AudioEngine> AudioEngine::without_device(std::uint32_t rate) {
    std::unique_ptr<AudioEngine> engine(new AudioEngine());
    engine->mixer_ = std::make_unique<platform::Mixer>(rate);
    return engine;
}

AudioEngine::~AudioEngine() {
    // Zero means no device was opened, so there is no SDL subsystem of this engine's to release.
    if (device_ == 0) return;
    // Waits for a running callback, so the mixer outlives every pull.
    SDL_CloseAudioDevice(device_);
    mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace halvore::app

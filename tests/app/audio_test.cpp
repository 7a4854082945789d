/*
 * Writes tones of known level and length, decodes or plays them, and measures what comes out. The
 * decoder tests work in memory on good, cut and spoilt files, and the stream test reads from disk.
 * The device tests send the mixer's output through SDL's disk driver into a raw file. There,
 * DeviceFixture sets the environment and loads the sounds, a test plays cues and waits for blocks
 * to be written, and finish() closes the output before the samples are read. segments() then
 * splits the recording into runs of sound whose length and peaks can be compared.
 */
#include "app/audio.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>

#include "app/sound.hpp"
#include "platform/desktop.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/sound_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;
using test::ToneFixture;

// Dividing by 32768 makes full scale 1, so a sine of amplitude 0.5 gives about 0.354. Interleaved
// channels are averaged together, and an empty span gives 0 instead of dividing by zero.
double rms(std::span<const std::int16_t> samples) {
    double sum = 0;
    for (auto s : samples) sum += (s / 32768.0) * (s / 32768.0);
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(SoundDecoder, DecodesEveryEncodingTheGameUses) {
    struct Case {
        int format;
        std::uint16_t channels;
        std::uint32_t rate;
        // True for encodings that keep the tested values exactly, which are compared sample by
        // sample. The lossy ones can only be compared by their level.
        bool exact;
    };
    const int wav = SF_FORMAT_WAV;
    for (const Case c : {Case{wav | SF_FORMAT_PCM_16, 1, 48000, true}, {wav | SF_FORMAT_PCM_16, 2, 22050, true},
                         {wav | SF_FORMAT_PCM_U8, 1, 11025, true}, {wav | SF_FORMAT_PCM_24, 2, 44100, true},
                         {wav | SF_FORMAT_FLOAT, 1, 48000, true}, {wav | SF_FORMAT_ULAW, 1, 8000, false},
                         {wav | SF_FORMAT_ALAW, 2, 22050, false}, {wav | SF_FORMAT_IMA_ADPCM, 1, 22050, false},
                         {wav | SF_FORMAT_MS_ADPCM, 2, 44100, false}, {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, false},
                         {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 48000, false}}) {
        // The exact cases use a square wave of 80 frames, so frame 0 is at the upper level and
        // frame 40 at the lower. At amplitude 0.5 these are 16384 and -16384. The lossy cases use
        // a sine, whose level is known without knowing single samples.
        const ToneFixture tone{.format = c.format, .rate = c.rate, .channels = c.channels, .frames = 8000,
                               .amplitude = 0.5f, .period = 80, .sine = !c.exact};
        auto sound = decode_sound(test::write_tone(tone));
        ASSERT_TRUE(sound) << std::hex << c.format << ": " << sound.error().one_line();
        const auto& s = **sound;
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.channels, c.channels);
        // ADPCM fills its last block.
        EXPECT_GE(s.frames(), 8000u);
        EXPECT_LE(s.frames(), 8000u + 2048u);
        if (c.exact) {
            EXPECT_EQ(s.samples[0], 16384) << std::hex << c.format;
            EXPECT_EQ(s.samples[40 * c.channels], -16384) << std::hex << c.format;
        } else {
            // The measured part starts 1000 frames in, clear of the codec's onset, and its 4000
            // frames are 50 whole periods, so no part of a wave shifts the mean.
            const std::span<const std::int16_t> middle(s.samples.data() + 1000 * c.channels, 4000 * c.channels);
            EXPECT_NEAR(rms(middle), 0.5 / std::sqrt(2.0), 0.02) << std::hex << c.format;
        }
    }
}

TEST(SoundDecoder, RefusesDamagedAndOversizedFiles) {
    const auto wav = test::write_tone({.frames = 4800});
    // Thirty bytes end inside the 44-byte header of a plain WAV file, before any sample.
    std::vector<std::uint8_t> cut(wav.begin(), wav.begin() + 30);
    std::vector<std::uint8_t> garbage(5000);
    // The bytes come from a formula and not from a random source, so a failure can be repeated.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    auto ogg = test::write_tone({.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, .frames = 4800, .sine = true});
    std::vector<std::uint8_t> ogg_cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() / 2));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Only the start of the message is compared, as the text after the colon is the reason
        // given for that file.
        const char* starts;
    };
    for (const Case& c : {Case{"empty", {}, "not a sound file: "}, Case{"cut header", cut, "not a sound file: "},
                          Case{"garbage", garbage, "not a sound file: "},
                          Case{"three channels", test::write_tone({.channels = 3}), "3 channels, not 1 or 2"},
                          Case{"aiff", test::write_tone({.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16}),
                               "neither a WAV file of a known encoding nor Ogg Vorbis"}}) {
        auto sound = decode_sound(c.bytes);
        ASSERT_FALSE(sound) << c.what;
        EXPECT_TRUE(sound.error().message().starts_with(c.starts)) << c.what << ": " << sound.error().message();
    }
    // The limit counts samples over all channels, here 4800 times 1 against 1000, and the declared
    // length is enough for the refusal.
    auto capped = decode_sound(wav, 1000);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().message(), "4800 frames of 1 channels declared, more than the 1000 samples a sound may hold");
    // Half an Ogg stream decodes to what is there or is refused; either way nothing breaks.
    auto half = decode_sound(ogg_cut);
    if (half) {
        EXPECT_LE((*half)->frames(), 4800u);
    }
    // A WAV whose data chunk claims more than the file holds plays what there is.
    auto claims = wav;
    // Bytes 40 to 43 of a plain 44-byte header hold the data size, low byte first, so two bytes of
    // 0xff make it at least 65535.
    claims[40] = claims[41] = 0xff;
    auto some = decode_sound(claims);
    ASSERT_TRUE(some) << some.error().one_line();
    EXPECT_EQ((*some)->frames(), 4800u);
}

TEST(SoundDecoder, CutAndSpoiltFilesNeverBreakIt) {
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                             SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
        const auto good = test::write_tone({.format = format, .channels = 2, .frames = 3000, .sine = true});
        // The step keeps the number of cuts to 40 at most, whatever the file's size. A file of
        // 12044 bytes, for example, is cut at every 302nd byte. The first cut leaves nothing at
        // all, so empty input is covered for each format.
        for (std::size_t n = 0; n < good.size(); n += 1 + good.size() / 40) {
            auto sound = decode_sound(std::span(good).first(n));
            if (sound) {
                EXPECT_LE((*sound)->frames(), 3000u + 2048u) << format << " cut at " << n;
            }
        }
        for (std::size_t at = 0; at < good.size(); at += 1 + good.size() / 60) {
            auto spoilt = good;
            // The exclusive or always changes the byte, and 0xff in the next one tends to make
            // length fields huge.
            spoilt[at] ^= 0xa5;
            if (at + 1 < spoilt.size()) spoilt[at + 1] = 0xff;
            auto sound = decode_sound(spoilt);
            if (sound) {
                // A spoilt header may declare another length or channel count, so the general
                // limit on samples is the bound here, not the tone's own length.
                EXPECT_LE((*sound)->samples.size(), kMaxSoundSamples) << format << " spoilt at " << at;
            }
        }
    }
}

TEST(SoundDecoder, StreamsKnowTheirLengthAndRead) {
    test::TempDir dir;
    test::write_tone_file(dir.path() / "t.ogg", {.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, .rate = 44100, .channels = 2, .frames = 66150, .sine = true});
    auto stream = SoundStream::open(dir.path() / "t.ogg");
    ASSERT_TRUE(stream) << stream.error().one_line();
    EXPECT_EQ((*stream)->frames(), 66150u);
    EXPECT_EQ((*stream)->rate(), 44100u);
    EXPECT_EQ((*stream)->channels(), 2u);
    std::vector<float> buf(2 * 4096);
    std::size_t total = 0;
    // read() counts frames and not floats, so this buffer takes up to 4096 stereo frames at a
    // time. Zero marks the end of the track.
    for (std::size_t got; (got = (*stream)->read(buf)) > 0;) total += got;
    EXPECT_EQ(total, 66150u);
    EXPECT_FALSE(SoundStream::open(dir.path() / "none.ogg"));
    // Whatever stands in a track's place that is no regular file fails at once, naming the track.
    for (const auto kind : test::odd_files()) {
        if (kind == test::OddFile::Huge) continue;  // a regular file, if no sound
        SCOPED_TRACE(test::odd_file_name(kind));
        const auto odd = dir.path() / "odd.ogg";
        test::make_odd_file(odd, kind);
        const auto opened = SoundStream::open(odd);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message(), "cannot open " + platform::path_display(odd));
    }
}

// ---- Through the disk audio driver

struct Segment {
    // The end is one past the last sounding frame, so end minus start is the length.
    std::size_t start = 0, end = 0;  // frames
    float left = 0, right = 0;       // peaks
};

// Runs of sound in interleaved stereo output, split at gaps of at least `gap` silent frames.
std::vector<Segment> segments(const std::vector<float>& out, std::size_t gap = 240) {
    std::vector<Segment> found;
    // Starting with a full gap makes the first sounding frame open a segment. Without it
    // found.back() would be called on an empty vector.
    std::size_t silent = gap;
    for (std::size_t k = 0; 2 * k + 1 < out.size(); ++k) {
        const float l = std::abs(out[2 * k]), r = std::abs(out[2 * k + 1]);
        if (l < 1e-4f && r < 1e-4f) {
            ++silent;
            continue;
        }
        if (silent >= gap) found.push_back({k, k, 0, 0});
        silent = 0;
        auto& s = found.back();
        // The end moves only on a sounding frame, so the silence after a sound is not counted.
        // With a gap of 240, a pause of 239 frames stays inside one segment and a pause of 240
        // begins a new one.
        s.end = k + 1;
        s.left = std::max(s.left, l);
        s.right = std::max(s.right, r);
    }
    return found;
}

// The largest sample of the raw output as sox reads it (48 kHz float stereo); NaN without sox.
double sox_maximum(const fs::path& raw) {
    // The stat effect prints to standard error, so that is joined to the output that run_command
    // collects.
    const std::string command =
        "sox -t raw -r 48000 -e floating-point -b 32 -c 2 '" + raw.string() + "' -n stat 2>&1";
    const std::string text = test::run_command(command).out;
    auto at = text.find("Maximum amplitude:");
    if (at == std::string::npos) return NAN;
    // The label is 18 characters long, and the blanks after it must be skipped because from_chars
    // accepts none. If no number follows, the value stays NaN, which fails a comparison by
    // EXPECT_NEAR.
    at = text.find_first_not_of(' ', at + 18);
    double value = NAN;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

// The order of the members matters. The folder comes first because the paths lie in it, the
// environment is set before the output is opened, and the sound system stands last so that it is
// destroyed before the folder and the variables it was opened with.
struct DeviceFixture {
    test::TempDir dir;
    fs::path raw = dir.path() / "out.raw";
    test::ScopedEnv env{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.c_str()},
                        {"ZEMVAR_USER_DIR", dir.path().c_str()}};
    fs::path game = test::make_synthetic_install(dir.path());
    std::optional<SoundSystem> sound;

    DeviceFixture() {
        dir.write("sounds.lib",
                  test::write_vtar({{.name = "boom.wav", .data = test::write_tone({.frames = 4800})},
                                    {.name = "hum.wav", .data = test::write_tone({.frames = 480, .amplitude = 0.25f})}}));
        dir.write("voices.lib",
                  test::write_vtar({{.name = "a.wav", .data = test::write_tone({.frames = 4800})},
                                    {.name = "b.wav", .data = test::write_tone({.frames = 4800, .amplitude = 0.25f})}}));
        sound = load_sound_bank(game);
    }
    // Closes the output and gives what it wrote.
    std::vector<float> finish() {
        // Destroying the sound system closes the output, so the file is complete when it is read.
        // No test may play anything after this.
        sound.reset();
        return test::read_raw_floats(raw);
    }
    // Gives up after 2000 waits of a millisecond without reporting it, so the checks that follow
    // have to show the failure. The condition may also do work, as it does for the voices.
    void wait_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waits until the output has written `blocks` more blocks of 1024 frames, however busy the
    // machine is (the file is written through a buffer, so one block is held back).
    void wait_blocks(std::size_t blocks) {
        std::error_code ec;
        const auto from = fs::file_size(raw, ec);
        // A block is 1024 frames of two 4-byte floats, 8192 bytes. Waiting for 6 blocks therefore
        // means 7 times 8192, or 57344 bytes more. A file that does not exist yet counts as empty.
        const std::uintmax_t want = (ec ? 0 : from) + (blocks + 1) * 1024 * 2 * sizeof(float);
        for (int i = 0; i < 5000; ++i) {
            const auto now = fs::file_size(raw, ec);
            if (!ec && now >= want) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Six blocks are 6144 frames of silence, well above the 240 and 1500 frames at which the tests
    // split segments.
    void gap() { wait_blocks(6); }
    void once(glm::vec3 at) {
        play_step_sounds(*sound, sim::Cue{"boom.wav", at, 10.0f, 100.0f, {1, 1}, sim::CueKind::Once}, {0, 0, 0},
                         {1, 0, 0}, {0, 0, 1});
        // at() throws if the cue started no sound, so this helper suits audible cues only. Waiting
        // for the end and then for a gap keeps successive cues in separate segments.
        const auto h = sound->one_shots.at({1, 1});
        wait_until([&] { return sound->mixer().finished(h); });
        gap();
    }
};

TEST(SoundDevice, CuesAtTheirDistancesAndSides) {
    DeviceFixture f;
    ASSERT_TRUE(f.sound);
    ASSERT_TRUE(f.sound->engine->has_device());
    f.gap();
    f.once({0, 5, 0});
    f.once({0, 55, 0});
    // At 101 the cue lies beyond its outer distance of 100, so no sound is started and none may
    // appear in the recording. It is played directly because once() would throw.
    play_step_sounds(*f.sound, sim::Cue{"boom.wav", {0, 101, 0}, 10.0f, 100.0f, {1, 1}, sim::CueKind::Once}, {0, 0, 0},
                     {1, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(f.sound->one_shots.empty());
    f.once({-5, 0, 0});
    f.once({5, 0, 0});
    const auto s = segments(f.finish());
    EXPECT_NEAR(sox_maximum(f.raw), 0.5, 1e-4);
    ASSERT_EQ(s.size(), 4u);
    // Up to the inner distance of 10 the sound keeps its level, and beyond it the level falls as
    // inner distance over distance. At 55 that is 0.5 times 10 / 55, about 0.091.
    const float halfway = 0.5f * 10.0f / 55.0f;
    const float expected[4][2] = {{0.5f, 0.5f}, {halfway, halfway}, {0.5f, 0.0f}, {0.0f, 0.5f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i].left, expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(s[i].right, expected[i][1], 1e-4f) << i;
        EXPECT_EQ(s[i].end - s[i].start, 4800u) << i;
    }
}

TEST(SoundDevice, LoopsByKeyAndVoicesInTurn) {
    DeviceFixture f;
    ASSERT_TRUE(f.sound);
    f.gap();
    const sim::Cue loop{"hum.wav", {0, 1, 0}, 10.0f, 100.0f, {2, 3}, sim::CueKind::Loop};
    play_step_sounds(*f.sound, loop, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    f.wait_blocks(8);
    // The stop cue finds the loop by its key {2, 3} alone, so it needs no name, place or
    // distances.
    play_step_sounds(*f.sound, sim::Cue{"", {}, 0, 0, {2, 3}, sim::CueKind::Stop}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    f.gap();
    const SoundFileRef a{(f.dir.path() / "voices.lib").string(), 0, "a.wav"};
    queue_voice_sound(*f.sound, a);
    queue_voice_sound(*f.sound, {a.archive, 0, "b.wav"});
    // Nothing else moves the queue on in this test, so the condition calls next_voice itself. The
    // first call starts a voice, which makes current_voice valid to read after it.
    f.wait_until([&] {
        next_voice(*f.sound);
        return f.sound->voice_queue.empty() && f.sound->mixer().finished(*f.sound->current_voice);
    });
    f.gap();
    // The second voice starts only when next_voice is called again, so a short silence may lie
    // between the two. A gap of 1500 frames bridges it and is still shorter than the 6144 frames
    // between the loop and the voices.
    const auto s = segments(f.finish(), 1500);
    ASSERT_EQ(s.size(), 2u);
    // The loop of a 10 ms sound played on for well over its length, and then ended.
    EXPECT_GT(s[0].end - s[0].start, 4800u);
    EXPECT_NEAR(s[0].left, 0.25f, 1e-4f);
    // Both voices in one run of sound: the first at 0.5, then the second at 0.25.
    EXPECT_GE(s[1].end - s[1].start, 9600u);
    EXPECT_NEAR(s[1].left, 0.5f, 1e-4f);
    const auto out = test::read_raw_floats(f.raw);
    EXPECT_NEAR(std::abs(out[2 * (s[1].start + 100)]), 0.5f, 1e-4f);
    EXPECT_NEAR(std::abs(out[2 * (s[1].end - 100)]), 0.25f, 1e-4f);
}

TEST(SoundDevice, MusicFollowsTheSettingsAndIsReplaced) {
    DeviceFixture f;
    ASSERT_TRUE(f.sound);
    test::write_tone_file(f.dir.path() / "MUSIC/Track02.wav", {.channels = 2, .frames = 48000 * 3, .amplitude = 0.5f});
    test::write_tone_file(f.dir.path() / "MUSIC/Track03.wav", {.frames = 4800, .amplitude = 0.25f});
    set_track_volumes(*f.sound, {.sfx_volume = 100, .music_volume = 50});
    f.gap();
    // The result is the track's length in milliseconds: 144000 frames at 48000 a second are 3000,
    // and the 4800 frames of the other track are 100.
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track02.wav"), 3000.0);
    f.wait_blocks(4);
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track03.wav"), 100.0);
    f.wait_until([&] { return f.sound->mixer().finished(*f.sound->music); });
    f.gap();
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track02.wav"), 3000.0);
    f.wait_blocks(3);
    EXPECT_EQ(start_music(*f.sound, std::nullopt), std::nullopt);
    f.gap();
    const auto out = f.finish();
    const auto s = segments(out);
    // The first two tracks form one segment because the second starts while the first still
    // sounds. The third follows a gap and makes the other.
    ASSERT_EQ(s.size(), 2u);
    // At half the music volume (-6.02 dB); the first track fades out over 10 ms as the second
    // starts, so both sound together for a moment.
    EXPECT_NEAR(s[0].left, 0.75f * 0.5012f, 1e-3f);
    // The first 100 frames in hold one track alone, at 0.5 times 0.5012, about 0.251. Near the
    // segment's end only the second track is left, at half of that.
    EXPECT_NEAR(std::abs(out[2 * (s[0].start + 100)]), 0.5f * 0.5012f, 1e-3f);
    EXPECT_NEAR(std::abs(out[2 * (s[0].end - 100)]), 0.25f * 0.5012f, 1e-3f);
    // A square wave cut off at once would end at about 0.25, so a last frame near zero shows that
    // stopping fades the track out.
    EXPECT_NEAR(std::abs(out[2 * (s[1].end - 1)]), 0.0f, 0.01f);
}

TEST(SoundDevice, NoOutputMeansNoSound) {
    test::TempDir dir;
    test::ScopedEnv env{{"SDL_AUDIODRIVER", "no-such-driver"}};
    const fs::path game = test::make_synthetic_install(dir.path());
    EXPECT_FALSE(load_sound_bank(game));
    auto engine = AudioEngine::start();
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().message(), "the audio output cannot be opened");
}

}  // namespace
}  // namespace halvore::app

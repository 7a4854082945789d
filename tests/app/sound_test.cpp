/*
 * Tests the levels, panning, caching and playback of sounds on an engine without an audio device.
 * A test sends a cue or starts a sound, then pulls frames from the mixer and compares their peaks
 * with the amplitudes of its tones. Mixing is what moves time on, so level changes, stops and the
 * ends of sounds show after enough frames are pulled. The sound system's own lists and caches are
 * checked too, since a paused or failed sound is known there and still silent.
 */
#include "app/sound.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "formats/notices.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/sound_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::app {
namespace {

namespace fs = std::filesystem;
using test::ToneFixture;

// At 1000 frames a second one frame is a millisecond.
constexpr std::uint32_t kRate = 1000;

// The level is 20 * log10(volume / 100): 50 gives -6.0206 dB and 10 gives -20. Zero gets the floor
// of -60, and settings above 100 are held at 0.
TEST(SoundLevels, TrackLevelOfAVolumeSetting) {
    for (auto [volume, db] : {std::pair{100u, 0.0f}, {50u, -6.0206f}, {10u, -20.0f}, {1u, -40.0f}, {0u, -60.0f},
                              {150u, 0.0f}, {255u, 0.0f}})
        EXPECT_NEAR(track_level(volume), db, 1e-4f) << volume;
}

// Up to `near` a cue keeps its full level, then it changes by 20 * log10(near / dist): 20 against
// a near of 10 gives -6.0206. Beyond `far`, or at a distance that is not a number, it gets -60. A
// tiny `near` meets the same floor, as 0.01 / 20 would give about -66.
TEST(SoundLevels, CueLevelByDistance) {
    struct Case {
        float dist, near, far, db;
    };
    for (const Case c : {Case{5, 10, 100, 0}, {10, 10, 100, 0}, {20, 10, 100, -6.0206f}, {100, 10, 100, -20},
                         {100.5f, 10, 100, -60}, {0, 0, 100, 0}, {0.001f, 0, 100, -60}, {20, 0.01f, 100, -60},
                         {NAN, 10, 100, -60}})
        EXPECT_NEAR(cue_level(c.dist, c.near, c.far), c.db, 1e-4f) << c.dist << " " << c.near;
}

// The pan is the cosine between the right axis and the direction to the sound, once the part along
// `up` is dropped: (3, 0, 4) becomes (3, 0, 0) and pans to 1. The right axis need not have unit
// length. A direction or axis of zero length, or a coordinate that is not a number, centres the
// sound.
TEST(SoundLevels, PanFromTheListenersRight) {
    const glm::vec3 right{1, 0, 0}, up{0, 0, 1};
    struct Case {
        glm::vec3 d, right, up;
        float pan;
    };
    for (const Case c : {Case{{5, 0, 0}, right, up, 1}, {{-5, 0, 0}, right, up, -1}, {{0, 5, 0}, right, up, 0},
                         {{3, 0, 4}, right, up, 1}, {{0, 0, 5}, right, up, 0}, {{5, 0, 0}, {0, 0, 0}, up, 0},
                         {{5, 5, 0}, {2, 0, 0}, {0, 0, 0}, std::sqrt(0.5f)}, {{NAN, 0, 0}, right, up, 0}})
        EXPECT_NEAR(cue_pan(c.d, c.right, c.up), c.pan, 1e-6f) << c.d.x << " " << c.d.y << " " << c.d.z;
}

// A game folder whose sounds.lib and voices.lib hold tones at 1 kHz, and a device-less engine.
struct SoundFixture {
    // Declared first because members are initialised in this order, and both the environment and
    // the game path are built from it.
    test::TempDir dir;
    test::ScopedEnv env{{"ZEMVAR_USER_DIR", dir.path().c_str()}};
    fs::path game = test::make_synthetic_install(dir.path());
    std::optional<SoundSystem> sound;

    // With a period of two frames each sample has the full amplitude and an alternating sign, so
    // the peak of even a short pull is the amplitude itself.
    static ToneFixture tone(std::uint64_t frames, float amplitude = 0.5f) {
        return {.rate = kRate, .frames = frames, .amplitude = amplitude, .period = 2};
    }

    SoundFixture() {
        // The lengths matter: boom ends after 50 ms, hum is short enough to repeat within one
        // pull, and wind lasts a second, so early silence means that it was stopped or turned
        // down.
        dir.write("sounds.lib", test::write_vtar({{.name = "boom.wav", .data = test::write_tone(tone(50))},
                                                   {.name = "hum.wav", .data = test::write_tone(tone(7, 0.25f))},
                                                   {.name = "wind.wav", .data = test::write_tone(tone(1000, 0.25f))},
                                                   {.name = "broken.wav", .data = test::bytes_of("RIFF....WAVEfmt ")}}));
        dir.write("voices.lib", test::write_vtar({{.name = "ONE.WAV", .data = test::write_tone(tone(40))},
                                                   {.name = "two.wav", .data = test::write_tone(tone(20, 0.25f))}}));
        sound = load_sound_bank(game, [] { return platform::Result<std::unique_ptr<AudioEngine>>(AudioEngine::without_device(kRate)); });
        pull(30);  // the tracks' first volume change
    }

    // Gives interleaved left and right samples, two floats for each frame. A pull uses up playing
    // time, so tests also call it just to let a change finish.
    std::vector<float> pull(std::size_t frames) {
        std::vector<float> out(frames * 2);
        sound->mixer().mix(out);
        return out;
    }
    SoundFileRef voice(std::string member) { return {(dir.path() / "voices.lib").string(), 0, std::move(member)}; }
    // Cues share the key {1, 2} unless a test names another, which is how a later cue reaches an
    // earlier sound. The listener is at the origin with +x to the right and +z up; near is 10 and
    // far is 100.
    void cue(sim::CueKind kind, glm::vec3 at, std::string name = "hum.wav", sim::CueKey key = {1, 2}) {
        play_step_sounds(*sound, sim::Cue{name, at, 10.0f, 100.0f, key, kind}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    }
};

// The peak of each channel over the frames.
std::pair<float, float> peaks(const std::vector<float>& out) {
    float l = 0, r = 0;
    for (std::size_t k = 0; k + 1 < out.size(); k += 2) {
        l = std::max(l, std::abs(out[k]));
        r = std::max(r, std::abs(out[k + 1]));
    }
    return {l, r};
}

TEST(SoundSystem, OnceCuesPlayAtTheirLevelAndPan) {
    SoundFixture f;
    ASSERT_TRUE(f.sound);
    struct Case {
        glm::vec3 at;
        float l, r;
    };
    const float halfway = 0.5f * std::pow(10.0f, (20.0f * std::log10(10.0f / 55.0f)) / 20.0f);
    // A centred sound has its full level in both channels, and a full pan silences the other side.
    // The last position is also 3 up, which does not weaken its pan.
    for (const Case c : {Case{{0, 5, 0}, 0.5f, 0.5f}, {{0, 55, 0}, halfway, halfway}, {{0, 100.5f, 0}, 0, 0},
                         {{-5, 0, 0}, 0.5f, 0}, {{5, 0, 3}, 0, 0.5f}}) {
        f.cue(sim::CueKind::Once, c.at, "boom.wav");
        auto [l, r] = peaks(f.pull(50));
        EXPECT_NEAR(l, c.l, 1e-6f) << c.at.x << " " << c.at.y;
        EXPECT_NEAR(r, c.r, 1e-6f) << c.at.x << " " << c.at.y;
        EXPECT_EQ(peaks(f.pull(20)).first, 0.0f);
    }
}

TEST(SoundSystem, AOnceOutOfRangeStillStopsTheKeysLastOneShot) {
    SoundFixture f;
    f.cue(sim::CueKind::Once, {0, 5, 0}, "wind.wav");
    ASSERT_EQ(f.sound->one_shots.size(), 1u);
    f.cue(sim::CueKind::Once, {0, 500, 0}, "wind.wav");
    EXPECT_TRUE(f.sound->one_shots.empty());
    f.pull(10);
    EXPECT_EQ(peaks(f.pull(10)).first, 0.0f);
}

TEST(SoundSystem, LoopsFollowTheirKey) {
    SoundFixture f;
    f.cue(sim::CueKind::Move, {0, 5, 0});  // nothing under the key yet
    f.cue(sim::CueKind::Stop, {0, 5, 0});
    EXPECT_TRUE(f.sound->loops.empty());
    // Started out of range: paused.
    f.cue(sim::CueKind::Loop, {0, 500, 0});
    ASSERT_EQ(f.sound->loops.size(), 1u);
    EXPECT_EQ(peaks(f.pull(40)).first, 0.0f);
    // Moved to the right within `near`: full level, all on the right once the changes have run.
    f.cue(sim::CueKind::Move, {5, 0, 0});
    f.pull(40);
    auto [l, r] = peaks(f.pull(50));
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.25f);
    f.cue(sim::CueKind::Move, {0, 500, 0});
    f.pull(10);
    EXPECT_EQ(peaks(f.pull(50)).second, 0.0f);
    // Going out of range pauses the loop but keeps it in the mixer, where a later Move can still
    // reach it.
    EXPECT_EQ(f.sound->mixer().sound_count(), 1u);
    f.cue(sim::CueKind::Stop, {0, 500, 0});
    EXPECT_TRUE(f.sound->loops.empty());
    // Stop forgets the key at once, but the mixer lets go of the sound while mixing, so a frame is
    // pulled before counting.
    f.pull(1);
    EXPECT_EQ(f.sound->mixer().sound_count(), 0u);
    // A second Loop on a key takes its place; the first plays on, out of reach.
    f.cue(sim::CueKind::Loop, {0, 5, 0});
    f.cue(sim::CueKind::Loop, {0, 5, 0});
    f.cue(sim::CueKind::Stop, {0, 5, 0});
    f.pull(20);
    EXPECT_EQ(f.sound->mixer().sound_count(), 1u);
    // One hum is heard, not two: Stop ended the second loop, which the key now stood for.
    EXPECT_EQ(peaks(f.pull(10)).first, 0.25f);
}

TEST(SoundSystem, MoveUpdatesOrForgetsTheKeysOneShot) {
    SoundFixture f;
    f.cue(sim::CueKind::Once, {0, 5, 0}, "wind.wav");
    f.cue(sim::CueKind::Move, {-5, 0, 0});
    f.pull(30);
    auto [l, r] = peaks(f.pull(10));
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, 0.0f);
    f.cue(sim::CueKind::Once, {0, 5, 0}, "boom.wav", {9, 9});
    f.pull(60);
    f.cue(sim::CueKind::Move, {0, 5, 0}, "", {9, 9});  // finished: forgotten
    EXPECT_EQ(f.sound->one_shots.size(), 1u);
    f.cue(sim::CueKind::Move, {0, 500, 0});  // out of range: stopped and forgotten
    EXPECT_TRUE(f.sound->one_shots.empty());
}

TEST(SoundSystem, BankNamesIgnoreCaseAndFailuresAreRemembered) {
    SoundFixture f;
    auto upper = bank_sound(*f.sound, "BOOM.WAV");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->frames(), 50u);
    EXPECT_EQ(bank_sound(*f.sound, "boom.wav"), upper);
    EXPECT_FALSE(bank_sound(*f.sound, "broken.wav"));
    EXPECT_FALSE(bank_sound(*f.sound, "absent.wav"));
    // One entry each for boom, broken and absent: both spellings of boom share theirs, and
    // failures are kept as well.
    EXPECT_EQ(f.sound->bank_cache.size(), 3u);
    EXPECT_TRUE(f.sound->bank_cache.contains("broken.wav"));
    EXPECT_FALSE(f.sound->bank_cache.at("absent.wav"));

    // A member that is missing the first time stays missing, though it is there now.
    EXPECT_FALSE(load_game_sound(*f.sound, f.voice("three.wav")));
    f.dir.write("voices.lib", test::write_vtar({{.name = "three.wav", .data = test::write_tone(SoundFixture::tone(10))}}));
    // The other spelling must meet the remembered failure too, or the archive rewritten above
    // would now yield the sound.
    EXPECT_FALSE(load_game_sound(*f.sound, f.voice("THREE.wav")));
    EXPECT_EQ(f.sound->file_cache.size(), 1u);
}

TEST(SoundSystem, AmbientLoopChangesByName) {
    SoundFixture f;
    set_ambient_loop(*f.sound, std::pair<std::string, float>{"hum.wav", -6.0206f});
    ASSERT_TRUE(f.sound->ambient);
    const auto first = f.sound->ambient->second;
    EXPECT_NEAR(peaks(f.pull(20)).first, 0.125f, 1e-5f);
    set_ambient_loop(*f.sound, std::pair<std::string, float>{"hum.wav", 0.0f});
    // The same name keeps the playing sound and changes its level; a different handle would mean
    // that the loop had started over.
    EXPECT_EQ(f.sound->ambient->second, first);
    f.pull(30);
    EXPECT_EQ(peaks(f.pull(20)).first, 0.25f);
    set_ambient_loop(*f.sound, std::pair<std::string, float>{"wind.wav", -200.0f});
    f.pull(10);
    EXPECT_TRUE(f.sound->mixer().finished(first));
    EXPECT_EQ(f.sound->ambient->first, "wind.wav");
    // Exactly zero is expected: -200 dB taken as a plain gain would leave about 2.5e-11.
    EXPECT_EQ(peaks(f.pull(20)).first, 0.0f);
    set_ambient_loop(*f.sound, std::pair<std::string, float>{"absent.wav", 0.0f});
    EXPECT_FALSE(f.sound->ambient);
    set_ambient_loop(*f.sound, std::nullopt);
    EXPECT_FALSE(f.sound->ambient);
    f.pull(10);
    EXPECT_EQ(f.sound->mixer().sound_count(), 0u);
}

TEST(SoundSystem, VoicesPlayOneAfterTheOther) {
    SoundFixture f;
    queue_voice_sound(*f.sound, f.voice("one.wav"));
    queue_voice_sound(*f.sound, f.voice("missing.wav"));
    queue_voice_sound(*f.sound, f.voice("two.wav"));
    // The first voice starts at once and the missing one is dropped, so just two.wav is left
    // waiting.
    EXPECT_EQ(f.sound->voice_queue.size(), 1u);
    std::vector<float> heard;
    for (int frame = 0; frame < 10; ++frame) {
        // Comes before each mix, as it starts the next voice once the current one has ended. The
        // first voice fills pulls 0 to 3, and the call before pull 4 starts two.wav at frame 40
        // without a gap.
        next_voice(*f.sound);
        auto out = f.pull(10);
        for (std::size_t k = 0; k < out.size(); k += 2) heard.push_back(std::abs(out[k]));
    }
    // The first 40 ms of the first voice, then the second from the next frame on, 20 ms long.
    std::vector<float> expected(100, 0.0f);
    std::fill(expected.begin(), expected.begin() + 40, 0.5f);
    std::fill(expected.begin() + 40, expected.begin() + 60, 0.25f);
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(f.sound->voice_queue.empty());
}

TEST(SoundSystem, InterfaceSoundsAndThemePlayCentred) {
    SoundFixture f;
    play_sound_once(*f.sound, f.voice("one.wav"));
    play_theme_loop(*f.sound, f.voice("two.wav"));
    auto [l, r] = peaks(f.pull(10));
    EXPECT_EQ(l, 0.75f);
    EXPECT_EQ(r, 0.75f);
    f.pull(1000);
    EXPECT_EQ(peaks(f.pull(10)).second, 0.25f);
    EXPECT_EQ(f.sound->mixer().sound_count(), 1u);
}

TEST(SoundSystem, TrackVolumesAndPauseCoverEverySound) {
    SoundFixture f;
    set_ambient_loop(*f.sound, std::pair<std::string, float>{"hum.wav", 0.0f});
    set_track_volumes(*f.sound, {.sfx_volume = 10, .music_volume = 0});
    f.pull(30);
    // Volume 10 is -20 dB, a tenth of the hum's 0.25. Music at 0 leaves the ambient loop alone, as
    // it follows the effects volume.
    EXPECT_NEAR(peaks(f.pull(10)).first, 0.025f, 1e-6f);
    pause_sounds(*f.sound, true);
    pause_sounds(*f.sound, true);
    f.pull(10);
    EXPECT_EQ(peaks(f.pull(10)).first, 0.0f);
    pause_sounds(*f.sound, false);
    f.pull(10);
    EXPECT_NEAR(peaks(f.pull(10)).first, 0.025f, 1e-6f);
}

TEST(SoundSystem, MusicStreamsAreReplacedAndStopped) {
    SoundFixture f;
    test::write_tone_file(f.dir.path() / "MUSIC/Track02.wav", {.rate = kRate, .channels = 2, .frames = 1500, .amplitude = 0.25f, .period = 2});
    test::write_tone_file(f.dir.path() / "MUSIC/Track03.wav", {.rate = kRate, .frames = 20, .amplitude = 0.5f, .period = 2});
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track02.wav"), 1500.0);
    EXPECT_EQ(peaks(f.pull(10)).first, 0.25f);
    // The old stream fades out over 10 ms while the new one plays.
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track03.wav"), 20.0);
    auto out = f.pull(30);
    // At the first frame the old stream is still at full level beside the new one: 0.25 + 0.5. By
    // frame 15 its fade is over, and by frame 25 the 20 frames of the new track have run out
    // without a repeat.
    EXPECT_EQ(out[0], 0.75f);
    EXPECT_EQ(std::abs(out[2 * 15]), 0.5f);
    EXPECT_EQ(std::abs(out[2 * 25]), 0.0f);
    EXPECT_EQ(start_music(*f.sound, std::nullopt), std::nullopt);
    EXPECT_FALSE(f.sound->music);
    // A track that cannot be opened gives a length of 0, while asking for no track gives no value.
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track09.ogg"), 0.0);
    f.dir.write("MUSIC/Track04.ogg", "OggS but not much else");
    EXPECT_EQ(start_music(*f.sound, f.dir.path() / "MUSIC/Track04.ogg"), 0.0);
}

TEST(SoundSystem, WithoutBankOrOutputThereIsNoSoundAndANotice) {
    test::TempDir dir;
    const fs::path game = test::make_synthetic_install(dir.path());
    auto device_less = [] { return platform::Result<std::unique_ptr<AudioEngine>>(AudioEngine::without_device()); };
    formats::clear_notices();
    fs::remove(game / "sounds.lib");
    EXPECT_FALSE(load_sound_bank(game, device_less));
    EXPECT_EQ(formats::take_notices_text().value_or(""),
              "There is no sound: the game has no sounds.lib. " + std::string(formats::kStoreHint));
    formats::clear_notices();
    dir.write("sounds.lib", "Vtar");
    EXPECT_FALSE(load_sound_bank(game, device_less));
    EXPECT_TRUE(formats::take_notices_text().value_or("").starts_with("There is no sound: "));
    formats::clear_notices();
    // An empty but well-formed archive gets past the bank's checks, so the notice must come from
    // the failing output.
    dir.write("sounds.lib", test::write_vtar({}));
    EXPECT_FALSE(load_sound_bank(game, [] { return platform::Result<std::unique_ptr<AudioEngine>>(platform::fail("no output")); }));
    EXPECT_EQ(formats::take_notices_text().value_or(""), "There is no sound: no output. It is tried again when a mission starts.");
    formats::clear_notices();
    Options silent;
    silent.silent = true;
    EXPECT_FALSE(open_sound_system(silent, game));
    EXPECT_FALSE(formats::take_notices_text());
}

}  // namespace
}  // namespace halvore::app

/*
 * Checks the sound mixer without an audio device: playback moves on only when a test pulls frames,
 * so fades, pauses and endings can be checked frame by frame. The test sounds carry their own
 * evidence, as a constant one shows the gain applied and a counting one shows which position was
 * played. Changes of volume, pan or state are asked for between pulls and show up in the frames
 * pulled next. Streams add a thread that decodes ahead, and the tests avoid relying on its pace.
 */
#include "platform/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <numeric>
#include <thread>

namespace halvore::platform {
namespace {

// At 1000 frames a second one frame is a millisecond.
constexpr std::uint32_t kRate = 1000;

// The length is in frames, so two channels need twice the samples. The usual value 16384 comes out
// of the mix as 16384 / 32768 = 0.5.
SharedSound constant(std::int16_t value, std::size_t frames, std::uint16_t channels = 1, std::uint32_t rate = kRate) {
    auto s = std::make_shared<SoundData>();
    s->rate = rate;
    s->channels = channels;
    s->samples.assign(frames * channels, value);
    return s;
}

// Samples 0, 1, 2, ... (as 1/32768 steps), so a frame's value tells its position.
SharedSound counting(std::size_t frames, std::uint32_t rate = kRate) {
    // The channel count keeps its default, and the tests count one sample as one frame. More than
    // 32768 frames would run past the 16-bit range and no longer tell their position.
    auto s = std::make_shared<SoundData>();
    s->rate = rate;
    s->samples.resize(frames);
    std::iota(s->samples.begin(), s->samples.end(), std::int16_t{0});
    return s;
}

// The output is stereo with left and right in turn, so a frame takes two floats. Each call moves
// the mixer on, even where the caller drops the result.
std::vector<float> pull(Mixer& m, std::size_t frames) {
    std::vector<float> out(frames * 2);
    m.mix(out);
    return out;
}

float left(const std::vector<float>& out, std::size_t k) { return out[2 * k]; }
float right(const std::vector<float>& out, std::size_t k) { return out[2 * k + 1]; }

struct Fixture {
    // The mixer must be declared before the track: members are initialized in declaration order,
    // and the track comes from the mixer.
    explicit Fixture(std::uint32_t rate = kRate) : mixer(rate), track(mixer.add_track().value()) {}
    Mixer mixer;
    TrackHandle track;
};

TEST(Mixer, LevelsInDecibelsWithSixtyAsSilence) {
    EXPECT_EQ(db_to_gain(0.0f), 1.0f);
    EXPECT_NEAR(db_to_gain(-6.0206f), 0.5f, 1e-5f);
    EXPECT_NEAR(db_to_gain(-20.0f), 0.1f, 1e-6f);
    // By the decibel formula -60 would still give 0.001; it is cut to an exact zero instead, and
    // NaN ends up as silence too.
    EXPECT_EQ(db_to_gain(-60.0f), 0.0f);
    EXPECT_EQ(db_to_gain(-90.0f), 0.0f);
    EXPECT_EQ(db_to_gain(NAN), 0.0f);
}

TEST(Mixer, PlaysASoundOnceAndFinishes) {
    Fixture f;
    auto h = f.mixer.play(f.track, constant(16384, 100), {});
    ASSERT_TRUE(h);
    auto out = pull(f.mixer, 150);
    for (std::size_t k = 0; k < 100; ++k) ASSERT_EQ(left(out, k), 0.5f) << k;
    for (std::size_t k = 100; k < 150; ++k) ASSERT_EQ(right(out, k), 0.0f) << k;
    EXPECT_TRUE(f.mixer.finished(*h));
    EXPECT_EQ(f.mixer.sound_count(), 0u);
}

TEST(Mixer, PanningScalesTheFarSide) {
    struct Case {
        float pan;
        std::uint16_t channels;
        float l, r;
    };
    // The far side loses volume in step with the pan while the near side stays full: pan 0.5
    // leaves the left 0.5 * 0.5 = 0.25, and -0.25 leaves the right 0.5 * 0.75 = 0.375. A pan of
    // 3.0 acts as 1.0.
    for (const Case c : {Case{0.0f, 1, 0.5f, 0.5f}, Case{1.0f, 1, 0.0f, 0.5f}, Case{-1.0f, 1, 0.5f, 0.0f},
                         Case{0.5f, 1, 0.25f, 0.5f}, Case{-0.25f, 2, 0.5f, 0.375f}, Case{3.0f, 1, 0.0f, 0.5f}}) {
        Fixture f;
        f.mixer.play(f.track, constant(16384, 10, c.channels), {.pan = c.pan});
        auto out = pull(f.mixer, 1);
        EXPECT_EQ(left(out, 0), c.l) << c.pan;
        EXPECT_EQ(right(out, 0), c.r) << c.pan;
    }
}

TEST(Mixer, VolumeChangesAreLinearInDecibels) {
    Fixture f;
    auto h = *f.mixer.play(f.track, constant(16384, 100), {});
    f.mixer.set_volume(h, -20.0f, 0.030);
    auto out = pull(f.mixer, 40);
    EXPECT_EQ(left(out, 0), 0.5f);
    // Half-way to -20 dB the level is -10 dB, about 0.5 * 0.316 = 0.158; a fade linear in gain
    // would give 0.275 here.
    EXPECT_NEAR(left(out, 15), 0.5f * std::pow(10.0f, -10.0f / 20.0f), 1e-6f);
    EXPECT_NEAR(left(out, 30), 0.05f, 1e-6f);
    EXPECT_NEAR(left(out, 39), 0.05f, 1e-6f);
    // A pan change runs over its time in pan units.
    f.mixer.set_pan(h, 1.0f, 0.010);
    out = pull(f.mixer, 12);
    EXPECT_NEAR(left(out, 5), 0.05f * 0.5f, 1e-6f);
    EXPECT_EQ(left(out, 11), 0.0f);
}

TEST(Mixer, StopFadesThenFinishes) {
    Fixture f;
    auto h = *f.mixer.play(f.track, constant(16384, 1000), {});
    // The fade heads for -60 dB over ten frames, so frame 5 is at -30 dB. The sound is not
    // finished until those frames have been mixed.
    f.mixer.stop(h, 0.010);
    EXPECT_FALSE(f.mixer.finished(h));
    auto out = pull(f.mixer, 20);
    EXPECT_EQ(left(out, 0), 0.5f);
    EXPECT_NEAR(left(out, 5), 0.5f * std::pow(10.0f, -30.0f / 20.0f), 1e-6f);
    for (std::size_t k = 10; k < 20; ++k) ASSERT_EQ(left(out, k), 0.0f) << k;
    EXPECT_TRUE(f.mixer.finished(h));
}

TEST(Mixer, PauseHoldsThePlaceAndResumeGoesOn) {
    Fixture f;
    auto h = *f.mixer.play(f.track, counting(1000), {});
    pull(f.mixer, 5);  // frames 0..4
    f.mixer.pause(h, 0.0);
    f.mixer.pause(h, 0.010);  // already paused: nothing changes
    auto out = pull(f.mixer, 10);
    EXPECT_EQ(left(out, 0), 0.0f);
    EXPECT_FALSE(f.mixer.finished(h));
    f.mixer.resume(h, 0.0);
    out = pull(f.mixer, 1);
    EXPECT_EQ(left(out, 0), 5.0f / 32768.0f);
    // A pause with its fade keeps playing while it fades.
    f.mixer.pause(h, 0.010);
    // The ten frames of the fade play positions 6 to 15, so the place held is 16, where the resume
    // below goes on.
    out = pull(f.mixer, 20);
    EXPECT_GT(left(out, 1), 0.0f);
    EXPECT_EQ(left(out, 10), 0.0f);
    f.mixer.resume(h, 0.0);
    EXPECT_EQ(left(pull(f.mixer, 1), 0), 16.0f / 32768.0f);
}

TEST(Mixer, LoopsOverTheWholeSound) {
    Fixture f;
    auto h = *f.mixer.play(f.track, counting(7), {.loop = true});
    auto out = pull(f.mixer, 30);
    for (std::size_t k = 0; k < 30; ++k) ASSERT_EQ(left(out, k), static_cast<float>(k % 7) / 32768.0f) << k;
    EXPECT_FALSE(f.mixer.finished(h));
    // Without a fade the sound is finished at once, before any mixing; the pull that follows lets
    // the mixer drop it.
    f.mixer.stop(h, 0.0);
    EXPECT_TRUE(f.mixer.finished(h));
    pull(f.mixer, 1);
    EXPECT_EQ(f.mixer.sound_count(), 0u);
}

TEST(Mixer, OtherRatesAreInterpolated) {
    Fixture f(2 * kRate);
    // At twice the sound's rate an output frame moves half a source frame: output 5 is position
    // 2.5, and output 19 is position 9.5, half-way from the last value 9 to zero, hence 4.5.
    auto h = *f.mixer.play(f.track, counting(10), {});
    auto out = pull(f.mixer, 21);
    EXPECT_EQ(left(out, 4), 2.0f / 32768.0f);
    EXPECT_EQ(left(out, 5), 2.5f / 32768.0f);
    EXPECT_EQ(left(out, 19), 4.5f / 32768.0f);  // the last frame fades toward nothing
    EXPECT_EQ(left(out, 20), 0.0f);
    EXPECT_TRUE(f.mixer.finished(h));
}

TEST(Mixer, TracksHaveTheirOwnVolumeAndPause) {
    Fixture f;
    TrackHandle music = f.mixer.add_track().value();
    f.mixer.play(f.track, constant(16384, 1000), {});
    f.mixer.play(music, constant(8192, 1000, 2), {});
    f.mixer.set_track_volume(music, -60.0f, 0.0);
    EXPECT_EQ(left(pull(f.mixer, 1), 0), 0.5f);
    f.mixer.set_track_volume(music, 0.0f, 0.0);
    // -6.0206 dB halves this track's 0.5 to 0.25, and the music adds 8192 / 32768 = 0.25.
    f.mixer.set_track_volume(f.track, -6.0206f, 0.0);
    EXPECT_NEAR(left(pull(f.mixer, 1), 0), 0.25f + 0.25f, 1e-5f);
    f.mixer.pause_track(f.track, 0.010);
    auto out = pull(f.mixer, 20);
    EXPECT_NEAR(left(out, 15), 0.25f, 1e-6f);
    f.mixer.pause_track(f.track, 0.010);  // a paused track stays paused
    EXPECT_NEAR(left(pull(f.mixer, 1), 0), 0.25f, 1e-6f);
    f.mixer.resume_track(f.track, 0.010);
    // Ten frames of fade bring the track back, so frame 10 has both shares again, 0.25 + 0.25.
    out = pull(f.mixer, 11);
    EXPECT_NEAR(left(out, 10), 0.5f, 1e-5f);
}

TEST(Mixer, RefusesBeyondATracksCapacityAndUnplayableSounds) {
    Fixture f;
    for (std::size_t i = 0; i < Mixer::kSoundsPerTrack; ++i) ASSERT_TRUE(f.mixer.play(f.track, constant(1, 10), {}));
    EXPECT_FALSE(f.mixer.play(f.track, constant(1, 10), {}));
    TrackHandle other = f.mixer.add_track().value();
    EXPECT_TRUE(f.mixer.play(other, constant(1, 10), {}));
    // Refused in turn: a sound with no frames, one with three channels, one at a rate just below
    // kRate, and a handle that no track was given.
    EXPECT_FALSE(f.mixer.play(other, constant(1, 0), {}));
    EXPECT_FALSE(f.mixer.play(other, constant(1, 10, 3), {}));
    EXPECT_FALSE(f.mixer.play(other, constant(1, 10, 1, 999), {}));
    EXPECT_FALSE(f.mixer.play(TrackHandle{7}, constant(1, 10), {}));
    pull(f.mixer, 20);
    EXPECT_TRUE(f.mixer.play(f.track, constant(1, 10), {}));  // finished sounds free their places
    // Uses up the room that is left, so that the next call is sure to meet the limit.
    while (f.mixer.add_track()) {
    }
    EXPECT_EQ(f.mixer.add_track().error().message(), "the mixer holds no more than 8 tracks");
}

// Frames 0, 1, 2, ... (in 1/2048 steps; the right channel negated), `frames` in all, handed out in pieces of at most `piece`.
class CountingSource final : public StreamSource {
public:
    CountingSource(std::size_t frames, std::size_t piece) : frames_(frames), piece_(piece) {}
    std::uint32_t rate() const override { return kRate; }
    std::uint16_t channels() const override { return 2; }
    std::size_t read(std::span<float> out) override {
        // The least of the room in out, the piece size and what is left, so a read can fall short
        // long before the end; 0 comes once the frames are used up. Steps of 1/2048 are exact in a
        // float, which lets the tests compare for equality.
        const std::size_t n = std::min({out.size() / 2, piece_, frames_ - next_});
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<float>(next_ + i) / 2048.0f;
            out[2 * i + 1] = -out[2 * i];
        }
        next_ += n;
        return n;
    }

private:
    std::size_t frames_;
    std::size_t piece_;
    std::size_t next_ = 0;
};

TEST(Mixer, StreamsPlayTheirSourceToTheEnd) {
    Fixture f;
    // The stream starts silent and is raised before the first pull, so even its earliest frames
    // must come out at full level.
    auto h = *f.mixer.play_stream(f.track, std::make_unique<CountingSource>(1500, 333), {.volume_db = -60.0f});
    f.mixer.set_volume(h, 0.0f, 0.0);
    // 1.5 s at 1 kHz: the first second is decoded at once, the rest by the stream's thread.
    std::vector<float> got;
    // 1500 frames need about 24 pulls of 64; the cap of 1000 keeps a stalled stream from hanging
    // the test, and the sleep gives the decoding thread time to work.
    for (int i = 0; i < 1000 && !f.mixer.finished(h); ++i) {
        auto out = pull(f.mixer, 64);
        // Silent frames, such as gaps while the thread is behind, are passed over. The comparison
        // at the end still shows a lost, repeated or misplaced frame.
        for (std::size_t k = 0; k < 64; ++k)
            if (left(out, k) != 0.0f) {
                ASSERT_EQ(right(out, k), -left(out, k));
                got.push_back(left(out, k));
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(f.mixer.finished(h));
    ASSERT_EQ(got.size(), 1499u);  // frame 0 is silent
    for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], static_cast<float>(k + 1) / 2048.0f) << k;
}

TEST(Mixer, AStoppedStreamEndsItsThread) {
    Fixture f;
    for (int i = 0; i < 3; ++i) {
        // A million frames last 1000 seconds at this rate, so the source is far from its end when
        // the stop comes.
        auto h = *f.mixer.play_stream(f.track, std::make_unique<CountingSource>(1000000, 4096), {});
        pull(f.mixer, 100);
        f.mixer.stop(h, 0.010);
        // The ten-frame fade runs out within these 100 frames, which is what lets the stream
        // finish.
        pull(f.mixer, 100);
        EXPECT_TRUE(f.mixer.finished(h));
    }
    // The mixer's end joins what is left; a hang here is the fault.
}

}  // namespace
}  // namespace halvore::platform

/*
 * Mixes sounds held in memory and sounds decoded on the fly into one interleaved stereo buffer,
 * with volume, pan and fades that move frame by frame. Control calls change voices and tracks
 * under lock_, and mix advances them under the same lock; a voice that ends is only flagged, and
 * mix removes it. A stream too long for its prefill gets a decoder thread that fills a ring under
 * the stream's own lock, and mixing pulls from that ring into the voice's window. threads_lock_
 * guards the list of threads and is taken before lock_; mix does not take it, so it never waits
 * for a decoder to be joined.
 */
#include "platform/mixer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>

#include <fmt/format.h>

namespace halvore::platform {

float db_to_gain(float db) {
    // At or below the floor, and for NaN, the gain is exactly 0. Above it, -20 dB gives 2^-3.32 =
    // 0.1.
    if (!(db > kSilenceDb)) return 0.0f;
    // 10^(db/20), by the cheaper power of two.
    constexpr float kLog2Of10Over20 = 0.166096404744368f;
    return std::exp2(db * kLog2Of10Over20);
}

// Starts from the current value, so a new target set in the middle of a ramp causes no jump.
void Mixer::Ramp::set(float to, std::uint32_t frames) {
    start = value;
    target = to;
    pos = 0;
    len = frames;
    per_frame = len ? (target - start) / static_cast<float>(len) : 0.0f;
    if (len == 0) value = target;
}

void Mixer::Ramp::step() {
    if (pos >= len) return;
    ++pos;
    // From the start, not by adding steps, so that no error builds up; the end value is exact.
    value = pos >= len ? target : start + per_frame * static_cast<float>(pos);
}

// What the decoder thread and the mixing side share. The lock guards the ring, its counters, ended
// and stop; the source is read without it, because only one thread uses it at a time: play_stream
// during the prefill, the decoder afterwards.
struct Mixer::Stream {
    std::unique_ptr<StreamSource> source;
    std::uint16_t channels = 1;
    std::mutex lock;
    std::condition_variable room;
    std::vector<float> ring;
    std::size_t head = 0;  // samples
    std::size_t size = 0;
    // The source has nothing more to give; the ring may still hold samples to play.
    bool ended = false;
    bool stop = false;
    // Atomic because reap_streams reads it without the lock.
    std::atomic<bool> done{false};

    std::size_t free_samples() const { return ring.size() - size; }
    // The caller makes sure the samples fit, or the oldest would be overwritten. In a ring of 8
    // with head 6 and size 1, the next two land at 7 and 0.
    void push(std::span<const float> samples) {
        for (float s : samples) ring[(head + size++) % ring.size()] = s;
    }
    // Moves up to `max` samples to the end of `out`.
    void pop(std::vector<float>& out, std::size_t max) {
        const std::size_t n = std::min(max, size);
        for (std::size_t i = 0; i < n; ++i) out.push_back(ring[(head + i) % ring.size()]);
        head = (head + n) % ring.size();
        size -= n;
    }
};

namespace {

constexpr std::size_t kDecodeChunkFrames = 4096;
constexpr std::size_t kWindowPullFrames = 4096;
constexpr std::size_t kWindowKeepFrames = 8192;

// Body of a decoder thread. Its own shared_ptr keeps the stream alive after the voice is gone.
void decode_ahead(std::shared_ptr<Mixer::Stream> s) {
    std::vector<float> chunk(kDecodeChunkFrames * s->channels);
    for (;;) {
        {
            std::unique_lock held(s->lock);
            // Waits for a whole chunk of room. This thread is the only one that pushes by now, so
            // the room can only grow until the push below.
            s->room.wait(held, [&] { return s->stop || s->free_samples() >= chunk.size(); });
            if (s->stop) break;
        }
        // Read without the lock, so that slow decoding does not hold up the mix. The count is
        // capped at what the chunk can hold.
        const std::size_t got = std::min(s->source->read(chunk), kDecodeChunkFrames);
        std::lock_guard held(s->lock);
        if (got == 0) {
            s->ended = true;
            break;
        }
        s->push(std::span<const float>(chunk).first(got * s->channels));
    }
    // Set last: reap_streams takes it to mean that a join will not wait on decoding.
    s->done = true;
}

bool valid_format(std::uint32_t rate, std::uint16_t channels) {
    return rate >= Mixer::kMinRate && rate <= Mixer::kMaxRate && (channels == 1 || channels == 2);
}

}  // namespace

// One playing sound, fed by either sound or stream. Apart from its setup in the play functions, it
// is touched only under lock_.
struct Mixer::Voice {
    std::uint64_t id = 0;
    std::size_t track = 0;
    SharedSound sound;
    std::shared_ptr<Stream> stream;
    std::uint16_t channels = 1;
    // Source frames per output frame: a 22050 Hz sound in a 44100 Hz mix moves by 0.5.
    double step = 1.0;
    bool loop = false;
    double pos = 0.0;
    Ramp volume_db;
    Ramp pan;
    Ramp fade_db;
    Phase phase = Phase::Playing;
    // The two gains are kept apart so that a step of one ramp, or of the pan, need not convert the
    // other's decibels again.
    float volume_gain = 1;
    float fade_gain = 1;
    float gain_l = 0;
    float gain_r = 0;
    std::vector<float> window;  // a stream's frames taken from its ring; pos counts from the first
    bool stream_ended = false;
    bool ended = false;

    // Needed after a ramp is set from outside the mix: one of zero length changes its value at
    // once, and mix_voice refreshes gains only while a ramp is running.
    void update_gain() {
        volume_gain = db_to_gain(volume_db.value);
        fade_gain = db_to_gain(fade_db.value);
        pan_gain();
    }
    void pan_gain() {
        const float g = volume_gain * fade_gain;
        const float p = std::clamp(pan.value, -1.0f, 1.0f);
        // A balance, not a constant-power pan: the centre leaves both sides at full gain, and 0.5
        // gives 0.5 on the left and 1 on the right.
        gain_l = g * std::min(1.0f, 1.0f - p);
        gain_r = g * std::min(1.0f, 1.0f + p);
    }
    std::uint64_t window_frames() const { return window.size() / channels; }
};

Mixer::Mixer(std::uint32_t rate) : rate_(std::clamp(rate, kMinRate, kMaxRate)) {}

Mixer::~Mixer() {
    std::lock_guard threads(threads_lock_);
    for (auto& [stream, thread] : stream_threads_) {
        {
            std::lock_guard held(stream->lock);
            // Set under the lock, so a decoder between testing its condition and going to sleep
            // cannot miss the wake-up. One in the middle of a read finishes it before the join
            // returns.
            stream->stop = true;
        }
        stream->room.notify_all();
        thread.join();
    }
}

std::uint32_t Mixer::frames_of(double seconds) const {
    const double frames = std::round(seconds * rate_);
    // Negative and NaN times count as none. Long ones stop at 4000000000, which still fits 32
    // bits; half a second at 48000 Hz is 24000.
    if (!(frames > 0)) return 0;
    return frames >= 4.0e9 ? 4000000000u : static_cast<std::uint32_t>(frames);
}

Result<TrackHandle> Mixer::add_track() {
    std::lock_guard held(lock_);
    // mix relies on this limit: its array of paused flags has exactly kMaxTracks entries.
    if (tracks_.size() >= kMaxTracks) return fail(fmt::format("the mixer holds no more than {} tracks", kMaxTracks));
    tracks_.push_back(Track{});
    return TrackHandle{tracks_.size() - 1};
}

// The caller holds lock_, and the pointer is good only as long as it does, since mix erases
// voices. An ended voice is treated as gone although it is still in the list.
Mixer::Voice* Mixer::find(SoundHandle sound) {
    for (auto& v : voices_)
        if (v.id == sound.id) return v.ended ? nullptr : &v;
    return nullptr;
}

const Mixer::Voice* Mixer::find(SoundHandle sound) const {
    for (const auto& v : voices_)
        if (v.id == sound.id) return v.ended ? nullptr : &v;
    return nullptr;
}

std::optional<SoundHandle> Mixer::add_voice(TrackHandle track, Voice voice) {
    // The caller holds lock_. The count goes down again only when mix removes the voice, so a
    // stopped sound keeps its place on the track until then.
    if (track.index >= tracks_.size() || tracks_[track.index].sounds >= kSoundsPerTrack) return std::nullopt;
    ++tracks_[track.index].sounds;
    voice.id = next_id_++;
    voice.track = track.index;
    voice.update_gain();
    voices_.push_back(std::move(voice));
    return SoundHandle{voices_.back().id};
}

std::optional<SoundHandle> Mixer::play(TrackHandle track, SharedSound sound, const PlaySettings& settings) {
    // An empty sound is refused here; a looped one would otherwise wrap by a length of 0 in
    // fetch_sound.
    if (!sound || !valid_format(sound->rate, sound->channels) || sound->frames() == 0) return std::nullopt;
    Voice v;
    v.channels = sound->channels;
    v.step = static_cast<double>(sound->rate) / rate_;
    v.loop = settings.loop;
    v.volume_db.value = settings.volume_db;
    v.pan.value = settings.pan;
    // Moved only after its channels and rate have been read above.
    v.sound = std::move(sound);
    std::lock_guard held(lock_);
    return add_voice(track, std::move(v));
}

// Joins the threads that have finished; the caller holds threads_lock_. It runs at each
// play_stream, so a finished thread may stay listed until the next one or the destructor.
void Mixer::reap_streams() {
    std::erase_if(stream_threads_, [](auto& entry) {
        if (!entry.first->done) return false;
        entry.second.join();
        return true;
    });
}

std::optional<SoundHandle> Mixer::play_stream(TrackHandle track, std::unique_ptr<StreamSource> source,
                                              const PlaySettings& settings) {
    std::lock_guard threads(threads_lock_);
    reap_streams();
    if (!source || !valid_format(source->rate(), source->channels())) return std::nullopt;
    {
        std::lock_guard held(lock_);
        // An early refusal that saves decoding for a full track. add_voice tests again, because
        // lock_ is released in between and another call may take the last place.
        if (track.index >= tracks_.size() || tracks_[track.index].sounds >= kSoundsPerTrack) return std::nullopt;
    }
    auto s = std::make_shared<Stream>();
    s->channels = source->channels();
    const std::uint32_t source_rate = source->rate();
    // At least two chunks, so that a whole chunk of room, which the decoder waits for, can open up
    // while another is still unplayed.
    const auto ahead = std::max(static_cast<std::size_t>(kStreamAheadSeconds * source_rate), 2 * kDecodeChunkFrames);
    s->ring.resize(ahead * s->channels);
    s->source = std::move(source);
    // No other thread sees the stream yet.
    const std::size_t prefill = static_cast<std::size_t>(kStreamPrefillSeconds * source_rate) * s->channels;
    std::vector<float> chunk(kDecodeChunkFrames * s->channels);
    while (!s->ended && s->size < prefill) {
        // Counted in whole frames, so that a stereo pair is never split between two reads.
        const std::size_t room = std::min(chunk.size(), s->free_samples()) / s->channels;
        const std::size_t got = std::min(s->source->read(std::span<float>(chunk).first(room * s->channels)), room);
        if (got == 0) s->ended = true;
        s->push(std::span<const float>(chunk).first(got * s->channels));
    }
    Voice v;
    v.channels = s->channels;
    v.step = static_cast<double>(source_rate) / rate_;
    v.volume_db.value = settings.volume_db;
    v.pan.value = settings.pan;
    v.stream = s;
    std::optional<SoundHandle> handle;
    {
        // Taken only now, so the mix keeps running while the prefill is decoded.
        std::lock_guard held(lock_);
        handle = add_voice(track, std::move(v));
    }
    if (!handle) return std::nullopt;
    // A source that ended within the prefill needs no thread. Otherwise the voice may already be
    // playing from the ring; if a mix has ended it meanwhile, stop is set and the new thread
    // leaves at its first wait.
    if (s->ended)
        s->done = true;
    else
        stream_threads_.emplace_back(s, std::thread(decode_ahead, s));
    return handle;
}

void Mixer::set_volume(SoundHandle sound, float db, double seconds) {
    std::lock_guard held(lock_);
    if (Voice* v = find(sound)) {
        v->volume_db.set(db, frames_of(seconds));
        v->update_gain();
    }
}

void Mixer::set_pan(SoundHandle sound, float pan, double seconds) {
    std::lock_guard held(lock_);
    if (Voice* v = find(sound)) {
        v->pan.set(pan, frames_of(seconds));
        v->update_gain();
    }
}

// Shared by voices and tracks. A pause is accepted only while playing and a resume only while
// pausing or paused, so a stopping voice can be neither held nor brought back.
void Mixer::fade(Phase& phase, Ramp& fade_db, Phase to, double seconds) {
    if (to == Phase::Paused) {
        if (phase != Phase::Playing) return;
        phase = Phase::Pausing;
        fade_db.set(kSilenceDb, frames_of(seconds));
        // With no fade to run, no later step would complete the pause.
        if (!fade_db.active()) phase = Phase::Paused;
    } else {
        if (phase != Phase::Pausing && phase != Phase::Paused) return;
        phase = Phase::Playing;
        // Rises from the level the pause had reached, so resuming halfway through a fade does not
        // jump.
        fade_db.set(0.0f, frames_of(seconds));
    }
}

void Mixer::pause(SoundHandle sound, double seconds) {
    std::lock_guard held(lock_);
    if (Voice* v = find(sound)) {
        fade(v->phase, v->fade_db, Phase::Paused, seconds);
        v->update_gain();
    }
}

void Mixer::resume(SoundHandle sound, double seconds) {
    std::lock_guard held(lock_);
    if (Voice* v = find(sound)) {
        fade(v->phase, v->fade_db, Phase::Playing, seconds);
        v->update_gain();
    }
}

void Mixer::stop(SoundHandle sound, double seconds) {
    std::lock_guard held(lock_);
    Voice* v = find(sound);
    // A second stop does not restart or shorten the fade already running.
    if (!v || v->phase == Phase::Stopping) return;
    const std::uint32_t frames = frames_of(seconds);
    // A paused voice is not advanced by mix_voice, so a fade on it would never end; it is ended
    // directly.
    if (v->phase == Phase::Paused || frames == 0) {
        v->ended = true;  // taken out by the next mix
        return;
    }
    v->phase = Phase::Stopping;
    v->fade_db.set(kSilenceDb, frames);
}

bool Mixer::finished(SoundHandle sound) const {
    std::lock_guard held(lock_);
    // An id that was never given out also counts as finished, as it cannot be told from one
    // already removed.
    return find(sound) == nullptr;
}

void Mixer::set_track_volume(TrackHandle track, float db, double seconds) {
    std::lock_guard held(lock_);
    // No gain is refreshed here, unlike for a voice: mix works out track gains from the ramps for
    // each frame.
    if (track.index < tracks_.size()) tracks_[track.index].volume_db.set(db, frames_of(seconds));
}

void Mixer::pause_track(TrackHandle track, double seconds) {
    std::lock_guard held(lock_);
    if (track.index < tracks_.size())
        fade(tracks_[track.index].phase, tracks_[track.index].fade_db, Phase::Paused, seconds);
}

void Mixer::resume_track(TrackHandle track, double seconds) {
    std::lock_guard held(lock_);
    if (track.index < tracks_.size())
        fade(tracks_[track.index].phase, tracks_[track.index].fade_db, Phase::Playing, seconds);
}

std::size_t Mixer::sound_count() const {
    std::lock_guard held(lock_);
    // Ended voices are left out, though they still hold their place on the track until the next
    // mix.
    return static_cast<std::size_t>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.ended; }));
}

namespace {

// Stall means the stream's data has not arrived yet: the voice stays where it is and tries again
// at the next mix.
enum class Fetch : std::uint8_t { Frame, Stall, End };

// The sound's frame at `pos`, interpolated; wraps `pos` of a loop into the sound.
Fetch fetch_sound(const SoundData& s, bool loop, double& pos, float& l, float& r) {
    const std::uint64_t n = s.frames();
    if (pos >= static_cast<double>(n)) {
        if (!loop) return Fetch::End;
        // Keeps the fraction, so a loop does not drift: in 100 frames, 100.5 becomes 0.5.
        pos = std::fmod(pos, static_cast<double>(n));
    }
    const auto i = static_cast<std::uint64_t>(pos);
    const auto f = static_cast<float>(pos - static_cast<double>(i));
    // The last frame blends into the first in a loop, and otherwise into index n, which reads as
    // silence.
    const std::uint64_t j = i + 1 < n ? i + 1 : (loop ? 0 : n);
    const std::size_t c = s.channels;
    auto at = [&](std::uint64_t k, std::size_t ch) {
        return k < n ? static_cast<float>(s.samples[k * c + ch]) * (1.0f / 32768.0f) : 0.0f;
    };
    const float l0 = at(i, 0), l1 = at(j, 0);
    l = l0 + (l1 - l0) * f;
    if (c == 2) {
        const float r0 = at(i, 1), r1 = at(j, 1);
        r = r0 + (r1 - r0) * f;
    } else {
        r = l;
    }
    return Fetch::Frame;
}

// The stream's frame at `v.pos` from the frames taken so far, taking more from the ring first when
// the window runs short.
template <class Voice>
Fetch fetch_stream(Voice& v, float& l, float& r) {
    const std::size_t c = v.channels;
    auto i = static_cast<std::uint64_t>(v.pos);
    // Interpolation needs frame i and the one after it.
    if (i + 1 >= v.window_frames() && !v.stream_ended) {
        // Played frames are dropped only once 8192 have built up, not at each pull, to save moving
        // the window. pos goes down by the same count and keeps its fraction: 8200.25 becomes
        // 0.25.
        if (i >= kWindowKeepFrames) {
            v.window.erase(v.window.begin(), v.window.begin() + static_cast<std::ptrdiff_t>(i * c));
            v.pos -= static_cast<double>(i);
            i = 0;
        }
        {
            std::lock_guard held(v.stream->lock);
            v.stream->pop(v.window, kWindowPullFrames * c);
            // Both are needed: an ended source may have left samples in the ring for later pulls.
            if (v.stream->size == 0 && v.stream->ended) v.stream_ended = true;
        }
        v.stream->room.notify_one();
    }
    const std::uint64_t n = v.window_frames();
    if (i >= n) return v.stream_ended ? Fetch::End : Fetch::Stall;
    // The newest frame waits for its successor, unless none will come; then it fades into silence.
    if (i + 1 >= n && !v.stream_ended) return Fetch::Stall;
    const auto f = static_cast<float>(v.pos - static_cast<double>(i));
    auto at = [&](std::uint64_t j, std::size_t ch) { return j < n ? v.window[j * c + ch] : 0.0f; };
    l = at(i, 0) + (at(i + 1, 0) - at(i, 0)) * f;
    r = c == 2 ? at(i, 1) + (at(i + 1, 1) - at(i, 1)) * f : l;
    return Fetch::Frame;
}

}  // namespace

void Mixer::mix_voice(Voice& v, std::span<const float> track_gain, std::span<float> out) {
    const std::size_t frames = out.size() / 2;
    for (std::size_t k = 0; k < frames; ++k) {
        // Tested for each frame, since a pausing fade can run out in the middle of the buffer.
        if (v.phase == Phase::Paused) return;
        float l = 0, r = 0;
        const Fetch got = v.sound ? fetch_sound(*v.sound, v.loop, v.pos, l, r) : fetch_stream(v, l, r);
        if (got == Fetch::End) {
            v.ended = true;
            return;
        }
        if (got == Fetch::Stall) return;  // the decoder is behind: silence until it catches up
        // Added, not stored: mix clears the buffer once and the voices pile up in it.
        out[2 * k] += l * v.gain_l * track_gain[k];
        out[2 * k + 1] += r * v.gain_r * track_gain[k];
        v.pos += v.step;
        // Known as finished as soon as its last frame is mixed, not one pull later.
        if (!v.loop && v.pos >= static_cast<double>(v.sound ? v.sound->frames() : v.window_frames()) &&
            (v.sound || v.stream_ended)) {
            v.ended = true;
            return;
        }
        // Ramps step after the frame is mixed, and only a ramp that moved has its decibels
        // converted again, which costs an exp2.
        if (v.volume_db.active() || v.pan.active() || v.fade_db.active()) {
            if (v.volume_db.active()) {
                v.volume_db.step();
                v.volume_gain = db_to_gain(v.volume_db.value);
            }
            if (v.fade_db.active()) {
                v.fade_db.step();
                v.fade_gain = db_to_gain(v.fade_db.value);
            }
            v.pan.step();
            v.pan_gain();
            // The fade has reached silence, so the pause or stop that started it now takes full
            // effect.
            if (!v.fade_db.active()) {
                if (v.phase == Phase::Pausing) v.phase = Phase::Paused;
                if (v.phase == Phase::Stopping) {
                    v.ended = true;
                    return;
                }
            }
        }
    }
}

void Mixer::mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / 2;
    std::lock_guard held(lock_);
    // One row of frame gains per track: with 512 frames, track 2 starts at 1024.
    track_gain_.resize(tracks_.size() * frames);
    std::array<bool, kMaxTracks> paused{};
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        Track& tr = tracks_[t];
        // Noted before the ramps move, so a track whose pause completes in this buffer still has
        // its voices mixed through the rest of the fade; they are skipped from the next mix on.
        paused[t] = tr.phase == Phase::Paused;
        float* g = track_gain_.data() + t * frames;
        for (std::size_t k = 0; k < frames; ++k) {
            g[k] = tr.phase == Phase::Paused ? 0.0f : db_to_gain(tr.volume_db.value) * db_to_gain(tr.fade_db.value);
            if (tr.volume_db.active() || tr.fade_db.active()) {
                tr.volume_db.step();
                tr.fade_db.step();
                if (!tr.fade_db.active() && tr.phase == Phase::Pausing) tr.phase = Phase::Paused;
            }
        }
    }
    // Voices of a paused track stand still, their positions and ramps included.
    for (auto& v : voices_)
        if (!v.ended && !paused[v.track])
            mix_voice(v, std::span<const float>(track_gain_).subspan(v.track * frames, frames), out);
    for (auto& v : voices_) {
        if (!v.ended) continue;
        --tracks_[v.track].sounds;
        if (v.stream) {
            {
                std::lock_guard s(v.stream->lock);
                // Lets a decoder waiting for room leave. It is not joined here, which could hold
                // up the mix; reap_streams or the destructor does that.
                v.stream->stop = true;
            }
            v.stream->room.notify_all();
        }
    }
    std::erase_if(voices_, [](const Voice& v) { return v.ended; });
    // Limited only after summing, so loud voices together clip at full scale.
    for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
}

}  // namespace halvore::platform

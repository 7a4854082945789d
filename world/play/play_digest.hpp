#pragma once
// The digest of the whole world: a 64-bit hash over every saved field of Play, in field order.
// Two runs of the same mission and inputs must give the same digest after every step; where they
// part, the field digests name the field.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace halvore::world {

struct Play;

// Kept by a caller that digests often, from one digest to the next: the buffers that the world's
// pieces fold into, and the threads that fold them, asleep between digests and joined when the
// buffers go. No thread touches the world once a digest has returned.
class PlayDigestBuffers {
public:
    PlayDigestBuffers();
    ~PlayDigestBuffers();
    PlayDigestBuffers(PlayDigestBuffers&&) noexcept;
    PlayDigestBuffers& operator=(PlayDigestBuffers&&) noexcept;

    // How the world is shared out among threads; none of it changes the digest. A list or map of
    // more elements than `list_piece` is folded in runs of that many (0: every field whole), and
    // runs and fields side by side make tasks of about `task_bytes`, by what each folded last
    // time. Once a digest has folded `share_from` bytes, the next is shared out among at most
    // `most_threads` threads (the caller's among them) while that is quicker than one thread;
    // the first, and a smaller world's, fold on the caller's thread.
    std::size_t list_piece = 4;
    std::size_t task_bytes = std::size_t{64} << 10;
    std::size_t share_from = std::size_t{2} << 20;
    unsigned most_threads = 8;
    // How long the caller waits for the task it is to hash next before it folds that task too: a
    // helper whose core was taken holds up the hash no longer.
    std::chrono::microseconds late{200};

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
    friend std::uint64_t digest_play(const Play& play, PlayDigestBuffers& buffers);
};

std::uint64_t digest_play(const Play& play);
std::uint64_t digest_play(const Play& play, PlayDigestBuffers& buffers);

// One digest per saved field of Play, in field order, with the field's place among Play's
// members (counted from 0 in declaration order).
std::vector<std::pair<std::size_t, std::uint64_t>> play_field_digests(const Play& play);

}  // namespace halvore::world

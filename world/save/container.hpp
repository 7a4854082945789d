#pragma once
// The saved-game file and its slots.
//
// Layout (little-endian), L the file length, H the header length:
//   0        8       magic "HALVRSAV"
//   8        4       format version, u32, 1
//   12       4       H, u32
//   16       H       Head, one CBOR map
//   16+H     L-48-H  the body: one raw DEFLATE stream (no zlib or gzip wrapper)
//   L-32     32      SHA-256 of every byte before it
// Inflated, the body is a CBOR sequence of top-level items, each read by a decoder of its own.
//
// Slot files slot1.sav to slot7.sav lie in the SAVE folder of the user folder; a file is built
// whole in memory and replaces the slot atomically, so a failed save leaves the old slot as it was.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/sha256.hpp"
#include "world/save/head.hpp"

namespace halvore::world::save {

inline constexpr std::array<std::uint8_t, 8> save_magic = {'H', 'A', 'L', 'V', 'R', 'S', 'A', 'V'};
inline constexpr std::uint32_t save_version = 1;
inline constexpr std::size_t slot_count = 7;
inline constexpr std::size_t quick_save_slot = 6;
// The slot list reads no more than this of each file, so the prefix and Head fit in it, or the
// file is damaged for the list and the load alike.
inline constexpr std::size_t peek_limit = 65536;
// A save holds one mission's world, a few megabytes; files and bodies beyond these count as damaged
// rather than being read into memory.
inline constexpr std::uint64_t max_save_file_size = 64ull << 20;
inline constexpr std::uint64_t max_body_size = 256ull << 20;

// "slot1.sav" for index 0 to "slot7.sav" for index 6.
std::string slot_file_name(std::size_t index);

namespace save_error {
struct NotASave {
    bool operator==(const NotASave&) const = default;
};
// The original game's own saves, which begin with "SLOT".
struct Games {
    bool operator==(const Games&) const = default;
};
struct Version {
    std::uint32_t found = 0;
    bool operator==(const Version&) const = default;
};
struct Damaged {
    bool operator==(const Damaged&) const = default;
};
struct Install {
    bool operator==(const Install&) const = default;
};
struct Unread {
    std::string cause;
    bool operator==(const Unread&) const = default;
};
}  // namespace save_error

using SaveError = std::variant<save_error::NotASave, save_error::Games, save_error::Version, save_error::Damaged,
                               save_error::Install, save_error::Unread>;

// The user's text of each kind: "The saved game is damaged." and so on.
std::string save_error_text(const SaveError& error);

template <class T>
using SaveResult = std::expected<T, SaveError>;

struct SaveHeader {
    Head head;
    std::uint64_t body_offset = 0;
};

struct LoadedSave {
    Head head;
    std::vector<std::uint8_t> body;  // inflated
    std::filesystem::path file;      // where it was read from; empty for bytes held in memory
};

// The prefix and Head of the first bytes of a file.
SaveResult<SaveHeader> parse_save_header(Bytes bytes);
// The cheap read of the slot list: at most the first 65,536 bytes, never the body or the digest.
SaveResult<Head> peek_save_head(const std::filesystem::path& path);
// Checks a whole file held in memory: prefix, Head, digest; inflates the body.
SaveResult<LoadedSave> load_save_bytes(Bytes file);
SaveResult<LoadedSave> load_save_file(const std::filesystem::path& path);
// A load error as an ordinary error: the user's text, then the file it came from as its cause,
// then, when given, the line that says what in the file is wrong.
platform::Error save_failure(const SaveError& error, const std::filesystem::path& file, std::string fault = {});
// Install: the fingerprint of the mission's files now differs from the one the save was made with.
std::expected<void, SaveError> check_save_install(const Head& head, const std::array<std::uint8_t, 32>& fingerprint);

// The fault line logged when a body item does not read; the load then ends as Version 1.
std::string unreadable_body_line(const DecodeError& error);
inline SaveError unreadable_body() { return save_error::Version{1}; }

// Deflates a body while its encoder writes it: each piece goes to a worker as soon as the bytes
// after it show that it is not the last, and finish() does the rest once the body is whole, so the
// stream is the one deflate_body gives. The workers are joined by finish() or the destructor.
// Kept from one body to the next, it deflates the next into the memory the last one used.
class BodyDeflater final : public EncodeSink {
public:
    BodyDeflater();
    ~BodyDeflater();
    BodyDeflater(const BodyDeflater&) = delete;
    BodyDeflater& operator=(const BodyDeflater&) = delete;
    BodyDeflater(BodyDeflater&&) noexcept;

    std::size_t written(Bytes so_far) override;
    void keep(std::vector<std::uint8_t> outgrown) override;
    // The whole body, which begins with every byte shown before; its stream is appended to `out`.
    // Gives the SHA-256 of all of `out` then, worked out over the pieces' streams as they are made.
    platform::Sha256 finish(Bytes body, std::vector<std::uint8_t>& out);
    // Gives the body up: the pieces not yet begun are dropped and the workers joined, so that the
    // bytes shown may go.
    void stop();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The whole file for a Head and an uncompressed body; refuses what the loader would refuse as too
// large. A deflater given has been shown the body as it was written.
platform::Result<std::vector<std::uint8_t>> build_save_file(const Head& head, Bytes body,
                                                            BodyDeflater* deflater = nullptr);
// The same into `file`, whose bytes are replaced and whose memory is kept.
platform::Status build_save_file_into(std::vector<std::uint8_t>& file, const Head& head, Bytes body,
                                      BodyDeflater* deflater = nullptr);
// Builds the file and puts it in place of the slot file, creating the slot's folder if needed.
// Failures read "cannot write {slot path}" above the system's error.
platform::Status write_save_file(const std::filesystem::path& slot, const Head& head, Bytes body,
                                 const platform::AtomicWriteSeam* seam = nullptr, BodyDeflater* deflater = nullptr);
// As above, the file built in `file` (see build_save_file_into).
platform::Status write_save_file_from(std::vector<std::uint8_t>& file, const std::filesystem::path& slot,
                                      const Head& head, Bytes body, const platform::AtomicWriteSeam* seam,
                                      BodyDeflater* deflater);

// Whole seconds since 1970-01-01 00:00 UTC of the caller's clock reading, 0 when it is earlier.
std::uint64_t save_time(std::chrono::system_clock::time_point now);

// The pieces of the container, for the benchmark and the tests.
std::vector<std::uint8_t> deflate_body(Bytes body);
// The raw stream appended to `out`.
void deflate_body_into(Bytes body, std::vector<std::uint8_t>& out);
// Raw DEFLATE; none when the stream is broken, cut short or would inflate beyond `limit` bytes.
// A stream whose pieces start afresh after sync flushes, as the writer's do, is inflated in runs
// of pieces side by side; any other, on one thread.
std::optional<std::vector<std::uint8_t>> inflate_body(Bytes stream, std::uint64_t limit = max_body_size);
// The side-by-side inflation alone: none when the stream cannot be cut into runs that inflate
// apart (or is too short to be worth it), whether or not it is sound.
std::optional<std::vector<std::uint8_t>> inflate_in_runs(Bytes stream, std::uint64_t limit = max_body_size);
std::array<std::uint8_t, 32> save_digest(Bytes bytes);

}  // namespace halvore::world::save

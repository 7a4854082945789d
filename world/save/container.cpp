#include "world/save/container.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <zlib.h>

#include "platform/desktop.hpp"
#include "platform/panic.hpp"
#include "platform/sha256.hpp"

namespace halvore::world::save {
namespace {

std::uint32_t load_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void append_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool is_magic_prefix(Bytes bytes) {
    return std::equal(bytes.begin(), bytes.end(), save_magic.begin());
}

// At most `limit` bytes of a file; `over` tells whether it held more. Errors are the system's text.
std::expected<std::vector<std::uint8_t>, std::string> read_up_to(const std::filesystem::path& path, std::size_t limit,
                                                                 bool& over) {
    auto start = platform::read_file_start(path, limit);
    if (!start) return std::unexpected(start.error().message());
    over = start->cut;
    return std::move(start->bytes);
}

}  // namespace

std::string slot_file_name(std::size_t index) { return "slot" + std::to_string(index + 1) + ".sav"; }

std::string save_error_text(const SaveError& error) {
    struct Text {
        std::string operator()(const save_error::NotASave&) const { return "The file is not a saved game."; }
        std::string operator()(const save_error::Games&) const {
            return "The original game's saves cannot be loaded.";
        }
        std::string operator()(const save_error::Version&) const {
            return "The saved game is from another version of halvore.";
        }
        std::string operator()(const save_error::Damaged&) const { return "The saved game is damaged."; }
        std::string operator()(const save_error::Install&) const {
            return "The saved game was made with other game files.";
        }
        std::string operator()(const save_error::Unread& u) const {
            return "The saved game cannot be read: " + u.cause + ".";
        }
    };
    return std::visit(Text{}, error);
}

SaveResult<SaveHeader> parse_save_header(Bytes bytes) {
    const std::size_t n = bytes.size();
    auto prefix_verdict = [&]() -> SaveError {
        if (is_magic_prefix(bytes)) return save_error::Damaged{};
        return save_error::NotASave{};
    };
    if (n < 4) return std::unexpected(prefix_verdict());
    if (std::memcmp(bytes.data(), "SLOT", 4) == 0) return std::unexpected(save_error::Games{});
    if (n < 8) return std::unexpected(prefix_verdict());
    if (!is_magic_prefix(bytes.first(8))) return std::unexpected(save_error::NotASave{});
    if (n <= 11) return std::unexpected(save_error::Damaged{});
    const std::uint32_t version = load_le32(bytes.data() + 8);
    if (version != save_version) return std::unexpected(save_error::Version{version});
    if (n < 16) return std::unexpected(save_error::Damaged{});
    const std::uint64_t header_length = load_le32(bytes.data() + 12);
    // A head the slot list cannot read whole is damaged for the load too.
    if (16 + header_length > n || 16 + header_length > peek_limit) return std::unexpected(save_error::Damaged{});
    Decoder d(bytes.subspan(16, static_cast<std::size_t>(header_length)));
    auto head = read_save_head(d);
    if (!head) return std::unexpected(save_error::Damaged{});
    return SaveHeader{std::move(*head), 16 + header_length};
}

SaveResult<Head> peek_save_head(const std::filesystem::path& path) {
    bool over = false;
    auto bytes = read_up_to(path, peek_limit, over);
    if (!bytes) return std::unexpected(save_error::Unread{bytes.error()});
    auto header = parse_save_header(*bytes);
    if (!header) return std::unexpected(header.error());
    return std::move(header->head);
}

SaveResult<LoadedSave> load_save_bytes(Bytes file) {
    auto header = parse_save_header(file);
    if (!header) return std::unexpected(header.error());
    const std::uint64_t length = file.size();
    if (length < 32 || length - 32 < header->body_offset) return std::unexpected(save_error::Damaged{});
    // The digest is worked out while the body inflates (inflating is bounded, whatever the bytes);
    // a body whose digest fails is thrown away.
    auto digest = std::async(std::launch::async | std::launch::deferred,
                             [&] { return save_digest(file.first(static_cast<std::size_t>(length - 32))); });
    const auto stream = file.subspan(static_cast<std::size_t>(header->body_offset),
                                     static_cast<std::size_t>(length - 32 - header->body_offset));
    auto body = inflate_body(stream);
    const auto sum = digest.get();
    if (!std::equal(sum.begin(), sum.end(), file.end() - 32)) return std::unexpected(save_error::Damaged{});
    if (!body) return std::unexpected(save_error::Damaged{});
    return LoadedSave{std::move(header->head), std::move(*body), {}};
}

SaveResult<LoadedSave> load_save_file(const std::filesystem::path& path) {
    bool over = false;
    auto bytes = read_up_to(path, static_cast<std::size_t>(max_save_file_size), over);
    if (!bytes) return std::unexpected(save_error::Unread{bytes.error()});
    if (over) {
        // Far larger than any save: its prefix still decides what it is, the rest is not read.
        auto header = parse_save_header(*bytes);
        if (!header) return std::unexpected(header.error());
        return std::unexpected(save_error::Damaged{});
    }
    auto loaded = load_save_bytes(*bytes);
    if (loaded) loaded->file = path;
    return loaded;
}

platform::Error save_failure(const SaveError& error, const std::filesystem::path& file, std::string fault) {
    std::optional<platform::Error> chain;
    if (!fault.empty()) chain.emplace(std::move(fault));
    if (!file.empty()) {
        std::string where = platform::path_display(file);
        if (chain) chain->context(std::move(where));
        else chain.emplace(std::move(where));
    }
    if (!chain) return platform::Error(save_error_text(error));
    return std::move(chain->context(save_error_text(error)));
}

std::expected<void, SaveError> check_save_install(const Head& head, const std::array<std::uint8_t, 32>& fingerprint) {
    if (head.install != fingerprint) return std::unexpected(save_error::Install{});
    return {};
}

platform::Status build_save_file_into(std::vector<std::uint8_t>& file, const Head& head, Bytes body,
                                      BodyDeflater* deflater) {
    // A file the loader would refuse as too large is not written at all.
    if (body.size() > max_body_size) return platform::fail("the saved game is too large");
    Encoder head_bytes;
    if (auto s = write_save_head(head_bytes, head); !s) return std::unexpected(std::move(s).error());
    if (16 + head_bytes.bytes().size() > peek_limit) return platform::fail("the saved game's name is too long");
    file.assign(save_magic.begin(), save_magic.end());
    append_le32(file, save_version);
    append_le32(file, static_cast<std::uint32_t>(head_bytes.bytes().size()));
    file.insert(file.end(), head_bytes.bytes().begin(), head_bytes.bytes().end());
    std::optional<BodyDeflater> own;
    const auto digest = (deflater ? *deflater : own.emplace()).finish(body, file);
    if (file.size() + 32 > max_save_file_size) return platform::fail("the saved game is too large");
    file.insert(file.end(), digest.begin(), digest.end());
    return {};
}

platform::Result<std::vector<std::uint8_t>> build_save_file(const Head& head, Bytes body, BodyDeflater* deflater) {
    std::vector<std::uint8_t> file;
    if (auto s = build_save_file_into(file, head, body, deflater); !s) return std::unexpected(std::move(s).error());
    return file;
}

platform::Status write_save_file_from(std::vector<std::uint8_t>& file, const std::filesystem::path& slot,
                                      const Head& head, Bytes body, const platform::AtomicWriteSeam* seam,
                                      BodyDeflater* deflater) {
    if (auto s = build_save_file_into(file, head, body, deflater); !s) return s;
    const std::string line = "cannot write " + platform::path_display(slot);
    if (slot.has_parent_path()) {
        if (auto made = platform::create_folders(slot.parent_path()); !made)
            return std::unexpected(platform::Error(made.error().message()).context(line));
    }
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    if (auto s = platform::write_file_atomic(slot, bytes, seam); !s) return std::unexpected(std::move(s).error().context(line));
    return {};
}

platform::Status write_save_file(const std::filesystem::path& slot, const Head& head, Bytes body,
                                 const platform::AtomicWriteSeam* seam, BodyDeflater* deflater) {
    std::vector<std::uint8_t> file;
    return write_save_file_from(file, slot, head, body, seam, deflater);
}

std::string unreadable_body_line(const DecodeError& error) {
    return "the save's state does not read: " + error.printed();
}

std::uint64_t save_time(std::chrono::system_clock::time_point now) {
    const auto since = now.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

namespace {

// The body is deflated in pieces of a fixed size, each on a worker of its own, and the pieces'
// streams are joined into one raw stream: every piece but the last ends in a sync flush (a
// non-final block brought to a byte boundary). Each piece starts afresh, with no match reaching
// back into the piece before, so that a loader can inflate runs of pieces side by side
// (inflate_body); the big battle's stream is about 7 % longer for it. The piece size, not the
// number of cores, decides the bytes written.
constexpr std::size_t kPiece = std::size_t{1} << 18;
constexpr unsigned kMostWorkers = 8;

std::size_t piece_count(std::size_t body) { return std::max<std::size_t>(1, (body + kPiece - 1) / kPiece); }

// Piece `piece` of a body of which at least `shown` is written. Its stream goes into `stream`, a
// buffer kept from one save to the next.
struct Piece {
    Bytes bytes;
    bool last = false;
    std::vector<std::uint8_t> stream;
    bool done = false;  // its stream is made
};

Piece piece_of(Bytes shown, std::size_t piece, bool last, std::vector<std::uint8_t> stream) {
    const std::size_t begin = piece * kPiece;
    const std::size_t end = std::min(shown.size(), begin + kPiece);
    return {shown.subspan(begin, end - begin), last, std::move(stream), false};
}

// What one thread deflates with, kept between pieces and saves: zlib's state, reset for each
// piece, and room for the largest stream a piece can give.
struct Lane {
    z_stream z{};
    bool ready = false;
    std::vector<std::uint8_t> room;

    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    ~Lane() {
        if (ready) deflateEnd(&z);
    }

    // False when zlib fails, which only a fault of the program can cause.
    bool deflate_piece(Piece& piece) {
        const Bytes input = piece.bytes;
        // Level 1, the fastest setting; negative window bits give a raw stream without a wrapper.
        // A reset state deflates as a fresh one.
        if (!ready) {
            if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
            ready = true;
        } else if (deflateReset(&z) != Z_OK) {
            return false;
        }
        // The stream is made in one call with room for the most it can be: a sync flush adds at
        // most five bytes and an empty stored block to the bound.
        const std::size_t bound = deflateBound(&z, static_cast<uLong>(input.size())) + 16;
        if (room.size() < bound) room.resize(bound);
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = room.data();
        z.avail_out = static_cast<uInt>(room.size());
        const int status = deflate(&z, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool sound = status == (piece.last ? Z_STREAM_END : Z_OK) && z.avail_in == 0 && z.avail_out > 0;
        piece.stream.assign(room.data(), room.data() + (room.size() - z.avail_out));
        return sound;
    }
};

unsigned most_workers() { return std::min(std::max(1u, std::thread::hardware_concurrency()), kMostWorkers); }

}  // namespace

// The pieces in body order, taken by the workers (and at the end by the caller) in that order.
struct BodyDeflater::Work {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable settled;  // a piece is done
    std::deque<Piece> pieces;  // a piece stays where it is while more are added
    std::size_t taken = 0;
    bool closed = false;
    std::atomic<bool> failed{false};
    std::vector<std::vector<std::uint8_t>> kept;
    // Kept from one body to the next: the streams' buffers and one lane for each thread.
    std::vector<std::vector<std::uint8_t>> spare;
    std::array<Lane, kMostWorkers> lanes;
    std::vector<std::jthread> workers;

    // Deflates pieces on lane `lane` until there are none; `wait` waits for more until the body
    // is closed.
    void run(std::size_t lane, bool wait) {
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock held(lock);
                if (wait) wake.wait(held, [&] { return closed || taken < pieces.size(); });
                if (taken == pieces.size()) return;
                piece = &pieces[taken++];
            }
            deflate(lane, *piece);
        }
    }

    void deflate(std::size_t lane, Piece& piece) {
        if (!lanes[lane].deflate_piece(piece)) failed = true;
        {
            const std::lock_guard held(lock);
            piece.done = true;
        }
        settled.notify_all();
    }

    std::vector<std::uint8_t> stream_buffer() {
        if (spare.empty()) return {};
        std::vector<std::uint8_t> out = std::move(spare.back());
        spare.pop_back();
        return out;
    }

    void add(Bytes shown, std::size_t piece, bool last) {
        Piece made = piece_of(shown, piece, last, stream_buffer());
        {
            const std::lock_guard held(lock);
            pieces.push_back(std::move(made));
        }
        wake.notify_one();
    }

    // Up to `count` workers in all, on lanes 1 and up (the caller's thread takes lane 0); when
    // the system gives no more threads, fewer share the pieces.
    void start(std::size_t count) {
        workers.reserve(count);
        try {
            while (workers.size() < count) {
                const std::size_t lane = workers.size() + 1;
                workers.emplace_back([this, lane] { run(lane, true); });
            }
        } catch (const std::system_error&) {
        }
    }

    void close_and_join() {
        {
            const std::lock_guard held(lock);
            closed = true;
        }
        wake.notify_all();
        for (auto& w : workers) w.join();
        workers.clear();
    }

    // Ready for the next body, the streams' buffers kept.
    void reset() {
        for (Piece& p : pieces) spare.push_back(std::move(p.stream));
        pieces.clear();
        taken = 0;
        closed = false;
        failed = false;
        kept.clear();
    }
};

BodyDeflater::BodyDeflater() : work_(std::make_unique<Work>()) {}

BodyDeflater::~BodyDeflater() {
    if (work_) stop();
}

BodyDeflater::BodyDeflater(BodyDeflater&&) noexcept = default;

void BodyDeflater::stop() {
    {
        const std::lock_guard held(work_->lock);
        work_->taken = work_->pieces.size();
    }
    work_->close_and_join();
    work_->reset();
}

std::size_t BodyDeflater::written(Bytes so_far) {
    Work& w = *work_;
    // A piece that more bytes follow is not the last, whatever the rest of the body holds.
    std::size_t next = w.pieces.size();
    while ((next + 1) * kPiece < so_far.size()) {
        if (w.workers.empty()) w.start(most_workers() - 1);
        w.add(so_far, next++, false);
    }
    return (next + 1) * kPiece + 1;
}

void BodyDeflater::keep(std::vector<std::uint8_t> outgrown) { work_->kept.push_back(std::move(outgrown)); }

platform::Sha256 BodyDeflater::finish(Bytes body, std::vector<std::uint8_t>& out) {
    Work& w = *work_;
    const std::size_t pieces = piece_count(body.size());
    for (std::size_t i = w.pieces.size(); i < pieces; ++i) w.add(body, i, i + 1 == pieces);
    std::size_t waiting = 0;
    {
        const std::lock_guard held(w.lock);
        waiting = w.pieces.size() - w.taken;
    }
    // This thread takes pieces too.
    if (waiting > 1) w.start(std::max(w.workers.size(), std::min<std::size_t>(most_workers(), waiting) - 1));
    // Between its pieces this thread works the digest out over the streams made so far, in order.
    platform::Sha256Hasher digest;
    digest.update(out);
    for (std::size_t hashed = 0; hashed < pieces;) {
        Piece* ready = nullptr;
        Piece* mine = nullptr;
        {
            std::unique_lock held(w.lock);
            if (!w.pieces[hashed].done && w.taken < pieces) mine = &w.pieces[w.taken++];
            else {
                w.settled.wait(held, [&] { return w.pieces[hashed].done; });
                ready = &w.pieces[hashed];
            }
        }
        if (mine) {
            w.deflate(0, *mine);
            continue;
        }
        digest.update(ready->stream);
        ++hashed;
    }
    w.close_and_join();
    if (w.failed) platform::panic("zlib failed to deflate");
    std::size_t total = out.size();
    for (const Piece& p : w.pieces) total += p.stream.size();
    out.reserve(total);
    for (const Piece& p : w.pieces) out.insert(out.end(), p.stream.begin(), p.stream.end());
    w.reset();
    return digest.finish();
}

void deflate_body_into(Bytes body, std::vector<std::uint8_t>& out) { (void)BodyDeflater().finish(body, out); }

std::vector<std::uint8_t> deflate_body(Bytes body) {
    std::vector<std::uint8_t> out;
    deflate_body_into(body, out);
    return out;
}

namespace {

// A raw stream, or a run of one from a block boundary, inflated on one thread.
struct RunInflate {
    std::vector<std::uint8_t> out;
    bool ended = false;     // the final block ended
    bool at_block = false;  // stopped between blocks, at a byte boundary, with nothing held back
    bool sound = false;     // no fault, and the output is within the cap
};

// A run's output grows from its guess by at most this much at a time, so that what runs reserve
// beyond what they inflate stays small.
constexpr std::uint64_t kMostGrowth = std::uint64_t{4} << 20;

// `budget`, shared by runs inflated side by side, is what they may still reserve for their output
// in all; a run that would need more gives up. A whole stream has none.
RunInflate inflate_run(Bytes stream, std::uint64_t limit, std::atomic<std::int64_t>* budget) {
    RunInflate run;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) platform::panic("zlib refused to start");
    // Inflated straight into the result, which grows from a guess at the ratio of a typical body;
    // the guess is held to the cap, so a short stream never reserves much.
    std::vector<std::uint8_t>& out = run.out;
    const auto step = [&] { return budget ? std::min<std::uint64_t>(out.size(), kMostGrowth) : out.size(); };
    const auto grow_to = [&](std::uint64_t size) {
        if (budget) {
            const auto more = static_cast<std::int64_t>(size - out.size());
            if (budget->fetch_sub(more) < more) return false;
        }
        out.resize(static_cast<std::size_t>(size));
        return true;
    };
    std::uint64_t guess = std::max<std::uint64_t>(65536, stream.size() * 12ull);
    if (budget) guess = std::min(guess, kMostGrowth);
    if (!grow_to(std::min(limit, guess))) {
        inflateEnd(&z);
        return run;
    }
    std::size_t in_left = stream.size();
    std::size_t done = 0;
    z.next_in = const_cast<Bytef*>(stream.data());
    std::uint8_t spare = 0;  // room for one byte past the cap, to tell a full body from a longer one
    // zlib's own report, after each call that made progress, of where it stopped: waiting for a
    // block's header (128), no bits of a byte held (0), and not in the final block (no 64). A
    // call that makes none reports it no more.
    bool between_blocks = false;
    for (;;) {
        if (out.size() - done < 65536 && out.size() < limit &&
            !grow_to(std::min<std::uint64_t>(limit, out.size() + step())))
            break;
        const bool full = done == out.size();
        const uInt in_step = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
        const uInt room = full ? 1 : static_cast<uInt>(std::min<std::size_t>(out.size() - done, 1u << 30));
        z.avail_in = in_step;
        z.next_out = full ? &spare : out.data() + done;
        z.avail_out = room;
        const int status = inflate(&z, Z_NO_FLUSH);
        in_left -= in_step - z.avail_in;
        const std::size_t produced = room - z.avail_out;
        if (full && produced > 0) break;  // inflates past the cap: damaged
        done += produced;
        if (status == Z_STREAM_END) {
            run.ended = run.sound = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) break;  // broken
        if (in_left == 0 && produced == 0) {
            // Cut short, unless a run is wanted to stop here.
            run.at_block = run.sound = between_blocks;
            break;
        }
        if (status == Z_BUF_ERROR && produced == 0) break;
        between_blocks = z.data_type == 128;
    }
    inflateEnd(&z);
    out.resize(done);
    return run;
}

// Runs are worth their threads from about this much of the stream each; a core a run, up to 16.
constexpr std::size_t kLeastRun = std::size_t{1} << 16;
unsigned most_runs() { return std::min(std::max(1u, std::thread::hardware_concurrency()), 16u); }

// Where the stream may be cut into runs that inflate apart: just after each empty stored block (a
// sync flush's bytes 00 00 FF FF), the places the writer's pieces begin. A place may be chance
// bytes inside a block; such a cut is found out when the run before it does not end there.
std::vector<std::size_t> run_starts(Bytes stream, std::size_t runs) {
    static constexpr std::array<std::uint8_t, 4> flush{0x00, 0x00, 0xFF, 0xFF};
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < runs; ++k) {
        const std::size_t from = std::max(starts.back() + kLeastRun, stream.size() * k / runs);
        if (from >= stream.size()) break;
        const auto at = std::search(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end(), flush.begin(), flush.end());
        if (at == stream.end()) break;
        const auto start = static_cast<std::size_t>(at - stream.begin()) + flush.size();
        if (start + kLeastRun > stream.size()) break;
        starts.push_back(start);
    }
    return starts;
}

}  // namespace

// The stream inflated in runs side by side, when it can be cut so: the runs are inflated each from
// a fresh state, which gives what one inflater gives over the whole stream exactly when each run
// but the last ends between blocks at the next one's start and no match reaches back before its
// run (zlib refuses a distance beyond what it has inflated). None when that does not hold, or the
// stream is too short to be worth it, or a run would go over the cap: then the stream is
// inflated on one thread, which gives the verdict.
std::optional<std::vector<std::uint8_t>> inflate_in_runs(Bytes stream, std::uint64_t limit) {
    const std::size_t most = std::min<std::size_t>(most_runs(), stream.size() / kLeastRun);
    if (most < 2) return std::nullopt;
    const std::vector<std::size_t> starts = run_starts(stream, most);
    const std::size_t runs = starts.size();
    if (runs < 2) return std::nullopt;
    // What the runs may reserve in all: the cap, and the most each may reserve beyond what it
    // inflates.
    std::atomic<std::int64_t> budget{static_cast<std::int64_t>(
        std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max() / 2) + runs * kMostGrowth)};
    std::vector<RunInflate> inflated(runs);
    const auto inflate_one = [&](std::size_t k) {
        const std::size_t end = k + 1 < runs ? starts[k + 1] : stream.size();
        inflated[k] = inflate_run(stream.subspan(starts[k], end - starts[k]), limit, &budget);
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(runs - 1);
        std::size_t k = 1;
        try {
            for (; k < runs; ++k) helpers.emplace_back(inflate_one, k);
        } catch (const std::system_error&) {
        }
        // Runs no thread could be had for are inflated here, after the first.
        inflate_one(0);
        for (; k < runs; ++k) inflate_one(k);
    }
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < runs; ++k) {
        const RunInflate& run = inflated[k];
        if (!run.sound || (k + 1 < runs ? !run.at_block : !run.ended)) return std::nullopt;
        total += run.out.size();
    }
    if (total > limit) return std::nullopt;
    std::vector<std::uint8_t> out = std::move(inflated[0].out);
    out.reserve(static_cast<std::size_t>(total));
    for (std::size_t k = 1; k < runs; ++k) out.insert(out.end(), inflated[k].out.begin(), inflated[k].out.end());
    return out;
}

std::optional<std::vector<std::uint8_t>> inflate_body(Bytes stream, std::uint64_t limit) {
    if (auto out = inflate_in_runs(stream, limit)) return out;
    RunInflate whole = inflate_run(stream, limit, nullptr);
    if (!whole.ended) return std::nullopt;
    return std::move(whole.out);
}

std::array<std::uint8_t, 32> save_digest(Bytes bytes) { return platform::sha256(bytes); }

}  // namespace halvore::world::save

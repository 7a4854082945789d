// The saved-game container: its layout, the SaveError of every damaged variant, slot files, and
// Python's cbor2 as an independent reader of what we write.
#include <cstdio>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/desktop.hpp"
#include "platform/sha256.hpp"
#include "tests/support/cbor_writer.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/world/save/save_peer.hpp"
#include "tests/world/save/save_samples.hpp"
#include "world/save/container.hpp"

namespace halvore::world::save {
namespace {

using test::TempDir;
using namespace sample;
using B = std::vector<std::uint8_t>;

Head sample_head() {
    Head head;
    head.mission = "MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01";
    head.name = "Quick Save";
    head.made = 1700000000;
    head.program = std::string(program_text);
    for (std::size_t i = 0; i < 32; ++i) head.install[i] = static_cast<std::uint8_t>(i);
    return head;
}

B sample_body() {
    Encoder e;
    EXPECT_TRUE(write_value(e, Point{1, 2}));
    EXPECT_TRUE(write_value(e, full_sample()));
    EXPECT_TRUE(write_value(e, std::vector<std::pair<Owner, std::string>>{{Owner{World{}}, "hello"}}));
    return e.take();
}

B sample_file() {
    auto file = build_save_file(sample_head(), sample_body());
    EXPECT_TRUE(file);
    return *file;
}

template <class E>
bool is(const SaveResult<LoadedSave>& r) {
    return !r && std::holds_alternative<E>(r.error());
}
template <class E>
bool is(const SaveResult<SaveHeader>& r) {
    return !r && std::holds_alternative<E>(r.error());
}

B with_digest(B bytes) {
    const auto digest = save_digest(bytes);
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    return bytes;
}

TEST(SaveContainer, LayoutAndRoundTrip) {
    const B body = sample_body();
    const B file = sample_file();
    ASSERT_GE(file.size(), 48u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "HALVRSAV");
    EXPECT_EQ(file[8], 1);
    EXPECT_EQ(file[9] | file[10] | file[11], 0);
    const std::uint32_t h = file[12] | (file[13] << 8) | (file[14] << 16) | (file[15] << 24);
    Encoder head_bytes;
    ASSERT_TRUE(write_save_head(head_bytes, sample_head()));
    EXPECT_EQ(h, head_bytes.bytes().size());
    EXPECT_TRUE(std::equal(head_bytes.bytes().begin(), head_bytes.bytes().end(), file.begin() + 16));
    const B before_digest(file.begin(), file.end() - 32);
    const auto digest = save_digest(before_digest);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), file.end() - 32));

    const auto loaded = load_save_bytes(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->head, sample_head());
    EXPECT_EQ(loaded->body, body);
    // The items come back one after another, each by a decoder of its own.
    ItemReader items(loaded->body);
    EXPECT_EQ(items.next<Point>(), (Point{1, 2}));
    const auto record = items.next<Sample>();
    ASSERT_TRUE(record);
    EXPECT_TRUE(*record == full_sample()) << dump_difference(full_sample(), *record);
    EXPECT_TRUE((items.next<std::vector<std::pair<Owner, std::string>>>()));
    EXPECT_TRUE(items.rest().empty());
}

TEST(SaveContainer, PrefixDecisionTable) {
    auto bytes = [](std::string_view s) { return B(s.begin(), s.end()); };
    auto with_version = [](std::uint32_t v, std::size_t extra) {
        B b = {'H', 'A', 'L', 'V', 'R', 'S', 'A', 'V', static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), 0, 0};
        b.resize(b.size() + extra, 0);
        return b;
    };
    B header_past_end = with_version(1, 4);
    header_past_end[12] = 200;
    B garbage_head = with_version(1, 4);
    garbage_head[12] = 1;
    garbage_head.push_back(0x1C);
    const std::vector<std::pair<B, SaveError>> cases = {
        {{}, save_error::Damaged{}},
        {bytes("HAL"), save_error::Damaged{}},
        {bytes("abc"), save_error::NotASave{}},
        {bytes("SLOT"), save_error::Games{}},
        {bytes("SLOT and whatever follows it"), save_error::Games{}},
        {bytes("HALVR"), save_error::Damaged{}},
        {bytes("HALVRS!"), save_error::NotASave{}},
        {bytes("HALVRSAX and more"), save_error::NotASave{}},
        {bytes("HALVRSAV"), save_error::Damaged{}},
        {bytes("HALVRSAV123"), save_error::Damaged{}},
        {with_version(2, 40), save_error::Version{2}},
        {with_version(1, 3), save_error::Damaged{}},
        {header_past_end, save_error::Damaged{}},
        {garbage_head, save_error::Damaged{}},
    };
    for (const auto& [file, expected] : cases) {
        const auto header = parse_save_header(file);
        ASSERT_FALSE(header) << file.size();
        EXPECT_EQ(header.error(), expected) << std::string(file.begin(), file.end());
        EXPECT_EQ(load_save_bytes(file).error(), expected);
    }
    EXPECT_EQ(save_error_text(SaveError{save_error::Version{2}}), "The saved game is from another version of halvore.");
}

TEST(SaveContainer, EveryFlippedByteIsRefused) {
    const B file = sample_file();
    for (std::size_t i = 0; i < file.size(); ++i) {
        B damaged = file;
        damaged[i] ^= 0xFF;
        const auto loaded = load_save_bytes(damaged);
        ASSERT_FALSE(loaded) << i;
        if (i < 8) EXPECT_TRUE(std::holds_alternative<save_error::NotASave>(loaded.error())) << i;
        else if (i < 12) EXPECT_TRUE(std::holds_alternative<save_error::Version>(loaded.error())) << i;
        else EXPECT_TRUE(std::holds_alternative<save_error::Damaged>(loaded.error())) << i;
    }
    // Cut short anywhere after the prefix: damaged.
    for (std::size_t keep : {file.size() - 1, file.size() - 32, file.size() / 2, std::size_t{20}}) {
        EXPECT_TRUE(is<save_error::Damaged>(load_save_bytes(Bytes(file).first(keep)))) << keep;
    }
}

TEST(SaveContainer, BodyThatDoesNotInflateIsDamaged) {
    Encoder head_bytes;
    ASSERT_TRUE(write_save_head(head_bytes, sample_head()));
    auto prefix = [&] {
        B b(save_magic.begin(), save_magic.end());
        b.insert(b.end(), {1, 0, 0, 0, static_cast<std::uint8_t>(head_bytes.bytes().size()), 0, 0, 0});
        b.insert(b.end(), head_bytes.bytes().begin(), head_bytes.bytes().end());
        return b;
    };
    const B stream = deflate_body(sample_body());
    // A stream cut short, with a digest that matches it.
    B cut = prefix();
    cut.insert(cut.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    EXPECT_TRUE(is<save_error::Damaged>(load_save_bytes(with_digest(cut))));
    // Not DEFLATE at all.
    B junk = prefix();
    junk.insert(junk.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(is<save_error::Damaged>(load_save_bytes(with_digest(junk))));
    // An empty body region holds no stream.
    EXPECT_TRUE(is<save_error::Damaged>(load_save_bytes(with_digest(prefix()))));
    // Inflating stops at the cap.
    const B zeros(1 << 20, 0);
    const B packed = deflate_body(zeros);
    EXPECT_LT(packed.size(), 10000u);
    EXPECT_EQ(inflate_body(packed, zeros.size()), zeros);
    EXPECT_EQ(inflate_body(packed, zeros.size() - 1), std::nullopt);
    // Trailing bytes inside the body region after the stream's end are not looked at.
    B trailing = prefix();
    trailing.insert(trailing.end(), stream.begin(), stream.end());
    trailing.insert(trailing.end(), {1, 2, 3});
    const auto loaded = load_save_bytes(with_digest(trailing));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->body, sample_body());
}

TEST(SaveContainer, SlotFilesPeekLoadAndWrite) {
    TempDir dir;
    const auto slot = dir.path() / "SAVE" / slot_file_name(quick_save_slot);
    EXPECT_EQ(slot.filename(), "slot7.sav");
    EXPECT_EQ(slot_file_name(0), "slot1.sav");
    // The folder is made on the way.
    ASSERT_TRUE(write_save_file(slot, sample_head(), sample_body()));
    EXPECT_EQ(test::read_file_bytes(slot), sample_file());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(slot.parent_path()), {}), 1);
    EXPECT_EQ(peek_save_head(slot), sample_head());
    ASSERT_TRUE(load_save_file(slot));
    EXPECT_EQ(load_save_file(slot)->body, sample_body());

    // A head that reads but a body cut short: the list shows it, the load refuses it.
    B cut = sample_file();
    cut.resize(cut.size() - 1);
    const auto cut_path = dir.write("SAVE/slot2.sav", cut);
    EXPECT_EQ(peek_save_head(cut_path), sample_head());
    EXPECT_TRUE(std::holds_alternative<save_error::Damaged>(load_save_file(cut_path).error()));

    // A header beyond what the list reads is not written; made by hand and sealed, it is damaged
    // in the list and on loading alike.
    Head long_head = sample_head();
    long_head.name = std::string(65521, 'n');
    const auto long_path = dir.path() / "SAVE" / "slot3.sav";
    const auto refused = write_save_file(long_path, long_head, sample_body());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the saved game's name is too long");
    EXPECT_FALSE(std::filesystem::exists(long_path));
    Encoder head_bytes;
    ASSERT_TRUE(write_save_head(head_bytes, long_head));
    B crafted(save_magic.begin(), save_magic.end());
    for (const std::uint32_t word : {save_version, static_cast<std::uint32_t>(head_bytes.bytes().size())})
        for (int i = 0; i < 4; ++i) crafted.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    crafted.insert(crafted.end(), head_bytes.bytes().begin(), head_bytes.bytes().end());
    const B stream = deflate_body(sample_body());
    crafted.insert(crafted.end(), stream.begin(), stream.end());
    dir.write("SAVE/slot3.sav", with_digest(crafted));
    EXPECT_TRUE(std::holds_alternative<save_error::Damaged>(peek_save_head(long_path).error()));
    EXPECT_TRUE(is<save_error::Damaged>(load_save_file(long_path)));
    // The longest name that fits is written, listed and loaded.
    long_head.name.resize(long_head.name.size() - (16 + head_bytes.bytes().size() - peek_limit));
    ASSERT_TRUE(write_save_file(long_path, long_head, sample_body()));
    EXPECT_EQ(peek_save_head(long_path), long_head);
    ASSERT_TRUE(load_save_file(long_path));

    // A load error names its file below its own text, and what is wrong in it below that.
    EXPECT_EQ(save_failure(save_error::Damaged{}, long_path, "a list too long").chain(),
              (std::vector<std::string>{"The saved game is damaged.", platform::path_display(long_path), "a list too long"}));
    EXPECT_EQ(save_failure(save_error::Version{1}, {}).chain(),
              std::vector<std::string>{"The saved game is from another version of halvore."});

    // No file: unread, with the system's words.
    const auto missing = peek_save_head(dir.path() / "SAVE" / "slot4.sav");
    ASSERT_FALSE(missing);
    const auto* unread = std::get_if<save_error::Unread>(&missing.error());
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(save_error_text(missing.error()), "The saved game cannot be read: " + unread->cause + ".");
    EXPECT_FALSE(unread->cause.empty());

    // A slot that cannot be written: the line names the slot, the old file stays.
    const auto blocked = dir.path() / "SAVE" / "slot5.sav";
    std::filesystem::create_directories(blocked / "inside");
    const auto failed = write_save_file(blocked, sample_head(), sample_body());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "cannot write " + blocked.string());
    EXPECT_FALSE(failed.error().causes().empty());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "SAVE"))
        EXPECT_FALSE(platform::is_temporary_of(blocked, entry.path().filename())) << entry.path();
}

TEST(SaveContainer, WriteCutOffBeforeTheRenameLeavesTheOldSlot) {
    TempDir dir;
    const auto slot = dir.path() / "slot1.sav";
    ASSERT_TRUE(write_save_file(slot, sample_head(), sample_body()));
    const B old = test::read_file_bytes(slot);
    const auto status = test::run_child([&] {
        platform::AtomicWriteSeam seam;
        seam.before_rename = [](const std::filesystem::path&) { test::end_process(7); };
        Head other = sample_head();
        other.name = "another";
        (void)write_save_file(slot, other, sample_body(), &seam);
    });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(test::read_file_bytes(slot), old);
    EXPECT_EQ(peek_save_head(slot)->name, "Quick Save");
}

TEST(SaveContainer, WriterRefusesWhatTheLoaderWouldRefuse) {
    // A body beyond the inflate cap; the bytes are never looked at, so a span over little memory
    // stands in for it.
    const std::uint8_t one = 0;
    const Bytes huge(&one, static_cast<std::size_t>(max_body_size) + 1);
    const auto refused = build_save_file(sample_head(), huge);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the saved game is too large");
    // A text that is not UTF-8 in the head.
    Head bad = sample_head();
    bad.name = "\xFF";
    EXPECT_FALSE(build_save_file(bad, sample_body()));
    EXPECT_EQ(unreadable_body_line(DecodeError::mismatch("integer too large")),
              "the save's state does not read: Mismatch(None, \"integer too large\")");
    EXPECT_EQ(unreadable_body(), SaveError{save_error::Version{1}});
}

TEST(SaveContainer, InstallFingerprintAndTexts) {
    auto fingerprint = sample_head().install;
    EXPECT_TRUE(check_save_install(sample_head(), fingerprint));
    fingerprint[31] ^= 1;
    const auto other = check_save_install(sample_head(), fingerprint);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), SaveError{save_error::Install{}});
    EXPECT_EQ(save_error_text(save_error::NotASave{}), "The file is not a saved game.");
    EXPECT_EQ(save_error_text(save_error::Games{}), "The original game's saves cannot be loaded.");
    EXPECT_EQ(save_error_text(save_error::Damaged{}), "The saved game is damaged.");
    EXPECT_EQ(save_error_text(save_error::Install{}), "The saved game was made with other game files.");
}


// A body of several megabytes, deflated in pieces, is one raw stream that another inflater reads
// whole, with nothing after it.
B large_body() {
    B body(3 << 20);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < body.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Runs that repeat far back, so the stream has long matches and literals alike.
        body[i] = (state >> 28) < 12 ? body[i >= 4000 ? i - 4000 : 0] : static_cast<std::uint8_t>(state >> 16);
    }
    return body;
}

TEST(SaveContainer, ALargeBodyIsOneStream) {
    const B body = large_body();
    const B stream = deflate_body(body);
    EXPECT_LT(stream.size(), body.size() * 9 / 10);
    EXPECT_EQ(inflate_body(stream), body);

    TempDir dir;
    const auto slot = dir.path() / "slot1.sav";
    ASSERT_TRUE(write_save_file(slot, sample_head(), body));
    ASSERT_TRUE(load_save_file(slot));
    EXPECT_EQ(load_save_file(slot)->body, body);
}

// What one zlib inflater gives over a whole raw stream: the bytes, or none when the stream is
// broken, cut short or longer than `limit`.
std::optional<B> inflated_whole(const B& stream, std::size_t limit) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    B out(limit + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const std::size_t made = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || made > limit) return std::nullopt;
    out.resize(made);
    return out;
}

// One stream with a sync flush every 256 KiB, as the writer's, but whose matches reach back
// across the flushes.
B one_stream_with_flushes(const B& body) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    B out(deflateBound(&z, static_cast<uLong>(body.size())) + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    constexpr std::size_t piece = std::size_t{1} << 18;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::size_t n = std::min(piece, body.size() - at);
        z.next_in = const_cast<Bytef*>(body.data() + at);
        z.avail_in = static_cast<uInt>(n);
        const bool last = at + n == body.size();
        EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The writer's pieces start afresh, so its stream is inflated in runs side by side. Any other
// stream, sound or not, gives exactly what one inflater gives: one whose matches reach back
// across its flushes, one with chance flush bytes inside its blocks, one cut short at a flush or
// inside a block, one with a byte changed, and one that inflates past the cap.
TEST(SaveContainer, TheWritersPiecesInflateSideBySide) {
    const B body = large_body();
    const B stream = deflate_body(body);
    EXPECT_EQ(inflate_in_runs(stream), body);
    EXPECT_EQ(inflate_in_runs(stream, body.size()), body);
    EXPECT_EQ(inflate_in_runs(stream, body.size() - 1), std::nullopt);
    EXPECT_EQ(inflate_body(stream, body.size() - 1), std::nullopt);

    const B reaching = one_stream_with_flushes(body);
    EXPECT_EQ(inflate_in_runs(reaching), std::nullopt);
    EXPECT_EQ(inflate_body(reaching), body);

    // Bytes that do not compress are stored as they are, flush bytes and all.
    B stored(3 << 20);
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        state = state * 1103515245u + 12345u;
        stored[i] = static_cast<std::uint8_t>(state >> 24);
    }
    for (std::size_t i = 1000; i + 4 < stored.size(); i += 4096)
        std::copy_n(std::array<std::uint8_t, 4>{0x00, 0x00, 0xFF, 0xFF}.begin(), 4, stored.begin() + static_cast<std::ptrdiff_t>(i));
    const B chance = deflate_body(stored);
    EXPECT_EQ(inflate_in_runs(chance), std::nullopt);
    EXPECT_EQ(inflate_body(chance), stored);

    std::vector<std::size_t> flushes;
    for (std::size_t i = 4; i < stream.size(); ++i)
        if (stream[i - 4] == 0 && stream[i - 3] == 0 && stream[i - 2] == 0xFF && stream[i - 1] == 0xFF) flushes.push_back(i);
    ASSERT_GE(flushes.size(), 8u);
    std::vector<B> damaged;
    for (const std::size_t at : {flushes[3], flushes[6], flushes[6] + 1, flushes[6] - 1, stream.size() - 1})
        damaged.emplace_back(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    for (const std::size_t at : {std::size_t{0}, flushes[2] - 2, flushes[5], flushes[5] + 40, stream.size() / 2, stream.size() - 3}) {
        B changed = stream;
        changed[at] ^= 0x5A;
        damaged.push_back(std::move(changed));
    }
    for (std::size_t k = 0; k < damaged.size(); ++k)
        for (const std::size_t cap : {body.size() * 2, body.size() - 100})
            EXPECT_EQ(inflate_body(damaged[k], cap), inflated_whole(damaged[k], cap)) << k << " " << cap;
}

// Deflated while it is written, a body gives the stream it gives whole: whether it ends inside a
// piece or on a piece's end, shown in small steps or large, and written by an encoder whose buffer
// moves as it grows while pieces are being deflated.
TEST(SaveContainer, ABodyDeflatedAsItIsWrittenIsTheSameStream) {
    const B large = large_body();
    constexpr std::size_t piece = std::size_t{1} << 18;
    struct Case {
        std::size_t length;
        std::size_t step;
    };
    for (const Case c : {Case{large.size(), 4096}, Case{large.size() - 1000, 700000}, Case{piece + 1, 1},
                         Case{piece, piece}, Case{100, 10}}) {
        const B body(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(c.length));
        BodyDeflater deflater;
        for (std::size_t shown = 0, wanted = 0; shown < body.size(); shown = std::min(body.size(), shown + c.step))
            if (shown >= wanted) wanted = deflater.written(Bytes(body).first(shown));
        B stream;
        deflater.finish(body, stream);
        EXPECT_EQ(stream, deflate_body(body)) << c.length;
    }

    BodyDeflater deflater;
    Encoder e;
    e.show_to(deflater);
    for (std::size_t at = 0, n = 1; at < large.size(); at += n, n = n * 7 % 60013 + 1)
        e.write_name(std::string_view(reinterpret_cast<const char*>(large.data()) + at, std::min(n, large.size() - at)));
    const B body = e.take();
    B stream;
    deflater.finish(body, stream);
    EXPECT_EQ(stream, deflate_body(body));
    EXPECT_EQ(inflate_body(stream), body);
}

// Python's zlib, as an independent inflater, reads the large body to its end.
TEST(SaveContainer, ThePeerInflatesALargeBodyWhole) {
    const B body = large_body();
    TempDir dir;
    const auto slot = dir.path() / "slot1.sav";
    ASSERT_TRUE(write_save_file(slot, sample_head(), body));
    const auto script = dir.write("inflate.py", R"PY(
import hashlib, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
version, length = struct.unpack_from('<II', data, 8)
inflater = zlib.decompressobj(-15)
body = inflater.decompress(data[16 + length:-32])
print(inflater.eof, len(inflater.unused_data), len(body), hashlib.sha256(body).hexdigest())
)PY");
    std::string hex;
    for (const std::uint8_t b : platform::sha256(body)) hex += fmt::format("{:02x}", b);
    EXPECT_EQ(test::run_python(script, slot), fmt::format("True 0 {} {}\n", body.size(), hex));
}

TEST(SaveContainer, Cbor2ReadsWhatWeWrite) {
    TempDir dir;
    const auto script = dir.write("peer.py", test::save_peer_script);
    const auto slot = dir.path() / "slot1.sav";
    ASSERT_TRUE(write_save_file(slot, sample_head(), sample_body()));
    const std::string expected =
        "{'mission': 'MISSIONS/CAMPAIGN/CAMPAIGN.00/Mission.01', 'level': None, 'name': 'Quick Save', "
        "'made': 1700000000, 'program': 'halvore 0.1.0', 'install': [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "
        "14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31]}\n"
        "{'x': 1.0, 'y': 2.0}\n"
        "{'small': 200, 'medium': 65535, 'wide': 4294967295, 'id': 1099511627776, 'tiny': -128, "
        "'offset': -2147483648, 'big': -1125899906842624, 'f': 0.10000000149011612, 'd': 0.1, 'on': True, "
        "'label': 'Grüße, ✓', 'letter': '✓', 'level': 2, 'spot': {'x': 1.5, 'y': -0.0}, "
        "'samples': [0.0, 65504.0, 100000.0, -0.3333333432674408], 'points': [{'x': 1.0, 'y': 2.0}, "
        "{'x': 3.0, 'y': 4.0}], 'code': [1, 2, 250, 255], 'position': [1.0, 2.5, -3.25], 'link': [7, 9], "
        "'counts': {'a': 1, 'ab': 3, 'b': 2}, 'lists': {1: [], 5: [1, 2]}, 'ids': [3, 5, 9], "
        "'span': {'start': 3, 'end': 8}, 'selector': 'Picking', 'formula': {'Binary': ['*', {'Number': 2.0}, "
        "{'Unary': ['-', {'Var': 'speed'}]}]}, 'commands': [{'Create': {'unit': 'Walker', 'x': 3, 'y': -2, "
        "'clan': 1, 'yaw': None}}, {'Death': {'x': 3, 'y': -2, 'radius': 7}}], 'owner': {'Round': [4, 11]}, "
        "'leg': 'Loading', 'atmosphere': None, 'shared': {'x': 5.0, 'y': 6.0}}\n"
        "[['World', 'hello']]\n";
    EXPECT_EQ(test::run_python(script, slot), expected);
}

}  // namespace
}  // namespace halvore::world::save

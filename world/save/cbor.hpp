#pragma once
// The CBOR item layer of the saved games: an encoder that appends the few item kinds a save holds,
// and a decoder over bytes in memory that reads one top-level item.
//
// Layout of an item (RFC 8949): an initial byte, major type in the top three bits and additional
// information in the low five; 0 to 23 are the argument itself, 24 to 27 take a 1-, 2-, 4- or
// 8-byte big-endian argument, 31 marks an indefinite length (or the break in major type 7).
// Strings carry their bytes after the head, arrays and maps their members.
//
// The encoder writes only unsigned and negative integers, definite texts, arrays and maps, false,
// true, null and floats in their shortest exact width, every argument in its shortest form. It
// refuses what the decoder would refuse: texts that are not UTF-8 and nesting beyond the budget.
//
// The decoder keeps its offset from the item's first byte, one head that was put back, a zeroed
// 4096-byte scratch for names and text pieces, and a depth budget of 256. Every failure is a
// DecodeError with the exact message its reader gives.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/error.hpp"

namespace halvore::world::save {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::size_t scratch_size = 4096;
inline constexpr std::uint32_t depth_budget = 256;

// The one error of every record read. The other names the readers are known by are aliases.
struct DecodeError {
    enum class Kind { InputEnded, Malformed, Mismatch, TooDeep };
    Kind kind = Kind::Mismatch;
    std::optional<std::uint64_t> offset;  // Malformed always; Mismatch only for "expected bool"
    std::string message;                  // Mismatch only

    static DecodeError input_ended() { return {Kind::InputEnded, std::nullopt, {}}; }
    static DecodeError malformed(std::uint64_t at) { return {Kind::Malformed, at, {}}; }
    static DecodeError mismatch(std::string text, std::optional<std::uint64_t> at = std::nullopt) {
        return {Kind::Mismatch, at, std::move(text)};
    }
    static DecodeError too_deep() { return {Kind::TooDeep, std::nullopt, {}}; }

    // InputEnded(UnexpectedEof, "failed to fill whole buffer"), Malformed(17),
    // Mismatch(None, "missing field `hero`"), Mismatch(Some(512), "expected bool"), TooDeep.
    std::string printed() const;
    bool operator==(const DecodeError&) const = default;
};
using RecordError = DecodeError;
using SaveReadError = DecodeError;

// The text of the in-memory input's end-of-input error.
inline constexpr std::string_view input_ended_text = "failed to fill whole buffer";

template <class T>
using DecodeResult = std::expected<T, DecodeError>;
using DecodeStatus = std::expected<void, DecodeError>;

inline std::unexpected<DecodeError> decode_fail(DecodeError error) { return std::unexpected(std::move(error)); }
inline std::unexpected<DecodeError> mismatch(std::string text) {
    return std::unexpected(DecodeError::mismatch(std::move(text)));
}

// Writers fail only where the reader would refuse what they wrote, or where a record's own writer
// names a failure; the error is a platform::Error with its message.
using EncodeStatus = platform::Status;

// ---- Encoder ----

// A field or variant name with its text head, laid out once where the record is described: the
// writer copies a fixed 32 bytes and moves on by `size`. A name too long for that has size 0 and
// is written the plain way.
struct EncodedName {
    std::array<std::uint8_t, 32> bytes{};
    std::uint8_t size = 0;
    std::string_view name;
};

constexpr EncodedName encode_name(std::string_view name) {
    EncodedName out;
    out.name = name;
    const std::size_t head = name.size() < 24 ? 1 : 2;
    if (head + name.size() > out.bytes.size()) return out;
    std::size_t at = 0;
    if (head == 1) {
        out.bytes[at++] = static_cast<std::uint8_t>(0x60 | name.size());
    } else {
        out.bytes[at++] = 0x78;
        out.bytes[at++] = static_cast<std::uint8_t>(name.size());
    }
    for (char c : name) out.bytes[at++] = static_cast<std::uint8_t>(c);
    out.size = static_cast<std::uint8_t>(at);
    return out;
}

// Arguments are stored by swapping the host's bytes.
static_assert(std::endian::native == std::endian::little);

// Shown an encoder's bytes while it writes, for work that can start on them before the end (the
// save deflates its body piece by piece). Bytes once shown stay where they are until the sink is
// done with them: a buffer the encoder outgrows is handed to the sink to keep, not freed.
class EncodeSink {
public:
    // The bytes written so far; gives the length at which it wants to see them next, past them.
    virtual std::size_t written(std::span<const std::uint8_t> so_far) = 0;
    virtual void keep(std::vector<std::uint8_t> outgrown) = 0;

protected:
    ~EncodeSink() = default;
};

class Encoder {
public:
    Encoder() = default;
    // Appends to a buffer the caller owns (the body buffer of a save).
    explicit Encoder(std::vector<std::uint8_t>& out) : out_(&out), used_(out.size()), limit_(out.size()) {}
    // Writes over a buffer the caller keeps from one save to the next, from its first byte on:
    // its whole length is room already in place, and written() gives what this encoder wrote.
    struct Overwrite {};
    Encoder(std::vector<std::uint8_t>& out, Overwrite) : out_(&out), used_(0), limit_(out.size()) {}
    // The same for a value that lies `depth` levels from the budget's end in the item it is to be
    // spliced into, so that it refuses to nest where that item's encoder would.
    Encoder(std::vector<std::uint8_t>& out, Overwrite, std::uint32_t depth)
        : out_(&out), used_(0), limit_(out.size()), depth_(depth) {}
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // From now on the sink sees the bytes each time they reach the length it asks for.
    void show_to(EncodeSink& sink) {
        sink_ = &sink;
        mark_ = used_;
        limit_ = used_;
    }

    // The bytes written so far (the buffer is cut to them).
    std::vector<std::uint8_t>& bytes() {
        out_->resize(used_);
        limit_ = used_;
        return *out_;
    }
    // The bytes written so far, the buffer left as long as it is.
    std::span<const std::uint8_t> written() const { return {out_->data(), used_}; }
    std::vector<std::uint8_t> take() {
        out_->resize(used_);
        used_ = 0;
        limit_ = 0;
        return std::move(*out_);
    }
    // Room for about this many bytes in all, so that a large item grows its buffer once.
    void reserve(std::size_t total) {
        if (out_->size() < total) make_room(total - used_, total);
    }

    void write_unsigned(std::uint64_t value) { head(0, value); }
    void write_signed(std::int64_t value) {
        if (value >= 0) head(0, static_cast<std::uint64_t>(value));
        else head(1, ~static_cast<std::uint64_t>(value));  // -1 - value
    }
    void write_bool(bool value) { put(value ? 0xF5 : 0xF4); }
    void write_null() { put(0xF6); }
    void write_f64(double value);
    void write_f32(float value) { write_f64(static_cast<double>(value)); }
    // Refuses text that is not UTF-8: no reader would take it back.
    EncodeStatus write_text(std::string_view text);
    // A field or variant name: fixed ASCII text of the program, written without a check.
    void write_name(std::string_view name) {
        head(3, name.size());
        append(name.data(), name.size());
    }
    void write_name(const EncodedName& name) {
        if (name.size == 0) return write_name(name.name);
        std::memcpy(room(name.bytes.size()), name.bytes.data(), name.bytes.size());
        used_ += name.size;
    }
    // Bytes another encoder wrote, as they stand.
    void splice(std::span<const std::uint8_t> bytes) { append(bytes.data(), bytes.size()); }
    void write_array_header(std::uint64_t count) { head(4, count); }
    void write_map_header(std::uint64_t count) { head(5, count); }

    // Nesting as the decoder counts it: every map, array, enumeration and variant content takes a
    // level; a save that nests deeper than a reader can follow is not written.
    EncodeStatus enter() {
        if (depth_ == 0) [[unlikely]] return too_deep();
        --depth_;
        return {};
    }
    void leave() { ++depth_; }
    std::uint32_t depth() const { return depth_; }

    void head(std::uint8_t major, std::uint64_t argument) {
        std::uint8_t* p = room(9);
        const auto mt = static_cast<std::uint8_t>(major << 5);
        if (argument < 24) {
            p[0] = static_cast<std::uint8_t>(mt | argument);
            used_ += 1;
        } else if (argument <= 0xFF) {
            p[0] = static_cast<std::uint8_t>(mt | 24);
            p[1] = static_cast<std::uint8_t>(argument);
            used_ += 2;
        } else if (argument <= 0xFFFF) {
            p[0] = static_cast<std::uint8_t>(mt | 25);
            const auto be = std::byteswap(static_cast<std::uint16_t>(argument));
            std::memcpy(p + 1, &be, 2);
            used_ += 3;
        } else if (argument <= 0xFFFFFFFFull) {
            p[0] = static_cast<std::uint8_t>(mt | 26);
            const auto be = std::byteswap(static_cast<std::uint32_t>(argument));
            std::memcpy(p + 1, &be, 4);
            used_ += 5;
        } else {
            p[0] = static_cast<std::uint8_t>(mt | 27);
            const auto be = std::byteswap(argument);
            std::memcpy(p + 1, &be, 8);
            used_ += 9;
        }
    }

private:
    // The buffer is kept as long as it has grown, the bytes past used_ not yet written; bytes()
    // and take() cut it to what was written. Writes go on without a look at the sink up to
    // limit_, the buffer's end or the length the sink waits for.
    std::uint8_t* room(std::size_t n) {
        if (limit_ - used_ < n) [[unlikely]] make_room(n);
        return out_->data() + used_;
    }
    void put(std::uint8_t byte) {
        *room(1) = byte;
        ++used_;
    }
    void append(const void* data, std::size_t n) {
        if (n == 0) return;
        std::memcpy(room(n), data, n);
        used_ += n;
    }
    // Room for n bytes at used_; a buffer that must grow grows to `size` when given.
    void make_room(std::size_t n, std::size_t size = 0);
    static EncodeStatus too_deep();

    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>* out_ = &own_;
    std::size_t used_ = 0;
    std::size_t limit_ = 0;
    EncodeSink* sink_ = nullptr;
    std::size_t mark_ = 0;  // the length the sink waits for
    std::uint32_t depth_ = depth_budget;
};

// ---- Decoder ----

// Half precision as CBOR holds it, widened exactly.
double half_to_double(std::uint16_t half);

struct Header {
    // The first seven in the order of the major types 0 to 6.
    enum class Kind : std::uint8_t { Unsigned, Negative, Bytes, Text, Array, Map, Tag, Simple, Float, Break };
    Kind kind = Kind::Simple;
    bool indefinite = false;  // byte and text strings, arrays and maps
    std::uint8_t size = 1;    // bytes of the head
    std::uint64_t arg = 0;    // value, length, count, tag number or simple value
    double number = 0.0;      // floats, widened exactly
};

inline constexpr std::uint64_t simple_false = 20, simple_true = 21, simple_null = 22, simple_undefined = 23;

inline bool is_null_header(const Header& h) {
    return h.kind == Header::Kind::Simple && (h.arg == simple_null || h.arg == simple_undefined);
}

// A field or variant name read into the scratch; valid until the next name is read.
struct Name {
    std::string_view bytes;
    bool from_bytes = false;  // given as a byte string
};

class Decoder {
public:
    explicit Decoder(Bytes input) : input_(input) {}
    // A decoder over the same input as another, at its offset `at` with `depth` levels left: it
    // reads one value of the input beside the other, and its offsets count as the other's do.
    Decoder(Bytes input, std::uint64_t at, std::uint32_t depth) : input_(input), pos_(at), depth_(depth) {}
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    Bytes input() const { return input_; }
    bool holds_pushed() const { return pushed_; }
    // Back (or on) to offset `at` with `depth` levels left, nothing put back.
    void rewind(std::uint64_t at, std::uint32_t depth) {
        pos_ = at;
        depth_ = depth;
        pushed_ = false;
    }
    // Where the item at the offset ends when it holds only definite lengths and no tags or
    // breaks, found without a look inside its texts; none for any other item, or one the input
    // cuts short. What it names is not checked: a reader that trusts it checks it after.
    std::optional<std::uint64_t> plain_item_end() const;

    // Bytes consumed since the decoder was made: the offset of failures.
    std::uint64_t offset() const { return pos_; }
    std::uint64_t remaining() const { return input_.size() - pos_; }

    // The next head into `h`; on failure false, with the error kept for take_fault().
    bool next(Header& h) {
        if (pushed_) {
            pushed_ = false;
            pos_ += back_.size;
            h = back_;
            return true;
        }
        if (pos_ < input_.size()) {
            // Most heads hold their argument in the initial byte.
            const std::uint8_t initial = input_[pos_];
            if (initial < 0xE0 && (initial & 0x1Fu) < 24) {
                h.kind = static_cast<Header::Kind>(initial >> 5);
                h.indefinite = false;
                h.size = 1;
                h.arg = initial & 0x1Fu;
                h.number = 0.0;
                ++pos_;
                return true;
            }
        }
        return pull_fresh(h);
    }
    bool next_past_tags(Header& h) {
        std::uint64_t at = 0;
        return next_past_tags(h, at);
    }
    // As above; `at` is where the head after the tags begins, for the errors that name it.
    bool next_past_tags(Header& h, std::uint64_t& at) {
        for (;;) {
            at = pos_;
            if (!next(h)) return false;
            if (h.kind != Header::Kind::Tag) return true;
        }
    }
    DecodeError take_fault() { return std::move(fault_); }

    DecodeResult<Header> pull() {
        Header h;
        if (!next(h)) return decode_fail(take_fault());
        return h;
    }
    // Gives a head back; the offset moves back to its first byte. One at a time.
    void push(const Header& header);
    // The next head that is not a tag.
    DecodeResult<Header> pull_past_tags() {
        Header h;
        if (!next_past_tags(h)) return decode_fail(take_fault());
        return h;
    }
    // The next n bytes of a string, borrowed from the input.
    DecodeResult<Bytes> take(std::uint64_t n) {
        if (n > remaining()) {
            pos_ = input_.size();
            return decode_fail(DecodeError::input_ended());
        }
        Bytes out = input_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

    // A float head (half, single or double) taken straight from the input, as next() would
    // read it; false, with nothing consumed, for anything else or a head put back.
    bool take_float(double& out) {
        if (pushed_ || pos_ >= input_.size()) return false;
        const std::uint8_t* p = input_.data() + pos_;
        const std::uint64_t left = remaining();
        if (p[0] == 0xFA && left >= 5) {
            std::uint32_t be;
            std::memcpy(&be, p + 1, 4);
            out = static_cast<double>(std::bit_cast<float>(std::byteswap(be)));
            pos_ += 5;
            return true;
        }
        if (p[0] == 0xF9 && left >= 3) {
            out = half_to_double(static_cast<std::uint16_t>((p[1] << 8) | p[2]));
            pos_ += 3;
            return true;
        }
        if (p[0] == 0xFB && left >= 9) {
            std::uint64_t be;
            std::memcpy(&be, p + 1, 8);
            out = std::bit_cast<double>(std::byteswap(be));
            pos_ += 9;
            return true;
        }
        return false;
    }

    // An unsigned integer of at most `max` in a head of up to three bytes, taken straight from the
    // input as read_unsigned would read it; false, with nothing consumed, for anything else (the
    // reads that fail among them) or a head put back.
    bool take_unsigned(std::uint64_t max, std::uint64_t& out) {
        if (pushed_ || pos_ >= input_.size()) return false;
        const std::uint8_t* p = input_.data() + pos_;
        std::uint64_t value = p[0];
        std::uint64_t size = 1;
        if (value >= 24) {
            if (value == 24 && remaining() >= 2) {
                value = p[1];
                size = 2;
            } else if (value == 25 && remaining() >= 3) {
                value = static_cast<std::uint64_t>((p[1] << 8) | p[2]);
                size = 3;
            } else {
                return false;
            }
        }
        if (value > max) return false;
        out = value;
        pos_ += size;
        return true;
    }
    // The same for a signed integer of -24 to 23 held in the initial byte.
    bool take_small_signed(std::int64_t min, std::int64_t max, std::int64_t& out) {
        if (pushed_ || pos_ >= input_.size()) return false;
        const std::uint8_t initial = input_[pos_];
        std::int64_t value;
        if (initial < 24) value = initial;
        else if (initial >= 0x20 && initial < 0x38) value = -1 - static_cast<std::int64_t>(initial - 0x20);
        else return false;
        if (value < min || value > max) return false;
        out = value;
        ++pos_;
        return true;
    }

    // A definite text of valid UTF-8 taken straight from the input into `out`, as read_text
    // would read it; false, with nothing consumed, for anything else or a head put back.
    bool take_plain_text(std::string& out);

    // Consumes `bytes` when the input goes on with exactly them and no head was put back.
    bool take_exact(Bytes bytes) {
        if (pushed_ || bytes.size() > remaining() || std::memcmp(input_.data() + pos_, bytes.data(), bytes.size()) != 0)
            return false;
        pos_ += bytes.size();
        return true;
    }

    // Consumes a name's bytes (as take_exact) when the input goes on with them. With the name's
    // padded width left, it is compared whole, its bytes past `size` left out.
    bool take_name(const EncodedName& name) {
        if (pushed_ || name.size > remaining()) return false;
        const std::uint8_t* p = input_.data() + pos_;
#if defined(__SSE2__)
        static_assert(sizeof name.bytes == 32);
        if (remaining() >= 32) {
            const auto half = [&](int k) {
                const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.bytes.data() + 16 * k));
                return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(in, want)));
            };
            const std::uint64_t same = half(0) | (half(1) << 16);
            if ((~same & ((std::uint64_t{1} << name.size) - 1)) != 0) return false;
            pos_ += name.size;
            return true;
        }
#endif
        if (std::memcmp(p, name.bytes.data(), name.size) != 0) return false;
        pos_ += name.size;
        return true;
    }

    DecodeStatus enter() {
        if (depth_ == 0) return decode_fail(DecodeError::too_deep());
        --depth_;
        return {};
    }
    void leave() { ++depth_; }
    std::uint32_t depth() const { return depth_; }

    // ---- Typed reads. Each passes over tags first unless said otherwise. ----

    // An integer of up to 64 bits: unsigned, negative, or a big integer under tag 2 or 3.
    // `max` and `width` give the field's range and its name in the invalid-value message.
    DecodeResult<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view width);
    DecodeResult<std::int64_t> read_signed(std::int64_t min, std::int64_t max, std::string_view width);
    DecodeResult<double> read_float();
    DecodeResult<bool> read_bool();
    // A text of any length, definite or in chunks, UTF-8.
    DecodeStatus read_text(std::string& out);
    // A definite text of at most 4096 bytes, read whole into the scratch.
    DecodeResult<std::string_view> read_short_text();
    DecodeResult<char32_t> read_char();
    // A field or variant name: a definite text or byte string of at most 4096 bytes.
    DecodeResult<Name> read_name();
    // null or undefined, for a value the save does not hold.
    DecodeStatus read_null();
    // Any well-formed item, with everything in it: the value of a key no field has.
    DecodeStatus skip_value();
    // The bytes of a byte string whose head was pulled (definite or in chunks).
    DecodeResult<Bytes> read_byte_string(const Header& header, std::vector<std::uint8_t>& buffer);
    // Whether the container's next member is the break (consumed) of an indefinite container.
    DecodeResult<bool> at_break();

private:
    bool pull_fresh(Header& h);
    bool fail_with(DecodeError error) {
        fault_ = std::move(error);
        return false;
    }
    DecodeStatus skip_at(std::uint64_t at, const Header& header);
    DecodeStatus gather_chunks(Header::Kind kind, std::vector<std::uint8_t>& buffer);

    struct Integer {
        bool negative;
        unsigned __int128 magnitude;  // the value is -1 - magnitude when negative
    };
    DecodeResult<Integer> read_integer();
    DecodeResult<unsigned __int128> read_bignum();

    Bytes input_;
    std::uint64_t pos_ = 0;
    Header back_{};
    bool pushed_ = false;
    std::uint32_t depth_ = depth_budget;
    std::array<std::uint8_t, scratch_size> scratch_{};
    DecodeError fault_;
};

// ---- Message pieces ----

// "integer `5`", "floating point `2.5`", "boolean `true`", "null", "string", "sequence", "map" ...
std::string describe(const Header& header);
// "invalid type: {found}, expected {expected}"
DecodeError invalid_type(std::string_view found, std::string_view expected);
DecodeError invalid_type(const Header& found, std::string_view expected);
DecodeError invalid_value(std::string_view found, std::string_view expected);
DecodeError invalid_length(std::uint64_t count, std::string_view expected);
// A list of names: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);
// "floating point" numbers as the messages print them: shortest plain decimal, ".0" when whole.
std::string float_text(double value);
std::string integer_text(bool negative, unsigned __int128 magnitude);

bool valid_utf8(std::string_view bytes);


}  // namespace halvore::world::save

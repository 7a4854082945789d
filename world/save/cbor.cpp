/*
 * Writes numbers and text as CBOR items, reads CBOR items back, and words the faults a read can
 * meet. The encoder puts bytes into a buffer longer than what is used and can show the finished
 * part to a sink while writing goes on. The decoder walks its input by position: a reader pulls a
 * head, checks its kind, then takes the bytes or items that the head announces. One head can be
 * put back, which is how a reader looks ahead for a break. Failures travel as DecodeError values,
 * whose wording comes from the helpers near the top.
 */
#include "world/save/cbor.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/panic.hpp"
#include "platform/text.hpp"

namespace halvore::world::save {
namespace {

// Escapes quotes and backslashes and leaves other bytes as they are, so a control character in a
// message comes out raw.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The half-precision pattern of a single-precision value when the half holds it exactly.
std::optional<std::uint16_t> exact_half(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF) {
        // Infinity and NaN share this exponent. A NaN fits when the 13 payload bits a half lacks
        // are zero: 0x7FC00000 becomes 0x7E00.
        if ((mantissa & 0x1FFFu) != 0) return std::nullopt;
        return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa >> 13));
    }
    if (exponent == 0) {
        if (mantissa != 0) return std::nullopt;  // far below the smallest half
        return sign;
    }
    const int e = static_cast<int>(exponent) - 127;
    // Halves reach from 2^-24, the smallest subnormal, up to just below 2^16.
    if (e > 15 || e < -24) return std::nullopt;
    if (e >= -14) {
        if ((mantissa & 0x1FFFu) != 0) return std::nullopt;
        return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>((e + 15) << 10) | (mantissa >> 13));
    }
    // Below 2^-14 a half has no implied leading 1, so the bit is made explicit and shifted down
    // with the mantissa. For 2^-15, drop is 14 and 0x800000 >> 14 gives 0x200; for 2^-24, drop is
    // 23 and the result is 1. Set bits among those dropped mean the value is not exact.
    const int drop = 13 + (-14 - e);
    const std::uint32_t full = 0x800000u | mantissa;
    if ((full & ((1u << drop) - 1u)) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(sign | (full >> drop));
}

// Reads n bytes with the most significant first, as CBOR stores arguments. n may be at most 8,
// since more would push the first bytes out of the result; 0 gives 0.
std::uint64_t load_be(const std::uint8_t* p, int n) {
    std::uint64_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | p[i];
    return value;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which equals the number of
// characters only when the text is valid UTF-8.
std::size_t utf8_char_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0u) != 0x80u;
    return count;
}

// The caller must already have checked that the text is valid UTF-8 and holds exactly one
// character. The size alone picks the form, so an empty text would reach the four-byte case and
// read past its end.
char32_t decode_one(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    switch (text.size()) {
        case 1: return p[0];
        case 2: return static_cast<char32_t>(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu));
        case 3: return static_cast<char32_t>(((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
        default:
            return static_cast<char32_t>(((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                                         (p[3] & 0x3Fu));
    }
}

std::string_view as_text(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// ---- Messages ----

std::string DecodeError::printed() const {
    // The printed form shows the kind and its details. A mismatch without an offset prints None,
    // while a malformed item without one prints 0.
    switch (kind) {
        case Kind::InputEnded: return "InputEnded(UnexpectedEof, " + quoted(input_ended_text) + ")";
        case Kind::Malformed: return "Malformed(" + std::to_string(offset.value_or(0)) + ")";
        case Kind::Mismatch: {
            const std::string where = offset ? "Some(" + std::to_string(*offset) + ")" : "None";
            return "Mismatch(" + where + ", " + quoted(message) + ")";
        }
        case Kind::TooDeep: return "TooDeep";
    }
    return {};
}

// CBOR keeps a negative integer as its distance below -1, so magnitude 0 prints "-1" and the
// largest 64-bit argument prints "-18446744073709551616", which no int64 could hold.
std::string integer_text(bool negative, unsigned __int128 magnitude) {
    // -1 - magnitude, printed exactly even where it leaves the 64-bit range.
    unsigned __int128 value = magnitude;
    if (negative) value = magnitude + 1;
    // A 128-bit value has at most 39 decimal digits. They are produced lowest first and copied out
    // backwards, and the do-while makes zero print as one digit.
    char digits[48];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    std::string out = negative ? "-" : "";
    while (n > 0) out += digits[--n];
    return out;
}

// Uses the shortest digits that read back to the same double, without an exponent. The added ".0"
// keeps a whole value such as 1 apart from an integer in a message: "1.0".
std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // tiniest ones need over 300 zeros after it.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string out(buffer, result.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

// Numbers and booleans are described with their value, strings and containers by kind alone,
// because a head holds their length and not their contents.
std::string describe(const Header& h) {
    using K = Header::Kind;
    switch (h.kind) {
        case K::Unsigned: return "integer `" + integer_text(false, h.arg) + "`";
        case K::Negative: return "integer `" + integer_text(true, h.arg) + "`";
        case K::Float: return "floating point `" + float_text(h.number) + "`";
        case K::Simple:
            if (h.arg == simple_false) return "boolean `false`";
            if (h.arg == simple_true) return "boolean `true`";
            if (h.arg == simple_null) return "null";
            if (h.arg == simple_undefined) return "undefined";
            return "simple";
        case K::Break: return "break";
        case K::Bytes: return "bytes";
        case K::Text: return "string";
        case K::Array: return "sequence";
        case K::Map: return "map";
        case K::Tag: return "tag";
    }
    return {};
}

DecodeError invalid_type(std::string_view found, std::string_view expected) {
    return DecodeError::mismatch("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}
DecodeError invalid_type(const Header& found, std::string_view expected) {
    return invalid_type(describe(found), expected);
}
DecodeError invalid_value(std::string_view found, std::string_view expected) {
    return DecodeError::mismatch("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}
DecodeError invalid_length(std::uint64_t count, std::string_view expected) {
    return DecodeError::mismatch("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

// One name gives `a`, two give `a` or `b`, and three give one of `a`, `b`, `c`.
std::string name_list(std::span<const std::string_view> names) {
    auto tick = [](std::string_view n) {
        std::string out(1, '`');
        out.append(n);
        out.push_back('`');
        return out;
    };
    if (names.size() == 1) return tick(names[0]);
    if (names.size() == 2) return tick(names[0]) + " or " + tick(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += tick(names[i]);
    }
    return out;
}

// Every half fits a double, so this is exact. The exponent bias moves from 15 to 1023 and the 10
// mantissa bits go to the top of the double's 52, hence the shift by 42: 0x3C00 has exponent 15,
// which becomes 1023, the pattern of 1.0.
double half_to_double(std::uint16_t half) {
    const std::uint64_t sign = static_cast<std::uint64_t>(half & 0x8000u) << 48;
    const std::uint64_t exponent = (half >> 10) & 0x1Fu;
    const std::uint64_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        const double value = static_cast<double>(mantissa) * 0x1p-24;  // exact
        // Negating the value, rather than testing it for zero, keeps the sign of -0.0.
        return sign ? -value : value;
    }
    if (exponent == 31) return std::bit_cast<double>(sign | (0x7FFull << 52) | (mantissa << 42));
    return std::bit_cast<double>(sign | ((exponent - 15 + 1023) << 52) | (mantissa << 42));
}

// ---- Encoder ----

void Encoder::make_room(std::size_t n, std::size_t size) {
    if (sink_ && used_ >= mark_) mark_ = sink_->written(std::span(out_->data(), used_));
    if (out_->size() - used_ < n) {
        // Doubling keeps repeated growth cheap. With 90 of 100 bytes used and 20 wanted, the
        // choices are 110, 200 and 256, so the buffer becomes 256 bytes.
        if (size == 0) size = std::max({used_ + n, out_->size() * 2, std::size_t{256}});
        if (sink_ && used_ > 0) {
            // The sink may still be reading the bytes it was shown: they move to a new buffer
            // and the old one goes to the sink.
            std::vector<std::uint8_t> bigger;
            // Reserving the full size first lets the assign and the resize share one allocation.
            // Just the written bytes are copied, as the rest of the old buffer holds nothing of
            // worth.
            bigger.reserve(size);
            bigger.assign(out_->begin(), out_->begin() + static_cast<std::ptrdiff_t>(used_));
            bigger.resize(size);
            std::swap(*out_, bigger);
            sink_->keep(std::move(bigger));
        } else {
            out_->resize(size);
        }
    }
    limit_ = out_->size();
    // The limit is drawn in to the sink's next mark even though the buffer has more room, so that
    // writing comes back here near the mark. It still leaves the n bytes asked for, which may
    // reach beyond the mark.
    if (sink_ && mark_ > used_ && mark_ < limit_) limit_ = std::max(mark_, used_ + n);
}

EncodeStatus Encoder::too_deep() {
    return platform::fail("the save nests deeper than the 256 levels a saved game may hold");
}

// Picks the shortest of 3, 5 or 9 bytes that gives back the same bits: 1.5 is written as F9 3E 00,
// 100000.0 needs a single because its exponent of 16 is beyond a half, and 0.1 needs all eight
// value bytes. Room is taken for the widest form, and used_ moves on by what was written.
void Encoder::write_f64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto single = static_cast<float>(value);
    std::uint8_t* p = room(9);
    // Compares bits and not values: a NaN never equals itself, and -0.0 equals 0.0, so a
    // comparison with == could not tell whether the pattern survived.
    if (std::bit_cast<std::uint64_t>(static_cast<double>(single)) == bits) {
        if (const auto half = exact_half(single)) {
            p[0] = 0xF9;
            const auto be = std::byteswap(*half);
            std::memcpy(p + 1, &be, 2);
            used_ += 3;
            return;
        }
        p[0] = 0xFA;
        const auto be = std::byteswap(std::bit_cast<std::uint32_t>(single));
        std::memcpy(p + 1, &be, 4);
        used_ += 5;
        return;
    }
    p[0] = 0xFB;
    const auto be = std::byteswap(bits);
    std::memcpy(p + 1, &be, 8);
    used_ += 9;
}

EncodeStatus Encoder::write_text(std::string_view text) {
    // Checked before the head is written, so a refused text leaves none of its bytes in the
    // output.
    if (!platform::is_valid_utf8(text)) return platform::fail("a text of the save is not valid UTF-8");
    head(3, text.size());
    append(text.data(), text.size());
    return {};
}

// ---- Decoder ----

void Decoder::push(const Header& header) {
    if (pushed_) platform::panic("a second CBOR head was put back");
    back_ = header;
    pushed_ = true;
    pos_ -= header.size;
}

// Reads one head: the top 3 bits of the first byte give the major type, and the low 5 give either
// the argument or how many bytes hold it. For 19 01 00 the type is 0 and the low bits are 25, so
// two bytes follow, the argument is 256 and the size is 3. String contents and nested items are
// left unread at pos_.
bool Decoder::pull_fresh(Header& h) {
    const std::uint64_t at = pos_;
    if (at >= input_.size()) return fail_with(DecodeError::input_ended());
    const std::uint8_t initial = input_[at];
    const unsigned major = initial >> 5;
    const unsigned info = initial & 0x1Fu;
    h = Header{};
    if (info < 24) {
        h.arg = info;
    } else if (info <= 27) {
        const int n = 1 << (info - 24);
        // The subtraction cannot wrap because at is below the input's size. A head cut short moves
        // pos_ to the end of the input.
        if (input_.size() - at - 1 < static_cast<std::uint64_t>(n)) {
            pos_ = input_.size();
            return fail_with(DecodeError::input_ended());
        }
        h.arg = load_be(input_.data() + at + 1, n);
        h.size = static_cast<std::uint8_t>(1 + n);
    } else if (info < 31) {
        // Values 28 to 30 are reserved in CBOR and have no meaning to read.
        return fail_with(DecodeError::malformed(at));
    } else {
        // Integers and tags have no indefinite form, so 31 is refused for them; for strings and
        // containers it means the length is not given and a break will end them.
        if (major == 0 || major == 1 || major == 6) return fail_with(DecodeError::malformed(at));
        h.indefinite = true;
    }
    using K = Header::Kind;
    switch (major) {
        case 0: h.kind = K::Unsigned; break;
        case 1: h.kind = K::Negative; break;
        case 2: h.kind = K::Bytes; break;
        case 3: h.kind = K::Text; break;
        case 4: h.kind = K::Array; break;
        case 5: h.kind = K::Map; break;
        case 6: h.kind = K::Tag; break;
        default:
            if (info == 31) {
                h.kind = K::Break;
                // A break shares the low bits 31 with indefinite items but opens nothing, so the
                // flag set above is cleared.
                h.indefinite = false;
            } else if (info <= 24) {
                h.kind = K::Simple;
            } else {
                h.kind = K::Float;
                // All three widths are widened to double, which is exact, so readers need to look
                // at number alone.
                if (info == 25) h.number = half_to_double(static_cast<std::uint16_t>(h.arg));
                else if (info == 26) h.number = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h.arg)));
                else h.number = std::bit_cast<double>(h.arg);
            }
            break;
    }
    pos_ = at + h.size;
    return true;
}

// Looks ahead by one head: a break is consumed and gives true, while another head is put back for
// the item's own reader.
DecodeResult<bool> Decoder::at_break() {
    Header h;
    if (!next(h)) return decode_fail(take_fault());
    if (h.kind == Header::Kind::Break) return true;
    push(h);
    return false;
}

// The opening head must already be read. Chunks are appended to the buffer, which is not cleared
// here, and open counts the strings still waiting for their break.
DecodeStatus Decoder::gather_chunks(Header::Kind kind, std::vector<std::uint8_t>& buffer) {
    // Chunks of an indefinite string; a chunk that is itself indefinite is gathered the same way.
    std::uint64_t open = 1;
    while (open > 0) {
        const std::uint64_t at = pos_;
        Header h_head;
        if (!next(h_head)) return decode_fail(take_fault());
        const Header* h = &h_head;
        if (h->kind == Header::Kind::Break) {
            --open;
            continue;
        }
        if (h->kind != kind) return decode_fail(DecodeError::malformed(at));
        if (h->indefinite) {
            ++open;
            continue;
        }
        auto piece = take(h->arg);
        if (!piece) return decode_fail(std::move(piece).error());
        // Each text chunk must be valid UTF-8 by itself, so a character split between two chunks
        // is malformed even if the joined text would be valid.
        if (kind == Header::Kind::Text && !platform::is_valid_utf8(as_text(*piece))) return decode_fail(DecodeError::malformed(at));
        buffer.insert(buffer.end(), piece->begin(), piece->end());
    }
    return {};
}

// A definite string comes from take and leaves the buffer untouched. An indefinite one is joined
// in the buffer and the result points into it, so the buffer must outlive the result and stay
// unchanged.
DecodeResult<Bytes> Decoder::read_byte_string(const Header& header, std::vector<std::uint8_t>& buffer) {
    if (!header.indefinite) return take(header.arg);
    buffer.clear();
    if (auto s = gather_chunks(Header::Kind::Bytes, buffer); !s) return decode_fail(std::move(s).error());
    return Bytes(buffer);
}

DecodeResult<unsigned __int128> Decoder::read_bignum() {
    Header h_head;
    if (!next(h_head)) return decode_fail(take_fault());
    const Header* h = &h_head;
    if (h->kind != Header::Kind::Bytes) return decode_fail(invalid_type(*h, "bytes"));
    std::vector<std::uint8_t> buffer;
    auto bytes = read_byte_string(*h, buffer);
    if (!bytes) return decode_fail(std::move(bytes).error());
    // Leading zeros do not count towards the 16 bytes that fit in 128 bits: 18 bytes that start
    // with two zeros are accepted. An empty string gives 0.
    std::size_t first = 0;
    while (first < bytes->size() && (*bytes)[first] == 0) ++first;
    if (bytes->size() - first > 16) return mismatch("bigint too large");
    unsigned __int128 value = 0;
    for (std::size_t i = first; i < bytes->size(); ++i) value = (value << 8) | (*bytes)[i];
    return value;
}

// Gives the sign apart from the magnitude; when negative is set the value is -1 - magnitude. Tags
// 2 and 3 mark a bignum held in a byte string, so C2 42 01 00 reads as 256. Other tags are passed
// over and the loop goes on to the item behind them.
DecodeResult<Decoder::Integer> Decoder::read_integer() {
    for (;;) {
        Header h_head;
        if (!next(h_head)) return decode_fail(take_fault());
        const Header* h = &h_head;
        switch (h->kind) {
            case Header::Kind::Unsigned: return Integer{false, h->arg};
            case Header::Kind::Negative: return Integer{true, h->arg};
            case Header::Kind::Tag:
                if (h->arg == 2 || h->arg == 3) {
                    auto magnitude = read_bignum();
                    if (!magnitude) return decode_fail(std::move(magnitude).error());
                    return Integer{h->arg == 3, *magnitude};
                }
                continue;
            default: return decode_fail(invalid_type(*h, "integer"));
        }
    }
}

// The checks go from widest to narrowest: sign, then 64 bits, then the caller's max. Casting
// before the second check would cut a large bignum down to a value that might pass. A bignum small
// enough to fit is accepted like a plain integer.
DecodeResult<std::uint64_t> Decoder::read_unsigned(std::uint64_t max, std::string_view width) {
    auto i = read_integer();
    if (!i) return decode_fail(std::move(i).error());
    if (i->negative) return mismatch("unexpected negative integer");
    if (i->magnitude > UINT64_MAX) return mismatch("integer too large");
    const auto value = static_cast<std::uint64_t>(i->magnitude);
    if (value > max) return decode_fail(invalid_value("integer `" + std::to_string(value) + "`", width));
    return value;
}

DecodeResult<std::int64_t> Decoder::read_signed(std::int64_t min, std::int64_t max, std::string_view width) {
    auto i = read_integer();
    if (!i) return decode_fail(std::move(i).error());
    // One bound serves both signs: a negative magnitude of INT64_MAX gives -1 - INT64_MAX, which
    // is exactly INT64_MIN, so the arithmetic below cannot overflow. Magnitude 127 gives 127 or
    // -128.
    if (i->magnitude > static_cast<unsigned __int128>(INT64_MAX)) return mismatch("integer too large");
    const auto m = static_cast<std::int64_t>(i->magnitude);
    const std::int64_t value = i->negative ? -1 - m : m;
    if (value < min || value > max) return decode_fail(invalid_value("integer `" + std::to_string(value) + "`", width));
    return value;
}

// Accepts float heads alone; an integer item is a mismatch even where its value would convert
// exactly.
DecodeResult<double> Decoder::read_float() {
    Header h;
    if (!next_past_tags(h)) return decode_fail(take_fault());
    if (h.kind != Header::Kind::Float) return decode_fail(invalid_type(h, "float"));
    return h.number;
}

DecodeResult<bool> Decoder::read_bool() {
    std::uint64_t at = 0;
    Header h_head;
    if (!next_past_tags(h_head, at)) return decode_fail(take_fault());
    const Header* h = &h_head;
    if (h->kind == Header::Kind::Simple && (h->arg == simple_false || h->arg == simple_true))
        return h->arg == simple_true;
    return decode_fail(DecodeError::mismatch("expected bool", at));
}

// The output is assigned after all checks have passed, so a failed read leaves it as it was.
// Joined chunks need no second UTF-8 check, since each was checked as it was gathered.
DecodeStatus Decoder::read_text(std::string& out) {
    std::uint64_t at = 0;
    Header h_head;
    if (!next_past_tags(h_head, at)) return decode_fail(take_fault());
    const Header* h = &h_head;
    if (h->kind != Header::Kind::Text) return decode_fail(invalid_type(*h, "string"));
    if (h->indefinite) {
        std::vector<std::uint8_t> buffer;
        if (auto s = gather_chunks(Header::Kind::Text, buffer); !s) return s;
        out.assign(reinterpret_cast<const char*>(buffer.data()), buffer.size());
        return {};
    }
    auto bytes = take(h->arg);
    if (!bytes) return decode_fail(std::move(bytes).error());
    const auto text = as_text(*bytes);
    if (!platform::is_valid_utf8(text)) return decode_fail(DecodeError::malformed(at));
    out.assign(text);
    return {};
}

// A short cut for the common case of an untagged text with its length in the head byte or the one
// after it. False means that nothing was consumed or changed, whether the item is another kind,
// cut short or not valid UTF-8, so the caller can still read it in full and get a proper fault.
bool Decoder::take_plain_text(std::string& out) {
    if (pushed_ || pos_ >= input_.size()) return false;
    const std::uint8_t* p = input_.data() + pos_;
    const std::uint64_t left = remaining();
    std::uint64_t length = p[0] & 0x1Fu;
    std::uint64_t head = 1;
    // 0x60 to 0x77 carry lengths 0 to 23 in the byte itself, so length and head are already right:
    // 0x63 is a text of 3 bytes and moves pos_ on by 4.
    if (p[0] >= 0x60 && p[0] < 0x78) {
    } else if (p[0] == 0x78 && left >= 2) {
        length = p[1];
        head = 2;
    } else {
        return false;
    }
    if (left - head < length) return false;
    const std::string_view text(reinterpret_cast<const char*>(p + head), static_cast<std::size_t>(length));
    if (!platform::is_valid_utf8(text)) return false;
    out.assign(text);
    pos_ += head + length;
    return true;
}

// The text is copied into scratch_ and the view points there, so it must be used or copied before
// another read that fills scratch_. Indefinite texts and those longer than scratch_size are
// refused as the wrong type.
DecodeResult<std::string_view> Decoder::read_short_text() {
    std::uint64_t at = 0;
    Header h_head;
    if (!next_past_tags(h_head, at)) return decode_fail(take_fault());
    const Header* h = &h_head;
    if (h->kind != Header::Kind::Text || h->indefinite || h->arg > scratch_size)
        return decode_fail(invalid_type(*h, "str"));
    auto bytes = take(h->arg);
    if (!bytes) return decode_fail(std::move(bytes).error());
    std::memcpy(scratch_.data(), bytes->data(), bytes->size());
    const std::string_view text(reinterpret_cast<const char*>(scratch_.data()), bytes->size());
    if (!platform::is_valid_utf8(text)) return decode_fail(DecodeError::malformed(at));
    return text;
}

DecodeResult<char32_t> Decoder::read_char() {
    std::uint64_t at = 0;
    Header h_head;
    if (!next_past_tags(h_head, at)) return decode_fail(take_fault());
    const Header* h = &h_head;
    // No UTF-8 character takes more than 4 bytes, so a longer text is refused before its bytes are
    // taken.
    if (h->kind != Header::Kind::Text || h->indefinite || h->arg > 4) return decode_fail(invalid_type(*h, "char"));
    auto bytes = take(h->arg);
    if (!bytes) return decode_fail(std::move(bytes).error());
    const auto text = as_text(*bytes);
    if (!platform::is_valid_utf8(text)) return decode_fail(DecodeError::malformed(at));
    // A text of up to 4 bytes may still hold several characters or none: "ab" counts 2 and an
    // empty text 0. Both are refused here, which decode_one relies on.
    if (utf8_char_count(text) != 1) return decode_fail(invalid_type("string", "char"));
    return decode_one(text);
}

// A name may come as text or as bytes, and the flag in the result tells which; bytes are not
// checked for UTF-8. The view lies in scratch_ and is overwritten by the next read that uses it.
DecodeResult<Name> Decoder::read_name() {
    std::uint64_t at = 0;
    Header h_head;
    if (!next_past_tags(h_head, at)) return decode_fail(take_fault());
    const Header* h = &h_head;
    const bool text = h->kind == Header::Kind::Text;
    if ((!text && h->kind != Header::Kind::Bytes) || h->indefinite || h->arg > scratch_size)
        return decode_fail(invalid_type(*h, "str or bytes"));
    auto bytes = take(h->arg);
    if (!bytes) return decode_fail(std::move(bytes).error());
    if (!bytes->empty()) std::memcpy(scratch_.data(), bytes->data(), bytes->size());
    const std::string_view name(reinterpret_cast<const char*>(scratch_.data()), bytes->size());
    if (text && !platform::is_valid_utf8(name)) return decode_fail(DecodeError::malformed(at));
    return Name{name, !text};
}

DecodeStatus Decoder::read_null() {
    Header h_head;
    if (!next_past_tags(h_head)) return decode_fail(take_fault());
    const Header* h = &h_head;
    if (!is_null_header(*h)) return decode_fail(invalid_type(*h, "unit"));
    return {};
}

namespace {

// What each initial byte begins for plain_item_end. A head whose argument is in the initial byte,
// or that nothing but its argument's bytes follow (integers, floats, simple values), is passed over
// by the table alone: `advance` bytes, and `adds` items to pass over after it. A string, array or
// map with its length in the bytes after the head takes `advance` for the head and `adds` tells
// what the argument counts; tags, indefinite lengths, breaks and reserved values stop the pass.
struct PlainHead {
    std::uint8_t advance = 0;
    std::uint8_t adds = 0;
};
// These marks sit above every real count that adds can hold, the largest being 46 for a map of 23
// pairs, so one comparison with plain_stop tells counts from marks.
constexpr std::uint8_t plain_stop = 0xFC, plain_bytes = 0xFD, plain_items = 0xFE, plain_pairs = 0xFF;

// Built at compile time. 0x65, a text of 5 bytes, gets advance 6 and adds 0; 0x83, an array of 3,
// gets advance 1 and adds 3; 0xA2, a map of 2 pairs, gets adds 4, because a key and its value are
// two items.
constexpr std::array<PlainHead, 256> plain_heads = [] {
    std::array<PlainHead, 256> table{};
    for (unsigned initial = 0; initial < 256; ++initial) {
        const unsigned major = initial >> 5;
        const unsigned info = initial & 0x1Fu;
        PlainHead& head = table[initial];
        if (major == 6 || info > 27) {
            head.adds = plain_stop;
            continue;
        }
        const bool strings = major == 2 || major == 3, items = major == 4 || major == 5;
        // Low bits 24 to 27 mean 1, 2, 4 or 8 argument bytes, so the whole head takes 2, 3, 5 or
        // 9.
        head.advance = static_cast<std::uint8_t>(info < 24 ? 1 : 1 + (1u << (info - 24)));
        if (info < 24) {
            if (strings) head.advance = static_cast<std::uint8_t>(1 + info);
            if (items) head.adds = static_cast<std::uint8_t>(major == 4 ? info : 2 * info);
        } else if (strings || items) {
            head.adds = strings ? plain_bytes : major == 4 ? plain_items : plain_pairs;
        }
    }
    return table;
}();

}  // namespace

// Finds where the next item ends without moving pos_ or building values. For 82 01 62 61 62 the
// array leaves two items pending, the integer moves at to 2, and the text's advance of 3 brings it
// to 5, the end. Text is not checked for UTF-8 here and depth is not counted.
std::optional<std::uint64_t> Decoder::plain_item_end() const {
    if (pushed_) return std::nullopt;
    const std::uint8_t* bytes = input_.data();
    const std::uint64_t n = input_.size();
    std::uint64_t at = pos_;
    // Items still to pass over. A head passed over by the table may leave `at` past the input's
    // end; the next turn, or the check after the loop, finds it. Each item takes at least a byte,
    // so a count beyond the bytes left cannot be met, and every turn moves on by at least one byte.
    std::uint64_t pending = 1;
    while (pending > 0) {
        if (at >= n) return std::nullopt;
        const PlainHead head = plain_heads[bytes[at]];
        --pending;
        if (head.adds < plain_stop) [[likely]] {
            at += head.advance;
            pending += head.adds;
            continue;
        }
        if (head.adds == plain_stop || n - at < head.advance) return std::nullopt;
        const std::uint64_t arg = load_be(bytes + at + 1, head.advance - 1);
        at += head.advance;
        // Beyond refusing a string that runs past the end, this keeps arg no larger than the
        // input, so neither at + arg nor 2 * arg can wrap.
        if (n - at < arg) return std::nullopt;
        if (head.adds == plain_bytes) {
            at += arg;
        } else {
            pending += head.adds == plain_items ? arg : 2 * arg;
            if (pending > n - at) return std::nullopt;
        }
    }
    if (at > n) return std::nullopt;
    return at;
}

DecodeStatus Decoder::skip_value() {
    const std::uint64_t at = pos_;
    Header h_head;
    if (!next(h_head)) return decode_fail(take_fault());
    const Header* h = &h_head;
    return skip_at(at, *h);
}

// Skips the rest of an item whose head has already been read; at is where that head began and goes
// into the fault for bad text. Skipping still checks what it passes, so a damaged item does not go
// by unseen.
DecodeStatus Decoder::skip_at(std::uint64_t at, const Header& h) {
    using K = Header::Kind;
    switch (h.kind) {
        case K::Unsigned:
        case K::Negative:
        case K::Float: return {};
        case K::Simple:
            if (h.arg >= simple_false && h.arg <= simple_undefined) return {};
            return decode_fail(invalid_type("simple", "known simple value"));
        // Reached when a break stands where an item is due, such as after the key of an indefinite
        // map whose value is absent.
        case K::Break: return decode_fail(invalid_type("break", "non-break"));
        case K::Bytes:
        case K::Text: {
            if (h.indefinite) {
                std::vector<std::uint8_t> buffer;
                return gather_chunks(h.kind, buffer);
            }
            auto bytes = take(h.arg);
            if (!bytes) return decode_fail(std::move(bytes).error());
            if (h.kind == K::Text && !platform::is_valid_utf8(as_text(*bytes))) return decode_fail(DecodeError::malformed(at));
            return {};
        }
        case K::Array:
        case K::Map: {
            if (auto s = enter(); !s) return s;
            const std::uint64_t per_entry = h.kind == K::Map ? 2 : 1;
            DecodeStatus status;
            // Failures leave the loop through status instead of returning, so that leave() below
            // balances enter() on every way out.
            for (std::uint64_t i = 0; status; ++i) {
                if (h.indefinite) {
                    auto done = at_break();
                    if (!done) {
                        status = decode_fail(std::move(done).error());
                        break;
                    }
                    if (*done) break;
                } else if (i == h.arg) {
                    break;
                }
                for (std::uint64_t k = 0; k < per_entry && status; ++k) status = skip_value();
            }
            leave();
            return status;
        }
        case K::Tag: {
            Header next_head;
            if (!next(next_head)) return decode_fail(take_fault());
            const Header* next = &next_head;
            // A bignum of up to 16 bytes is passed over whole, without entering a level. The
            // length counts raw bytes here, leading zeros included; a longer one is skipped below
            // like other tagged items.
            if ((h.arg == 2 || h.arg == 3) && next->kind == K::Bytes && !next->indefinite && next->arg <= 16) {
                auto bytes = take(next->arg);
                if (!bytes) return decode_fail(std::move(bytes).error());
                return {};
            }
            push(*next);
            // A tag counts as a level of nesting, because each one recurses: a long chain of tags
            // is then stopped by enter() when it refuses.
            if (auto s = enter(); !s) return s;
            auto status = skip_value();
            leave();
            return status;
        }
    }
    return {};
}

}  // namespace halvore::world::save

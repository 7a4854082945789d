/*
 * Holds the parts of the record engine that need no type parameter: the walks over saved maps and
 * arrays, name matching, the wording of refusals and the helpers of the text dump. The header's
 * templates pull an item's head, then pass it or the decoder on with an untyped object pointer and
 * a callback that reads the field of a given index into that object. An error returns at once and
 * leaves the object partly filled, so callers must drop it. Levels opened with enter are closed by
 * a NestingGuard, or by leave.
 */
#include "world/save/record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/text.hpp"

namespace halvore::world::save {
namespace {

// Asked before each element is read, so a short array is refused for its length: a definite array
// of 2 read for 3 elements fails at index 2, reporting 2. The description comes as a function so
// that its text is built only on failure.
DecodeStatus check_count(Decoder& d, const Header& array, std::size_t index, std::string (*describe)()) {
    // Whether the array holds an element at `index`; an array that ends sooner is too short.
    if (array.indefinite) {
        auto done = d.at_break();
        if (!done) return decode_fail(std::move(done).error());
        if (*done) return decode_fail(invalid_length(index, describe()));
    } else if (index >= array.arg) {
        return decode_fail(invalid_length(array.arg, describe()));
    }
    return {};
}

}  // namespace

// Returns names.size() when nothing matches, and callers test for that value. A hint past the last
// name is legal and just leads to the full scan.
std::size_t match_name(std::string_view name, std::span<const std::string_view> names, std::size_t hint) {
    // Writers put the keys in declaration order, so the field after the last one read comes first.
    auto same = [&](std::string_view candidate) {
        if (candidate.size() != name.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k)
            if (candidate[k] != name[k]) return false;
        return true;
    };
    if (hint < names.size() && same(names[hint])) return hint;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (same(names[i])) return i;
    }
    return names.size();
}

// A name given as a byte string need not be valid UTF-8, so it is converted before it enters the
// message.
DecodeError unknown_variant(const Name& name, std::span<const std::string_view> names) {
    const std::string shown = name.from_bytes ? platform::utf8_lossy(name.bytes) : std::string(name.bytes);
    if (names.empty()) return DecodeError::mismatch("unknown variant `" + shown + "`, there are no variants");
    return DecodeError::mismatch("unknown variant `" + shown + "`, expected " + name_list(names));
}

// Reads the entries after the map's head, which the caller has already pulled. With fields a, b, c
// and input b, c, a: b is found by the scan and sets the hint to 2, c matches the hint, and a is
// scanned for again because the hint is now 3.
DecodeStatus read_map_fields(Decoder& d, const Header& map, const FieldTable& table, void* object, FieldReader read) {
    if (auto s = d.enter(); !s) return s;
    // Built only after enter has succeeded, so each return below leaves exactly the level that was
    // entered.
    NestingGuard level{d};
    const std::size_t n = table.names.size();
    // Keeps each index inside the 256 bits of `seen`. The count comes from the program's own
    // description, not from the save, hence a panic rather than a decode error.
    if (n >= 256) platform::panic("a save record has more than 255 fields");
    std::bitset<256> seen;
    std::size_t read_count = 0;  // each field at most once, so all of them were read when it reaches n
    std::size_t hint = 0;
    for (std::uint64_t i = 0;; ++i) {
        if (map.indefinite) {
            auto done = d.at_break();
            if (!done) return decode_fail(std::move(done).error());
            if (*done) break;
        } else if (i == map.arg) {
            break;
        }
        // The key a writer puts next, when the input holds exactly its bytes, is that field: the
        // same answer as reading the name and matching it, without either.
        std::size_t index = n;
        // An empty key table or a key of size 0 takes the general path below.
        if (hint < table.keys.size() && table.keys[hint].size != 0 &&
            d.take_name(table.keys[hint])) {
            index = hint;
        } else {
            auto name = d.read_name();
            if (!name) return decode_fail(std::move(name).error());
            index = match_name(name->bytes, table.names, hint);
            if (index == n) {
                if (table.refuses_unknown_keys) {
                    const std::string shown =
                        name->from_bytes ? platform::utf8_lossy(name->bytes) : std::string(name->bytes);
                    if (n == 0) return mismatch("unknown field `" + shown + "`, there are no fields");
                    return mismatch("unknown field `" + shown + "`, expected " + name_list(table.names));
                }
                // The value must be passed over too, or the next turn would take it for a key. The
                // hint stays, so the known field after an unknown one still matches at once.
                if (auto s = d.skip_value(); !s) return s;
                continue;
            }
        }
        // Refused before the value is read, so a second value never overwrites the first.
        if (seen[index]) return mismatch("duplicate field `" + std::string(table.names[index]) + "`");
        seen[index] = true;
        ++read_count;
        hint = index + 1;
        if (auto s = read(d, object, index); !s) return s;
    }
    // The scan is skipped when every field was read. An absent optional field is accepted and
    // keeps what the object already held.
    for (std::size_t i = 0; i < n && read_count < n; ++i) {
        if (!seen[i] && !table.optional[i]) return mismatch("missing field `" + std::string(table.names[i]) + "`");
    }
    return {};
}

// Fields are taken by position, so the array must hold exactly `count` elements; optional ones are
// not excused here.
DecodeStatus read_array_fields(Decoder& d, const Header& array, std::size_t count, std::string (*describe)(),
                               void* object, FieldReader read) {
    if (auto s = d.enter(); !s) return s;
    NestingGuard level{d};
    for (std::size_t i = 0; i < count; ++i) {
        if (auto s = check_count(d, array, i, describe); !s) return s;
        if (auto s = read(d, object, i); !s) return s;
    }
    // Surplus elements are never written; a value that holds them is refused.
    if (array.indefinite) {
        auto done = d.at_break();
        if (!done) return decode_fail(std::move(done).error());
        // An indefinite array does not tell its length, so the message gives the least it can be:
        // 4 where 3 were wanted.
        if (!*done) return decode_fail(invalid_length(count + 1, describe()));
    } else if (array.arg > count) {
        return decode_fail(invalid_length(array.arg, describe()));
    }
    return {};
}

// The byte string form goes through from_byte, as its elements have no heads of their own for
// `read` to pull.
DecodeStatus read_fixed(Decoder& d, std::size_t count, std::string (*describe)(), void* object, FieldReader read,
                        ByteReader from_byte) {
    Header h_head;
    if (!d.next_past_tags(h_head)) return decode_fail(d.take_fault());
    const Header* h = &h_head;
    if (h->kind == Header::Kind::Array) return read_array_fields(d, *h, count, describe, object, read);
    if (h->kind == Header::Kind::Bytes) {
        std::vector<std::uint8_t> buffer;
        auto bytes = d.read_byte_string(*h, buffer);
        if (!bytes) return decode_fail(std::move(bytes).error());
        // A byte string gives its first `count` bytes; the rest is dropped. Each byte goes to its
        // element first, so a record element refuses the integer before a short string is
        // refused for its length.
        const std::size_t given = std::min(bytes->size(), count);
        // For a count of 3, five bytes fill the elements from the first three, while two bytes
        // fill two elements and are then refused with length 2.
        for (std::size_t i = 0; i < given; ++i) {
            if (auto s = from_byte(object, i, (*bytes)[i]); !s) return s;
        }
        if (given < count) return decode_fail(invalid_length(bytes->size(), describe()));
        return {};
    }
    return decode_fail(invalid_type(*h, "array"));
}

// Picks the message for content that is neither an array nor, for a struct variant, a map. Some
// cases read further into the item to quote it, and a fault met there is returned instead of the
// refusal.
DecodeError refuse_variant_content(Decoder& d, const Header& h, std::string_view expected) {
    using K = Header::Kind;
    switch (h.kind) {
        case K::Negative:
            // CBOR's negative argument n stands for -1 - n, so an argument above INT64_MAX lies
            // below the i64 range: 2^63 means -2^63 - 1.
            if (h.arg > static_cast<std::uint64_t>(INT64_MAX))
                return invalid_type("integer `" + integer_text(true, h.arg) + "` as i128", expected);
            return invalid_type(h, expected);
        case K::Simple:
            // Null is itself a simple value, so it must be told apart before the simple cases
            // below.
            if (is_null_header(h)) return invalid_type("Option value", expected);
            if (h.arg == simple_false || h.arg == simple_true) return invalid_type(h, expected);
            return invalid_type("simple", "known simple value");
        case K::Break: return invalid_type("break", "non-break");
        case K::Text: {
            // read_text starts from an item's head, so the pulled one goes back first.
            d.push(h);
            std::string text;
            if (auto s = d.read_text(text); !s) return std::move(s).error();
            return invalid_type("string " + platform::quote_text(text), expected);
        }
        case K::Bytes: {
            std::vector<std::uint8_t> buffer;
            if (auto bytes = d.read_byte_string(h, buffer); !bytes) return std::move(bytes).error();
            return invalid_type("byte array", expected);
        }
        case K::Tag: {
            Header next_head;
            if (!d.next(next_head)) return d.take_fault();
            const Header* next = &next_head;
            // Tags 2 and 3 mark CBOR's big integers, positive and negative. Sixteen bytes are the
            // most that fit the 128-bit magnitude; longer ones are refused like other tagged
            // content.
            if ((h.arg == 2 || h.arg == 3) && next->kind == K::Bytes && !next->indefinite && next->arg <= 16) {
                auto bytes = d.take(next->arg);
                if (!bytes) return std::move(bytes).error();
                unsigned __int128 magnitude = 0;
                // The most significant byte comes first: 01 00 gives 256.
                for (std::uint8_t b : *bytes) magnitude = (magnitude << 8) | b;
                if (h.arg == 2) return invalid_type("integer `" + integer_text(false, magnitude) + "` as u128", expected);
                // The value is -1 - magnitude, so 2^127 - 1 is the largest magnitude an i128 can
                // hold, giving -2^127.
                if (magnitude > (static_cast<unsigned __int128>(1) << 127) - 1)
                    return DecodeError::mismatch("integer too large");
                return invalid_type("integer `" + integer_text(true, magnitude) + "` as i128", expected);
            }
            d.push(*next);
            // Entered and left at once, only so that a failure to enter is reported ahead of the
            // refusal.
            if (auto s = d.enter(); !s) return std::move(s).error();
            d.leave();
            return invalid_type("enum", expected);
        }
        case K::Unsigned:
        case K::Float:
        case K::Array:
        case K::Map: return invalid_type(h, expected);
    }
    return invalid_type(h, expected);
}

// Writes the character as a text of one to four UTF-8 bytes. U+20AC takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
EncodeStatus Codec<char32_t>::write(Encoder& e, char32_t c) {
    char bytes[4];
    std::size_t n;
    const auto v = static_cast<std::uint32_t>(c);
    if (v < 0x80) bytes[0] = static_cast<char>(v), n = 1;
    else if (v < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (v >> 6));
        bytes[1] = static_cast<char>(0x80 | (v & 0x3F));
        n = 2;
    } else if (v < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (v >> 12));
        bytes[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (v & 0x3F));
        n = 3;
    } else if (v < 0x110000) {
        bytes[0] = static_cast<char>(0xF0 | (v >> 18));
        bytes[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (v & 0x3F));
        n = 4;
    } else {
        return platform::fail("a character of the save is no Unicode character");
    }
    return e.write_text(std::string_view(bytes, n));  // refuses surrogates
}

// The vector codec pulls its own head, so an array's head is pushed back for it. It appends to
// `out` while the byte string branch replaces the contents, so pass an empty vector.
DecodeStatus read_bytes_or_array(Decoder& d, const Header& h, std::vector<std::uint8_t>& out) {
    if (h.kind == Header::Kind::Bytes) {
        std::vector<std::uint8_t> buffer;
        auto bytes = d.read_byte_string(h, buffer);
        if (!bytes) return decode_fail(std::move(bytes).error());
        out.assign(bytes->begin(), bytes->end());
        return {};
    }
    d.push(h);
    return Codec<std::vector<std::uint8_t>>::read(d, out);
}

// Writes an array of integers, not a CBOR byte string; read_bytes_or_array takes both.
EncodeStatus write_byte_array(Encoder& e, const std::vector<std::uint8_t>& bytes) {
    return Codec<std::vector<std::uint8_t>>::write(e, bytes);
}

void dump_bytes(Dumper& out, const std::vector<std::uint8_t>& bytes) { Codec<std::vector<std::uint8_t>>::dump(out, bytes); }

std::string dump_text(std::string_view text) { return platform::quote_text(text); }

// to_chars without a precision gives the shortest text that reads back to the same value, so
// unequal numbers never dump alike. NaN is handled first, giving all NaNs one text whatever their
// sign or payload.
std::string dump_float(double value) {
    if (std::isnan(value)) return "NaN";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// Kept apart from the double form, since widening would change the text: 0.1f prints as 0.1 here
// but as 0.10000000149011612 once it is a double.
std::string dump_float(float value) {
    if (std::isnan(value)) return "NaN";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// Compares line by line at the same position, without realigning: one extra line early on shifts
// the rest, and they show as changed unless neighbours are equal. Lines past the shorter list's
// end appear on one side only.
std::string line_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string out;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string* x = i < a.size() ? &a[i] : nullptr;
        const std::string* y = i < b.size() ? &b[i] : nullptr;
        if (x && y && *x == *y) continue;
        if (x) out += "- " + *x + "\n";
        if (y) out += "+ " + *y + "\n";
    }
    return out;
}

}  // namespace halvore::world::save

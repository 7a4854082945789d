#pragma once
// The record engine of the saved games. Each record is described once, by a constexpr list of
// (name, member) pairs in declaration order; each enumeration is a type derived from std::variant
// whose alternatives carry their saved `name` and `shape`. That one description drives the writer,
// the reader and the text dump, so a new record costs a table and a round-trip test.
//
// A record declared in world/ holds its description as a member `fields()` beside `record_name`.
// A record of formats/ or sim/ cannot name this engine, so its description is a free function
// `describe_record(Of<T>)` written beside its saved form in world/save/ and found by
// argument-dependent lookup (Of lives here); members whose saved form differs from their type in
// memory (u32 words saved as i32, a glm vector saved as an array) go through `As<Saved>`:
//
//   constexpr auto describe_record(Of<formats::Vertex>) {
//       using V = formats::Vertex;
//       return record("Vertex", field_with<As<std::array<float, 3>>>("position", &V::position),
//                     field("flags", &V::flags), field("joint", &V::joint));
//   }
//
// What a record's fields cannot say alone (a compiled script that no script file could hold) is
// refused by a free `check_record(Of<T>, const T&)` beside the description, run after the map.
//
// Written forms: a record is a definite map keyed by its field names in declaration order; a unit
// variant is its name as text; a newtype variant a one-entry map from its name to the value; a
// tuple variant a one-entry map from its name to an array of the values; a struct variant a
// one-entry map from its name to a map of its fields. Lists are arrays, X? is null or X, maps are
// written in ascending key order (std::map), sets ascending (std::set).
//
// Reading accepts more: keys in any order, unknown keys (skipped), indefinite lengths, tags,
// undefined for null, byte strings for lists of numbers; nothing is defaulted but optional fields.
//
//   struct Lens {
//       float width = 0;
//       std::optional<double> pixels_per_radian;
//       static constexpr std::string_view record_name = "Lens";
//       static constexpr auto fields() {
//           return std::tuple{field("width", &Lens::width), field("pixels_per_radian", &Lens::pixels_per_radian)};
//       }
//       bool operator==(const Lens&) const = default;
//   };
//
//   struct Picking { static constexpr std::string_view name = "Picking"; static constexpr Shape shape = Shape::Unit; ... };
//   struct Node { static constexpr std::string_view name = "Node"; static constexpr Shape shape = Shape::Newtype;
//                 std::uint64_t value = 0; ... };
//   struct Anchor : std::variant<Points, Node> { using variant::variant; static constexpr std::string_view enum_name = "EffectAnchor"; };
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/pfr/core.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/panic.hpp"
#include "world/save/cbor.hpp"

namespace halvore::world::save {

template <class T>
struct Codec;

// ---- Descriptions ----

template <class Owner, class M, class C>
struct Field {
    std::string_view name;
    M Owner::*member;
    using type = M;
    using codec = C;
};

template <class Owner, class M>
constexpr auto field(std::string_view name, M Owner::*member) {
    return Field<Owner, M, Codec<M>>{name, member};
}
// A field read and written by a codec of its own (a reference resolved through the save context,
// for instance).
template <class C, class Owner, class M>
constexpr auto field_with(std::string_view name, M Owner::*member) {
    return Field<Owner, M, C>{name, member};
}

enum class Shape { Unit, Newtype, Tuple, Struct };

// The description of a record kept outside it: its saved name and its fields.
template <class T>
struct Of {};

template <class... F>
struct Description {
    std::string_view record_name;
    std::tuple<F...> fields;
};
template <class... F>
constexpr Description<F...> record(std::string_view name, F... fields) {
    return {name, std::tuple<F...>{fields...}};
}

template <class T>
concept MemberRecord = requires {
    { T::record_name } -> std::convertible_to<std::string_view>;
    T::fields();
};
template <class T>
concept OutsideRecord = requires { describe_record(Of<T>{}); };
template <class T>
concept Record = MemberRecord<T> || OutsideRecord<T>;

// The fields of a record or of a tuple or struct variant, wherever they are described.
template <class T>
constexpr auto fields_of() {
    if constexpr (requires { T::fields(); }) return T::fields();
    else return describe_record(Of<T>{}).fields;
}
template <class T>
constexpr std::string_view record_name_of() {
    if constexpr (MemberRecord<T>) return T::record_name;
    else return describe_record(Of<T>{}).record_name;
}

template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);
template <class E>
using variant_of = decltype(variant_base(std::declval<const E&>()));

template <class E>
concept Enumeration = requires {
    { E::enum_name } -> std::convertible_to<std::string_view>;
    typename variant_of<E>;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// A recursive member (an expression holding expressions): an owned value with value semantics.
template <class T>
class Box {
public:
    Box() : p_(std::make_unique<T>()) {}
    Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) p_ = std::make_unique<T>(*other.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    bool operator==(const Box& other) const { return *p_ == *other.p_; }

private:
    std::unique_ptr<T> p_;
};

// A half-open range, read from a map of exactly the keys "start" and "end".
template <class T>
struct Range {
    T start{};
    T end{};
    static constexpr std::string_view record_name = "Range";
    static constexpr bool refuses_unknown_keys = true;
    static constexpr auto fields() { return std::tuple{field("start", &Range::start), field("end", &Range::end)}; }
    bool operator==(const Range&) const = default;
};

// A value the save does not hold: written as null, read from null or undefined. The readers that
// take the value from the loaded mission wrap this.
struct Unstored {
    bool operator==(const Unstored&) const = default;
};

// ---- Text dump: one "path = value" line per leaf, for field-by-field differences ----

class Dumper {
public:
    void leaf(std::string value) { lines_.push_back((path_.empty() ? std::string("(value)") : path_) + " = " + std::move(value)); }
    template <class F>
    void nested(std::string_view step, F&& body) {
        const auto length = path_.size();
        if (!path_.empty() && step.front() != '[') path_ += '.';
        path_ += step;
        body();
        path_.resize(length);
    }
    std::vector<std::string> take() { return std::move(lines_); }

private:
    std::string path_;
    std::vector<std::string> lines_;
};

std::string dump_text(std::string_view text);
std::string dump_float(double value);
std::string dump_float(float value);

// ---- Non-template pieces of the frame (record.cpp) ----

struct NestingGuard {
    Decoder& d;
    ~NestingGuard() { d.leave(); }
};

using FieldReader = DecodeStatus (*)(Decoder&, void* object, std::size_t index);

struct FieldTable {
    std::span<const std::string_view> names;
    std::span<const bool> optional;
    bool refuses_unknown_keys = false;
    // The names as written, for the common case of keys in declaration order; may be empty.
    std::span<const EncodedName> keys = {};
};

// The entries of a map whose head was pulled, matched against the table: the record frame.
DecodeStatus read_map_fields(Decoder& d, const Header& map, const FieldTable& table, void* object, FieldReader read);
// The fields of a tuple or struct variant given as an array.
DecodeStatus read_array_fields(Decoder& d, const Header& array, std::size_t count, std::string (*describe)(),
                               void* object, FieldReader read);
// A fixed-length value (array, tuple, vector): an array or a byte string of at least `count` bytes.
using ByteReader = DecodeStatus (*)(void* object, std::size_t index, std::uint8_t byte);
DecodeStatus read_fixed(Decoder& d, std::size_t count, std::string (*describe)(), void* object, FieldReader read,
                        ByteReader from_byte);
// Any other item standing for a tuple or struct variant's content: its refusal.
DecodeError refuse_variant_content(Decoder& d, const Header& found, std::string_view expected);
DecodeError unknown_variant(const Name& name, std::span<const std::string_view> names);
std::size_t match_name(std::string_view name, std::span<const std::string_view> names, std::size_t hint);

template <class T>
DecodeStatus from_byte(std::uint8_t byte, T& out) {
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char32_t>) {
        if constexpr (std::is_integral_v<T>) {
            if (static_cast<std::uint64_t>(byte) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return decode_fail(invalid_value("integer `" + std::to_string(byte) + "`", Codec<T>::description()));
        }
        out = static_cast<T>(byte);
        return {};
    } else {
        return decode_fail(invalid_type("integer `" + std::to_string(byte) + "`", Codec<T>::description()));
    }
}

// ---- Scalars ----

template <class T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && (!std::is_same_v<T, char32_t>) &&
             (!std::is_same_v<T, char>)
struct Codec<T> {
    static constexpr std::string_view width() {
        if constexpr (std::is_unsigned_v<T>) {
            if constexpr (sizeof(T) == 1) return "u8";
            else if constexpr (sizeof(T) == 2) return "u16";
            else if constexpr (sizeof(T) == 4) return "u32";
            else return "u64";
        } else {
            if constexpr (sizeof(T) == 1) return "i8";
            else if constexpr (sizeof(T) == 2) return "i16";
            else if constexpr (sizeof(T) == 4) return "i32";
            else return "i64";
        }
    }
    static std::string description() { return std::string(width()); }
    static EncodeStatus write(Encoder& e, T v) {
        if constexpr (std::is_unsigned_v<T>) e.write_unsigned(v);
        else e.write_signed(v);
        return {};
    }
    static DecodeStatus read(Decoder& d, T& out) {
        if constexpr (std::is_unsigned_v<T>) {
            if (std::uint64_t x; d.take_unsigned(std::numeric_limits<T>::max(), x)) {
                out = static_cast<T>(x);
                return {};
            }
            auto v = d.read_unsigned(std::numeric_limits<T>::max(), width());
            if (!v) return decode_fail(std::move(v).error());
            out = static_cast<T>(*v);
        } else {
            if (std::int64_t x; d.take_small_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), x)) {
                out = static_cast<T>(x);
                return {};
            }
            auto v = d.read_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), width());
            if (!v) return decode_fail(std::move(v).error());
            out = static_cast<T>(*v);
        }
        return {};
    }
    static void dump(Dumper& out, T v) { out.leaf(std::to_string(v)); }
};

template <std::floating_point T>
    requires(sizeof(T) == 4 || sizeof(T) == 8)
struct Codec<T> {
    static constexpr bool single = sizeof(T) == 4;
    static std::string description() { return single ? "f32" : "f64"; }
    static EncodeStatus write(Encoder& e, T v) {
        if constexpr (single) e.write_f32(v);
        else e.write_f64(v);
        return {};
    }
    static DecodeStatus read(Decoder& d, T& out) {
        if (double x; d.take_float(x)) {
            out = static_cast<T>(x);
            return {};
        }
        auto v = d.read_float();
        if (!v) return decode_fail(std::move(v).error());
        out = static_cast<T>(*v);
        return {};
    }
    static void dump(Dumper& out, T v) { out.leaf(dump_float(v)); }
};

template <>
struct Codec<bool> {
    static std::string description() { return "a boolean"; }
    static EncodeStatus write(Encoder& e, bool v) {
        e.write_bool(v);
        return {};
    }
    static DecodeStatus read(Decoder& d, bool& out) {
        auto v = d.read_bool();
        if (!v) return decode_fail(std::move(v).error());
        out = *v;
        return {};
    }
    static void dump(Dumper& out, bool v) { out.leaf(v ? "true" : "false"); }
};

template <>
struct Codec<std::string> {
    static std::string description() { return "a string"; }
    static EncodeStatus write(Encoder& e, const std::string& v) { return e.write_text(v); }
    static DecodeStatus read(Decoder& d, std::string& out) { return d.read_text(out); }
    static void dump(Dumper& out, const std::string& v) { out.leaf(dump_text(v)); }
};

template <>
struct Codec<char32_t> {
    static std::string description() { return "a character"; }
    static EncodeStatus write(Encoder& e, char32_t v);
    static DecodeStatus read(Decoder& d, char32_t& out) {
        auto v = d.read_char();
        if (!v) return decode_fail(std::move(v).error());
        out = *v;
        return {};
    }
    static void dump(Dumper& out, char32_t v) { out.leaf("U+" + std::to_string(static_cast<std::uint32_t>(v))); }
};

template <>
struct Codec<Unstored> {
    static std::string description() { return "unit"; }
    static EncodeStatus write(Encoder& e, const Unstored&) {
        e.write_null();
        return {};
    }
    static DecodeStatus read(Decoder& d, Unstored&) { return d.read_null(); }
    static void dump(Dumper& out, const Unstored&) { out.leaf("unstored"); }
};

// Values some records read in a narrower way than the plain forms: a text read whole into the
// scratch (at most 4096 bytes), and bytes given as a byte string or an array of small integers.
// All are written in the plain forms (text, array of integers).
struct ShortText {
    std::string text;
    bool operator==(const ShortText&) const = default;
};
struct ShortBytes {
    std::vector<std::uint8_t> bytes;  // a definite byte string of at most 4096 bytes, or an array
    bool operator==(const ShortBytes&) const = default;
};
struct ByteBuffer {
    std::vector<std::uint8_t> bytes;  // a byte string of any length, or an array
    bool operator==(const ByteBuffer&) const = default;
};

template <>
struct Codec<ShortText> {
    static std::string description() { return "a string"; }
    static EncodeStatus write(Encoder& e, const ShortText& v) {
        if (v.text.size() > scratch_size) return platform::fail("a short text of the save is longer than 4096 bytes");
        return e.write_text(v.text);
    }
    static DecodeStatus read(Decoder& d, ShortText& out) {
        auto text = d.read_short_text();
        if (!text) return decode_fail(std::move(text).error());
        out.text.assign(*text);
        return {};
    }
    static void dump(Dumper& out, const ShortText& v) { out.leaf(dump_text(v.text)); }
};

// The bytes of a byte string whose head was pulled, or the elements of an array of u8.
DecodeStatus read_bytes_or_array(Decoder& d, const Header& h, std::vector<std::uint8_t>& out);
EncodeStatus write_byte_array(Encoder& e, const std::vector<std::uint8_t>& bytes);
void dump_bytes(Dumper& out, const std::vector<std::uint8_t>& bytes);

template <>
struct Codec<ShortBytes> {
    static std::string description() { return "bytes"; }
    static EncodeStatus write(Encoder& e, const ShortBytes& v) {
        if (v.bytes.size() > scratch_size) return platform::fail("a short byte string of the save is longer than 4096 bytes");
        return write_byte_array(e, v.bytes);
    }
    static DecodeStatus read(Decoder& d, ShortBytes& out) {
        Header h;
        if (!d.next_past_tags(h)) return decode_fail(d.take_fault());
        const bool short_string = h.kind == Header::Kind::Bytes && !h.indefinite && h.arg <= scratch_size;
        if (!short_string && h.kind != Header::Kind::Array) return decode_fail(invalid_type(h, "bytes"));
        return read_bytes_or_array(d, h, out.bytes);
    }
    static void dump(Dumper& out, const ShortBytes& v) { dump_bytes(out, v.bytes); }
};

template <>
struct Codec<ByteBuffer> {
    static std::string description() { return "byte buffer"; }
    static EncodeStatus write(Encoder& e, const ByteBuffer& v) { return write_byte_array(e, v.bytes); }
    static DecodeStatus read(Decoder& d, ByteBuffer& out) {
        Header h;
        if (!d.next_past_tags(h)) return decode_fail(d.take_fault());
        if (h.kind != Header::Kind::Bytes && h.kind != Header::Kind::Array) return decode_fail(invalid_type(h, "byte buffer"));
        return read_bytes_or_array(d, h, out.bytes);
    }
    static void dump(Dumper& out, const ByteBuffer& v) { dump_bytes(out, v.bytes); }
};

// ---- Optional, boxed and shared values ----

template <class T>
struct Codec<std::optional<T>> {
    static std::string description() { return "option"; }
    static EncodeStatus write(Encoder& e, const std::optional<T>& v) {
        if (!v) {
            e.write_null();
            return {};
        }
        return Codec<T>::write(e, *v);
    }
    // The head as it comes: a tag in front of null makes the value present.
    static DecodeStatus read(Decoder& d, std::optional<T>& out) {
        Header h_head;
        if (!d.next(h_head)) return decode_fail(d.take_fault());
        const Header* h = &h_head;
        if (is_null_header(*h)) {
            out.reset();
            return {};
        }
        d.push(*h);
        return Codec<T>::read(d, out.emplace());
    }
    static void dump(Dumper& out, const std::optional<T>& v) {
        if (!v) out.leaf("none");
        else Codec<T>::dump(out, *v);
    }
};

template <class T>
struct Codec<Box<T>> {
    static std::string description() { return Codec<T>::description(); }
    static EncodeStatus write(Encoder& e, const Box<T>& v) { return Codec<T>::write(e, *v); }
    static DecodeStatus read(Decoder& d, Box<T>& out) { return Codec<T>::read(d, *out); }
    static void dump(Dumper& out, const Box<T>& v) { Codec<T>::dump(out, *v); }
};

// An owned node of a tree (a formula's operand): written in full, read into a node of its own.
template <class T>
struct Codec<std::unique_ptr<T>> {
    static std::string description() { return Codec<T>::description(); }
    static EncodeStatus write(Encoder& e, const std::unique_ptr<T>& v) {
        if (!v) return platform::fail("a node of a saved tree is missing");
        return Codec<T>::write(e, *v);
    }
    static DecodeStatus read(Decoder& d, std::unique_ptr<T>& out) {
        auto fresh = std::make_unique<T>();
        if (auto s = Codec<T>::read(d, *fresh); !s) return s;
        out = std::move(fresh);
        return {};
    }
    static void dump(Dumper& out, const std::unique_ptr<T>& v) {
        if (!v) out.leaf("missing");
        else Codec<T>::dump(out, *v);
    }
};

// A shared value is written in full wherever it is held, and read back as a copy of its own.
template <class T>
struct Codec<std::shared_ptr<T>> {
    static std::string description() { return Codec<std::remove_const_t<T>>::description(); }
    static EncodeStatus write(Encoder& e, const std::shared_ptr<T>& v) {
        if (!v) platform::panic("a shared value of a save record is missing");
        return Codec<std::remove_const_t<T>>::write(e, *v);
    }
    static DecodeStatus read(Decoder& d, std::shared_ptr<T>& out) {
        auto fresh = std::make_shared<std::remove_const_t<T>>();
        if (auto s = Codec<std::remove_const_t<T>>::read(d, *fresh); !s) return s;
        out = std::move(fresh);
        return {};
    }
    static void dump(Dumper& out, const std::shared_ptr<T>& v) {
        if (!v) out.leaf("missing");
        else Codec<std::remove_const_t<T>>::dump(out, *v);
    }
};

// ---- Lists, sets and maps ----

template <class T>
inline constexpr std::size_t reserve_cap = std::max<std::size_t>(1, 1048576 / sizeof(T));

template <class Container, class T, class Add>
DecodeStatus read_sequence(Decoder& d, Container& out, Add add) {
    Header h_head;
    if (!d.next_past_tags(h_head)) return decode_fail(d.take_fault());
    const Header* h = &h_head;
    if (h->kind == Header::Kind::Array) {
        if (auto s = d.enter(); !s) return s;
        NestingGuard level{d};
        if constexpr (requires { out.reserve(1); })
            if (!h->indefinite) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(h->arg, reserve_cap<T>)));
        for (std::uint64_t i = 0;; ++i) {
            if (h->indefinite) {
                auto done = d.at_break();
                if (!done) return decode_fail(std::move(done).error());
                if (*done) break;
            } else if (i == h->arg) {
                break;
            }
            T element{};
            if (auto s = Codec<T>::read(d, element); !s) return s;
            add(out, std::move(element));
        }
        return {};
    }
    if (h->kind == Header::Kind::Bytes) {
        std::vector<std::uint8_t> buffer;
        auto bytes = d.read_byte_string(*h, buffer);
        if (!bytes) return decode_fail(std::move(bytes).error());
        if constexpr (requires { out.reserve(1); }) out.reserve(std::min<std::size_t>(bytes->size(), reserve_cap<T>));
        for (std::uint8_t byte : *bytes) {
            T element{};
            if (auto s = from_byte(byte, element); !s) return s;
            add(out, std::move(element));
        }
        return {};
    }
    return decode_fail(invalid_type(*h, "array"));
}

template <class Container>
EncodeStatus write_sequence(Encoder& e, const Container& items) {
    using T = typename Container::value_type;
    if (auto s = e.enter(); !s) return s;
    e.write_array_header(items.size());
    for (const T& item : items) {
        if (auto s = Codec<T>::write(e, item); !s) return s;
    }
    e.leave();
    return {};
}

template <class Container>
void dump_sequence(Dumper& out, const Container& items) {
    using T = typename Container::value_type;
    if (items.empty()) {
        out.leaf("[]");
        return;
    }
    std::size_t i = 0;
    for (const T& item : items) {
        out.nested("[" + std::to_string(i++) + "]", [&] { Codec<T>::dump(out, item); });
    }
}

template <class T>
struct Codec<std::vector<T>> {
    static std::string description() { return "a sequence"; }
    static EncodeStatus write(Encoder& e, const std::vector<T>& v) { return write_sequence(e, v); }
    static DecodeStatus read(Decoder& d, std::vector<T>& out) {
        return read_sequence<std::vector<T>, T>(d, out, [](std::vector<T>& o, T&& x) { o.push_back(std::move(x)); });
    }
    static void dump(Dumper& out, const std::vector<T>& v) { dump_sequence(out, v); }
};

// An ordered set: written ascending; a value given twice counts once.
template <class T>
struct Codec<std::set<T>> {
    static std::string description() { return "a sequence"; }
    static EncodeStatus write(Encoder& e, const std::set<T>& v) { return write_sequence(e, v); }
    static DecodeStatus read(Decoder& d, std::set<T>& out) {
        return read_sequence<std::set<T>, T>(d, out, [](std::set<T>& o, T&& x) { o.insert(std::move(x)); });
    }
    static void dump(Dumper& out, const std::set<T>& v) { dump_sequence(out, v); }
};

// A queue: written front first.
template <class T>
struct Codec<std::deque<T>> {
    static std::string description() { return "a sequence"; }
    static EncodeStatus write(Encoder& e, const std::deque<T>& v) { return write_sequence(e, v); }
    static DecodeStatus read(Decoder& d, std::deque<T>& out) {
        return read_sequence<std::deque<T>, T>(d, out, [](std::deque<T>& o, T&& x) { o.push_back(std::move(x)); });
    }
    static void dump(Dumper& out, const std::deque<T>& v) { dump_sequence(out, v); }
};

// An ordered map: written in ascending key order; a key given twice keeps the later value.
template <class K, class V>
struct Codec<std::map<K, V>> {
    static std::string description() { return "a map"; }
    static EncodeStatus write(Encoder& e, const std::map<K, V>& m) {
        if (auto s = e.enter(); !s) return s;
        e.write_map_header(m.size());
        for (const auto& [key, value] : m) {
            if (auto s = Codec<K>::write(e, key); !s) return s;
            if (auto s = Codec<V>::write(e, value); !s) return s;
        }
        e.leave();
        return {};
    }
    static DecodeStatus read(Decoder& d, std::map<K, V>& out) {
        Header h_head;
        if (!d.next_past_tags(h_head)) return decode_fail(d.take_fault());
        const Header* h = &h_head;
        if (h->kind != Header::Kind::Map) return decode_fail(invalid_type(*h, "map"));
        if (auto s = d.enter(); !s) return s;
        NestingGuard level{d};
        for (std::uint64_t i = 0;; ++i) {
            if (h->indefinite) {
                auto done = d.at_break();
                if (!done) return decode_fail(std::move(done).error());
                if (*done) break;
            } else if (i == h->arg) {
                break;
            }
            K key{};
            if (auto s = Codec<K>::read(d, key); !s) return s;
            V value{};
            if (auto s = Codec<V>::read(d, value); !s) return s;
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return {};
    }
    static void dump(Dumper& out, const std::map<K, V>& m) {
        if (m.empty()) {
            out.leaf("{}");
            return;
        }
        for (const auto& entry : m) {
            const K& key = entry.first;
            const V& value = entry.second;
            Dumper key_text;
            Codec<K>::dump(key_text, key);
            auto lines = key_text.take();
            std::string name = lines.size() == 1 ? lines[0].substr(lines[0].find(" = ") + 3) : "?";
            out.nested("[" + name + "]", [&] { Codec<V>::dump(out, value); });
        }
    }
};

// ---- Fixed-length values ----

template <std::size_t N>
struct ArrayOfLength {
    static std::string text() { return "an array of length " + std::to_string(N); }
};
template <std::size_t N>
struct TupleOfSize {
    static std::string text() { return "a tuple of size " + std::to_string(N); }
};
template <std::size_t N>
struct FloatSequence {
    static std::string text() { return "a sequence of " + std::to_string(N) + " f32 values"; }
};

// Elements held in an indexable value (std::array, glm vectors).
template <class A, class E, std::size_t N, class Describe>
struct IndexedCodec {
    static std::string description() { return Describe::text(); }
    static EncodeStatus write(Encoder& e, const A& v) {
        if (auto s = e.enter(); !s) return s;
        e.write_array_header(N);
        for (std::size_t i = 0; i < N; ++i) {
            if (auto s = Codec<E>::write(e, v[static_cast<int>(i)]); !s) return s;
        }
        e.leave();
        return {};
    }
    static DecodeStatus read(Decoder& d, A& out) {
        // The form writers give, a definite array of exactly N, read straight into the elements;
        // what the general reader would do with it, without its per-element steps.
        if constexpr (N < 24) {
            static constexpr std::uint8_t exact_head = 0x80 | N;
            if (d.take_exact(Bytes(&exact_head, 1))) {
                if (auto s = d.enter(); !s) return s;
                NestingGuard level{d};
                for (std::size_t i = 0; i < N; ++i)
                    if (auto s = Codec<E>::read(d, out[static_cast<int>(i)]); !s) return s;
                return {};
            }
        }
        return read_fixed(
            d, N, &description, &out,
            [](Decoder& dd, void* o, std::size_t i) { return Codec<E>::read(dd, (*static_cast<A*>(o))[static_cast<int>(i)]); },
            [](void* o, std::size_t i, std::uint8_t b) { return from_byte(b, (*static_cast<A*>(o))[static_cast<int>(i)]); });
    }
    static void dump(Dumper& out, const A& v) {
        for (std::size_t i = 0; i < N; ++i)
            out.nested("[" + std::to_string(i) + "]", [&] { Codec<E>::dump(out, v[static_cast<int>(i)]); });
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> : IndexedCodec<std::array<T, N>, T, N, ArrayOfLength<N>> {};
template <>
struct Codec<glm::vec2> : IndexedCodec<glm::vec2, float, 2, FloatSequence<2>> {};
template <>
struct Codec<glm::vec3> : IndexedCodec<glm::vec3, float, 3, FloatSequence<3>> {};
template <>
struct Codec<glm::vec4> : IndexedCodec<glm::vec4, float, 4, FloatSequence<4>> {};

template <class Tuple>
struct TupleCodec {
    static constexpr std::size_t N = std::tuple_size_v<Tuple>;
    static std::string description() { return TupleOfSize<N>::text(); }
    static EncodeStatus write(Encoder& e, const Tuple& v) {
        if (auto s = e.enter(); !s) return s;
        e.write_array_header(N);
        EncodeStatus status;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ([&] {
                auto written = Codec<std::tuple_element_t<I, Tuple>>::write(e, std::get<I>(v));
                if (written) [[likely]] return true;
                status = std::move(written);
                return false;
            }() &&
             ...);
        }(std::make_index_sequence<N>{});
        if (!status) return status;
        e.leave();
        return {};
    }
    template <std::size_t I>
    static DecodeStatus read_at(Decoder& d, void* o) {
        return Codec<std::tuple_element_t<I, Tuple>>::read(d, std::get<I>(*static_cast<Tuple*>(o)));
    }
    template <std::size_t I>
    static DecodeStatus byte_at(void* o, std::uint8_t b) {
        return from_byte(b, std::get<I>(*static_cast<Tuple*>(o)));
    }
    static DecodeStatus read(Decoder& d, Tuple& out) {
        static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<DecodeStatus (*)(Decoder&, void*), N>{&read_at<I>...};
        }(std::make_index_sequence<N>{});
        static constexpr auto bytes = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<DecodeStatus (*)(void*, std::uint8_t), N>{&byte_at<I>...};
        }(std::make_index_sequence<N>{});
        return read_fixed(
            d, N, &description, &out, [](Decoder& dd, void* o, std::size_t i) { return readers[i](dd, o); },
            [](void* o, std::size_t i, std::uint8_t b) { return bytes[i](o, b); });
    }
    static void dump(Dumper& out, const Tuple& v) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (out.nested("[" + std::to_string(I) + "]",
                        [&] { Codec<std::tuple_element_t<I, Tuple>>::dump(out, std::get<I>(v)); }),
             ...);
        }(std::make_index_sequence<N>{});
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> : TupleCodec<std::pair<A, B>> {};
template <class... A>
struct Codec<std::tuple<A...>> : TupleCodec<std::tuple<A...>> {};

// ---- Members saved in another form than their type in memory ----

// How a member of type M stands for a value of its saved type: `to` gives the saved value, `from`
// takes it back (and may refuse one that M cannot hold). Same-sized numbers keep their bits, so
// a u32 word saved as i32 comes back unchanged; arrays and lists convert element by element.
template <class Saved, class M>
struct SavedAs;

template <class Saved, class M>
    requires std::is_arithmetic_v<Saved> && std::is_arithmetic_v<M> && (sizeof(Saved) == sizeof(M))
struct SavedAs<Saved, M> {
    static Saved to(M v) { return std::bit_cast<Saved>(v); }
    static DecodeStatus from(Saved v, M& out) {
        out = std::bit_cast<M>(v);
        return {};
    }
};

// An integer saved wider than it is held: one beyond the member's range is refused.
template <class Saved, class M>
    requires std::is_integral_v<Saved> && std::is_integral_v<M> && (sizeof(Saved) > sizeof(M))
struct SavedAs<Saved, M> {
    static Saved to(M v) { return static_cast<Saved>(v); }
    static DecodeStatus from(Saved v, M& out) {
        if (!std::in_range<M>(v))
            return decode_fail(invalid_value("integer `" + std::to_string(v) + "`", Codec<M>::width()));
        out = static_cast<M>(v);
        return {};
    }
};

// glm vectors saved as arrays of their length ("an array of length 3" in the messages).
template <class T, int N, glm::qualifier Q>
struct SavedAs<std::array<T, static_cast<std::size_t>(N)>, glm::vec<N, T, Q>> {
    static std::array<T, static_cast<std::size_t>(N)> to(const glm::vec<N, T, Q>& v) {
        std::array<T, static_cast<std::size_t>(N)> out{};
        for (int i = 0; i < N; ++i) out[static_cast<std::size_t>(i)] = v[i];
        return out;
    }
    static DecodeStatus from(const std::array<T, static_cast<std::size_t>(N)>& v, glm::vec<N, T, Q>& out) {
        for (int i = 0; i < N; ++i) out[i] = v[static_cast<std::size_t>(i)];
        return {};
    }
};

template <class S, class E, std::size_t N>
struct SavedAs<std::array<S, N>, std::array<E, N>> {
    static std::array<S, N> to(const std::array<E, N>& v) {
        std::array<S, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = SavedAs<S, E>::to(v[i]);
        return out;
    }
    static DecodeStatus from(const std::array<S, N>& v, std::array<E, N>& out) {
        for (std::size_t i = 0; i < N; ++i)
            if (auto s = SavedAs<S, E>::from(v[i], out[i]); !s) return s;
        return {};
    }
};

template <class S, class E>
struct SavedAs<std::vector<S>, std::vector<E>> {
    static std::vector<S> to(const std::vector<E>& v) {
        std::vector<S> out;
        out.reserve(v.size());
        for (const E& x : v) out.push_back(SavedAs<S, E>::to(x));
        return out;
    }
    static DecodeStatus from(const std::vector<S>& v, std::vector<E>& out) {
        out.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto s = SavedAs<S, E>::from(v[i], out[i]); !s) return s;
        return {};
    }
};

template <class S1, class S2, class E1, class E2>
struct SavedAs<std::pair<S1, S2>, std::pair<E1, E2>> {
    static std::pair<S1, S2> to(const std::pair<E1, E2>& v) {
        return {SavedAs<S1, E1>::to(v.first), SavedAs<S2, E2>::to(v.second)};
    }
    static DecodeStatus from(const std::pair<S1, S2>& v, std::pair<E1, E2>& out) {
        if (auto s = SavedAs<S1, E1>::from(v.first, out.first); !s) return s;
        return SavedAs<S2, E2>::from(v.second, out.second);
    }
};

template <class S, class E>
struct SavedAs<std::optional<S>, std::optional<E>> {
    static std::optional<S> to(const std::optional<E>& v) {
        if (!v) return std::nullopt;
        return SavedAs<S, E>::to(*v);
    }
    static DecodeStatus from(const std::optional<S>& v, std::optional<E>& out) {
        if (!v) {
            out.reset();
            return {};
        }
        return SavedAs<S, E>::from(*v, out.emplace());
    }
};

// The field codec of such a member: the saved type's codec through the conversion. The dump
// shows the saved form.
template <class Saved>
struct As {
    template <class M>
    static EncodeStatus write(Encoder& e, const M& v) {
        return Codec<Saved>::write(e, SavedAs<Saved, M>::to(v));
    }
    template <class M>
    static DecodeStatus read(Decoder& d, M& out) {
        Saved saved{};
        if (auto s = Codec<Saved>::read(d, saved); !s) return s;
        return SavedAs<Saved, M>::from(saved, out);
    }
    template <class M>
    static void dump(Dumper& out, const M& v) {
        Codec<Saved>::dump(out, SavedAs<Saved, M>::to(v));
    }
};

// ---- Records ----

// What the frame needs of a type with a fields() list: names, optional flags, readers, writers.
template <class T>
struct FieldsOf {
    static constexpr auto list = fields_of<T>();
    static constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(list)>>;
    template <std::size_t I>
    using field_t = std::remove_cvref_t<decltype(std::get<I>(list))>;

    static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, count>{std::get<I>(list).name...};
    }(std::make_index_sequence<count>{});
    static constexpr auto optional = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool, count>{is_optional<typename field_t<I>::type>...};
    }(std::make_index_sequence<count>{});
    static constexpr auto keys = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<EncodedName, count>{encode_name(std::get<I>(list).name)...};
    }(std::make_index_sequence<count>{});

    template <std::size_t I>
    static DecodeStatus read_one(Decoder& d, void* object) {
        return field_t<I>::codec::read(d, static_cast<T*>(object)->*(std::get<I>(list).member));
    }
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<DecodeStatus (*)(Decoder&, void*), count>{&read_one<I>...};
    }(std::make_index_sequence<count>{});
    static DecodeStatus read_field(Decoder& d, void* object, std::size_t index) { return readers[index](d, object); }

    static FieldTable table() {
        bool refuses = false;
        if constexpr (requires { T::refuses_unknown_keys; }) refuses = T::refuses_unknown_keys;
        return FieldTable{names, optional, refuses, keys};
    }

    // Keys and values in declaration order; with_keys false writes the values alone (tuple variants).
    static EncodeStatus write_fields(Encoder& e, const T& v, bool with_keys) {
        EncodeStatus status;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ([&] {
                if (with_keys) e.write_name(keys[I]);
                auto written = field_t<I>::codec::write(e, v.*(std::get<I>(list).member));
                if (written) [[likely]] return true;
                status = std::move(written);
                return false;
            }() &&
             ...);
        }(std::make_index_sequence<count>{});
        return status;
    }
    static void dump_fields(Dumper& out, const T& v) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (out.nested(std::get<I>(list).name, [&] { field_t<I>::codec::dump(out, v.*(std::get<I>(list).member)); }),
             ...);
        }(std::make_index_sequence<count>{});
    }
};

// ---- Every member saved or named as not saved ----
//
// A record's description must list every member of its struct but those the save leaves out on
// purpose (caches rebuilt after a load, the scene's slots), which are named by member pointer in
// a free `runtime_members(Of<T>)` beside the description:
//
//   constexpr auto runtime_members(Of<sim::Weather>) {
//       return std::tuple{&sim::Weather::snow_skin, &sim::Weather::rain_skin};
//   }
//
// The struct's members are counted by Boost.PFR; for an aggregate g++ 12 cannot count (one holding
// an array of class values) a free `member_count(Of<T>)` gives the count, checked where it is
// written by a structured binding. A member added to a saved struct without its description then
// fails to compile here.
template <class T>
constexpr std::size_t runtime_member_count() {
    if constexpr (requires { runtime_members(Of<T>{}); })
        return std::tuple_size_v<decltype(runtime_members(Of<T>{}))>;
    else return 0;
}
template <class T>
constexpr std::size_t struct_member_count() {
    if constexpr (requires { member_count(Of<T>{}); }) return member_count(Of<T>{});
    else return boost::pfr::tuple_size_v<T>;
}
template <class T>
constexpr bool describes_every_member() {
    return struct_member_count<T>() == FieldsOf<T>::count + runtime_member_count<T>();
}

// The codec of every record; Codec<T> is it unless a record's codec is given out of line (one
// built in a single translation unit keeps the others small).
template <class T>
struct RecordCodec {
    static_assert(describes_every_member<T>(),
                  "a saved record's description lists every member of its struct, or names it in runtime_members");
    using F = FieldsOf<T>;
    static std::string description() { return "struct " + std::string(record_name_of<T>()); }
    static EncodeStatus write(Encoder& e, const T& v) {
        if (auto s = e.enter(); !s) return s;
        e.write_map_header(F::count);
        if (auto s = F::write_fields(e, v, true); !s) return s;
        e.leave();
        return {};
    }
    static DecodeStatus read(Decoder& d, T& out) {
        Header h_head;
        if (!d.next_past_tags(h_head)) return decode_fail(d.take_fault());
        const Header* h = &h_head;
        if (h->kind != Header::Kind::Map) return decode_fail(invalid_type(*h, "map"));
        static const FieldTable table = F::table();
        if (auto s = read_map_fields(d, *h, table, &out, &F::read_field); !s) return s;
        // What the fields cannot say alone (a compiled script a game file could not hold).
        if constexpr (requires { check_record(Of<T>{}, out); }) return check_record(Of<T>{}, out);
        return {};
    }
    static void dump(Dumper& out, const T& v) { F::dump_fields(out, v); }
};

template <class T>
    requires Record<T>
struct Codec<T> : RecordCodec<T> {};

// The field number of a key in declaration order; the field count for a key the record lacks.
template <class T>
    requires Record<T>
std::size_t field_index(std::string_view key) {
    return match_name(key, FieldsOf<T>::names, 0);
}

// ---- Enumerations ----

template <class E, class A>
std::string variant_description() {
    const char* kind = A::shape == Shape::Tuple    ? "tuple variant "
                       : A::shape == Shape::Struct ? "struct variant "
                       : A::shape == Shape::Newtype ? "newtype variant "
                                                    : "unit variant ";
    return kind + std::string(E::enum_name) + "::" + std::string(A::name);
}

template <class E, class A>
std::string variant_length_text() {
    const std::size_t n = FieldsOf<A>::count;
    return variant_description<E, A>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

template <class E>
    requires Enumeration<E>
struct Codec<E> {
    using V = variant_of<E>;
    static constexpr std::size_t M = std::variant_size_v<V>;
    static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, M>{std::variant_alternative_t<I, V>::name...};
    }(std::make_index_sequence<M>{});

    static std::string description() { return "enum " + std::string(E::enum_name); }

    template <class A>
    static EncodeStatus write_alternative(Encoder& e, const A& a) {
        static constexpr EncodedName key = encode_name(A::name);
        if constexpr (A::shape == Shape::Unit) {
            e.write_name(key);
            return {};
        } else {
            e.write_map_header(1);
            e.write_name(key);
            if constexpr (A::shape == Shape::Newtype) {
                return Codec<decltype(a.value)>::write(e, a.value);
            } else {
                if (auto s = e.enter(); !s) return s;
                if constexpr (A::shape == Shape::Tuple) e.write_array_header(FieldsOf<A>::count);
                else e.write_map_header(FieldsOf<A>::count);
                if (auto s = FieldsOf<A>::write_fields(e, a, A::shape == Shape::Struct); !s) return s;
                e.leave();
                return {};
            }
        }
    }
    static EncodeStatus write(Encoder& e, const E& v) {
        if (auto s = e.enter(); !s) return s;
        auto status = std::visit([&](const auto& a) { return write_alternative(e, a); }, static_cast<const V&>(v));
        if (!status) return status;
        e.leave();
        return {};
    }

    template <std::size_t I>
    static DecodeStatus read_alternative(Decoder& d, E& out, bool map_form) {
        using A = std::variant_alternative_t<I, V>;
        A& a = static_cast<V&>(out).template emplace<I>();
        if constexpr (A::shape == Shape::Unit) {
            if (map_form) return decode_fail(invalid_type("newtype variant", "unit variant"));
            return {};
        } else {
            if (!map_form) return decode_fail(invalid_type("unit variant", variant_description<E, A>()));
            if constexpr (A::shape == Shape::Newtype) {
                return Codec<decltype(a.value)>::read(d, a.value);
            } else {
                // The content as it comes: tags are not passed over here.
                Header h_head;
                if (!d.next(h_head)) return decode_fail(d.take_fault());
                const Header* h = &h_head;
                if (h->kind == Header::Kind::Array) {
                    return read_array_fields(d, *h, FieldsOf<A>::count, &variant_length_text<E, A>, &a,
                                             &FieldsOf<A>::read_field);
                }
                if (A::shape == Shape::Struct && h->kind == Header::Kind::Map) {
                    static const FieldTable table = FieldsOf<A>::table();
                    return read_map_fields(d, *h, table, &a, &FieldsOf<A>::read_field);
                }
                return decode_fail(refuse_variant_content(d, *h, variant_description<E, A>()));
            }
        }
    }
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<DecodeStatus (*)(Decoder&, E&, bool), M>{&read_alternative<I>...};
    }(std::make_index_sequence<M>{});

    static DecodeStatus read(Decoder& d, E& out) {
        Header h_head;
        if (!d.next_past_tags(h_head)) return decode_fail(d.take_fault());
        const Header* h = &h_head;
        bool map_form;
        if (h->kind == Header::Kind::Text) {
            d.push(*h);
            map_form = false;
        } else if (h->kind == Header::Kind::Map && !h->indefinite && h->arg == 1) {
            map_form = true;
        } else {
            return decode_fail(invalid_type(*h, "enum"));
        }
        if (auto s = d.enter(); !s) return s;
        NestingGuard level{d};
        auto name = d.read_name();
        if (!name) return decode_fail(std::move(name).error());
        const std::size_t index = match_name(name->bytes, names, 0);
        if (index == M) return decode_fail(unknown_variant(*name, names));
        return readers[index](d, out, map_form);
    }

    static void dump(Dumper& out, const E& v) {
        std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                if constexpr (A::shape == Shape::Unit) out.leaf(std::string(A::name));
                else if constexpr (A::shape == Shape::Newtype)
                    out.nested(A::name, [&] { Codec<decltype(a.value)>::dump(out, a.value); });
                else out.nested(A::name, [&] { FieldsOf<A>::dump_fields(out, a); });
            },
            static_cast<const V&>(v));
    }
};

// ---- Plain enumerations: unit variants only, held as a C++ enum ----

// Specialised per enum: its saved name and the variant names in the order of its values 0, 1, ...
//   template <> struct UnitNames<CarrierLeg> {
//       static constexpr std::string_view enum_name = "CarrierLeg";
//       static constexpr std::array<std::string_view, 2> names = {"Planning", "ToMine"};
//   };
template <class E>
struct UnitNames;

template <class E>
    requires std::is_enum_v<E> && requires { UnitNames<E>::names; }
struct Codec<E> {
    using Names = UnitNames<E>;
    static std::string description() { return "enum " + std::string(Names::enum_name); }
    static EncodeStatus write(Encoder& e, E v) {
        const auto index = static_cast<std::size_t>(v);
        static constexpr auto keys = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<EncodedName, sizeof...(I)>{encode_name(Names::names[I])...};
        }(std::make_index_sequence<Names::names.size()>{});
        if (index >= Names::names.size()) platform::panic("an enumeration value without a saved name");
        if (auto s = e.enter(); !s) return s;
        e.write_name(keys[index]);
        e.leave();
        return {};
    }
    static DecodeStatus read(Decoder& d, E& out) {
        Header h;
        if (!d.next_past_tags(h)) return decode_fail(d.take_fault());
        const bool map_form = h.kind == Header::Kind::Map && !h.indefinite && h.arg == 1;
        if (h.kind == Header::Kind::Text) d.push(h);
        else if (!map_form) return decode_fail(invalid_type(h, "enum"));
        if (auto s = d.enter(); !s) return s;
        NestingGuard level{d};
        auto name = d.read_name();
        if (!name) return decode_fail(std::move(name).error());
        const std::size_t index = match_name(name->bytes, Names::names, 0);
        if (index == Names::names.size()) return decode_fail(unknown_variant(*name, Names::names));
        if (map_form) return decode_fail(invalid_type("newtype variant", "unit variant"));
        out = static_cast<E>(index);
        return {};
    }
    static void dump(Dumper& out, E v) {
        const auto index = static_cast<std::size_t>(v);
        out.leaf(index < Names::names.size() ? std::string(Names::names[index]) : std::to_string(index));
    }
};

// ---- Whole items ----

template <class T>
EncodeStatus write_value(Encoder& e, const T& value) {
    return Codec<T>::write(e, value);
}

// One value read by a decoder that goes on past it: a record inside a body.
template <class T>
DecodeResult<T> read_value(Decoder& d) {
    T value{};
    if (auto s = Codec<T>::read(d, value); !s) return decode_fail(std::move(s).error());
    return value;
}

// One top-level item, read by a decoder of its own from the first byte of `bytes`.
template <class T>
DecodeResult<T> decode_item(Bytes bytes) {
    Decoder d(bytes);
    T value{};
    if (auto s = Codec<T>::read(d, value); !s) return decode_fail(std::move(s).error());
    return value;
}

// A CBOR sequence of top-level items: each is read by a fresh decoder that starts where the
// previous one stopped, so offsets count from each item's first byte.
class ItemReader {
public:
    explicit ItemReader(Bytes bytes) : rest_(bytes) {}
    template <class T>
    DecodeResult<T> next() {
        Decoder d(rest_);
        T value{};
        if (auto s = Codec<T>::read(d, value); !s) return decode_fail(std::move(s).error());
        rest_ = rest_.subspan(static_cast<std::size_t>(d.offset()));
        return value;
    }
    Bytes rest() const { return rest_; }

private:
    Bytes rest_;
};

template <class T>
std::vector<std::string> dump_lines(const T& value) {
    Dumper out;
    Codec<T>::dump(out, value);
    return out.take();
}

// The lines in which two values differ, each as "- old" / "+ new"; empty when equal.
std::string line_difference(const std::vector<std::string>& a, const std::vector<std::string>& b);

template <class T>
std::string dump_difference(const T& a, const T& b) {
    return line_difference(dump_lines(a), dump_lines(b));
}

}  // namespace halvore::world::save

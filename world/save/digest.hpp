#pragma once
// A digest of a saved record: a stable 64-bit hash over every saved field, in field order,
// walked through the same descriptions the writer uses (fields() lists, describe_record, the
// enumerations' variants). Determinism tests compare digests step by step; where two differ,
// dump_difference shows the fields.
//
// Each value folds in its saved form: integers by value, floats by their bits (so -0 and +0, and
// NaNs of different payloads, differ), texts and bytes by length and bytes, lists and maps by
// count and elements, an optional by presence, an enumeration by its variant's number and its
// fields, a member saved through As<Saved> as the saved value. A value the save does not hold
// (Unstored) folds nothing. Names are not folded: a type fixes its field order. The fold is the
// same on every platform and build.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "formats/pose.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

class DigestFold {
public:
    static constexpr bool takes_words = false;
    void word(std::uint64_t w) { h_ = mix(h_ ^ mix(w + 0x9E3779B97F4A7C15ull)); }
    void bytes(std::span<const std::uint8_t> data);
    void text(std::string_view data) {
        bytes({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    }
    std::uint64_t value() const { return h_; }

private:
    static constexpr std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t h_ = 0x6A09E667F3BCC908ull;
};

// XXH3 over the same words and bytes, a block at a time: the fold of the whole world, which
// walks far more than a record. Its values are its own, not DigestFold's.
class BlockFold {
public:
    static constexpr bool takes_words = true;
    // Little-endian, as the host holds it. Forced inline: the walk calls it for every value.
    [[gnu::always_inline]] void word(std::uint64_t w) {
        if (used_ + 8 > kBlock) [[unlikely]] flush();
        std::memcpy(block_.data() + used_, &w, 8);
        used_ += 8;
    }
    // Words side by side, folded as word() folds them one at a time.
    void words(const std::uint64_t* w, std::size_t n);
    // The length first, so two texts side by side cannot fold as one. Most are short and fit in
    // the block as it stands.
    [[gnu::always_inline]] void bytes(std::span<const std::uint8_t> data) {
        if (used_ + 8 + data.size() > kBlock) [[unlikely]] return bytes_across(data);
        const std::uint64_t n = data.size();
        std::memcpy(block_.data() + used_, &n, 8);
        if (n != 0) std::memcpy(block_.data() + used_ + 8, data.data(), n);
        used_ += 8 + n;
    }
    void text(std::string_view data) {
        bytes({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    }
    std::uint64_t value() const;

private:
    static constexpr std::size_t kBlock = 4096;
    static_assert(std::endian::native == std::endian::little);
    void flush();
    void bytes_across(std::span<const std::uint8_t> data);
    std::array<std::uint8_t, kBlock> block_;
    std::size_t used_ = 0;
    std::uint64_t h_ = 0x6A09E667F3BCC908ull;
};

// XXH3 of one block of the world's fold, seeded with the hash so far; the widest vectors the
// processor has, the same value with any of them.
std::uint64_t hash_block(const std::uint8_t* data, std::size_t size, std::uint64_t seed);

// The same words and bytes as BlockFold, kept whole in a growing buffer, so that pieces of one
// stream can be folded side by side and hashed after (StreamHash). Where its texts' bytes lie is
// kept too: a block ends early before a word that would cross its end, never inside a text.
class StreamHash;

// A line of its own: folds on other threads write beside it at every word.
class alignas(64) StreamFold {
public:
    static constexpr bool takes_words = true;
    struct Run {
        std::size_t begin, end;
    };
    StreamFold() = default;
    StreamFold(StreamFold&&) noexcept = default;
    StreamFold& operator=(StreamFold&&) noexcept = default;

    static constexpr bool takes_room = true;
    [[gnu::always_inline]] void word(std::uint64_t w) {
        std::uint8_t* p = room(8);
        std::memcpy(p, &w, 8);
        at_ = p + 8;
    }
    void words(const std::uint64_t* w, std::size_t n) {
        std::uint8_t* p = room(n * 8);
        if (n != 0) std::memcpy(p, w, n * 8);
        at_ = p + n * 8;
    }
    // The length and the bytes, behind one test of the room. Most texts of the world are empty,
    // and most others short: their bytes are copied here, the rest by raw().
    [[gnu::always_inline]] void bytes(std::span<const std::uint8_t> data) {
        const std::size_t n = data.size();
        std::uint8_t* p = room(8 + n);
        std::memcpy(p, &n, 8);
        p += 8;
        if (n != 0) {
            if (n > 16) [[unlikely]] {
                p = raw(p, data);
            } else {
                const auto begin = static_cast<std::size_t>(p - data_.get());
                add_run(begin, begin + n);
                copy_short(p, data.data(), n);
                p += n;
            }
        }
        at_ = p;
    }
    // Room for `bytes` more, written from the pointer given and handed back to filled(): the words
    // of a value whose fold is a fixed number of them, behind one test.
    [[gnu::always_inline]] std::uint8_t* room(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - at_) < bytes) [[unlikely]] grow(bytes);
        return at_;
    }
    [[gnu::always_inline]] void filled(std::uint8_t* to) { at_ = to; }
    [[gnu::always_inline]] void text(std::string_view data) {
        bytes({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    }
    // Empty again, the buffers kept.
    void clear() {
        at_ = data_.get();
        runs_used_ = 0;
        handed_ = 0;
    }
    // While a hash is set, a full buffer is handed to it and emptied before it would grow: one
    // thread's fold of the whole world stays in the caches.
    void hand_to(StreamHash* hash) { hash_ = hash; }
    // Every byte folded since clear(), handed on or not.
    std::size_t folded() const { return handed_ + size(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return static_cast<std::size_t>(at_ - data_.get()); }
    // The texts' bytes, in stream order.
    std::span<const Run> runs() const { return {runs_.get(), runs_used_}; }

private:
    // 1 to 16 bytes, as two copies that overlap where they must.
    [[gnu::always_inline]] static void copy_short(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
        if (n >= 8) {
            std::uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + n - 8, 8);
            std::memcpy(to, &a, 8);
            std::memcpy(to + n - 8, &b, 8);
        } else if (n >= 4) {
            std::uint32_t a, b;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + n - 4, 4);
            std::memcpy(to, &a, 4);
            std::memcpy(to + n - 4, &b, 4);
        } else {
            const std::uint8_t a = from[0], b = from[n / 2], c = from[n - 1];
            to[0] = a;
            to[n / 2] = b;
            to[n - 1] = c;
        }
    }
    [[gnu::always_inline]] void add_run(std::size_t begin, std::size_t end) {
        if (runs_used_ == runs_room_) [[unlikely]] more_runs();
        runs_[runs_used_++] = {begin, end};
    }
    void more_runs();
    void grow(std::size_t more);
    // A text's bytes at `at`, in the room already made; where they end.
    std::uint8_t* raw(std::uint8_t* at, std::span<const std::uint8_t> data);
    std::unique_ptr<std::uint8_t[]> data_;
    std::uint8_t* at_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::unique_ptr<Run[]> runs_;
    std::size_t runs_used_ = 0, runs_room_ = 0;
    StreamHash* hash_ = nullptr;
    std::size_t handed_ = 0;
};

// Hashes streams folded by StreamFold, one after the other, as BlockFold hashes them all folded
// into one: the same blocks, so the same value.
class StreamHash {
public:
    void add(const StreamFold& piece);
    std::uint64_t value() const { return hash_block(carry_.data(), used_, h_); }

private:
    static constexpr std::size_t kBlock = 4096;
    // The start of the block that a piece does not finish.
    std::array<std::uint8_t, kBlock> carry_;
    std::size_t used_ = 0;
    std::uint64_t h_ = 0x6A09E667F3BCC908ull;
};

// The walk below takes either fold: DigestFold for records, BlockFold for the world.
template <class Fold, class T>
void fold_value(Fold& fold, const T& value);

template <class Fold>
inline constexpr bool takes_room = requires { requires Fold::takes_room; };

// The word that a number, a letter or an enumeration folds as.
template <class T>
inline constexpr bool is_leaf =
    std::is_integral_v<T> || std::is_same_v<T, char32_t> || std::is_floating_point_v<T> || std::is_enum_v<T>;
template <class T>
[[gnu::always_inline]] inline std::uint64_t leaf_word(const T& value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char32_t>) {
        return static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        else return static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<std::uint64_t>(value);
    } else {
        static_assert(std::is_enum_v<T>);
        return static_cast<std::uint64_t>(static_cast<std::underlying_type_t<T>>(value));
    }
}
template <class T>
[[gnu::always_inline]] inline void put_leaf(std::uint8_t*& at, const T& value) {
    const std::uint64_t w = leaf_word(value);
    std::memcpy(at, &w, 8);
    at += 8;
}

template <class C>
struct SavedThrough {
    static constexpr bool value = false;
};
template <class Saved>
struct SavedThrough<As<Saved>> {
    static constexpr bool value = true;
    using saved = Saved;
};

template <class T>
inline constexpr bool is_sequence_like = false;
template <class T>
inline constexpr bool is_sequence_like<std::vector<T>> = true;
template <class T>
inline constexpr bool is_sequence_like<std::set<T>> = true;

// Lists whose fold is their own memory, word by word: a fold that takes words takes them whole.
// A list of 64-bit integers: each element is its own word.
template <class T>
inline constexpr bool words_in_memory = false;
template <class T>
    requires std::is_integral_v<T> && (sizeof(T) == 8)
inline constexpr bool words_in_memory<std::vector<T>> = true;
// A pose folds as its translation's three doubles and its rotation's w, x, y and z, its own
// seven words in memory order: the nodes of every part of every object.
static_assert(sizeof(formats::Pose) == 7 * sizeof(double) && std::is_trivially_copyable_v<formats::Pose> &&
              offsetof(formats::Pose, rotation) == 3 * sizeof(double) && offsetof(formats::Quat, w) == 0);
template <>
inline constexpr bool words_in_memory<std::vector<formats::Pose>> = true;
template <class Fold, class T>
inline constexpr bool folds_as_words = Fold::takes_words && words_in_memory<T>;

// The words a list that folds as words folds after its count.
template <class Fold, class T>
void fold_words(Fold& fold, const std::vector<T>& list) {
    fold.words(reinterpret_cast<const std::uint64_t*>(list.data()), list.size() * (sizeof(T) / 8));
}

template <class T>
inline constexpr bool is_map_like = false;
template <class K, class V>
inline constexpr bool is_map_like<std::map<K, V>> = true;

template <class T>
inline constexpr bool is_array_like = false;
template <class T, std::size_t N>
inline constexpr bool is_array_like<std::array<T, N>> = true;
template <class T>
inline constexpr bool is_glm_vector = false;
template <int N, class T, glm::qualifier Q>
inline constexpr bool is_glm_vector<glm::vec<N, T, Q>> = true;

template <class T>
inline constexpr bool is_box = false;
template <class T>
inline constexpr bool is_box<Box<T>> = true;
template <class T>
inline constexpr bool is_shared = false;
template <class T>
inline constexpr bool is_shared<std::shared_ptr<T>> = true;

template <class T>
inline constexpr bool is_tuple_like = false;
template <class A, class B>
inline constexpr bool is_tuple_like<std::pair<A, B>> = true;
template <class... A>
inline constexpr bool is_tuple_like<std::tuple<A...>> = true;

// A value that fold_value folds by its record's fields: a list of them folds each element's
// fields in its own loop.
template <class T>
inline constexpr bool folds_as_record =
    Record<T> && !is_leaf<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, ShortText> &&
    !std::is_same_v<T, ShortBytes> && !std::is_same_v<T, ByteBuffer> && !std::is_same_v<T, Unstored> &&
    !is_optional<T> && !is_shared<T> && !is_box<T> && !is_sequence_like<T> && !is_map_like<T> &&
    !is_array_like<T> && !is_glm_vector<T> && !is_tuple_like<T>;

// ---- Values whose fold is a fixed number of words
// Numbers and records, arrays and vectors of them fold as so many words whatever their values:
// such a value takes its room in a fold that gives room (StreamFold) once, and its words go in
// one after the other, the same words as the walk below folds one at a time. Each case follows
// fold_value's, in its order.
inline constexpr std::size_t kNotFlat = ~std::size_t{0};

consteval std::size_t flat_times(std::size_t words, std::size_t n) { return words == kNotFlat ? kNotFlat : words * n; }
consteval std::size_t flat_sum(std::initializer_list<std::size_t> words) {
    std::size_t sum = 0;
    for (const std::size_t w : words) {
        if (w == kNotFlat) return kNotFlat;
        sum += w;
    }
    return sum;
}

template <class T>
consteval std::size_t flat_words();

template <class T, std::size_t I>
consteval std::size_t field_flat_words() {
    using Field = typename FieldsOf<T>::template field_t<I>;
    using C = typename Field::codec;
    using M = typename Field::type;
    if constexpr (std::is_same_v<C, Codec<M>>) return flat_words<M>();
    else if constexpr (SavedThrough<C>::value) return flat_words<typename SavedThrough<C>::saved>();
    else return kNotFlat;
}
template <class T>
inline constexpr auto fields_flat_words = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::size_t, sizeof...(I)>{field_flat_words<T, I>()...};
}(std::make_index_sequence<FieldsOf<T>::count>{});

template <class T>
consteval std::size_t flat_words() {
    if constexpr (is_leaf<T>) {
        return 1;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, ShortText> ||
                         std::is_same_v<T, ShortBytes> || std::is_same_v<T, ByteBuffer>) {
        return kNotFlat;
    } else if constexpr (std::is_same_v<T, Unstored>) {
        return 0;
    } else if constexpr (is_optional<T> || is_shared<T> || is_box<T> || is_sequence_like<T> || is_map_like<T>) {
        return kNotFlat;
    } else if constexpr (is_array_like<T>) {
        return flat_times(flat_words<typename T::value_type>(), std::tuple_size_v<T>);
    } else if constexpr (is_glm_vector<T>) {
        return flat_times(flat_words<typename T::value_type>(), T::length());
    } else if constexpr (is_tuple_like<T>) {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return flat_sum({flat_words<std::remove_cv_t<std::tuple_element_t<I, T>>>()...});
        }(std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (Record<T>) {
        std::size_t sum = 0;
        for (const std::size_t w : fields_flat_words<T>) {
            if (w == kNotFlat) return kNotFlat;
            sum += w;
        }
        return sum;
    } else {
        return kNotFlat;
    }
}
template <class T>
inline constexpr std::size_t flat_words_of = flat_words<T>();

template <class T>
void put_flat(std::uint8_t*& at, const T& value);

template <class T, std::size_t I>
[[gnu::always_inline]] inline void put_field(std::uint8_t*& at, const T& record) {
    using Field = typename FieldsOf<T>::template field_t<I>;
    using C = typename Field::codec;
    using M = typename Field::type;
    const M& member = record.*(std::get<I>(FieldsOf<T>::list).member);
    if constexpr (std::is_same_v<C, Codec<M>>) put_flat(at, member);
    else put_flat(at, SavedAs<typename SavedThrough<C>::saved, M>::to(member));
}

// The words of a value of flat_words_of<T> words, at `at` on.
template <class T>
[[gnu::always_inline]] inline void put_flat(std::uint8_t*& at, const T& value) {
    static_assert(flat_words_of<T> != kNotFlat);
    if constexpr (is_leaf<T>) {
        put_leaf(at, value);
    } else if constexpr (std::is_same_v<T, Unstored>) {
    } else if constexpr (is_array_like<T>) {
        for (const auto& item : value) put_flat(at, item);
    } else if constexpr (is_glm_vector<T>) {
        for (int i = 0; i < value.length(); ++i) put_flat(at, value[i]);
    } else if constexpr (is_tuple_like<T>) {
        std::apply([&](const auto&... item) { (put_flat(at, item), ...); }, value);
    } else {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (put_field<T, I>(at, value), ...);
        }(std::make_index_sequence<FieldsOf<T>::count>{});
    }
}

// A flat value behind one test of the room.
template <class Fold, class T>
[[gnu::always_inline]] inline void fold_flat(Fold& fold, const T& value) {
    std::uint8_t* at = fold.room(8 * flat_words_of<T>);
    put_flat(at, value);
    fold.filled(at);
}
// A list of flat elements: its count, then each element's words, behind one test of the room.
template <class Fold, class T>
void fold_flat_list(Fold& fold, const T& list) {
    using E = typename T::value_type;
    std::uint8_t* at = fold.room(8 + 8 * flat_words_of<E> * list.size());
    put_leaf(at, static_cast<std::uint64_t>(list.size()));
    for (const auto& item : list) put_flat(at, item);
    fold.filled(at);
}

// What a codec of its own writes, and whether the write succeeded.
template <class C, class Fold, class M>
void fold_written(Fold& fold, const M& member) {
    // A reference that is no position in the tables fails before it writes anything: the
    // failure's text is not made for nothing.
    if constexpr (requires { C::index_of(member); }) {
        if (!C::index_of(member)) {
            fold.word(0);
            fold.bytes({});
            return;
        }
    }
    // One buffer for every such field of a thread's folds: a write folds nothing, so none nests.
    thread_local std::vector<std::uint8_t> scratch;
    scratch.clear();
    Encoder e(scratch);
    const EncodeStatus written = C::write(e, member);
    fold.word(written ? 1 : 0);
    fold.bytes(e.bytes());
}

// One field as its codec saves it.
template <class C, class Fold, class M>
[[gnu::always_inline]] inline void fold_field(Fold& fold, const M& member) {
    if constexpr (std::is_same_v<C, Codec<M>> && std::is_same_v<M, std::string>) fold.text(member);
    else if constexpr (std::is_same_v<C, Codec<M>>) fold_value(fold, member);
    else if constexpr (SavedThrough<C>::value) fold_value(fold, SavedAs<typename SavedThrough<C>::saved, M>::to(member));
    else fold_written<C>(fold, member);
}

// The first field from `i` on whose fold is not flat.
template <class T>
consteval std::size_t flat_fields_end(std::size_t i) {
    while (i < FieldsOf<T>::count && fields_flat_words<T>[i] != kNotFlat) ++i;
    return i;
}
template <class T>
consteval std::size_t flat_fields_words(std::size_t from, std::size_t to) {
    std::size_t sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += fields_flat_words<T>[i];
    return sum;
}

// Fields I and on, in order; flat fields side by side behind one test of the room.
template <std::size_t I, class Fold, class T>
[[gnu::always_inline]] inline void fold_fields_from(Fold& fold, const T& value) {
    using F = FieldsOf<T>;
    if constexpr (I < F::count) {
        constexpr std::size_t end = flat_fields_end<T>(I);
        if constexpr (takes_room<Fold> && end > I + 1) {
            std::uint8_t* at = fold.room(8 * flat_fields_words<T>(I, end));
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                (put_field<T, I + K>(at, value), ...);
            }(std::make_index_sequence<end - I>{});
            fold.filled(at);
            fold_fields_from<end>(fold, value);
        } else {
            fold_field<typename F::template field_t<I>::codec>(fold, value.*(std::get<I>(F::list).member));
            fold_fields_from<I + 1>(fold, value);
        }
    }
}

template <class Fold, class T>
[[gnu::always_inline]] inline void fold_fields(Fold& fold, const T& value) {
    fold_fields_from<0>(fold, value);
}

template <class Fold, class T>
void fold_value(Fold& fold, const T& value) {
    if constexpr (is_leaf<T>) {
        fold.word(leaf_word(value));
    } else if constexpr (takes_room<Fold> && flat_words_of<T> != kNotFlat && flat_words_of<T> > 1) {
        fold_flat(fold, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        fold.text(value);
    } else if constexpr (std::is_same_v<T, ShortText>) {
        fold.text(value.text);
    } else if constexpr (std::is_same_v<T, ShortBytes> || std::is_same_v<T, ByteBuffer>) {
        fold.bytes(value.bytes);
    } else if constexpr (std::is_same_v<T, Unstored>) {
    } else if constexpr (is_optional<T>) {
        fold.word(value ? 1 : 0);
        if (value) fold_value(fold, *value);
    } else if constexpr (is_shared<T>) {
        fold.word(value ? 1 : 0);
        if (value) fold_value(fold, *value);
    } else if constexpr (is_box<T>) {
        fold_value(fold, *value);
    } else if constexpr (is_sequence_like<T>) {
        if constexpr (folds_as_words<Fold, T>) {
            fold.word(value.size());
            fold_words(fold, value);
        } else if constexpr (takes_room<Fold> && flat_words_of<typename T::value_type> != kNotFlat) {
            fold_flat_list(fold, value);
        } else if constexpr (folds_as_record<typename T::value_type> &&
                             flat_words_of<typename T::value_type> == kNotFlat) {
            fold.word(value.size());
            for (const auto& item : value) fold_fields(fold, item);
        } else {
            fold.word(value.size());
            for (const auto& item : value) fold_value(fold, item);
        }
    } else if constexpr (is_map_like<T>) {
        fold.word(value.size());
        for (const auto& [key, item] : value) {
            fold_value(fold, key);
            fold_value(fold, item);
        }
    } else if constexpr (is_array_like<T>) {
        for (const auto& item : value) fold_value(fold, item);
    } else if constexpr (is_glm_vector<T>) {
        for (int i = 0; i < value.length(); ++i) fold_value(fold, value[i]);
    } else if constexpr (is_tuple_like<T>) {
        std::apply([&](const auto&... item) { (fold_value(fold, item), ...); }, value);
    } else if constexpr (Record<T>) {
        fold_fields(fold, value);
    } else if constexpr (Enumeration<T>) {
        const auto& v = static_cast<const variant_of<T>&>(value);
        fold.word(v.index());
        std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                if constexpr (A::shape == Shape::Newtype) fold_value(fold, a.value);
                else if constexpr (A::shape != Shape::Unit) fold_fields(fold, a);
            },
            v);
    } else if constexpr (requires(Encoder& e) { Codec<T>::write(e, value); }) {
        // A saved form written by a codec of its own: its bytes.
        fold_written<Codec<T>>(fold, value);
    } else {
        static_assert(Record<T>, "a value without a saved form has no digest");
    }
}

// The digest of one record (or any value of a saved form).
template <class T>
std::uint64_t digest_record(const T& value) {
    DigestFold fold;
    fold_value(fold, value);
    return fold.value();
}

}  // namespace halvore::world::save

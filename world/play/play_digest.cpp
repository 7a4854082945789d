// Fields whose records exist fold through the save's own descriptions (save::fold_value); the
// rest fold here by their members, in declaration order, until their records land: numbers by
// value and floats by their bits as the save's fold does, lists and maps by count and elements
// (hash maps in key order), optionals and variants by presence or alternative first. Shared
// read-only data (meshes and the like) is the mission's, not the world's: only whether it is
// there folds.
#include "world/play/play_digest.hpp"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <boost/pfr/core.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "world/play/play.hpp"
#include "world/save/clans.hpp"
#include "world/save/context.hpp"
#include "world/save/controller.hpp"
#include "world/save/digest.hpp"
#include "world/save/effects.hpp"
#include "world/save/hallway.hpp"
#include "world/save/named.hpp"
#include "world/save/points.hpp"
#include "world/save/record.hpp"
#include "world/save/research.hpp"
#include "world/save/resources.hpp"
#include "world/save/script.hpp"
#include "world/save/walker.hpp"

namespace halvore::world {
namespace {

// The world is folded into buffers, a piece of it to each, and hashed a block at a time: its
// digest is its own, not a record digest.
using Fold = save::StreamFold;

// The members of an aggregate in declaration order, each by reference to the member itself.
template <class T, class F>
void for_each_member(const T& value, const F& f) {
    boost::pfr::for_each_field(value, f);
}

template <class T>
inline constexpr bool is_shared_const = false;
template <class T>
inline constexpr bool is_shared_const<std::shared_ptr<const T>> = true;
template <class T>
inline constexpr bool is_unordered_map = false;
template <class K, class V, class H, class E, class A>
inline constexpr bool is_unordered_map<std::unordered_map<K, V, H, E, A>> = true;
template <class T>
inline constexpr bool is_unordered_set = false;
template <class K, class H, class E, class A>
inline constexpr bool is_unordered_set<std::unordered_set<K, H, E, A>> = true;
template <class T>
inline constexpr bool is_function = false;
template <class S>
inline constexpr bool is_function<std::function<S>> = true;
template <class T>
inline constexpr bool is_glm = false;
template <glm::length_t N, class T, glm::qualifier Q>
inline constexpr bool is_glm<glm::vec<N, T, Q>> = true;
template <glm::length_t C, glm::length_t R, class T, glm::qualifier Q>
inline constexpr bool is_glm<glm::mat<C, R, T, Q>> = true;
template <class T, glm::qualifier Q>
inline constexpr bool is_glm<glm::qua<T, Q>> = true;

// What the world reads from the install and the map and rebuilds on a load.
template <class T>
inline constexpr bool is_install_data = std::is_same_v<T, sim::Ground> || std::is_same_v<T, Assembly> ||
                                        std::is_same_v<T, formats::MaterialLibrary> ||
                                        std::is_same_v<T, sim::Navigation> || std::is_same_v<T, KeptInteriors>;

template <class T>
concept Variant = requires(const T& v) { save::variant_base(v); };
template <class T>
concept Range = requires(const T& v) {
    v.begin();
    v.end();
    v.size();
};

template <class T>
void fold_any(Fold& fold, const T& value);
template <class... T>
void fold_all(Fold& fold, const T&... values) {
    (fold_any(fold, values), ...);
}

// Values that are no aggregate, or whose members cannot be value-initialised here.
void fold_by_hand(Fold& fold, const std::filesystem::path& path) { fold.text(path.generic_string()); }
// A robot's pose memo is a cache of its poses: nothing of it is folded.
void fold_by_hand(Fold&, const PoseMemo&) {}
// Nor of the sums its heft keeps from the lives.
void fold_by_hand(Fold&, const HeftMemo&) {}
void fold_by_hand(Fold& fold, const GunEffect& effect) {
    fold_any(fold, effect.name);
    fold_any(fold, effect.on);
    fold_any(fold, effect.id);
    fold_any(fold, effect.node);
}
void fold_by_hand(Fold& fold, const ShotCreate& create) { fold_by_hand(fold, create.effect); }
void fold_by_hand(Fold& fold, const Placed& placed) {
    fold_any(fold, placed.name);
    fold_any(fold, placed.on);
    fold_any(fold, placed.id);
    fold_any(fold, placed.timed_by);
}
// Exactly a formula: its leaves convert to one, and would come back here without end.
template <class T>
    requires std::same_as<T, sim::Expr>
void fold_by_hand(Fold& fold, const T& expr) {
    fold_any(fold, expr.node);
}
// Aggregates holding an array of class values, which g++ 12 cannot count the members of (it
// fails inside the member count's test of `T{}`). The binding names every member, so a member
// added later fails to compile here.
void fold_by_hand(Fold& fold, const Loaded& loaded) {
    const auto& [record, effects, points, ends, death_ms, frame_flags, wear] = loaded;
    fold_all(fold, record, effects, points, ends, death_ms, frame_flags, wear);
}
void fold_by_hand(Fold& fold, const formats::AtmosphereKeyframe& key) {
    const auto& [kind, section, name, strings, slots, extra_a, extra_b, light_strength, precipitation, hours, minutes,
                 event, head_words, effects] = key;
    fold_all(fold, kind, section, name, strings, slots, extra_a, extra_b, light_strength, precipitation, hours, minutes,
             event, head_words, effects);
}

// Folds every member but those `unsaved` names by address, in declaration order; `after(m)`
// folds what is saved right after member m.
template <class T, class Unsaved, class After>
void fold_saved_members(Fold& fold, const T& value, const Unsaved& unsaved, const After& after);
void fold_by_hand(Fold& fold, const Progression& progression);
void fold_by_hand(Fold& fold, const Statics& statics);
void fold_by_hand(Fold& fold, const Hero& hero);
void fold_by_hand(Fold& fold, const sim::Life& life);
void fold_by_hand(Fold& fold, const sim::Target& target);

// ---- Values whose fold is a fixed number of words, as fold_any folds them (see the save's
// flat_words): each case follows fold_any's, in its order.
using save::kNotFlat;

template <class T>
consteval std::size_t any_flat_words();
template <class T>
inline constexpr std::size_t any_flat_words_of = any_flat_words<T>();

template <class T>
consteval std::size_t members_flat_words() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return save::flat_sum({any_flat_words_of<boost::pfr::tuple_element_t<I, T>>...});
    }(std::make_index_sequence<boost::pfr::tuple_size_v<T>>{});
}

template <class T>
consteval std::size_t any_flat_words() {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                  save::Record<T> || save::Enumeration<T>) {
        return save::flat_words_of<T>;
    } else if constexpr (requires(Fold& f, const T& v) { fold_by_hand(f, v); }) {
        return kNotFlat;
    } else if constexpr (std::is_same_v<T, std::monostate>) {
        return 0;
    } else if constexpr (is_install_data<T> || save::is_optional<T> || is_shared_const<T> || is_function<T>) {
        return kNotFlat;
    } else if constexpr (requires(const T& v) {
                             v.get();
                             *v;
                         }) {
        return kNotFlat;
    } else if constexpr (Variant<T>) {
        return kNotFlat;
    } else if constexpr (is_glm<T>) {
        return save::flat_times(any_flat_words_of<std::remove_cvref_t<decltype(std::declval<const T&>()[0])>>,
                                static_cast<std::size_t>(T::length()));
    } else if constexpr (save::is_tuple_like<T>) {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return save::flat_sum({any_flat_words_of<std::remove_cv_t<std::tuple_element_t<I, T>>>...});
        }(std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (is_unordered_map<T> || is_unordered_set<T>) {
        return kNotFlat;
    } else if constexpr (save::is_array_like<T>) {
        return save::flat_times(any_flat_words_of<typename T::value_type>, std::tuple_size_v<T>);
    } else if constexpr (std::is_array_v<T>) {
        return save::flat_times(any_flat_words_of<std::remove_cv_t<std::remove_extent_t<T>>>, std::extent_v<T>);
    } else if constexpr (save::folds_as_words<Fold, T> || Range<T>) {
        return kNotFlat;
    } else {
        return members_flat_words<T>();
    }
}

// The words of a value of any_flat_words_of<T> words, at `at` on.
template <class T>
[[gnu::always_inline]] inline void put_any(std::uint8_t*& at, const T& value) {
    static_assert(any_flat_words_of<T> != kNotFlat);
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || save::Record<T>) {
        save::put_flat(at, value);
    } else if constexpr (std::is_same_v<T, std::monostate>) {
    } else if constexpr (is_glm<T>) {
        for (glm::length_t i = 0; i < value.length(); ++i) put_any(at, value[i]);
    } else if constexpr (save::is_tuple_like<T>) {
        std::apply([&](const auto&... item) { (put_any(at, item), ...); }, value);
    } else if constexpr (save::is_array_like<T> || std::is_array_v<T>) {
        for (const auto& item : value) put_any(at, item);
    } else {
        for_each_member(value, [&](const auto& member) { put_any(at, member); });
    }
}

// The first member from `i` on whose fold is not flat, and the words of members [from, to).
template <class T>
consteval std::size_t flat_members_end(std::size_t i) {
    constexpr auto words = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::size_t, sizeof...(I)>{any_flat_words_of<boost::pfr::tuple_element_t<I, T>>...};
    }(std::make_index_sequence<boost::pfr::tuple_size_v<T>>{});
    while (i < words.size() && words[i] != kNotFlat) ++i;
    return i;
}
template <class T>
consteval std::size_t flat_members_words(std::size_t from, std::size_t to) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::size_t sum = 0;
        ((sum += I >= from && I < to ? any_flat_words_of<boost::pfr::tuple_element_t<I, T>> : 0), ...);
        return sum;
    }(std::make_index_sequence<boost::pfr::tuple_size_v<T>>{});
}

// Members I and on in declaration order, flat members side by side behind one test of the room.
template <std::size_t I, class T>
[[gnu::always_inline]] inline void fold_members_from(Fold& fold, const T& value) {
    if constexpr (I < boost::pfr::tuple_size_v<T>) {
        constexpr std::size_t end = flat_members_end<T>(I);
        if constexpr (end > I + 1) {
            std::uint8_t* at = fold.room(8 * flat_members_words<T>(I, end));
            [&]<std::size_t... K>(std::index_sequence<K...>) {
                (put_any(at, boost::pfr::get<I + K>(value)), ...);
            }(std::make_index_sequence<end - I>{});
            fold.filled(at);
            fold_members_from<end>(fold, value);
        } else {
            fold_any(fold, boost::pfr::get<I>(value));
            fold_members_from<I + 1>(fold, value);
        }
    }
}

template <class T>
void fold_sorted_keys(Fold& fold, const T& map) {
    std::vector<const typename T::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    const auto key = [](const auto* e) -> const auto& {
        if constexpr (is_unordered_set<T>) return *e;
        else return e->first;
    };
    std::sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) { return key(a) < key(b); });
    fold.word(entries.size());
    for (const auto* e : entries) fold_any(fold, *e);
}

template <class T>
void fold_any(Fold& fold, const T& value) {
    if constexpr (save::is_leaf<T>) {
        fold.word(save::leaf_word(value));
    } else if constexpr (any_flat_words_of<T> != kNotFlat && any_flat_words_of<T> > 1) {
        std::uint8_t* at = fold.room(8 * any_flat_words_of<T>);
        put_any(at, value);
        fold.filled(at);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                         save::Record<T> || save::Enumeration<T>) {
        save::fold_value(fold, value);
    } else if constexpr (requires { fold_by_hand(fold, value); }) {
        fold_by_hand(fold, value);
    } else if constexpr (std::is_same_v<T, std::monostate>) {
    } else if constexpr (is_install_data<T>) {
        // Never reached: the members of these types are left out by name; here only so that
        // their insides need no fold.
    } else if constexpr (save::is_optional<T>) {
        fold.word(value ? 1 : 0);
        if (value) fold_any(fold, *value);
    } else if constexpr (is_shared_const<T>) {
        fold.word(value ? 1 : 0);
    } else if constexpr (is_function<T>) {
        fold.word(value ? 1 : 0);
    } else if constexpr (requires { value.get(); *value; }) {  // shared and unique pointers
        fold.word(value ? 1 : 0);
        if (value) fold_any(fold, *value);
    } else if constexpr (Variant<T>) {
        const auto& base = static_cast<const save::variant_of<T>&>(value);
        fold.word(base.index());
        std::visit([&](const auto& a) { fold_any(fold, a); }, base);
    } else if constexpr (is_glm<T>) {
        for (glm::length_t i = 0; i < value.length(); ++i) fold_any(fold, value[i]);
    } else if constexpr (save::is_tuple_like<T>) {
        std::apply([&](const auto&... item) { (fold_any(fold, item), ...); }, value);
    } else if constexpr (is_unordered_map<T> || is_unordered_set<T>) {
        fold_sorted_keys(fold, value);
    } else if constexpr (save::is_array_like<T> || std::is_array_v<T>) {
        for (const auto& item : value) fold_any(fold, item);
    } else if constexpr (save::folds_as_words<Fold, T>) {
        fold.word(value.size());
        save::fold_words(fold, value);
    } else if constexpr (Range<T>) {
        using E = std::remove_cvref_t<decltype(*value.begin())>;
        if constexpr (any_flat_words_of<E> != kNotFlat) {
            std::uint8_t* at = fold.room(8 + 8 * any_flat_words_of<E> * value.size());
            save::put_leaf(at, static_cast<std::uint64_t>(value.size()));
            for (const auto& item : value) put_any(at, item);
            fold.filled(at);
        } else {
            fold.word(value.size());
            for (const auto& item : value) fold_any(fold, item);
        }
    } else {
        fold_members_from<0>(fold, value);
    }
}

template <class... M>
auto members(const M&... m) {
    return [at = std::array<const void*, sizeof...(M)>{&m...}](const void* member) {
        return std::find(at.begin(), at.end(), member) != at.end();
    };
}
constexpr auto nothing_after = [](const void*) {};

template <class T, class Unsaved, class After>
void fold_saved_members(Fold& fold, const T& value, const Unsaved& unsaved, const After& after) {
    for_each_member(value, [&](const auto& member) {
        if (unsaved(&member)) return;
        fold_any(fold, member);
        after(&member);
    });
}

// The messages, sounds and strings are taken from the mission again on a load.
void fold_by_hand(Fold& fold, const Progression& p) {
    fold_saved_members(fold, p, members(p.messages, p.sounds, p.strings), nothing_after);
}
// The map's navigation and scenery are rebuilt from the mission.
void fold_by_hand(Fold& fold, const Statics& statics) {
    fold_saved_members(fold, statics, members(statics.land, statics.scenery), nothing_after);
}
// A life's settled mark is the life step's own shortcut, rebuilt after a load, and its kept sums.
void fold_by_hand(Fold& fold, const sim::Life& life) {
    fold_saved_members(fold, life, members(life.settled, life.sums), nothing_after);
}
// So is a target's kept life total, the periodic step's, and the mark of its settled lives.
void fold_by_hand(Fold& fold, const sim::Target& target) {
    fold_saved_members(fold, target, members(target.life_memo, target.lives_memo), nothing_after);
}
// The hero is saved as robot, pilot, fire_held, lives, blasts.
void fold_by_hand(Fold& fold, const Hero& hero) {
    fold_saved_members(fold, hero, members(hero.fire_held), [&](const void* member) {
        if (member == &hero.pilot) fold_any(fold, hero.fire_held);
    });
}

// Every member of Play in declaration order, but the ground, the assembly, the materials and the
// runtime queues, navigation and interiors: `visit(index, member)`.
template <class Visit>
void visit_saved_fields(const Play& p, const Visit& visit) {
    const auto unsaved =
        members(p.ground, p.assembly, p.materials, p.sound_cues, p.voice_cues, p.navigation, p.walk_interiors);
    std::size_t index = 0;
    for_each_member(p, [&](const auto& member) {
        if (!unsaved(&member)) visit(index, member);
        ++index;
    });
}

// ---- The world in pieces
// The stream is cut into pieces that fold side by side, each into a buffer of its own; the hash
// takes them in order. A piece is a whole field; a run of a long list's or map's elements, the
// first with the count; a member of the two records that hold most of the world's bytes; or a
// field of the effects' record.

// The digests between tries of the way not taken, at first and at most.
constexpr unsigned kProbe = 8;
constexpr unsigned kMostProbe = 1024;
// Buffers for each thread folding: how far the folds may run ahead of the hash.
constexpr std::size_t kBuffersPerThread = 4;
// From this many threads on, the caller keeps to the hash.
constexpr std::size_t kHashOnlyFrom = 6;

// `fold(f, piece, elements)` folds it. A run of a map's elements reaches them through `elements`,
// the addresses of every split map's elements in order, gathered with the pieces.
struct Piece {
    void (*fold)(Fold&, const Piece&, const void* const* elements);
    const void* value;
    std::size_t from = 0, to = 0;
    bool head = false;  // the count goes first
};

struct Cut {
    std::vector<Piece>& pieces;
    std::vector<const void*>& elements;
    std::size_t list_piece;  // 0: every field whole, as play_field_digests folds it
};

template <class T>
void fold_whole(Fold& f, const Piece& piece, const void* const*) {
    fold_any(f, *static_cast<const T*>(piece.value));
}

// As fold_any folds a range: its count, then each element.
template <class T>
void fold_list_run(Fold& f, const Piece& piece, const void* const*) {
    const T& list = *static_cast<const T*>(piece.value);
    if (piece.head) f.word(list.size());
    for (std::size_t i = piece.from; i < piece.to; ++i) fold_any(f, list[i]);
}
template <class T>
void fold_map_run(Fold& f, const Piece& piece, const void* const* elements) {
    if (piece.head) f.word(static_cast<const T*>(piece.value)->size());
    for (std::size_t i = piece.from; i < piece.to; ++i)
        fold_any(f, *static_cast<const typename T::value_type*>(elements[i]));
}

// A field of a record, as the save's fold folds it.
template <class T, std::size_t I>
void fold_record_field(Fold& f, const Piece& piece, const void* const*) {
    using F = save::FieldsOf<T>;
    const T& record = *static_cast<const T*>(piece.value);
    save::fold_field<typename F::template field_t<I>::codec>(f, record.*(std::get<I>(F::list).member));
}
// The effects are saved as (owner, instance) pairs: they fold as those pairs would, unmade.
void fold_fx_run(Fold& f, const Piece& piece, const void* const*) {
    const auto& list = *static_cast<const std::vector<FxEntry>*>(piece.value);
    if (piece.head) f.word(list.size());
    for (std::size_t i = piece.from; i < piece.to; ++i) {
        save::fold_value(f, list[i].owner);
        save::fold_value(f, list[i].instance);
    }
}

template <class T>
inline constexpr bool split_by_members = std::is_same_v<T, Battle> || std::is_same_v<T, sim::Combat>;
template <class T>
inline constexpr bool split_by_fields = std::is_same_v<T, Fx>;
template <class T>
inline constexpr bool split_by_elements = false;
// Lists that fold as their count and each element's fold (fold_any's range case).
template <class E, class A>
inline constexpr bool split_by_elements<std::vector<E, A>> =
    std::is_class_v<E> && !save::folds_as_words<Fold, std::vector<E, A>>;
template <class T>
inline constexpr bool split_map = false;
template <class K, class V>
inline constexpr bool split_map<std::map<K, V>> = true;

// Elements [0, n) in runs of list_piece, or one run when they are no more.
void add_runs(Cut& cut, const void* value, std::size_t first, std::size_t n,
              void (*fold)(Fold&, const Piece&, const void* const*)) {
    const std::size_t step = std::max(cut.list_piece, std::size_t{1});
    std::size_t from = 0;
    do {
        const std::size_t to = n - from > step ? from + step : n;
        cut.pieces.push_back({fold, value, first + from, first + to, from == 0});
        from = to;
    } while (from < n);
}

template <class T>
void add_pieces(Cut& cut, const T& value);

template <class T, std::size_t I>
void add_field_pieces(Cut& cut, const T& record) {
    using F = save::FieldsOf<T>;
    using Field = typename F::template field_t<I>;
    if constexpr (std::is_same_v<typename Field::type, std::vector<FxEntry>>) {
        static_assert(std::is_same_v<typename Field::codec, save::As<std::vector<std::pair<Owner, sim::Instance>>>>);
        const auto& list = record.*(std::get<I>(F::list).member);
        add_runs(cut, &list, 0, list.size(), &fold_fx_run);
    } else {
        cut.pieces.push_back({&fold_record_field<T, I>, &record});
    }
}

template <class T>
void add_pieces(Cut& cut, const T& value) {
    if (cut.list_piece == 0) {
        cut.pieces.push_back({&fold_whole<T>, &value});
    } else if constexpr (split_by_members<T>) {
        // As fold_any folds them: member by member.
        static_assert(!save::Record<T> && !save::Enumeration<T> && !requires(Fold& f) { fold_by_hand(f, value); });
        for_each_member(value, [&](const auto& member) { add_pieces(cut, member); });
    } else if constexpr (split_by_fields<T>) {
        // As save::fold_value folds a record: field by field.
        static_assert(save::Record<T> && !requires(Fold& f) { fold_by_hand(f, value); });
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (add_field_pieces<T, I>(cut, value), ...);
        }(std::make_index_sequence<save::FieldsOf<T>::count>{});
    } else if constexpr (split_by_elements<T>) {
        add_runs(cut, &value, 0, value.size(), &fold_list_run<T>);
    } else if constexpr (split_map<T>) {
        const std::size_t first = cut.elements.size();
        for (const auto& element : value) cut.elements.push_back(&element);
        add_runs(cut, &value, first, value.size(), &fold_map_run<T>);
    } else {
        cut.pieces.push_back({&fold_whole<T>, &value});
    }
}

// Folds the pieces [begin, end) into `f`, each piece's size into `sizes`.
void fold_pieces(Fold& f, const std::vector<Piece>& pieces, const void* const* elements, std::size_t begin,
                 std::size_t end, std::vector<std::size_t>& sizes) {
    for (std::size_t i = begin; i < end; ++i) {
        const std::size_t before = f.folded();
        pieces[i].fold(f, pieces[i], elements);
        sizes[i] = f.folded() - before;
    }
}

// One thread folds every piece into one small buffer, hashed whenever it fills.
std::uint64_t fold_here(const std::vector<Piece>& pieces, const void* const* elements, std::vector<Fold>& folds,
                        std::vector<std::size_t>& sizes) {
    if (folds.empty()) folds.resize(1);
    // The first buffer, kept for this: the others grow to what a task folds.
    Fold& fold = folds.front();
    sizes.assign(pieces.size(), 0);
    save::StreamHash hash;
    fold.clear();
    fold.hand_to(&hash);
    try {
        fold_pieces(fold, pieces, elements, 0, pieces.size(), sizes);
    } catch (...) {
        fold.hand_to(nullptr);
        throw;
    }
    fold.hand_to(nullptr);
    hash.add(fold);
    return hash.value();
}

// Threads kept from one digest to the next, asleep between them, so that a digest starts none.
// A job is taken up only while it runs: once finish() returns, no helper is inside it and none
// takes it up after.
class Helpers {
public:
    Helpers() = default;
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() {
        {
            const std::lock_guard lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Wakes up to `n` helpers to run `job`, starting those not yet there while the system gives
    // threads; how many were woken.
    std::size_t start(std::size_t n, const std::function<void()>& job) {
        while (threads_.size() < n) {
            try {
                threads_.emplace_back([this, k = threads_.size()] { serve(k); });
            } catch (const std::system_error&) {
                break;
            }
        }
        std::size_t woken = 0;
        {
            const std::lock_guard lock(m_);
            job_ = &job;
            wanted_ = woken = std::min(n, threads_.size());
            ++round_;
        }
        wake_.notify_all();
        return woken;
    }
    void finish() {
        std::unique_lock lock(m_);
        job_ = nullptr;
        left_.wait(lock, [&] { return inside_ == 0; });
    }

private:
    void serve(std::size_t k) {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
            if (!job_ || k >= wanted_) continue;
            const std::function<void()>* job = job_;
            ++inside_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--inside_ == 0) left_.notify_all();
        }
    }

    std::mutex m_;  // guards all below
    std::condition_variable wake_, left_;
    const std::function<void()>* job_ = nullptr;
    std::uint64_t round_ = 0;
    std::size_t wanted_ = 0;
    unsigned inside_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Runs of pieces, each folded into one buffer by one thread: pieces [begin, end).
struct Task {
    std::size_t begin, end;
};

// Folds the tasks on up to `threads` threads, this one among them, and hashes them here in order
// as they are done; `sizes` gets what each piece folded. Task t folds into buffer t % B, once the
// task B before it is hashed and done: B buffers, still in the caches, serve the whole world, and
// the tasks claimed first always have theirs. Without threads to be had, this one folds them all.
std::uint64_t fold_and_hash(const std::vector<Piece>& pieces, const void* const* elements,
                            const std::vector<Task>& tasks, std::vector<Fold>& folds, std::vector<std::size_t>& sizes,
                            unsigned threads, std::chrono::microseconds late_after, Helpers& helpers) {
    const std::size_t n = tasks.size();
    if (threads <= 1) return fold_here(pieces, elements, folds, sizes);
    const std::size_t buffers = kBuffersPerThread * threads;
    if (folds.size() < buffers + 1) folds.resize(buffers + 1);
    sizes.assign(pieces.size(), 0);
    std::atomic<std::size_t> next{0};    // the first task not claimed
    std::atomic<std::size_t> hashed{0};  // the tasks hashed, whose buffers are free again
    const std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[n]{});
    std::mutex failed_m;
    std::exception_ptr failed;  // the first task's fault, guarded by failed_m
    std::atomic<bool> failing{false};
    const auto fold_task = [&](std::size_t t) {
        try {
            Fold& f = folds[1 + t % buffers];
            f.clear();
            fold_pieces(f, pieces, elements, tasks[t].begin, tasks[t].end, sizes);
        } catch (...) {
            const std::lock_guard lock(failed_m);
            if (!failed) failed = std::current_exception();
            failing.store(true);
        }
        done[t].store(true, std::memory_order_release);
    };
    // The caller's save tables, which the codecs of some fields fold through.
    const save::SaveTables tables = save::current_save_tables();
    const std::function<void()> help = [&] {
        const save::SaveTablesOnThread on(tables);
        for (std::size_t t = next.fetch_add(1); t < n; t = next.fetch_add(1)) {
            // The waits are short, a task's fold at most: they poll, as the caller does.
            while (t >= hashed.load(std::memory_order_acquire) + buffers) std::this_thread::yield();
            // A task that this thread folded again may still be folding into the buffer.
            while (t >= buffers && !done[t - buffers].load(std::memory_order_acquire)) std::this_thread::yield();
            fold_task(t);
        }
    };
    // Task t folded here as well, into the first buffer, while its own thread is late (its core
    // taken, most likely); false when that thread is done first. The value is the same either way.
    const auto fold_again = [&](std::size_t t) {
        Fold& f = folds.front();
        f.clear();
        try {
            for (std::size_t i = tasks[t].begin; i < tasks[t].end; ++i) {
                if (done[t].load(std::memory_order_acquire)) return false;
                pieces[i].fold(f, pieces[i], elements);
            }
        } catch (...) {
            const std::lock_guard lock(failed_m);
            if (!failed) failed = std::current_exception();
            failing.store(true);
        }
        return true;
    };
    save::StreamHash hash;
    {
        struct Finish {
            Helpers& helpers;
            ~Finish() { helpers.finish(); }
        };
        const std::size_t helping = helpers.start(threads - 1, help);
        const Finish finish{helpers};
        // With few helpers this thread folds beside them while they are behind; with enough, it
        // keeps to the hash, which all wait for, and folds only a task that none has claimed.
        const bool fold_ahead = helping + 1 < kHashOnlyFrom;
        for (std::size_t t = 0; t < n; ++t) {
            const Fold* f = &folds[1 + t % buffers];
            auto late = std::chrono::steady_clock::now() + late_after;
            while (!done[t].load(std::memory_order_acquire)) {
                std::size_t claim = next.load();
                const bool may = claim < n && claim < t + buffers &&
                                 (claim < buffers || done[claim - buffers].load(std::memory_order_acquire)) &&
                                 (fold_ahead || claim == t);
                if (may) {
                    if (!next.compare_exchange_strong(claim, claim + 1)) continue;
                    fold_task(claim);
                    late = std::chrono::steady_clock::now() + late_after;
                } else if (std::chrono::steady_clock::now() < late) {
                    std::this_thread::yield();
                } else {
                    if (fold_again(t)) f = &folds.front();
                    break;
                }
            }
            if (!failing.load()) hash.add(*f);
            hashed.store(t + 1, std::memory_order_release);
        }
    }
    if (failed) std::rethrow_exception(failed);
    return hash.value();
}

}  // namespace

struct PlayDigestBuffers::Kept {
    std::vector<Piece> pieces;
    std::vector<const void*> elements;
    std::vector<Task> tasks;
    std::vector<Fold> folds;
    // What each piece folded last time, to share the next digest out by.
    std::vector<std::size_t> sizes;
    // How long the last digest shared out took, and the last on one thread (0: none yet). On a
    // machine whose cores are all busy, helpers wake late and hold up the hash, and one thread is
    // quicker: the quicker way is taken, and the other tried again after `probe_after` digests,
    // twice as many each time it loses.
    std::chrono::steady_clock::duration shared{}, alone{};
    unsigned digests = 0;
    unsigned probe_after = kProbe;
    Helpers helpers;
};

PlayDigestBuffers::PlayDigestBuffers() : kept_(std::make_unique<Kept>()) {}
PlayDigestBuffers::~PlayDigestBuffers() = default;
PlayDigestBuffers::PlayDigestBuffers(PlayDigestBuffers&&) noexcept = default;
PlayDigestBuffers& PlayDigestBuffers::operator=(PlayDigestBuffers&&) noexcept = default;

std::uint64_t digest_play(const Play& play, PlayDigestBuffers& buffers) {
    if (!buffers.kept_) buffers.kept_ = std::make_unique<PlayDigestBuffers::Kept>();
    PlayDigestBuffers::Kept& kept = *buffers.kept_;
    kept.pieces.clear();
    kept.elements.clear();
    Cut cut{kept.pieces, kept.elements, buffers.list_piece};
    visit_saved_fields(play, [&](std::size_t, const auto& member) { add_pieces(cut, member); });
    // Pieces side by side make a task of about task_bytes, by what they folded last time; a world
    // of another shape, or the first, folds here, a piece a task, and gives the sizes for the next.
    kept.tasks.clear();
    std::size_t total = 0;
    if (kept.sizes.size() == kept.pieces.size()) {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < kept.pieces.size(); ++i) {
            if (kept.tasks.empty() || bytes >= buffers.task_bytes) {
                kept.tasks.push_back({i, i});
                bytes = 0;
            }
            ++kept.tasks.back().end;
            bytes += kept.sizes[i];
            total += kept.sizes[i];
        }
    } else {
        for (std::size_t i = 0; i < kept.pieces.size(); ++i) kept.tasks.push_back({i, i + 1});
    }
    const unsigned most =
        std::min(std::max(1u, std::thread::hardware_concurrency()), std::max(1u, buffers.most_threads));
    const bool timed = total >= buffers.share_from && most > 1;
    bool share = false, probe = false;
    if (timed) {
        const bool sharing_pays = kept.alone == kept.alone.zero() || kept.shared <= kept.alone;
        probe = ++kept.digests >= kept.probe_after;
        if (probe) kept.digests = 0;
        share = sharing_pays != probe;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t value = fold_and_hash(kept.pieces, kept.elements.data(), kept.tasks, kept.folds, kept.sizes,
                                              share ? most : 1, buffers.late, kept.helpers);
    if (timed) {
        const bool sharing_paid = kept.alone == kept.alone.zero() || kept.shared <= kept.alone;
        (share ? kept.shared : kept.alone) = std::chrono::steady_clock::now() - start;
        const bool sharing_pays = kept.alone == kept.alone.zero() || kept.shared <= kept.alone;
        if (probe) kept.probe_after = sharing_pays == sharing_paid ? std::min(2 * kept.probe_after, kMostProbe) : kProbe;
    }
    kept.pieces.clear();
    kept.elements.clear();
    return value;
}

std::uint64_t digest_play(const Play& play) {
    PlayDigestBuffers buffers;
    return digest_play(play, buffers);
}

std::vector<std::pair<std::size_t, std::uint64_t>> play_field_digests(const Play& play) {
    std::vector<std::pair<std::size_t, std::uint64_t>> out;
    Fold fold;
    visit_saved_fields(play, [&](std::size_t index, const auto& member) {
        fold.clear();
        fold_any(fold, member);
        save::StreamHash hash;
        hash.add(fold);
        out.emplace_back(index, hash.value());
    });
    return out;
}

}  // namespace halvore::world

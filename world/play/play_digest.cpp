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
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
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
        fold.word(value.size());
        for (const auto& item : value) fold_any(fold, item);
    } else {
        for_each_member(value, [&](const auto& member) { fold_any(fold, member); });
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
// A life's settled mark is the life step's own shortcut, rebuilt after a load.
void fold_by_hand(Fold& fold, const sim::Life& life) {
    fold_saved_members(fold, life, members(life.settled), nothing_after);
}
// So is a target's kept life total, the periodic step's.
void fold_by_hand(Fold& fold, const sim::Target& target) {
    fold_saved_members(fold, target, members(target.life_memo), nothing_after);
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
// takes them in order. A piece is a whole field, or a run of a long list's elements (the first
// with the list's count), or a member of the two records that hold most of the world's bytes.

using Piece = std::function<void(Fold&)>;

template <class T>
inline constexpr bool split_by_members = std::is_same_v<T, Battle> || std::is_same_v<T, sim::Combat>;
template <class T>
inline constexpr bool split_by_elements = false;
// Lists that fold as their count and each element's fold (fold_any's range case).
template <class E, class A>
inline constexpr bool split_by_elements<std::vector<E, A>> =
    std::is_class_v<E> && !save::folds_as_words<Fold, std::vector<E, A>>;

template <class T>
void add_pieces(std::vector<Piece>& pieces, const T& value, std::size_t list_piece) {
    if constexpr (split_by_members<T>) {
        // As fold_any folds them: member by member.
        static_assert(!save::Record<T> && !save::Enumeration<T> && !requires(Fold& f) { fold_by_hand(f, value); });
        for_each_member(value, [&](const auto& member) { add_pieces(pieces, member, list_piece); });
    } else if constexpr (split_by_elements<T>) {
        if (value.size() <= list_piece) {
            pieces.emplace_back([&value](Fold& f) { fold_any(f, value); });
            return;
        }
        for (std::size_t from = 0; from < value.size(); from += list_piece) {
            const std::size_t to = std::min(value.size(), from + list_piece);
            pieces.emplace_back([&value, from, to](Fold& f) {
                if (from == 0) f.word(value.size());
                for (std::size_t i = from; i < to; ++i) fold_any(f, value[i]);
            });
        }
    } else {
        pieces.emplace_back([&value](Fold& f) { fold_any(f, value); });
    }
}

// One thread folds every piece into one small buffer, hashed whenever it fills.
std::uint64_t fold_here(const std::vector<Piece>& pieces, std::vector<Fold>& folds, std::vector<std::size_t>& sizes) {
    if (folds.empty()) folds.resize(1);
    // The first buffer, kept for this: the others grow to what a task folds.
    Fold& fold = folds.front();
    sizes.assign(pieces.size(), 0);
    save::StreamHash hash;
    fold.clear();
    fold.hand_to(&hash);
    try {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::size_t before = fold.folded();
            pieces[i](fold);
            sizes[i] = fold.folded() - before;
        }
    } catch (...) {
        fold.hand_to(nullptr);
        throw;
    }
    fold.hand_to(nullptr);
    hash.add(fold);
    return hash.value();
}

// Runs of pieces, each folded into one buffer by one thread: pieces [begin, end).
struct Task {
    std::size_t begin, end;
};

// Folds the tasks on up to `threads` threads, this one among them, and hashes them here in order
// as they are done; `sizes` gets what each piece folded. A task takes a buffer before it is
// claimed, and gives it back once hashed: a few buffers, still in the caches, serve the whole
// world, and the tasks claimed first always have theirs. Without threads to be had, this one
// folds them all.
std::uint64_t fold_and_hash(const std::vector<Piece>& pieces, const std::vector<Task>& tasks, std::vector<Fold>& folds,
                            std::vector<std::size_t>& sizes, unsigned threads) {
    const std::size_t n = tasks.size();
    if (threads <= 1) return fold_here(pieces, folds, sizes);
    if (folds.size() < 2 * threads + 1) folds.resize(2 * threads + 1);
    sizes.assign(pieces.size(), 0);
    std::mutex m;  // guards all below
    std::condition_variable task_done, fold_free;
    std::vector<Fold*> free;
    for (std::size_t k = 1; k < folds.size(); ++k) free.push_back(&folds[k]);
    std::vector<Fold*> folded(n, nullptr);
    std::size_t next = 0;
    std::exception_ptr failed;
    // Claims the next task and folds it into a free buffer, the lock not held.
    const auto fold_next = [&](std::unique_lock<std::mutex>& lock) {
        const Task task = tasks[next];
        Fold* f = free.back();
        free.pop_back();
        const std::size_t at = next++;
        lock.unlock();
        std::exception_ptr fault;
        try {
            f->clear();
            for (std::size_t i = task.begin; i < task.end; ++i) {
                const std::size_t before = f->size();
                pieces[i](*f);
                sizes[i] = f->size() - before;
            }
        } catch (...) {
            fault = std::current_exception();
        }
        lock.lock();
        if (fault && !failed) failed = fault;
        folded[at] = f;
        task_done.notify_one();
    };
    // The caller's save tables, which the codecs of some fields fold through.
    const save::SaveTables tables = save::current_save_tables();
    const auto help = [&] {
        const save::SaveTablesOnThread on(tables);
        std::unique_lock lock(m);
        while (true) {
            fold_free.wait(lock, [&] { return next >= n || !free.empty(); });
            if (next >= n) break;
            fold_next(lock);
        }
        // Every task is claimed: whoever waits for a buffer waits no more.
        fold_free.notify_all();
    };
    save::StreamHash hash;
    {
        std::vector<std::jthread> helpers;
        try {
            for (unsigned k = 1; k < threads; ++k) helpers.emplace_back(help);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one share the tasks.
        }
        std::unique_lock lock(m);
        for (std::size_t t = 0; t < n; ++t) {
            while (!folded[t]) {
                if (next < n && !free.empty()) fold_next(lock);
                else task_done.wait(lock);
            }
            Fold* f = folded[t];
            if (!failed) {
                lock.unlock();
                hash.add(*f);
                lock.lock();
            }
            free.push_back(f);
            fold_free.notify_one();
        }
    }
    if (failed) std::rethrow_exception(failed);
    return hash.value();
}

}  // namespace

struct PlayDigestBuffers::Kept {
    std::vector<Piece> pieces;
    std::vector<Task> tasks;
    std::vector<Fold> folds;
    // What each piece folded last time, to share the next digest out by.
    std::vector<std::size_t> sizes;
    // How long the last digest shared out took, and the last on one thread (0: none yet). On a
    // machine whose cores are all busy, helpers start late and hold up the join, and one thread
    // is quicker: the quicker way is taken, the other tried again every kProbe digests.
    std::chrono::steady_clock::duration shared{}, alone{};
    unsigned digests = 0;
};

constexpr unsigned kProbe = 8;

PlayDigestBuffers::PlayDigestBuffers() : kept_(std::make_unique<Kept>()) {}
PlayDigestBuffers::~PlayDigestBuffers() = default;
PlayDigestBuffers::PlayDigestBuffers(PlayDigestBuffers&&) noexcept = default;
PlayDigestBuffers& PlayDigestBuffers::operator=(PlayDigestBuffers&&) noexcept = default;

std::uint64_t digest_play(const Play& play, PlayDigestBuffers& buffers) {
    if (!buffers.kept_) buffers.kept_ = std::make_unique<PlayDigestBuffers::Kept>();
    PlayDigestBuffers::Kept& kept = *buffers.kept_;
    kept.pieces.clear();
    const std::size_t list_piece = std::max<std::size_t>(buffers.list_piece, 1);
    visit_saved_fields(play, [&](std::size_t, const auto& member) { add_pieces(kept.pieces, member, list_piece); });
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
    bool share = false;
    if (total >= buffers.share_from && most > 1) {
        const bool sharing_pays = kept.alone == kept.alone.zero() || kept.shared <= kept.alone;
        share = sharing_pays != (++kept.digests % kProbe == 0);
    }
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t value = fold_and_hash(kept.pieces, kept.tasks, kept.folds, kept.sizes, share ? most : 1);
    if (total >= buffers.share_from) (share ? kept.shared : kept.alone) = std::chrono::steady_clock::now() - start;
    kept.pieces.clear();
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

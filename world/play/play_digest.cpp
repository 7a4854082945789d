// Fields whose records exist fold through the save's own descriptions (save::fold_value); the
// rest fold here by their members, in declaration order, until their records land: numbers by
// value and floats by their bits as the save's fold does, lists and maps by count and elements
// (hash maps in key order), optionals and variants by presence or alternative first. Shared
// read-only data (meshes and the like) is the mission's, not the world's: only whether it is
// there folds.
#include "world/play/play_digest.hpp"

#include <concepts>
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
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

// The world is folded a block at a time: its digest is its own, not a record digest.
using Fold = save::BlockFold;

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
// runtime queues, navigation and interiors: `visit(index, fold_member)`.
template <class Visit>
void visit_saved_fields(const Play& p, const Visit& visit) {
    const auto unsaved =
        members(p.ground, p.assembly, p.materials, p.sound_cues, p.voice_cues, p.navigation, p.walk_interiors);
    std::size_t index = 0;
    for_each_member(p, [&](const auto& member) {
        if (!unsaved(&member)) visit(index, [&](Fold& f) { fold_any(f, member); });
        ++index;
    });
}

}  // namespace

std::uint64_t digest_play(const Play& play) {
    Fold fold;
    visit_saved_fields(play, [&](std::size_t, const auto& fold_member) { fold_member(fold); });
    return fold.value();
}

std::vector<std::pair<std::size_t, std::uint64_t>> play_field_digests(const Play& play) {
    std::vector<std::pair<std::size_t, std::uint64_t>> out;
    visit_saved_fields(play, [&](std::size_t index, const auto& fold_member) {
        Fold fold;
        fold_member(fold);
        out.emplace_back(index, fold.value());
    });
    return out;
}

}  // namespace halvore::world

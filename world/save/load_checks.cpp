/*
 * Checks a decoded save in separate passes, each giving none or one line of text for the first
 * thing wrong. The value pass goes down through Play or Grounds by the same field lists that
 * saving uses, choosing at compile time what to test for each type. A fault is stored in a Walk at
 * the bottom, and every caller on the way up adds its own step before passing on false. The other
 * passes compare names, clans, objects and machine parts with fixed rules, the mission's shape or
 * the install's objects.
 */
#include "world/save/load_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <type_traits>
#include <variant>

#include "formats/objects.hpp"
#include "world/save/digest.hpp"
#include "world/save/play_record.hpp"

namespace halvore::world::save {
namespace {

// ---- The walk over the saved form: the descriptions the writer uses ----
//
// Each step gives true while all is well; the first fault is kept in the walk, and the steps it
// passes through on the way back up add their names to its trail, so the good path costs nothing.

struct Walk {
    // Starts with a space, since walk_text sets it straight after the path.
    std::string fault;
    std::vector<std::string> trail;  // innermost first
};

// Out of line, so that each of the many steps of the walk stays a few calls.
[[gnu::noinline]] bool fault_at(Walk& w, std::string text) {
    // Giving false lets a check record its fault and fail in one return statement.
    w.fault = std::move(text);
    return false;
}
[[gnu::noinline]] bool through(Walk& w, std::string_view name) {
    w.trail.emplace_back(name);
    return false;
}
[[gnu::noinline]] bool through(Walk& w, std::size_t index) {
    // The brackets also tell walk_text to put no dot before this step.
    w.trail.push_back("[" + std::to_string(index) + "]");
    return false;
}
// Each check's good case is a comparison where it is made; its fault is put together out of line.
[[gnu::noinline]] bool too_many(Walk& w, std::size_t count) {
    return fault_at(w, " holds " + std::to_string(count) + " entries, beyond the " + std::to_string(max_saved_list) +
                           " a saved list may hold");
}
[[gnu::always_inline]] inline bool within_count(Walk& w, std::size_t count) {
    // The bound itself passes: 65536 entries are accepted and 65537 are not.
    if (count <= max_saved_list) [[likely]] return true;
    return too_many(w, count);
}
[[gnu::noinline]] bool not_finite(Walk& w, float value) {
    return fault_at(w, std::isnan(value) ? " is not a number" : " is infinite");
}
[[gnu::always_inline]] inline bool finite_single(Walk& w, float value) {
    if (std::isfinite(value)) [[likely]] return true;
    return not_finite(w, value);
}
[[gnu::noinline]] bool not_a_number(Walk& w) { return fault_at(w, " is not a number"); }
[[gnu::always_inline]] inline bool number_double(Walk& w, double value) {
    // Only NaN fails here; an infinite double passes, unlike an infinite float.
    if (!std::isnan(value)) [[likely]] return true;
    return not_a_number(w);
}
[[gnu::noinline]] bool too_long(Walk& w, const std::string& value) {
    return fault_at(w, " is a text of " + std::to_string(value.size()) + " bytes, beyond the " +
                           std::to_string(max_saved_text) + " a saved text may hold");
}
[[gnu::always_inline]] inline bool within_text(Walk& w, const std::string& value) {
    if (value.size() <= max_saved_text) [[likely]] return true;
    return too_long(w, value);
}
std::string walk_text(const Walk& w) {
    std::string path;
    // The trail was filled from the inside out, so it is read backwards. Steps "record", "[2]",
    // "parts", "robot" with the fault " is too big" give "robot.parts[2].record is too big".
    for (auto it = w.trail.rbegin(); it != w.trail.rend(); ++it) {
        if (!path.empty() && it->front() != '[') path += '.';
        path += *it;
    }
    return path + w.fault;
}

template <class T>
inline constexpr bool is_deque = false;
template <class T>
inline constexpr bool is_deque<std::deque<T>> = true;

// Declared ahead of its body because the helpers below call it for what they hold, and it calls
// them in turn.
template <class T>
bool walk(Walk& w, const T& value);

template <class Items>
bool walk_items(Walk& w, const Items& items) {
    // The count is tested before any item is visited, so an overlong list costs one comparison.
    if (!within_count(w, items.size())) return false;
    std::size_t i = 0;
    for (const auto& item : items) {
        if (!walk(w, item)) return through(w, i);
        ++i;
    }
    return true;
}

// Chooses by the field's codec and not by its type alone, since the codec decides what is saved.
// With the type's usual codec the member is walked as it is; with a SavedThrough codec it is first
// converted, and the converted value is walked. That value may be a temporary, which is fine
// because a Walk keeps only its own strings.
template <class C, class M>
bool walk_member(Walk& w, const M& member) {
    if constexpr (std::is_same_v<C, Codec<M>>) return walk(w, member);
    else if constexpr (SavedThrough<C>::value) return walk(w, SavedAs<typename SavedThrough<C>::saved, M>::to(member));
    else return true;  // a codec of its own: a reference or a piece taken from the mission
}

template <class T, std::size_t I>
bool walk_field(Walk& w, const T& value) {
    using F = FieldsOf<T>;
    if (walk_member<typename F::template field_t<I>::codec>(w, value.*(std::get<I>(F::list).member))) return true;
    return through(w, F::names[I]);
}

template <class T>
bool walk_fields(Walk& w, const T& value) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // The fold stops at the first field that fails, so the walk keeps a single fault and a
        // single path. A record without fields passes.
        return (walk_field<T, I>(w, value) && ...);
    }(std::make_index_sequence<FieldsOf<T>::count>{});
}

// The branches are tried in order and the first match decides: a string meets the text bound
// before the list branch is considered. Nothing remembers what was visited, so a value shared by
// two holders is walked once for each.
template <class T>
bool walk(Walk& w, const T& value) {
    if constexpr (std::is_same_v<T, float>) {
        return finite_single(w, value);
    } else if constexpr (std::is_same_v<T, double>) {
        return number_double(w, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return within_text(w, value);
    } else if constexpr (is_optional<T> || is_shared<T>) {
        // An empty optional or a null shared pointer has nothing to check and passes.
        return !value || walk(w, *value);
    } else if constexpr (is_box<T>) {
        // A box is followed without a test for null, so it must hold a value.
        return walk(w, *value);
    } else if constexpr (is_sequence_like<T> || is_deque<T> || is_array_like<T>) {
        // Any integer is acceptable as an element, so a list of bytes or ids is judged by its
        // length alone and its elements are not visited.
        if constexpr (std::is_arithmetic_v<typename T::value_type> && !std::is_floating_point_v<typename T::value_type>)
            return within_count(w, value.size());
        else return walk_items(w, value);
    } else if constexpr (is_map_like<T>) {
        if (!within_count(w, value.size())) return false;
        std::size_t i = 0;
        for (const auto& [key, item] : value) {
            // The step is the entry's place in iteration order, not its key, and a fault in the
            // key reads the same as one in the item.
            if (!walk(w, key) || !walk(w, item)) return through(w, i);
            ++i;
        }
        return true;
    } else if constexpr (is_glm_vector<T>) {
        for (int i = 0; i < value.length(); ++i)
            if (!walk(w, value[i])) return through(w, static_cast<std::size_t>(i));
        return true;
    } else if constexpr (is_tuple_like<T>) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            // through gives false, so the first bad element both adds its index and ends the fold.
            return ((walk(w, std::get<I>(value)) || through(w, I)) && ...);
        }(std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (Record<T>) {
        return walk_fields(w, value);
    } else if constexpr (Enumeration<T>) {
        return std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                // A newtype adds no step of its own, so a fault in its payload is reported under
                // the field that holds the enumeration. A unit variant has nothing to walk.
                if constexpr (A::shape == Shape::Newtype) return walk(w, a.value);
                else if constexpr (A::shape != Shape::Unit) return walk_fields(w, a);
                else return true;
            },
            static_cast<const variant_of<T>&>(value));
    } else {
        // Integers, texts of a fixed kind, and the variants of sim/ and world/ written by a codec
        // of their own: their numbers are those of small records, checked where they are records.
        return true;
    }
}

// Gives the number of fields when no field has the name; walk_play's static_assert turns that into
// a build error, so renaming "battle" or "robots" cannot quietly drop them from the threads.
constexpr std::size_t play_field_at(std::string_view name) {
    for (std::size_t i = 0; i < FieldsOf<Play>::names.size(); ++i)
        if (FieldsOf<Play>::names[i] == name) return i;
    return FieldsOf<Play>::names.size();
}

// Play's fields walked as walk_fields walks them, its two largest (the battle and the robots, the
// bulk of the walk) each on a thread of its own beside the rest. Every field is walked to its end,
// and the fault kept is that of the first field in order that has one, as one walk finds.
bool walk_play(Walk& w, const Play& play) {
    constexpr std::size_t count = FieldsOf<Play>::count;
    constexpr std::array<std::size_t, 2> aside{play_field_at("battle"), play_field_at("robots")};
    static_assert(aside[0] < count && aside[1] < count);
    // Each field gets its own Walk and its own bool, so the threads write to no common object and
    // need no lock. The bools are separate array elements, not packed bits, which is what makes
    // setting them at the same time free of a race.
    std::array<Walk, count> walks;
    std::array<bool, count> good{};
    const auto field = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        good[I] = walk_field<Play, I>(walks[I], play);
    };
    // Declared after walks and good, so it is destroyed before them. Should a walk on this thread
    // throw, the futures' destructors wait for tasks already running while the arrays those tasks
    // write to still exist.
    std::array<std::future<void>, aside.size()> beside;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        const auto start = [&]<std::size_t A>(std::integral_constant<std::size_t, A>) {
            // With both policies allowed, the library may put the work off instead of starting a
            // thread; it then runs on this thread inside get().
            beside[A] = std::async(std::launch::async | std::launch::deferred,
                                   [&] { field(std::integral_constant<std::size_t, aside[A]>{}); });
        };
        (start(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<aside.size()>{});
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I == aside[0] || I == aside[1] ? void() : field(std::integral_constant<std::size_t, I>{})), ...);
    }(std::make_index_sequence<count>{});
    // Must come before good is read: it waits for both tasks, runs any that was deferred, and
    // rethrows what a task threw.
    for (auto& f : beside) f.get();
    for (std::size_t i = 0; i < count; ++i) {
        if (good[i]) continue;
        // Only this field's Walk is kept, so faults in later fields are dropped whichever thread
        // finished first.
        w = std::move(walks[i]);
        return false;
    }
    return true;
}

// The piece is compared whole, so "a..b" passes while ".." does not.
bool plain_piece(std::string_view piece) { return !piece.empty() && piece != "." && piece != ".."; }

}  // namespace

bool is_plain_name(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second. Either way only ASCII from space to '~' is left.
    for (const char c : name)
        if (c < 0x20 || c > 0x7e || c == ':') return false;
    // Takes one piece per turn. "a/b" gives "a", then "b"; "/a" fails on the empty piece before
    // its separator, and "a/" on the empty one after it. In that last case start equals the size,
    // which substr accepts and answers with an empty view.
    for (std::size_t start = 0;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        if (!plain_piece(name.substr(start, end == std::string_view::npos ? end : end - start))) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Looks at names only: the bytes of a unit definition are not examined here. The line does not
// quote the bad name.
std::optional<std::string> check_named(const Named& named) {
    for (const auto& [library, member] : named.meshes)
        if (!is_plain_name(library) || !is_plain_name(member)) return "a mesh is named by no plain name";
    for (const auto& name : named.effects)
        if (!is_plain_name(name)) return "an effect is named by no plain name";
    for (const auto& [key, bytes] : named.units)
        if (!is_plain_name(key)) return "a unit definition is named by no plain name";
    return std::nullopt;
}

MissionShape mission_shape(const Play& mission) {
    MissionShape shape{
        .objects = mission.units.size(), .paths = {}, .clans = {}, .progression = mission.progression.has_value()};
    const auto& paths = mission.commander.paths;
    // Clipped to the shorter of the two counts, as there may be fewer paths than units. The
    // strings are copied, so the shape does not depend on the mission staying alive.
    shape.paths.assign(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), shape.objects)));
    for (const formats::Clan& clan : mission.clans) shape.clans.emplace_back(clan.name, clan.ai_script);
    return shape;
}

std::optional<std::string> check_against_mission(const Play& loaded, const MissionShape& mission) {
    const auto another = [](std::string what) {
        return std::move(what) + " is not the mission's: the save is another mission's world";
    };
    // The counts must agree before the loop, which indexes both lists by the mission's count.
    // Clans are then compared place by place, so the same clans in another order are refused.
    if (loaded.clans.size() != mission.clans.size())
        return another("its list of " + std::to_string(loaded.clans.size()) + " clans");
    for (std::size_t i = 0; i < mission.clans.size(); ++i)
        if (loaded.clans[i].name != mission.clans[i].first || loaded.clans[i].ai_script != mission.clans[i].second)
            return another("clan " + std::to_string(i));
    // Has to come before the subtraction below: the sizes are unsigned, so 90 loaded objects less
    // a mission's 100 would wrap to a huge number and be reported as too many made.
    if (loaded.units.size() < mission.objects)
        return "it holds " + std::to_string(loaded.units.size()) + " objects, fewer than the mission's " +
               std::to_string(mission.objects);
    // With a mission of 100 objects, a save of up to 65636 passes.
    if (loaded.units.size() - mission.objects > max_made_objects)
        return "it made " + std::to_string(loaded.units.size() - mission.objects) + " objects, beyond the " +
               std::to_string(max_made_objects) + " play can make";
    const auto& paths = loaded.commander.paths;
    for (std::size_t i = 0; i < mission.paths.size(); ++i)
        if (i >= paths.size() || paths[i] != mission.paths[i])
            return another("object " + std::to_string(i));
    // Asked one way only: progress in a save whose mission has none is let through.
    if (mission.progression && !loaded.progression) return "it has lost the mission's progress";
    return std::nullopt;
}

std::optional<std::string> check_saved_values(const Play& loaded) {
    Walk w;
    // The prefix and the path make one sentence, such as "the saved clans holds 70000 entries" and
    // so on.
    if (!walk_play(w, loaded)) return "the saved " + walk_text(w);
    return std::nullopt;
}

std::optional<std::string> check_saved_values(const Grounds& grounds) {
    Walk w;
    if (!walk(w, grounds)) return "the saved ground's " + walk_text(w);
    return std::nullopt;
}

std::optional<std::string> check_part_names(const Play& loaded) {
    const auto& objects = loaded.assembly.objects;
    // Without the install's objects there is nothing to look parts up in, so no part is checked
    // and the result is none.
    if (!objects) return std::nullopt;
    const auto check = [&](const Robot& robot, std::string_view what) -> std::optional<std::string> {
        // A part with an empty record names no object and is passed over.
        for (const RobotPart& part : robot.parts)
            if (!part.record.empty() && !formats::find_object(*objects, part.record))
                return std::string(what) + " has a part " + part.record + " that is no object of the install's";
        return std::nullopt;
    };
    if (auto bad = check(loaded.hero.robot, "the hero's machine")) return bad;
    // Robots and emplacements go through the same check, after the hero's machine; the id in the
    // line tells which machine it was.
    for (const auto* list : {&loaded.robots, &loaded.emplacements})
        for (const auto& [id, robot] : *list)
            if (auto bad = check(robot, "machine " + std::to_string(id))) return bad;
    return std::nullopt;
}

}  // namespace halvore::world::save

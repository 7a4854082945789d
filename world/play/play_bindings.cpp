/*
 * Searches the base, extra and user key bindings, one matching row at a time. The lookups share
 * the loop in next_row and differ in their test and in the lists they cover. The caller owns the
 * ListWalk and passes it again to get the next match, until null comes back. The rows returned
 * point into the bindings, so the lists must not change during a walk.
 */
#include "world/play/play_bindings.hpp"

#include <vector>

namespace halvore::world {
namespace {

using keys::KeyBinding;
using keys::KeyBindings;
using keys::kNoKey;

// The walks number the lists in this order.
constexpr std::size_t kBase = 0, kExtra = 1, kUser = 2, kLists = 3;

// Any number from 2 up gives the user list, so callers keep `list` below kLists.
const std::vector<KeyBinding>& row_list(const KeyBindings& bindings, std::size_t list) {
    switch (list) {
        case kBase: return bindings.base;
        case kExtra: return bindings.extra;
        default: return bindings.user;
    }
}

// The next row from `walk` on, in the lists below `end`, that `keep` takes (given its list); the
// walk then stands just after it, or at the end.
template <class Keep>
const KeyBinding* next_row(const KeyBindings& bindings, ListWalk& walk, std::size_t end, Keep keep) {
    // The index goes back to 0 with each new list; otherwise the first rows of the next one would
    // be skipped.
    for (; walk.list < end; ++walk.list, walk.index = 0) {
        const auto& rows = row_list(bindings, walk.list);
        while (walk.index < rows.size()) {
            // The index moves on before the test, so a match is not found again by the next call.
            const auto& row = rows[walk.index++];
            if (keep(walk.list, row)) return &row;
        }
    }
    return nullptr;
}

bool odd_page(const KeyBinding& row) {
    // A command without a row counts as not odd.
    const auto* command = keys::command_row(row.command);
    return command && (static_cast<std::uint8_t>(command->page) & 1u) != 0;
}

}  // namespace

const KeyBinding* find_command_name(const KeyBindings& bindings, std::string_view command, ListWalk& walk) {
    // Ending at kUser leaves the user's own rows out.
    return next_row(bindings, walk, kUser, [&](std::size_t, const KeyBinding& row) {
        return row.command == command && keys::binding_live(bindings, row);
    });
}

const KeyBinding* find_clashing_binding(const KeyBindings& bindings, const KeyBinding& row, ListWalk& walk) {
    return next_row(bindings, walk, kUser, [&](std::size_t, const KeyBinding& other) {
        return keys::bindings_clash(other, row) && keys::binding_live(bindings, other);
    });
}

const KeyBinding* find_fitting_binding(const KeyBindings& bindings, std::string_view command,
                                       std::span<const KeyBinding> listed, bool with_base, ListWalk& walk) {
    // Jumps over the base list only while the walk is still in it, so a resumed walk is not sent
    // back.
    if (!with_base && walk.list == kBase) walk = {kExtra, 0};
    return next_row(bindings, walk, kLists, [&](std::size_t, const KeyBinding& row) {
        return keep_user_binding_for(command, true, row, listed, bindings).has_value();
    });
}

std::optional<KeyBinding> keep_new_page_binding(const KeyBindings& bindings, const KeyBinding& candidate) {
    if (!keys::binding_live(bindings, candidate) || candidate.hold == kNoKey || !odd_page(candidate))
        return std::nullopt;
    return candidate;
}

const KeyBinding* pilot_binding_rows(const KeyBindings& bindings, ListWalk& walk) {
    return next_row(bindings, walk, kLists, [&](std::size_t list, const KeyBinding& row) {
        if (list != kUser) return keep_new_page_binding(bindings, row).has_value();
        // User rows need a key and a hold here, but are not tested for being live.
        return row.hold != kNoKey && row.key != kNoKey && odd_page(row);
    });
}

DefaultMatch binding_matches_default(DefaultMatchState& state, std::string_view command, const KeyBinding& candidate) {
    if (candidate.command != command) return DefaultMatch::GoOn;
    // With count 0 and limit 1, the command's first row is compared and its second gives
    // LimitReached.
    if (state.count == state.limit) return DefaultMatch::LimitReached;
    state.count = 1;
    return candidate == state.remembered ? DefaultMatch::GoOn : DefaultMatch::Differs;
}

DefaultMatch bindings_match_default(const KeyBindings& bindings, std::string_view command, DefaultMatchState& state) {
    auto verdict = DefaultMatch::GoOn;
    ListWalk walk;
    // The row found is ignored: the test stores the verdict, and returning true only stops the
    // walk. With no row for the command the verdict stays GoOn.
    next_row(bindings, walk, kLists, [&](std::size_t list, const KeyBinding& row) {
        if (row.command != command) return false;
        if (list == kUser ? row.key == kNoKey : !keys::binding_live(bindings, row)) return false;
        verdict = binding_matches_default(state, command, row);
        return verdict != DefaultMatch::GoOn;
    });
    return verdict;
}

}  // namespace halvore::world

#pragma once
// The world's filters over key-binding rows. The walks go over `base`, then `extra`, then `user`
// of a KeyBindings and yield one row a call, resuming after it on the next; the rules they apply to
// one row are given on their own as well, for the callers that fold over rows themselves.
//
// A row of `base` or `extra` counts only while it is live: no user row names its command or
// clashes with it (`binding_live`).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "world/keys/bindings.hpp"
#include "world/play/play_queries.hpp"

namespace halvore::world {

// The live rows of `base`, then `extra`, whose command is `command`.
const keys::KeyBinding* find_command_name(const keys::KeyBindings& bindings, std::string_view command,
                                          ListWalk& walk);

// The live rows of `base`, then `extra`, that clash with `row`.
const keys::KeyBinding* find_clashing_binding(const keys::KeyBindings& bindings, const keys::KeyBinding& row,
                                              ListWalk& walk);

// The target when the candidate is a row of `command` with a key, equal to none of `listed`, that
// `binding_fits` accepts; else none.
template <class Target>
std::optional<Target> keep_user_binding_for(std::string_view command, Target target, const keys::KeyBinding& candidate,
                                            std::span<const keys::KeyBinding> listed,
                                            const keys::KeyBindings& bindings) {
    if (candidate.command != command || candidate.key == keys::kNoKey) return std::nullopt;
    for (const auto& row : listed)
        if (row == candidate) return std::nullopt;
    if (!keys::binding_fits(bindings, candidate)) return std::nullopt;
    return target;
}

// The rows that `keep_user_binding_for` keeps: from `base` only when `with_base`, then from `extra`
// and `user`.
const keys::KeyBinding* find_fitting_binding(const keys::KeyBindings& bindings, std::string_view command,
                                             std::span<const keys::KeyBinding> listed, bool with_base,
                                             ListWalk& walk);

// A live row held with a key, of a command on an odd page (Warbots or Miscellaneous); a command
// without a row of the command table is refused.
std::optional<keys::KeyBinding> keep_new_page_binding(const keys::KeyBindings& bindings,
                                                      const keys::KeyBinding& candidate);

// `keep_new_page_binding`'s rows of `base` and `extra`, then the rows of `user` with both keys on
// an odd page.
const keys::KeyBinding* pilot_binding_rows(const keys::KeyBindings& bindings, ListWalk& walk);

// Whether a command's bindings are exactly the remembered one, asked one row at a time. Callers
// keep and compare the verdicts as these numbers.
enum class DefaultMatch : std::uint8_t { LimitReached = 1, GoOn = 2, Differs = 254 };

struct DefaultMatchState {
    std::size_t count = 0;  // 0 until a row of the command was compared, then 1
    std::size_t limit = 1;
    keys::KeyBinding remembered;
};

DefaultMatch binding_matches_default(DefaultMatchState& state, std::string_view command,
                                     const keys::KeyBinding& candidate);

// The fold of `binding_matches_default` over the command's live rows of `base` and `extra` and its
// rows of `user` with a key, ending at the first verdict other than GoOn; GoOn when every row was
// visited.
DefaultMatch bindings_match_default(const keys::KeyBindings& bindings, std::string_view command,
                                    DefaultMatchState& state);

}  // namespace halvore::world

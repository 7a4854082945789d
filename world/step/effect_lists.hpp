#pragma once
// Short list rules of the effect bookkeeping and the step: the models the effect templates ask
// for, the switch links and component triples of a controller's active references, and the timed
// entries that fall due. (The cues of a script's results are collect_result_cues, beside the
// mission's results.)
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/control.hpp"
#include "world/play/play_fx.hpp"

namespace halvore::world {

inline constexpr std::string_view kStockGibsModel = "NE_Gibs_Stn";

// (model name, debris flag) of every emitter of every template, templates in name order: debris
// emitters (kind 10) name their model or the stock debris, kind 2 loads nothing, any other kind
// its model when it names one.
std::vector<std::pair<std::string, bool>> collect_effect_models(const Fx& fx);

struct SwitchLink {
    std::int32_t effect = 0;
    bool on = false;
    bool operator==(const SwitchLink&) const = default;
};
// Kind 18 switches its effect on, kind 19 off, in reference order; other kinds give nothing.
std::vector<SwitchLink> collect_switch_links(std::span<const formats::Reference> active);
// (kind, effect number, argument) of every reference, in order.
std::vector<std::array<std::int32_t, 3>> collect_component_words(std::span<const formats::Reference> active);

// (object id, due time in ms)
using TimedEntry = std::pair<std::uint64_t, double>;
// The entries due at `now` (due time not after it) and the rest, each in input order.
std::pair<std::vector<TimedEntry>, std::vector<TimedEntry>> take_due_entries(std::span<const TimedEntry> entries,
                                                                             double now_ms);

}  // namespace halvore::world

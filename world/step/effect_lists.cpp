/*
 * Pure list builders: each reads its input, changes nothing and returns new lists in a fixed
 * order, so equal input gives equal output.
 */
#include "world/step/effect_lists.hpp"

#include <algorithm>

namespace halvore::world {

namespace {

constexpr std::uint32_t kDebrisEmitter = 10;
constexpr std::uint32_t kNoModelEmitter = 2;
constexpr std::int32_t kSwitchOn = 18, kSwitchOff = 19;

// Does no bounds check; the callers read up to index 5, so a reference must hold at least six
// values.
std::int32_t word(const formats::Reference& r, std::size_t i) { return static_cast<std::int32_t>(r.values[i]); }

}  // namespace

std::vector<std::pair<std::string, bool>> collect_effect_models(const Fx& fx) {
    std::vector<const std::string*> names;
    for (const auto& [name, shared] : fx.templates)
        if (shared) names.push_back(&name);
    // Sorting by the names behind the pointers makes the result independent of how the template
    // container orders its keys.
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    std::vector<std::pair<std::string, bool>> out;
    for (const std::string* name : names)
        for (const formats::Emitter& e : fx.templates.at(*name)->emitters) {
            // Only the low byte picks the kind: 0x10A counts as 10, a debris emitter.
            const std::uint32_t kind = e.kind & 0xFF;
            if (kind == kNoModelEmitter) continue;
            // A nameless debris emitter still yields an entry, while other nameless emitters are
            // left out. Repeated models are not merged.
            if (kind == kDebrisEmitter) out.emplace_back(e.name.empty() ? std::string(kStockGibsModel) : e.name, true);
            else if (!e.name.empty()) out.emplace_back(e.name, false);
        }
    return out;
}

std::vector<SwitchLink> collect_switch_links(std::span<const formats::Reference> active) {
    std::vector<SwitchLink> out;
    for (const formats::Reference& r : active) {
        if (word(r, 3) == kSwitchOn) out.push_back({word(r, 4), true});
        else if (word(r, 3) == kSwitchOff) out.push_back({word(r, 4), false});
    }
    return out;
}

std::vector<std::array<std::int32_t, 3>> collect_component_words(std::span<const formats::Reference> active) {
    std::vector<std::array<std::int32_t, 3>> out;
    out.reserve(active.size());
    for (const formats::Reference& r : active) out.push_back({word(r, 3), word(r, 4), word(r, 5)});
    return out;
}

std::pair<std::vector<TimedEntry>, std::vector<TimedEntry>> take_due_entries(std::span<const TimedEntry> entries,
                                                                             double now_ms) {
    std::pair<std::vector<TimedEntry>, std::vector<TimedEntry>> out;
    // An entry due exactly at now_ms goes to the first list.
    for (const TimedEntry& e : entries) (now_ms >= e.second ? out.first : out.second).push_back(e);
    return out;
}

}  // namespace halvore::world

#include "world/bases/research.hpp"

#include <algorithm>

#include "world/play/play.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kInstitute = 0x80000400;

}  // namespace

std::optional<ResearchTree> clan_research_tree(const Research& research, std::int64_t clan) {
    const auto slot = clan_slot(research.trees.size(), clan);
    if (!slot || !research.trees[*slot]) return std::nullopt;
    const ClanTree& entry = *research.trees[*slot];
    formats::ResearchTable table;
    table.items = entry.tree;
    const std::size_t n = std::min(table.items.size(), entry.state.states.size());
    for (std::size_t i = 0; i < n; ++i) table.items[i].category = entry.state.states[i];
    // The clan's record keeps only the items, so the part list is read back from them.
    for (std::size_t i = 0; i < table.items.size(); ++i) {
        for (const std::string& part : table.items[i].parts) {
            table.part_ids.push_back(part);
            table.part_items.push_back(i);
        }
    }
    return collect_tree_items(std::move(table), research.full);
}

void register_research_centres(Play& play) {
    for (std::size_t i = 0; i < play.units.size(); ++i) {
        const Unit& u = play.units[i];
        if (u.type_word != kInstitute || u.kind != 0) continue;
        const bool known = std::any_of(play.research.centres.begin(), play.research.centres.end(),
                                       [&](const Centre& c) { return c.target == i; });
        if (known) continue;
        Centre centre;
        centre.target = i;
        play.research.centres.push_back(std::move(centre));
    }
}

void cancel_research_order(Play& play, std::size_t centre, std::size_t k) {
    if (centre >= play.research.centres.size()) return;
    Centre& c = play.research.centres[centre];
    if (k >= c.orders.size()) return;
    c.orders.erase(c.orders.begin() + static_cast<std::ptrdiff_t>(k));
    if (k != 0) return;
    c.task.reset();
    for (Site& site : play.economy.sites)
        if (site.target == c.target) {
            site.usage = 0;
            break;
        }
    play.economy.ore.insert_or_assign(c.target, OreStock{});
}

void stop_research_centre(Play& play, std::uint64_t id) {
    auto& centres = play.research.centres;
    const auto it = std::find_if(centres.begin(), centres.end(), [&](const Centre& c) { return c.target == id; });
    if (it == centres.end()) return;
    it->orders.clear();
    it->task.reset();
    for (Site& site : play.economy.sites)
        if (site.target == id) {
            site.usage = 0;
            break;
        }
    play.economy.ore.insert_or_assign(id, OreStock{});
}

}  // namespace halvore::world

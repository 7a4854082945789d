#include "world/play/play_orders.hpp"

#include <algorithm>

#include "world/play/play.hpp"
#include "world/bases/research.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {

namespace {

bool hero_lives(const Play& play) {
    const Robot& body = play.hero.robot;
    if (body.chassis_part >= play.hero.lives.size()) return true;
    const auto& life = play.hero.lives[body.chassis_part];
    return !(life && life->dead);
}

}  // namespace

std::uint64_t free_robot_slots(const Play& play, std::int64_t clan) {
    const auto slot = clan_slot(play.clans.size(), clan);
    const std::uint64_t limit = slot ? play.clans[*slot].minds : 0;
    const auto& targets = play.battle.combat.targets;
    const std::size_t n = std::min(play.units.size(), targets.size());
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Unit& u = play.units[i];
        if (u.clan != clan || !(u.type_word & kMindfulTypeBit) || !targets[i].alive) continue;
        if (std::find(play.mindless.begin(), play.mindless.end(), i) != play.mindless.end()) continue;
        ++used;
    }
    if (clan == play.player_clan && hero_lives(play)) ++used;
    if (const auto r = play.reserved.find(clan); r != play.reserved.end()) used += r->second;
    return used >= limit ? 0 : limit - used;
}

bool design_by_name_for_clan(Play& play, std::int64_t clan, std::string_view path) {
    const std::vector<std::string> components = read_unit_components(play.assembly, path);
    if (components.empty()) return false;
    const auto tree = clan_research_tree(play.research, clan);
    if (!tree) return false;
    constexpr std::uint8_t kAll = sim::kItemAvailable | sim::kItemResearched | sim::kItemEnabled;
    return std::all_of(components.begin(), components.end(), [&](const std::string& part) {
        const formats::Item* item = find_tree_item(*tree, part);
        return item && (item->category & kAll) == kAll;
    });
}

}  // namespace halvore::world

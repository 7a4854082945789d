#include "world/bases/economy.hpp"

#include <algorithm>
#include <cmath>

#include "world/play/play.hpp"
#include "world/units/profiles.hpp"

namespace halvore::world {

namespace {

// Lodes are not used up by a claim: mines standing near each other share them.
void claim_lodes(Play& play, Site& site, glm::vec3 at) {
    const bool building = std::any_of(play.construction.spheres.begin(), play.construction.spheres.end(),
                                      [&](const ConstructionSphere& s) { return s.target == site.target; });
    float sum = 0;
    for (std::size_t k = 0; k < play.construction.lodes.size(); ++k) {
        const glm::vec3 p = play.construction.lodes[k].position;
        const float dx = p.x - at.x;
        const float dy = p.y - at.y;
        if (std::sqrt(dx * dx + dy * dy) > kMineReach) continue;
        sum += play.construction.lodes[k].amount;
        if (k < play.commander.lodes.size()) play.commander.lodes[k].found = true;
    }
    if (!(sum > 0)) {
        site.mine.reset();
        return;
    }
    site.mine = Mine{sum, 0.0f};
    site.usage = site.use_power;
    site.digging = !building;
}

}  // namespace

void add_new_sites(Play& play, double now_ms) {
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        const Unit& unit = play.units[id];
        if (unit.kind != 0) continue;
        const auto has = [&](const Site& s) { return s.target == id; };
        if (std::any_of(play.economy.sites.begin(), play.economy.sites.end(), has)) continue;
        const std::string path = id < play.commander.paths.size() ? play.commander.paths[id] : std::string();
        Site& site = new_site(play.economy, play.assembly, id, unit.type_word, path, now_ms);
        if (unit.type_word == kMineWord && id < play.battle.combat.targets.size())
            claim_lodes(play, site, play.battle.combat.targets[id].position);
        for (Factory& factory : play.factories) {
            if (factory.target != id) continue;
            factory.efficiency = site.efficiency;
            factory.use_power = site.use_power;
        }
    }
}

float stock_capacity(const StockMap& map, std::uint64_t id) {
    const auto it = map.find(id);
    return it == map.end() ? 0.0f : it->second.maximum;
}

void stock_add(StockMap& map, std::uint64_t id, float x) { map[id].amount += x; }

void stock_remove(StockMap& map, std::uint64_t id, float x) { map[id].amount -= x; }

float transfer_ore_step(StockMap& map, std::uint64_t from, std::uint64_t to, float x) {
    if (map.empty()) return 0.0f;
    const auto amount = [&](std::uint64_t id) {
        const auto it = map.find(id);
        return it == map.end() ? 0.0f : it->second.amount;
    };
    const float have = amount(from);
    const float held = amount(to);
    const float cap = stock_capacity(map, to);
    float t = std::isnan(have) ? x : std::min(x, have);
    if (cap > 0) {
        const float room = cap - held;
        if (!std::isnan(room)) t = std::min(t, room);
    }
    if (!(t > 0)) return 0.0f;
    map[from].amount -= t;
    map[to].amount += t;
    return t;
}

namespace {

bool site_works(const Play& play, const Site& site) {
    const sim::Target* target = sim::target_at(play.battle.combat, site.target);
    if (!target || !target->alive || site.target >= play.units.size()) return false;
    const auto& clan = play.units[site.target].clan;
    if (!clan || *clan < 0 || static_cast<std::uint64_t>(*clan) >= play.clans.size()) return false;
    return play.clans[static_cast<std::size_t>(*clan)].kind != 3;
}

void step_takts(Play& play, double now_ms) {
    Economy& economy = play.economy;
    for (Site& site : economy.sites) {
        site.takt_due = false;
        if (site.next_takt_ms > now_ms) continue;
        economy.takt_rand = economy.takt_rand * 214013u + 2531011u;
        site.next_takt_ms = now_ms + static_cast<double>(((economy.takt_rand >> 18) & 63u) | 64u);
        site.takt_dt = static_cast<float>((now_ms - site.last_takt_ms) / 1000.0);
        site.last_takt_ms = now_ms;
        if (site_works(play, site)) site.takt_due = true;
    }
}

}  // namespace

void economy_tick(Play& play, double now_ms, float /*dt_s*/) {
    add_new_sites(play, now_ms);
    step_takts(play, now_ms);
    for (Factory& factory : play.factories)
        for (const Site& site : play.economy.sites)
            if (site.target == factory.target) {
                factory.level = site.level;
                break;
            }
}

}  // namespace halvore::world

/*
 * Runs the economy of a tick: buildings without a site get one, then takts, power steps, factory
 * levels and digging follow, and last, unless the game is paused, carriers and clan steps. Sites,
 * ore stocks and clocks in play.economy are the shared state. A power step sets a site's level,
 * the share of its base request that was met, and digging, the clan's ore balance and the
 * factories read that level. The clan step then charges batteries from the clan's producers and
 * moves ore from mines and storages to its other buildings.
 */
#include "world/bases/economy.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "sim/ops.hpp"
#include "sim/power.hpp"
#include "world/bases/transport.hpp"
#include "world/play/play.hpp"
#include "world/play/robot_view.hpp"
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
        // Height is left out of the distance, so a lode on a slope above or below the mine still
        // counts.
        if (std::sqrt(dx * dx + dy * dy) > kMineReach) continue;
        sum += play.construction.lodes[k].amount;
        // The commander's list is matched by index and may be shorter than the construction's,
        // hence the bound.
        if (k < play.commander.lodes.size()) play.commander.lodes[k].found = true;
    }
    // Written as a negation so that a NaN sum also ends without a mine.
    if (!(sum > 0)) {
        site.mine.reset();
        return;
    }
    site.mine = Mine{sum, 0.0f};
    // A mine draws its power use on top of the base request until stop_mine sets it back to 0.
    // While a construction sphere targets the building, the ore is claimed but digging does not
    // start here.
    site.usage = site.use_power;
    site.digging = !building;
}

}  // namespace

void add_new_sites(Play& play, double now_ms) {
    // Which units have a site, marked as sites come: a building's question is then one look.
    std::vector<bool> sited(play.units.size(), false);
    // Counts the sites already marked, so each call walks only those added since and the whole
    // pass stays linear.
    std::size_t marked = 0;
    const auto mark_new_sites = [&] {
        for (; marked < play.economy.sites.size(); ++marked)
            if (const std::uint64_t t = play.economy.sites[marked].target; t < sited.size()) sited[t] = true;
    };
    mark_new_sites();
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        const Unit& unit = play.units[id];
        if (unit.kind != 0 || sited[id]) continue;
        const std::string path = id < play.commander.paths.size() ? play.commander.paths[id] : std::string();
        Site& site = new_site(play.economy, play.assembly, id, unit.type_word, path, now_ms);
        mark_new_sites();
        if (unit.type_word == kMineWord && id < play.battle.combat.targets.size())
            claim_lodes(play, site, play.battle.combat.targets[id].position);
        // The copy is made only as the site is created. Later ticks refresh the factory's level in
        // economy_tick, but not these two figures.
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

// An entry made here has a maximum of 0, which transfer_ore_step reads as no limit.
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
    // With x 10, 6 in the source and a destination holding 47 of 50, the source cuts t to 6 and
    // the room of 3 cuts it to 3. A NaN amount or room sets no limit.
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
    // The sign is tested before the cast, since a negative clan would turn into a huge index.
    if (!clan || *clan < 0 || static_cast<std::uint64_t>(*clan) >= play.clans.size()) return false;
    return play.clans[static_cast<std::size_t>(*clan)].kind != 3;
}

// The repair flag comes on when repair is needed and the charge is above 0.3, stays on while the
// charge is at least 0.1 and goes off below it.
void update_repair_flag(const Play& play, Site& site) {
    const Condition c = unit_life_and_energy(play, site.target);
    const bool need = c.life < 0.9f || c.energy < 0.5f || c.low;
    // The gap between 0.3 and 0.1 keeps the flag from flickering as repair drains the battery: at
    // a charge of 0.2 a damaged building goes on repairing if it already was, but does not begin.
    // Full life alone does not switch the flag off.
    site.repairing = c.energy >= 0.1f && (c.life <= 1.0f || need) && ((c.energy > 0.3f && need) || site.repairing);
}

void step_takts(Play& play, double now_ms) {
    Economy& economy = play.economy;
    for (Site& site : economy.sites) {
        // Cleared on every tick, so it is true only in the tick where the takt falls and dig runs
        // once per takt.
        site.takt_due = false;
        if (site.next_takt_ms > now_ms) continue;
        // The state moves on only for a site that is due, in site order, so that order is part of
        // the sequence. From a state of 1 the next is 2745024; shifted by 18 it gives 10, and the
        // wait becomes 74 ms.
        economy.takt_rand = economy.takt_rand * 214013u + 2531011u;
        site.next_takt_ms = now_ms + static_cast<double>(((economy.takt_rand >> 18) & 63u) | 64u);
        site.takt_dt = static_cast<float>((now_ms - site.last_takt_ms) / 1000.0);
        // The clock moves on before the building is tested, so time spent dead or without a
        // fitting clan is not made up in one long takt later.
        site.last_takt_ms = now_ms;
        if (!site_works(play, site)) continue;
        site.takt_due = true;
        if (site.repair) update_repair_flag(play, site);
    }
}

// The health of a node of the building's first part; 1 for a node it does not hold.
float node_health(const sim::Target* target, std::optional<std::uint64_t> node) {
    if (!target || !node || target->parts.empty() || !target->parts[0].life) return 1.0f;
    const auto& nodes = target->parts[0].life->nodes;
    if (*node >= nodes.size()) return 1.0f;
    const sim::NodeLife& n = nodes[*node];
    // A node with no maximum cannot give a ratio, so its destroyed flag decides between 0 and 1.
    if (n.max > 0) return std::clamp(n.life / n.max, 0.0f, 1.0f);
    return n.destroyed ? 0.0f : 1.0f;
}

// What repair wants in one power step: x is the life to restore, o the health of the repair node,
// and active tells whether it may run at all.
struct RepairAsk {
    float x = 0;
    float o = 0;
    bool active = false;
};

// The site must have a repair unit. The wish is rate times node health times dt, capped by the
// life missing over all parts: rate 20, health 0.5 and 0.25 s ask for 2.5. Nodes above their
// maximum can make the sum negative, which counts as no damage.
RepairAsk repair_ask(const sim::Target& target, const Site& site, float dt) {
    RepairAsk ask;
    ask.active = site.repairing && !(target.life_update.critical && target.life_update.critical->on);
    ask.o = node_health(&target, site.repair->node);
    float damage = 0;
    for (const sim::Part& part : target.parts)
        if (part.life)
            for (const sim::NodeLife& n : part.life->nodes) damage += n.max - n.life;
    ask.x = std::min(site.repair->unit.rate * ask.o * dt, std::max(damage, 0.0f));
    return ask;
}

void repair_building(sim::Target& target, const RepairUnit& unit, const RepairAsk& ask, float f, float dt) {
    // The unit's running power is paid first and only the rest restores life. With cost 2, x 5,
    // power 4 and 0.25 s the request was 11; a share of 0.5 grants 5.5, less 1 leaves 4.5, and
    // 2.25 life is restored. A share too small for the running power restores nothing.
    const float w = (unit.cost * ask.x + unit.power * dt) * f - unit.power * dt;
    if (ask.o <= 0 || !ask.active || w < 0) return;
    const float amount = unit.cost != 0 ? w / unit.cost : ask.x;
    std::vector<sim::Life*> lives;
    for (sim::Part& part : target.parts)
        if (part.life) lives.push_back(&*part.life);
    sim::repair_nodes(lives, amount, true);
    sim::stir_target_lives(target);
}

Robot* emplacement_of(Play& play, std::uint64_t id) {
    for (auto& [object, robot] : play.emplacements)
        if (object == id) return &robot;
    return nullptr;
}

void power_step(Play& play, Site& site, double now_ms) {
    const double b = draw_jitter(play.economy.jitter);
    // A draw of 0.5 gives exactly 250 ms, and each 0.1 away from it shifts the step by 6.25 ms,
    // which spreads the sites over the ticks.
    site.next_power_ms = now_ms + 250.0 + (b - 0.5) * 62.5;
    const float dt = static_cast<float>((now_ms - site.last_power_ms) / 1000.0);
    site.last_power_ms = now_ms;
    sim::Target* target = sim::target_at(play.battle.combat, site.target);
    // The order of requests matters, because the fractions are read back by place: the base
    // request is first, repair second if there is one, and the guns last. The 0.01 keeps the base
    // request above 0 for a site that uses nothing.
    std::vector<float> requests{(site.usage + 0.01f) * dt};
    std::optional<RepairAsk> repair;
    if (target && site.repair && target->alive) {
        repair = repair_ask(*target, site, dt);
        const RepairUnit& u = site.repair->unit;
        // An idle repair unit still asks, for 0, so that fractions[1] stays its own.
        requests.push_back(repair->o > 0 && repair->active ? repair->x * u.cost + u.power * dt : 0.0f);
    }
    Robot* guns = emplacement_of(play, site.target);
    if (guns) {
        float sum = 0;
        for (const sim::Gun& g : guns->guns)
            if (!g.broken) sum += std::max(g.capacitor - g.charge, 0.0f) + g.power * dt;
        requests.push_back(sum);
    }
    sim::PowerSource source{site.battery.capacity, site.battery.output, site.battery.charge};
    const sim::PowerShare share = sim::share_power(source, requests, node_health(target, site.battery_node), dt);
    // The source is a working copy, so the level left in it has to be written back to the battery.
    site.battery.charge = source.level;
    site.level = share.fractions[0];
    if (repair) repair_building(*target, site.repair->unit, *repair, share.fractions[1], dt);
    if (guns) {
        const float g = share.fractions.back();
        for (sim::Gun& gun : guns->guns) {
            const float y = gun.power * dt;
            // As with repair, running power comes off the granted share first. Capacitor 10,
            // charge 6, power 4 and 0.25 s ask for 5; a share of 0.8 grants 4, less 1 adds 3. A
            // negative rest is dropped, so a gun never loses charge here.
            const float v = gun.broken ? -y : (std::max(gun.capacitor - gun.charge, 0.0f) + y) * g - y;
            if (v > 0) gun.charge = std::min(gun.charge + v, gun.capacitor);
        }
    }
}

// Destroys the Mine, so dig must not touch its reference afterwards. The ore already in stock
// stays there.
void stop_mine(Site& site) {
    site.mine.reset();
    site.digging = false;
    site.usage = 0;
}

// What a carrier or the clan's balance took from the mine's stock is no longer the mine's: the dug
// total follows the stock down, so the next takt adds what was dug and never makes up what was taken.
void dig(Play& play, Site& site) {
    const float p = site.use_power > 0 ? site.efficiency * site.level : 1.0f;
    const float cap = stock_capacity(play.economy.ore, site.target);
    if (!site.mine) return;
    Mine& mine = *site.mine;
    if (mine.to_mine <= 0) return stop_mine(site);
    // An entry made here takes a capacity of 0, which leaves no room, so nothing is dug into it.
    auto [entry, made] = play.economy.ore.try_emplace(site.target, OreStock{0.0f, cap});
    (void)made;
    if (p < 0.1f) {
        mine.total = 0;
        entry->second.amount = 0;
        return;
    }
    // If 40 were dug and a carrier took 15, the total drops to 25; a takt that digs 5 then sets
    // the stock to 30, not 45.
    if (entry->second.amount < mine.total) mine.total = std::max(entry->second.amount, 0.0f);
    // Full power digs 50 ore a second, so a takt of 0.1 s at p 0.8 gives 4, unless less room is
    // left.
    const float d = std::min(site.takt_dt * 50.0f * p, std::max(cap - mine.total, 0.0f));
    const float r = mine.to_mine - mine.total;
    mine.total += d;
    mine.to_mine -= d;
    entry->second.amount = mine.total;
    if (d >= r) stop_mine(site);
}

// Divides a clan's sites for share_clan_power: these types add their output, and the others, if
// they have a battery, are charged from it.
bool power_source(std::uint32_t word) {
    return word == 0x80000002u || word == 0x80010000u || word == 0x80020000u || word == 0x80040000u;
}

void share_clan_power(Play& play, std::int64_t clan, std::span<const std::size_t> sites, float dt) {
    float produced = 0, free = 0;
    for (const std::size_t i : sites) {
        const Site& s = play.economy.sites[i];
        if (power_source(s.type_word)) produced += s.power_out * dt;
        else if (s.battery.capacity > 0) free += s.battery.capacity * (1.0f - s.battery.charge);
    }
    // Charge is a fraction of capacity, so a battery of 100 at 0.4 has 60 free. If 30 were
    // produced for 120 free, every battery is raised with the same x of 0.25.
    const float x = free > 0 ? std::min(produced / free, 1.0f) : 0.0f;
    for (const std::size_t i : sites) {
        Site& s = play.economy.sites[i];
        if (power_source(s.type_word) || !(s.battery.capacity > 0)) continue;
        sim::PowerSource source{s.battery.capacity, s.battery.output, s.battery.charge};
        sim::raise_power_level(source, x);
        s.battery.charge = source.level;
    }
    play.economy.power[clan] = ClanPower{produced, free};
}

void balance_clan_ore(Play& play, std::span<const std::size_t> sites, float dt) {
    StockMap& ore = play.economy.ore;
    std::vector<std::pair<std::uint64_t, float>> offers, asks;
    float o_sum = 0, a_sum = 0;
    for (const std::size_t i : sites) {
        const Site& s = play.economy.sites[i];
        const auto it = ore.find(s.target);
        const OreStock stock = it == ore.end() ? OreStock{} : it->second;
        if (s.type_word == kMineWord || s.type_word == kStorageWord) {
            const float g = std::min(s.efficiency * s.level * dt * s.off_board, std::max(stock.amount, 0.0f));
            if (g > 0) {
                offers.emplace_back(s.target, g);
                o_sum += g;
            }
            continue;
        }
        const float w = stock.maximum - stock.amount;
        if (w >= 0.01f) {
            asks.emplace_back(s.target, w);
            a_sum += w;
        } else {
            // A stock within 0.01 of its maximum, or above it, is set to exactly the maximum and
            // asks for nothing.
            ore.insert_or_assign(s.target, OreStock{stock.maximum, stock.maximum});
        }
    }
    // Offers of 30 and 10 against asks of 10 and 10 give h 1 and share 0.5, so the givers lose 15
    // and 5, just the 20 handed out. If the asks are larger, h falls below 1 and the offers go out
    // whole.
    const float h = a_sum > 0 ? std::min(o_sum / a_sum, 1.0f) : 0.0f;
    float given = 0;
    for (const auto& [id, w] : asks) {
        ore[id].amount += w * h;
        given += w * h;
    }
    const float share = o_sum > 0 ? std::min(given / o_sum, 1.0f) : 0.0f;
    for (const auto& [id, g] : offers) ore[id].amount -= g * share;
}

void clan_steps(Play& play, double now_ms) {
    // An ordered set, so the clans draw from the shared generator in the same order each time.
    std::set<std::int64_t> clans;
    for (const Site& s : play.economy.sites)
        if (s.target < play.units.size() && play.units[s.target].clan) clans.insert(*play.units[s.target].clan);
    for (const std::int64_t clan : clans) {
        // A clan seen for the first time is due at once with a dt of 0: it produces and offers
        // nothing, and its clock starts.
        ClanStep& step = play.economy.steps.try_emplace(clan, ClanStep{now_ms, now_ms}).first->second;
        if (step.next_ms > now_ms) continue;
        play.economy.step_rand = play.economy.step_rand * 214013u + 2531011u;
        const double last = step.last_ms;
        // The old time was saved first, since this overwrites it. The next step comes 192 to 255
        // ms later.
        step = ClanStep{now_ms + static_cast<double>(((play.economy.step_rand >> 18) | 0xC0u) & 0xFFu), now_ms};
        const float dt = static_cast<float>((now_ms - last) / 1000.0);
        const std::vector<std::size_t> sites = collect_clan_sites(play, clan);
        share_clan_power(play, clan, sites, dt);
        balance_clan_ore(play, sites, dt);
    }
}

}  // namespace

// Gives indices into the sites, in order of creation, for living buildings of the clan; a unit
// without a clan matches none.
std::vector<std::size_t> collect_clan_sites(const Play& play, std::int64_t clan) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < play.economy.sites.size(); ++i) {
        const std::uint64_t id = play.economy.sites[i].target;
        const sim::Target* target = sim::target_at(play.battle.combat, id);
        if (id < play.units.size() && play.units[id].clan == clan && target && target->alive) out.push_back(i);
    }
    return out;
}

// Paused, the takts, power steps and digging still run; the carriers and the clans' steps wait.
void economy_tick(Play& play, double now_ms, float dt_s) {
    // The order counts: a new site takes part in the same tick, and digging needs both the takt
    // marks and the levels set before it.
    add_new_sites(play, now_ms);
    step_takts(play, now_ms);
    for (Site& site : play.economy.sites)
        if (site.next_power_ms <= now_ms) power_step(play, site, now_ms);
    // Each factory takes the level of the first site of its building.
    std::vector<const Site*> first_site(play.units.size(), nullptr);
    // Walking backwards lets the earliest site of a building overwrite later ones. The pointers
    // hold because no site is added before they are used.
    for (auto it = play.economy.sites.rbegin(); it != play.economy.sites.rend(); ++it)
        if (it->target < first_site.size()) first_site[it->target] = &*it;
    for (Factory& factory : play.factories) {
        const Site* site = nullptr;
        if (factory.target < first_site.size()) {
            site = first_site[factory.target];
        } else {
            const auto it = std::find_if(play.economy.sites.begin(), play.economy.sites.end(),
                                         [&](const Site& s) { return s.target == factory.target; });
            if (it != play.economy.sites.end()) site = &*it;
        }
        if (site) factory.level = site->level;
    }
    for (Site& site : play.economy.sites)
        if (site.takt_due && site.digging) dig(play, site);
    if (play.paused) return;
    transport_tick(play, dt_s);
    clan_steps(play, now_ms);
}

}  // namespace halvore::world

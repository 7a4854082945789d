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

}  // namespace halvore::world

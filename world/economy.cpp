/*
 * Gives units of kind 0 that have no site a new one and copies its efficiency and power use to the
 * factories of the same target; existing sites are left alone, so the call can be repeated.
 */
#include "world/economy.hpp"

#include <algorithm>

#include "world/play.hpp"
#include "world/profiles.hpp"

namespace halvore::world {

void add_new_sites(Play& play, double now_ms) {
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        const Unit& unit = play.units[id];
        if (unit.kind != 0) continue;
        const auto has = [&](const Site& s) { return s.target == id; };
        if (std::any_of(play.economy.sites.begin(), play.economy.sites.end(), has)) continue;
        // The list of paths may be shorter than the units; a unit past its end passes an empty
        // path.
        const std::string path = id < play.commander.paths.size() ? play.commander.paths[id] : std::string();
        const Site& site = new_site(play.economy, play.assembly, id, unit.type_word, path, now_ms);
        for (Factory& factory : play.factories) {
            if (factory.target != id) continue;
            factory.efficiency = site.efficiency;
            factory.use_power = site.use_power;
        }
    }
}

}  // namespace halvore::world

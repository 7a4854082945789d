/*
 * The tick of the economy comes first; then, unless the game is paused, each factory goes through
 * one chain and research follows. In that chain the gauge advances, a completed build is handed on
 * as a value, the robot is spawned and sent out, and a batch repeat or a queued order takes the
 * free place. The count in play.reserved links the steps: starting a build raises the clan's count
 * and finishing one lowers it. Spawning must come before sending out, because the robot told to
 * leave is taken from the back of the robot list.
 */
#include "world/step/economy_phase.hpp"

#include <algorithm>

#include "formats/pose.hpp"
#include "sim/wizard.hpp"
#include "world/bases/economy.hpp"
#include "world/bases/research_work.hpp"
#include "world/play/control.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"
#include "world/play/play_orders.hpp"

namespace halvore::world {

namespace {

// Floor for the divisor in start_build, so that a factory with zero efficiency or level still
// divides by a positive number.
constexpr float kLeastRate = 1.1920929e-7f;

// Null means the factory has no site, and step_factory then runs it on the step's own time. The
// pointer leads into the sites' own storage, so it must not be kept across a change of that list.
Site* site_of(Play& play, std::uint64_t target) {
    for (Site& site : play.economy.sites)
        if (site.target == target) return &site;
    return nullptr;
}

// A target outside the unit list, or a unit without a clan, counts as the player's.
std::int64_t factory_clan(const Play& play, const Factory& factory) {
    if (factory.target < play.units.size() && play.units[factory.target].clan) return *play.units[factory.target].clan;
    return play.player_clan;
}

// Undoes the increment made when a build starts. A clan without an entry, or one already at zero,
// is left alone, so the count does not go below zero.
void lower_reserved(Play& play, std::int64_t clan) {
    const auto it = play.reserved.find(clan);
    if (it != play.reserved.end() && it->second > 0) --it->second;
}

// Where a finished robot appears: the factory's exit on the building, else its position; the
// exit's hallway index when the exit is one of the building's hallway points.
struct Exit {
    glm::vec3 point{0.0f};
    std::optional<std::uint64_t> index;
};
// The creation point is looked up among the hallway's design vertices, and the result is the
// placed vertex with the same index. A factory without a creation point or hallway, or with no
// matching vertex that is present, falls back to the target's position with no index.
Exit factory_exit(Play& play, const Factory& factory, const sim::Target& target) {
    Exit out{target.position, std::nullopt};
    if (!factory.creation) return out;
    const auto hallway = hallway_of_object(play, factory.target);
    if (!hallway || !hallway->hallway) return out;
    const auto& vertices = hallway->hallway->vertices;
    for (std::size_t i = 0; i < vertices.size() && i < hallway->vertices.size(); ++i) {
        // The match is exact float equality, so the creation point has to be the very position of
        // a vertex, not one close to it.
        if (vertices[i].position != *factory.creation || !hallway->vertices[i].present) continue;
        out.point = hallway->vertices[i].point;
        out.index = i;
        break;
    }
    return out;
}

// Must directly follow a successful spawn, since it addresses whichever robot is last in the list.
void send_robot_out(Play& play, const Factory& factory, std::optional<std::uint64_t> exit) {
    if (play.robots.empty()) return;
    Robot& robot = play.robots.back().second;
    sim::set_walk_goal(robot.trail, exit ? std::optional<sim::HallwaySpot>(sim::HallwaySpot{factory.target, *exit})
                                         : std::nullopt);
    robot.order = sim::Order{20, 0, sim::order_target::NotDefined{}};
    sim::assign_task(robot.behaviour, *robot.order);
}

// Steps 6 to 8: the finished build becomes a robot when the clan has room for one. False when the
// building has no combat target: the build is lost and the factory does nothing more this step.
bool finish_build(Play& play, Factory& factory, const FactoryBuild& done, std::int64_t clan) {
    const sim::Target* target = sim::target_at(play.battle.combat, factory.target);
    if (!target) return false;
    const Exit exit = factory_exit(play, factory, *target);
    // The reservation is given back before the slots are counted, and stays given back when no
    // robot comes of the build.
    lower_reserved(play, clan);
    if (free_robot_slots(play, clan) == 0) return true;
    const Project& p = done.project;
    if (!spawn_unit(play, p.path, std::nullopt, exit.point, 0.0f, clan, p.type_word, std::nullopt)) return true;
    send_robot_out(play, factory, exit.index);
    if (clan == play.player_clan) queue_voice(play, "VOICE_UNIT_READY", 1);
    return true;
}

// A factory of size 2 takes chassis sizes 1 and 2; size 0 fits nowhere.
bool fits(const Factory& factory, const Project& project) {
    return project.chassis_size >= 1 && project.chassis_size <= factory.size;
}

// The ore need is divided by the factory's rate: efficiency 0.5 at level 1 gives k = 0.5 and
// doubles it. The timing is worked out before the project is moved into the build.
void start_build(Factory& factory, Project project, bool free, std::uint8_t batch) {
    const float k = std::max(factory.efficiency * factory.level, kLeastRate);
    const sim::BuildTiming t = sim::build_timing(factory.size, project.chassis_size, free, project.ore / k, project.power);
    BuildCosts costs;
    costs.seconds = t.values[0];
    costs.ore_cost = t.values[1];
    costs.power_cost = t.values[2];
    costs.free = free;
    factory.build = FactoryBuild{std::move(project), costs, 0.0f};
    factory.batch = batch;
}

// Steps 9 to 12: a batch repeats its design; else the queue's first order that can be built.
void start_next(Play& play, Factory& factory, const FactoryBuild& done, std::int64_t clan) {
    bool started = false;
    if (factory.batch != 0) {
        // Cleared first and set again only by start_build below, so the batch run ends at the
        // first repeat that is refused.
        factory.batch = 0;
        const std::uint64_t slots = free_robot_slots(play, clan);
        const bool allowed = design_by_name_for_clan(play, clan, done.project.path);
        // A remaining free bot stands in for the clan's right to the design, but not for a free
        // slot or a fitting chassis.
        if (slots > 0 && !factory.build && fits(factory, done.project) && (allowed || factory.free_bots > 0)) {
            start_build(factory, done.project, factory.free_bots > 0, 1);
            started = true;
        }
    }
    if ((!factory.selected || *factory.selected >= factory.projects.size()) && !factory.build &&
        !factory.projects.empty())
        factory.selected = 0;
    if (started) play.reserved.try_emplace(clan, 0).first->second += 1;
}

// Orders leave the queue before they are checked, and a refused one is not put back. With A, B and
// C queued, where A is too large and B passes, B starts, A is gone and C waits.
void take_queue(Play& play, Factory& factory, std::int64_t clan) {
    while (!factory.build && !factory.queue.empty()) {
        Project order = std::move(factory.queue.front());
        factory.queue.erase(factory.queue.begin());
        const std::uint64_t slots = free_robot_slots(play, clan);
        if (slots > 0 && fits(factory, order) && (factory.free_bots >= 1 || design_by_name_for_clan(play, clan, order.path))) {
            start_build(factory, std::move(order), factory.free_bots >= 1, 0);
            play.reserved.try_emplace(clan, 0).first->second += 1;
        }
    }
}

void step_factory(Play& play, std::size_t index, float dt_s) {
    Factory& factory = play.factories[index];
    Site* site = site_of(play, factory.target);
    // A factory with a site moves only on the site's takts and then advances by the takt's own
    // time, not by the step's.
    if (site && !site->takt_due) return;
    const float x = site ? site->takt_dt : dt_s;
    OreStock& stock = play.economy.ore[factory.target];
    float ore = stock.amount;
    const std::optional<FactoryBuild> done = advance_gauge(factory, x, ore);
    stock.amount = ore;
    // Read after the gauge has moved, so it is the need for the coming step; with no build left it
    // is zero.
    stock.maximum = factory.build ? factory.build->request : 0.0f;
    if (site)
        site->usage = factory.build && factory.build->construct.power < factory.build->construct.power_cost
                          ? site->use_power
                          : 0.0f;
    const std::int64_t clan = factory_clan(play, factory);
    if (done) {
        if (!finish_build(play, factory, *done, clan)) return;
        start_next(play, factory, *done, clan);
    }
    take_queue(play, play.factories[index], clan);
}

}  // namespace

// Time and work grow with x, but the ore taken in one call does not depend on it. Each value is
// capped at its cost, which lets the completion test compare with the cost itself.
std::optional<FactoryBuild> advance_gauge(Factory& factory, float x, float& ore) {
    if (!factory.build) return std::nullopt;
    BuildCosts& c = factory.build->construct;
    const float k = factory.efficiency * factory.level;
    c.time = std::min(c.time + x, c.seconds);
    c.power = std::min(c.power + factory.use_power * k * x, c.power_cost);
    float m = 0;
    // A build without an ore cost skips this block, and with it the division by that cost.
    if (c.ore < c.ore_cost) {
        m = c.ore / c.ore_cost;
        // With cost 100 and k = 1, an empty stock uses 0.2 and grows by 4.07, a half-full one uses
        // 0.5 and grows by 5.07, and one at 90 uses 3 and grows by 6.07. The added 0.07 keeps the
        // last stretch from shrinking towards nothing.
        if (m < 0.2f) m = 0.2f;
        else if (m > 0.8f) m = 3.0f;
        const float growth = (c.ore_cost - c.ore) * m * k * 0.2f + 0.07f;
        const float room = c.ore_cost - c.ore;
        const float taken = std::min({growth, std::max(ore, 0.0f), room});
        // Setting the cost itself avoids a rounding remainder that would leave the stock just
        // short and the build unfinished.
        c.ore = taken >= room ? c.ore_cost : c.ore + taken;
    }
    ore = 0;  // what the build does not take is gone from the building's stock
    if (!(c.ore < c.ore_cost)) {
        factory.build->request = 0;
        if (c.time >= c.seconds && c.power >= c.power_cost) {
            FactoryBuild done = std::move(*factory.build);
            factory.build.reset();
            // A free bot is spent when a build completes, not when it starts.
            if (factory.free_bots > 0) --factory.free_bots;
            return done;
        }
    } else {
        // Uses the stock after this call's ore but the factor m from before it: from 0 to 4.07 of
        // 100 with k = 1, the request is 95.93 * 0.2 * 0.2 + 0.07, about 3.91.
        factory.build->request = k * (c.ore_cost - c.ore) * m * 0.2f + 0.07f;
    }
    return std::nullopt;
}

void economy_phase(Play& play, double now_ms, float dt_s) {
    economy_tick(play, now_ms, dt_s);
    if (play.paused) return;
    for (std::size_t i = 0; i < play.factories.size(); ++i) step_factory(play, i, dt_s);
    research_tick(play, now_ms);
    research_complete(play);
}

}  // namespace halvore::world

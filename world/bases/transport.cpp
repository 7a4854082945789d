/*
 * Runs the ore carriers, each going round between a mine and a storage as a small state machine
 * over OreRound::leg. In a carrier's turn the stored round is checked or a new one planned,
 * work_leg moves ore and names the next leg, and change_leg does what a new leg requires. Nothing
 * is moved on the map here: aim writes a goal into the robot's Transport task, and the task's
 * arrived flag is read back in a later turn. During a tick the rounds live in a local map, so
 * helpers must use the one passed to them, not play.economy.rounds. Carriers take their turns one
 * after another on that map, so later ones see the legs that earlier ones have just taken.
 */
#include "world/bases/transport.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/arith.hpp"
#include "sim/random.hpp"
#include "world/play/hallways.hpp"
#include "world/play/play.hpp"
#include "world/play/walk.hpp"

namespace halvore::world {

namespace {

// At a step of 0.1 s this moves at most 10 ore.
constexpr float kCarrierRate = 100.0f;  // ore a second, loading and unloading
constexpr float kDefaultCarrierCapacity = 2000.0f;
// Bits tested against the flags of hallway vertices in dock_point, not indices of places.
constexpr std::uint32_t kLoadingDock = 8;
constexpr std::uint32_t kUnloadingDock = 16;
constexpr std::uint32_t kWaitingSpot = 1;
constexpr int kWaitingTries = 100;
constexpr float kWaitingSpread = 30.0f;

using Rounds = std::unordered_map<std::uint64_t, OreRound>;

// A dead target is treated like a missing one.
const sim::Target* live_target(const Play& play, std::uint64_t id) {
    const sim::Target* t = sim::target_at(play.battle.combat, id);
    return t && t->alive ? t : nullptr;
}

bool being_built(const Play& play, std::uint64_t id) {
    const auto& spheres = play.construction.spheres;
    return std::any_of(spheres.begin(), spheres.end(), [&](const ConstructionSphere& s) { return s.target == id; });
}

// An unknown id and a unit without a clan both give no value, so they compare as equal.
std::optional<std::int64_t> clan_of(const Play& play, std::uint64_t id) {
    return id < play.units.size() ? play.units[id].clan : std::nullopt;
}

// Only the last task in the list counts; a Transport task below another one is not found.
sim::task::Transport* transport_task(Robot& robot) {
    if (robot.behaviour.tasks.empty()) return nullptr;
    return std::get_if<sim::task::Transport>(&robot.behaviour.tasks.back());
}

Robot* robot_of(Play& play, std::uint64_t id) {
    for (auto& [object, robot] : play.robots)
        if (object == id) return &robot;
    return nullptr;
}

// The whole task is replaced, not just the goal, so an arrival recorded for the previous goal
// cannot be taken for one at the new goal. Nothing happens when the robot's last task is not
// Transport.
void aim(Play& play, std::uint64_t carrier, std::optional<glm::vec3> goal, std::optional<std::int32_t> place) {
    Robot* robot = robot_of(play, carrier);
    if (!robot) return;
    if (sim::task::Transport* t = transport_task(*robot)) *t = sim::task::Transport{goal, place, false, false};
}

float amount_of(const StockMap& ore, std::uint64_t id) {
    const auto it = ore.find(id);
    return it == ore.end() ? 0.0f : it->second.amount;
}

// A carrier without a positive capacity of its own gets the default.
float carrier_capacity(const StockMap& ore, std::uint64_t id) {
    const float cap = stock_capacity(ore, id);
    return cap > 0 ? cap : kDefaultCarrierCapacity;
}

float planar_distance(glm::vec3 a, glm::vec3 b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// IEEE total order of the distance's bits, but a NaN of either sign (x86's default NaN has the sign
// bit set) sorts after every number.
std::int32_t order_key(float d) {
    if (std::isnan(d)) return std::numeric_limits<std::int32_t>::max();
    return platform::total_order_key(d);
}

// Waiting spots are picked from the carrier's own generator, which nothing else draws from.
float draw(Robot& robot) {
    robot.wait_seed = sim::xorshift32(robot.wait_seed);
    return sim::xorshift_value(robot.wait_seed);
}

// A spot the route search reaches, or, where no search applies, one where the navigation is
// unbuilt or that lies in one of its areals.
bool reachable(Play& play, std::uint64_t carrier, glm::vec3 from, glm::vec3 spot) {
    if (const auto route = planned_route_of(play, carrier, from, spot)) return route->places.has_value();
    return !play.navigation || sim::areal_index_at(*play.navigation, spot.x, spot.y).has_value();
}

// Tries random spots in a square around the mine's waiting place until one can be reached from the
// carrier's position. A draw of 0.75 gives an offset of (2 * 0.75 - 1) * 30 = 15. After 100 misses
// there is no spot, and change_leg replans instead.
std::optional<glm::vec3> waiting_spot(Play& play, std::uint64_t carrier, const OreRound& round) {
    const std::optional<glm::vec3> w0 = dock_point(play, round.mine, kWaitingSpot);
    Robot* robot = robot_of(play, carrier);
    const sim::Target* target = sim::target_at(play.battle.combat, carrier);
    if (!w0 || !robot || !target) return std::nullopt;
    const glm::vec3 from = target->position;
    for (int i = 0; i < kWaitingTries; ++i) {
        // Separate statements fix the order of the draws, x before y, so the same seed gives the
        // same spots.
        const float u1 = draw(*robot);
        const float u2 = draw(*robot);
        const glm::vec3 spot{w0->x + (2 * u1 - 1) * kWaitingSpread, w0->y + (2 * u2 - 1) * kWaitingSpread, w0->z};
        if (reachable(play, carrier, from, spot)) return spot;
    }
    return std::nullopt;
}

// When no new plan can be made, the old mine and storage are kept. The leg becomes ToMine even if
// the fresh plan proposed ToStorage, and aim_transport_task may still turn it into Planning.
OreRound replan(Play& play, std::uint64_t carrier, OreRound round, const Rounds& rounds) {
    if (const auto fresh = plan_ore_round(play, carrier, rounds)) {
        round.mine = fresh->mine;
        round.storage = fresh->storage;
    }
    round.leg = CarrierLeg::ToMine;
    return aim_transport_task(play, carrier, round);
}

// The action of a change of leg; the round it gives is the one kept.
OreRound change_leg(Play& play, std::uint64_t carrier, OreRound round, const Rounds& rounds) {
    switch (round.leg) {
        case CarrierLeg::ToMine: return replan(play, carrier, round, rounds);
        case CarrierLeg::ToStorage: return aim_transport_task(play, carrier, round);
        case CarrierLeg::Waiting:
            if (const auto spot = waiting_spot(play, carrier, round)) {
                aim(play, carrier, spot, std::nullopt);
                return round;
            }
            return replan(play, carrier, round, rounds);
        // Loading and Unloading happen on the spot, so the goal is cleared.
        default: aim(play, carrier, std::nullopt, std::nullopt); return round;
    }
}

// The work of the leg and the leg that follows it.
CarrierLeg work_leg(Play& play, std::uint64_t carrier, const OreRound& round, bool arrived, float dt) {
    StockMap& ore = play.economy.ore;
    const float s = amount_of(ore, carrier);
    const float cap = carrier_capacity(ore, carrier);
    switch (round.leg) {
        case CarrierLeg::ToMine: return arrived ? CarrierLeg::Loading : CarrierLeg::ToMine;
        case CarrierLeg::ToStorage: return arrived ? CarrierLeg::Unloading : CarrierLeg::ToStorage;
        case CarrierLeg::Loading: {
            const float w = std::max(amount_of(ore, round.mine), 0.0f);
            // The load is bounded by the rate, the mine's stock and the carrier's free room: with
            // 10 possible, 4 in the mine and room for 50, it is 4. A NaN stock passes through
            // std::max unchanged, so it is caught here and the plain rate is used.
            const float t = std::isnan(w) ? kCarrierRate * dt : std::min({kCarrierRate * dt, w, std::max(cap - s, 0.0f)});
            stock_remove(ore, round.mine, t);
            stock_add(ore, carrier, t);
            // Either an empty mine or a full carrier ends loading, so the carrier may leave with a
            // partial load, or with none.
            return w - t <= 0 || cap - (s + t) <= 0 ? CarrierLeg::ToStorage : CarrierLeg::Loading;
        }
        case CarrierLeg::Unloading: {
            const auto it = ore.find(round.storage);
            const float v = it == ore.end() ? 0.0f : it->second.maximum - it->second.amount;
            // A storage without a stock entry has no room and sends the carrier to wait.
            if (v < 0.1f) return CarrierLeg::Waiting;
            const float t = std::min({kCarrierRate * dt, std::max(s, 0.0f), std::max(v, 0.0f)});
            stock_remove(ore, carrier, t);
            stock_add(ore, round.storage, t);
            // Filling the storage ends the leg as well. With room for 3 and 500 aboard, 3 are
            // unloaded and the carrier returns to the mine still holding 497.
            return s - t <= 0 || v - t <= 0 ? CarrierLeg::ToMine : CarrierLeg::Unloading;
        }
        case CarrierLeg::Waiting: {
            const auto own = clan_of(play, carrier);
            const auto it = ore.find(round.storage);
            const float room = it == ore.end() ? 0.0f : it->second.maximum - it->second.amount;
            const bool same = clan_of(play, round.storage) == own && clan_of(play, round.mine) == own;
            // Waiting ends only above 0.5 of room, while unloading gives up below 0.1; the gap
            // keeps a nearly full storage from switching the carrier back and forth. Both
            // buildings must also still belong to the carrier's clan.
            return same && room > 0.5f ? CarrierLeg::ToMine : CarrierLeg::Waiting;
        }
        case CarrierLeg::Planning: return CarrierLeg::Planning;
    }
    return round.leg;
}

bool is_carrier(const Play& play, std::uint64_t id, const Robot& robot) {
    return live_target(play, id) && !robot.behaviour.tasks.empty() &&
           std::holds_alternative<sim::task::Transport>(robot.behaviour.tasks.back());
}

// With Stop as the only task, is_carrier no longer holds, so later ticks pass this robot over
// until it gets a Transport task again.
void stop_carrier(Robot& robot) {
    robot.behaviour.tasks.assign(1, sim::task::Stop{});
    robot.order.reset();
}

// One carrier's turn: steps 1 to 6.
void carrier_turn(Play& play, std::uint64_t id, Rounds& rounds, float dt) {
    const auto stored = rounds.find(id);
    std::optional<OreRound> before;
    OreRound round;
    // A round survives only while both its buildings live; otherwise it is planned anew, and
    // `before` stays empty to mark that.
    if (stored != rounds.end() && live_target(play, stored->second.mine) && live_target(play, stored->second.storage)) {
        before = stored->second;
        round = stored->second;
    } else {
        const auto fresh = plan_ore_round(play, id, rounds);
        if (!fresh) {
            if (Robot* robot = robot_of(play, id)) stop_carrier(*robot);
            rounds.erase(id);
            return;
        }
        round = aim_transport_task(play, id, *fresh);
    }
    // Planning is retried each turn. Ore aboard decides which building comes next, and the leg
    // stays Planning while that building is under construction.
    if (round.leg == CarrierLeg::Planning) {
        round.leg = amount_of(play.economy.ore, id) > 0 ? CarrierLeg::ToStorage : CarrierLeg::ToMine;
        const std::uint64_t served = round.leg == CarrierLeg::ToStorage ? round.storage : round.mine;
        if (being_built(play, served)) round.leg = CarrierLeg::Planning;
        else round = aim_transport_task(play, id, round);
    } else if ((round.leg == CarrierLeg::ToMine && being_built(play, round.mine)) ||
               (round.leg == CarrierLeg::ToStorage && being_built(play, round.storage))) {
        // Construction began at the destination during the trip, so the carrier gives up its goal
        // and holds.
        aim(play, id, std::nullopt, std::nullopt);
        round.leg = CarrierLeg::Planning;
    }
    if (round.leg == CarrierLeg::Planning) {
        rounds.insert_or_assign(id, round);
        return;
    }
    Robot* robot = robot_of(play, id);
    const sim::task::Transport* task = robot ? transport_task(*robot) : nullptr;
    const CarrierLeg next = work_leg(play, id, round, task && task->arrived, dt);
    // A newly planned round was aimed above, so its leg is stored without a further action.
    // `before` holds the leg from the start of the turn, so leaving Planning counts as a change
    // and goes through change_leg, which plans again for ToMine.
    if (!before || before->leg == next) {
        round.leg = next;
        rounds.insert_or_assign(id, round);
        return;
    }
    round.leg = next;
    rounds.insert_or_assign(id, change_leg(play, id, round, rounds));
}

}  // namespace

// The clan must match exactly, so passing no clan selects units without one. Ids come out
// ascending, which the sorted variant relies on for ties.
std::vector<std::uint64_t> transport_candidates(const Play& play, std::optional<std::int64_t> clan,
                                                std::uint32_t type_word) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        const Unit& u = play.units[id];
        if (u.clan != clan || u.type_word != type_word || !live_target(play, id)) continue;
        if (play.construction.hidden.contains(id)) continue;
        out.push_back(id);
    }
    return out;
}

std::vector<std::uint64_t> sorted_transport_candidates(const Play& play, std::optional<std::int64_t> clan,
                                                       std::uint32_t type_word, glm::vec3 point) {
    std::vector<std::uint64_t> ids = transport_candidates(play, clan, type_word);
    std::vector<std::pair<std::int32_t, std::uint64_t>> keyed;
    keyed.reserve(ids.size());
    for (const std::uint64_t id : ids)
        keyed.emplace_back(order_key(planar_distance(play.battle.combat.targets[id].position, point)), id);
    // Stable, so that equal distances keep ascending ids at every length.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
    return ids;
}

// The first vertex with the bit decides: if it is not present on the placed building, there is no
// dock, and later vertices are not tried.
std::optional<glm::vec3> dock_point(Play& play, std::uint64_t building, std::uint32_t place_kind) {
    const std::optional<PlacedHallway> placed = hallway_of_object(play, building);
    if (!placed || !placed->hallway) return std::nullopt;
    const auto& vertices = placed->hallway->vertices;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if ((vertices[i].flags & place_kind) == 0) continue;
        if (i >= placed->vertices.size() || !placed->vertices[i].present) return std::nullopt;
        return placed->vertices[i].point;
    }
    return std::nullopt;
}

// Takes the nearest mine at which no other carrier is loading; carriers still on their way do not
// reserve it. The storage is the one nearest to the carrier, not to the mine, and its free room is
// not considered. There is no plan when every mine is taken or no storage exists.
std::optional<OreRound> plan_ore_round(const Play& play, std::uint64_t carrier, const Rounds& rounds) {
    const sim::Target* target = sim::target_at(play.battle.combat, carrier);
    if (carrier >= play.units.size() || !target) return std::nullopt;
    const auto clan = play.units[carrier].clan;
    const std::vector<std::uint64_t> mines = sorted_transport_candidates(play, clan, kMineWord, target->position);
    const auto free_mine = std::find_if(mines.begin(), mines.end(), [&](std::uint64_t m) {
        return std::none_of(rounds.begin(), rounds.end(), [&](const auto& r) {
            return r.first != carrier && r.second.mine == m && r.second.leg == CarrierLeg::Loading;
        });
    });
    if (free_mine == mines.end()) return std::nullopt;
    const std::vector<std::uint64_t> storages = sorted_transport_candidates(play, clan, kStorageWord, target->position);
    if (storages.empty()) return std::nullopt;
    const CarrierLeg leg = amount_of(play.economy.ore, carrier) > 0 ? CarrierLeg::ToStorage : CarrierLeg::ToMine;
    return OreRound{*free_mine, storages.front(), leg};
}

// Points the carrier's task at the building its leg serves, which is the mine for every leg but
// ToStorage. Callers must keep the returned round, because its leg becomes Planning when that
// building is under construction.
OreRound aim_transport_task(Play& play, std::uint64_t carrier, OreRound round) {
    const std::uint64_t served = round.leg == CarrierLeg::ToStorage ? round.storage : round.mine;
    if (being_built(play, served)) {
        aim(play, carrier, std::nullopt, std::nullopt);
        round.leg = CarrierLeg::Planning;
        return round;
    }
    std::optional<glm::vec3> dock;
    if (round.leg == CarrierLeg::ToMine || round.leg == CarrierLeg::ToStorage) {
        dock = dock_point(play, served, round.leg == CarrierLeg::ToMine ? kLoadingDock : kUnloadingDock);
        // Without a dock the carrier heads for the building's own position.
        if (!dock)
            if (const sim::Target* t = sim::target_at(play.battle.combat, served)) dock = t->position;
    }
    const std::optional<std::int32_t> place =
        served < play.units.size() ? std::optional<std::int32_t>(play.units[served].logical_id) : std::nullopt;
    aim(play, carrier, dock, place);
    return round;
}

void transport_tick(Play& play, float dt_s) {
    Rounds rounds = std::move(play.economy.rounds);
    // A moved-from map has unspecified contents, so it is emptied explicitly.
    play.economy.rounds.clear();
    // Ids are gathered before any turn, because a turn can replace a robot's tasks and so change
    // who counts as a carrier.
    std::vector<std::uint64_t> carriers;
    for (const auto& [id, robot] : play.robots)
        if (is_carrier(play, id, robot)) carriers.push_back(id);
    // Rounds of robots that died or got other tasks go before the turns start; a leftover Loading
    // entry would keep its mine taken for everyone else.
    std::erase_if(rounds, [&](const auto& r) { return std::find(carriers.begin(), carriers.end(), r.first) == carriers.end(); });
    for (const std::uint64_t id : carriers) carrier_turn(play, id, rounds, dt_s);
    play.economy.rounds = std::move(rounds);
}

}  // namespace halvore::world

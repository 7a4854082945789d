/*
 * Finds who stands on each building's places and lets the places act on them. Each record first
 * brings its effect switches up to date, then, when its own timer is due, runs its places. A place
 * renews its occupants on a second timer, acts on them by its flags, and tells the switches
 * whether it is working, which they pick up at a later look. The list of candidates is built when
 * first needed and shared by the records of one call; whatever may move or change somebody marks
 * it stale. Ore and service amounts follow the seconds since the record last ran, so uneven timers
 * even out.
 */
#include "world/step/places_step.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>

#include "formats/pose.hpp"
#include "sim/damage.hpp"
#include "sim/ops.hpp"
#include "world/mission/mission_step.hpp"
#include "world/play/play.hpp"
#include "world/play/play_filters.hpp"
#include "world/units/profiles.hpp"

namespace halvore::world {

namespace {

// Tested with a plain "and", so one shared bit is enough. The masks overlap: kReachBelow and
// kNoSpeedLimit both hold the kGeneratorFound bit, and kNoSpeedLimit the kLanding bit too, so
// those places also get the wider limits in place_occupants.
constexpr std::uint32_t kOrePickUp = 0x8, kOreExchange = 0x10, kService = 0x620, kReachBelow = 0x4040,
                        kGeneratorFound = 0x4000, kLanding = 0x8000, kNoSpeedLimit = 0x7c000, kWide = 0x10000000;
// Compared with the whole type word, not used as masks.
constexpr std::uint32_t kCarrierLoader = 0x1004000, kCarrierTrader = 0x1002000, kLander = 0x1020000;
// First number of a switch's triple; a triple with another code does nothing.
constexpr std::uint32_t kRestartEffects = 10, kStopEffects = 11;

struct Candidate {
    std::uint64_t who = 0;
    glm::vec3 position{0.0f};
    float speed = 0;
};

// The occupants a place may find, made when a record first needs them and kept for the next
// records until something that could move, revive or kill one of them runs.
struct PlaceCandidates {
    // Passed by reference through a whole record, so it is rebuilt only between records.
    std::vector<Candidate> list;
    bool stale = true;
};

// What one run of a record shares among its places.
struct Run {
    // World clock in milliseconds, used by the switches and for elapsed time; the due times use
    // its whole part below.
    double now = 0;
    double floor_now = 0;
    // Seconds since this record last ran, set in run_record on the record's own copy of Run.
    float elapsed = 0;
    float dose = 0;
    const std::vector<std::optional<std::int64_t>>* generators = nullptr;
    ScriptBudget* budget = nullptr;
    // A pointer, so that a stale mark made in one record's copy of Run reaches the next record.
    PlaceCandidates* candidates = nullptr;
};

// The state is the record's own and wraps at 32 bits; each draw moves it on.
std::uint32_t next_rand(std::uint32_t& rand) {
    rand = rand * 214013u + 2531011u;
    return rand;
}

// The draw adds 0 to 63 to the fixed 64 ms. At 1000 with a draw of 63 the result is 1127, and as
// callers test with a strict "greater", the run comes at 1128 or later.
double next_due(std::uint32_t& rand, double floor_now) {
    return floor_now + 64.0 + static_cast<double>((next_rand(rand) >> 18) & 63u);
}

// An id without a combat target counts as dead.
bool target_alive(const Play& play, std::uint64_t id) {
    const sim::Target* t = sim::target_at(play.battle.combat, id);
    return t && t->alive;
}

// Empty for the dead as well as the unknown, which closes every section of act_on to them.
std::optional<std::int64_t> clan_of(const Play& play, std::uint64_t id) {
    if (id == kHeroOccupant) return hero_down(play) ? std::nullopt : std::optional(play.player_clan);
    if (id >= play.units.size() || !target_alive(play, id)) return std::nullopt;
    return play.units[id].clan;
}

// The clan a unit belongs to, alive or not. (g++ 12 at -O2 took the optional copied out of a
// conditional expression for maybe unset.)
std::optional<std::int64_t> unit_clan(const Play& play, std::uint64_t id) {
    if (id >= play.units.size()) return std::nullopt;
    return play.units[id].clan;
}

// Zero for an unknown id, which matches neither a carrier nor the lander.
std::uint32_t type_of(const Play& play, std::uint64_t id) {
    return id < play.units.size() ? play.units[id].type_word : 0;
}

// Reads row `from`, column `to`; the opposite direction is a cell of its own. A missing cell gives
// all ones, which never equals the 2 that act_on asks for.
std::uint32_t relation(const Play& play, std::int64_t from, std::int64_t to) {
    if (from < 0 || to < 0 || static_cast<std::uint64_t>(from) >= play.relations.size()) return 0xFFFFFFFFu;
    const auto& row = play.relations[static_cast<std::size_t>(from)];
    return static_cast<std::uint64_t>(to) < row.size() ? row[static_cast<std::size_t>(to)] : 0xFFFFFFFFu;
}

// Step 1: each switch looks at its node's health every 100 ms; the triples it runs then.
void switch_effects(Play& play, Places& record, const sim::Life* life, double now) {
    // Gathered over all switches first, then run in the order of the parts.
    std::vector<std::array<std::uint32_t, 3>> triples;
    for (PlacePart& s : record.parts) {
        // A negative node counts as gone, while a node that the life record does not cover counts
        // as intact.
        bool alive = s.node >= 0;
        if (alive && life && static_cast<std::size_t>(s.node) < life->nodes.size())
            alive = !life->nodes[static_cast<std::size_t>(s.node)].destroyed;
        if (now < s.step_ms) continue;
        s.step_ms = now + 100.0;
        const std::vector<std::array<std::uint32_t, 3>>* run = nullptr;
        // A switch that is on runs a list only when its node's state differs from what is running:
        // the stopped list when the node is destroyed, the started list when it is whole again.
        if (s.on) {
            if (alive == s.running) continue;
            s.running = alive;
            run = alive ? &s.started : &s.stopped;
        } else {
            // A switch turned off runs its stopped list once, whatever its node's health.
            if (!s.running) continue;
            s.running = false;
            run = &s.stopped;
        }
        triples.insert(triples.end(), run->begin(), run->end());
    }
    for (const auto& [code, effect, argument] : triples) {
        const Owner owner = owner::Building{record.target, effect};
        const auto level = static_cast<std::int32_t>(argument);
        if (code == kRestartEffects) restart_effects_of_owner(play.fx, owner, now, level >= 0, argument);
        else if (code == kStopEffects) switch_effects_of_owner(play.fx, owner, false);
    }
}

// The hero stands on the field himself when he drives nothing or drives by telepresence; aboard a
// machine, only that machine is listed.
std::vector<Candidate> place_candidates(const Play& play) {
    std::vector<Candidate> out;
    const bool aboard = play.driving && !play.driving->telepresence;
    if (!aboard && !hero_down(play)) {
        const sim::Walker& w = play.hero.robot.walker;
        out.push_back({kHeroOccupant, w.body.position, glm::length(w.body.velocity)});
    }
    for (const auto& [id, robot] : play.robots)
        if (target_alive(play, id))
            out.push_back({id, robot.walker.body.position, glm::length(robot.walker.body.velocity)});
    return out;
}

// A cylinder around the place with z upwards: 5 wide in radius and 12 high, or 10 and 3 with
// kWide. Downwards it reaches 0.7 of the height unless kReachBelow is set. An offset of (3, 4, -8)
// is inside the default one, at distance 5 and above -8.4; (3, 4, -9) needs kReachBelow.
std::vector<std::uint64_t> place_occupants(std::span<const Candidate> candidates, glm::vec3 at, std::uint32_t flags) {
    const std::size_t idx = (flags & kWide) ? 0 : 1;
    const float radius = std::array{10.0f, 5.0f}[idx];
    const float height = std::array{3.0f, 12.0f}[idx];
    const float below = (flags & kReachBelow) ? height : 0.7f * height;
    const float max_speed = (flags & kNoSpeedLimit) ? 1000.0f : 2.0f;
    // A candidate farther than this along x alone lies outside the radius however the distance
    // rounds: most of them are passed over on that one difference.
    const float reach_x = radius + 1.0f;
    std::vector<std::uint64_t> out;
    for (const Candidate& c : candidates) {
        const float dx = c.position.x - at.x;
        // Written as a negated test so that a NaN distance is passed over too.
        if (!(std::fabs(dx) <= reach_x)) continue;
        const float dz = c.position.z - at.z;
        const float dy = c.position.y - at.y;
        if (max_speed >= c.speed && dz >= -below && dz <= height && std::sqrt(dx * dx + dy * dy) <= radius)
            out.push_back(c.who);
    }
    return out;
}

// The vertex is scaled before its joint's pose is applied; a joint the part does not have gives
// nothing.
std::optional<glm::vec3> posed_vertex(const sim::Part& part, const formats::Vertex& v) {
    if (v.joint >= part.nodes.size()) return std::nullopt;
    return glm::vec3(formats::apply_pose(part.nodes[v.joint], glm::dvec3(v.position * part.scale)));
}

// The first match wins; without a site the ore transfers do nothing.
const Site* site_of(const Play& play, std::uint64_t target) {
    for (const Site& s : play.economy.sites)
        if (s.target == target) return &s;
    return nullptr;
}

// Moves ore from building to carrier at the lower of what the site offers and what the carrier
// takes; a NaN carrier rate means the site alone decides. With off_board 20, efficiency 0.5 and
// level 1 the offer is 10; a carrier rate of 6 and a share of 0.05 s move 0.3.
void load_ore(Play& play, std::uint64_t b, std::uint64_t o, float share) {
    const Site* site = site_of(play, b);
    if (!site) return;
    const CarrierRates rates = transfer_rates(play.economy, play.assembly.folder, static_cast<std::int32_t>(type_of(play, o)));
    const float offered = site->off_board * site->efficiency * site->level;
    const float rate = std::isnan(rates.on_board) ? offered : std::min(rates.on_board, offered);
    (void)transfer_ore_step(play.economy.ore, b, o, rate * share);
}

// The trader hands over at its own off-board rate, as far as the building takes ore in.
void unload_ore(Play& play, std::uint64_t b, std::uint64_t o, float share) {
    const Site* site = site_of(play, b);
    if (!site) return;
    const CarrierRates rates = transfer_rates(play.economy, play.assembly.folder, static_cast<std::int32_t>(type_of(play, o)));
    // Here efficiency and level play no part, and the ids passed below are swapped to turn the
    // flow round.
    const float rate = std::isnan(rates.off_board) ? site->on_board : std::min(rates.off_board, site->on_board);
    (void)transfer_ore_step(play.economy.ore, o, b, rate * share);
}

void refill(Robot& machine, float dose) {
    for (sim::Gun& gun : machine.guns) {
        if (gun.magazine >= 1 && gun.rounds < gun.magazine) {
            // At least one round per dose, so small magazines fill too: a dose of 0.01 gives 2
            // rounds to a magazine of 200, and 1 instead of 0 to one of 30.
            const auto more = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(dose * static_cast<float>(gun.magazine))));
            gun.rounds = static_cast<std::int32_t>(std::min<std::int64_t>(gun.rounds + more, gun.magazine));
        }
        const float sum = gun.charge + dose * gun.capacitor;
        gun.charge = std::isnan(gun.capacitor) ? sum : std::min(sum, gun.capacitor);
    }
    if (!machine.power) return;
    auto& batteries = machine.power->batteries;
    float mean = 0;
    // One battery of negative capacity stands for a full mean, so every battery of positive
    // capacity is filled.
    if (std::any_of(batteries.begin(), batteries.end(), [](const auto& b) { return b.first.capacity < 0; })) {
        mean = 1;
    } else {
        float weighted = 0, total = 0;
        // The mean is weighted by capacity: 100 at charge 0.5 and 300 at 0.9 give 320 / 400 = 0.8.
        for (const auto& [battery, node] : batteries) {
            weighted += battery.capacity * battery.charge;
            total += battery.capacity;
        }
        mean = total > 0 ? weighted / total : 0.0f;
    }
    // All take the same level, so service also evens the batteries out, and a fuller one may drop.
    // With the mean of 0.8 and a dose of 0.01 both end at 0.81.
    for (auto& [battery, node] : batteries)
        if (battery.capacity > 0) battery.charge = std::clamp(dose + mean, 0.0f, 1.0f);
}

// The hero's node lives are reached through hero_node_lives rather than the target list, hence his
// own branch.
void serve(Play& play, std::uint64_t o, float dose) {
    if (o == kHeroOccupant) {
        (void)sim::level_node_lives(hero_node_lives(play), dose);
        if (play.battle.combat.hero && play.battle.combat.hero->shield) sim::charge_shield(*play.battle.combat.hero->shield, dose);
        refill(play.hero.robot, dose);
        return;
    }
    // Indexed directly, which relies on act_on having found the occupant alive.
    sim::Target& target = play.battle.combat.targets[o];
    std::vector<sim::Life*> lives;
    for (sim::Part& part : target.parts)
        if (part.life) lives.push_back(&*part.life);
    (void)sim::level_node_lives(lives, dose);
    sim::stir_target_lives(target);
    if (target.shield) sim::charge_shield(*target.shield, dose);
    // Service also removes every flight aimed at the occupant; the hero's branch leaves flights
    // alone.
    std::erase_if(play.flights, [&](const Flight& f) { return f.target == o; });
    for (auto& [id, robot] : play.robots)
        if (id == o) {
            refill(robot, dose);
            break;
        }
}

void land(Play& play, std::uint64_t o, glm::vec3 point) {
    Robot* machine = nullptr;
    if (o == kHeroOccupant) {
        machine = &play.hero.robot;
    } else {
        for (auto& [id, robot] : play.robots)
            if (id == o) {
                machine = &robot;
                break;
            }
    }
    if (!machine) return;
    // The walker's start point moves along and its travel is cleared, so no movement from the old
    // spot is carried over.
    machine->walker.body.position = point;
    machine->walker.from.position = point;
    machine->walker.travel = glm::vec3(0.0f);
}

// The empty check matters: all_of holds for an empty list, so without it a world with no
// generators would pass for any clan. A generator without an owner matches nobody.
bool generators_all(const Run& run, std::int64_t clan) {
    const auto& owners = *run.generators;
    return !owners.empty() && std::all_of(owners.begin(), owners.end(), [&](const auto& c) { return c == clan; });
}

// The sections for one occupant; whether any of them set the place working.
bool act_on(Play& play, const Places& record, Place& place, std::optional<glm::vec3> landing, std::uint64_t o,
            float share, const Run& run) {
    const std::uint64_t b = record.target;
    const std::uint32_t flags = place.vertex.flags;
    // Known even for a destroyed building, which the generator section needs, as it does not ask
    // for b_alive.
    const std::optional<std::int64_t> bclan = unit_clan(play, b);
    const bool b_alive = target_alive(play, b);
    // Looked up again on each run, since a listed occupant may have died after the list was made.
    const std::optional<std::int64_t> oclan = clan_of(play, o);
    const std::uint32_t type = o == kHeroOccupant ? 0 : type_of(play, o);
    bool working = false;
    const bool carrier = o != kHeroOccupant && b_alive && oclan && oclan == bclan &&
                         (type == kCarrierLoader || type == kCarrierTrader);
    if ((flags & kOrePickUp) && carrier) {
        working = true;
        load_ore(play, b, o, share);
    }
    // Tested apart from the pick-up flag, so a place with both flags runs both transfers.
    if ((flags & kOreExchange) && carrier) {
        working = true;
        if (type == kCarrierLoader) load_ore(play, b, o, share);
        else unload_ore(play, b, o, share);
    }
    // Only the building clan's view of the occupant's clan counts, not the reverse.
    if ((flags & kService) && b_alive && oclan && bclan &&
        (*bclan == *oclan || relation(play, *bclan, *oclan) == 2)) {
        working = true;
        serve(play, o, run.dose);
        run.candidates->stale = true;
    }
    // Leaves `working` alone, since run_place decides that for landing places from the generators.
    if ((flags & kLanding) && b_alive && oclan && bclan == oclan && (o == kHeroOccupant || type == kLander) &&
        generators_all(run, *oclan) && landing) {
        land(play, o, *landing);
        run.candidates->stale = true;
        // Makes the place search afresh at its next run, so it does not act again on the robot it
        // has just moved.
        place.due_ms = 0;
    }
    if ((flags & kGeneratorFound) && oclan && (o == kHeroOccupant || type == kLander) && bclan && play.progression) {
        run.candidates->stale = true;  // the script may change anything
        auto cues = report_generator_found(play, *bclan, *run.budget);
        play.voice_cues.insert(play.voice_cues.end(), std::make_move_iterator(cues.begin()), std::make_move_iterator(cues.end()));
    }
    return working;
}

void run_place(Play& play, Places& record, std::size_t k, const sim::Part& part, const std::vector<Candidate>& candidates,
               std::optional<glm::vec3> landing, const Run& run) {
    Place& place = record.places[k];
    const auto at = posed_vertex(part, place.vertex);
    if (!at) return;
    const sim::Life* life = part.life ? &*part.life : nullptr;
    // A place on a damaged node rests and keeps its last working state. The stage is capped at the
    // last one, so a node with one stage or none never stops its place, while stage 1 of 3 does.
    if (life && place.vertex.joint < life->nodes.size()) {
        const sim::NodeLife& n = life->nodes[place.vertex.joint];
        const std::uint8_t last = n.stages > 0 ? static_cast<std::uint8_t>(n.stages - 1) : 0;
        if (std::min(n.stage, last) != 0) return;
    }
    // Zero means never searched, or reset by a landing.
    if (place.due_ms == 0 || run.floor_now > place.due_ms) {
        place.due_ms = next_due(record.rand, run.floor_now);
        place.occupants = place_occupants(candidates, *at, place.vertex.flags);
    }
    const bool landing_place = (place.vertex.flags & kLanding) != 0;
    bool working = false;
    // A landing place works without anyone on it, as long as its clan holds every generator and is
    // not of kind 3.
    if (landing_place) {
        const std::uint64_t b = record.target;
        const auto clan = b < play.units.size() ? play.units[b].clan : std::nullopt;
        working = clan && *clan >= 0 && static_cast<std::uint64_t>(*clan) < play.clans.size() &&
                  play.clans[static_cast<std::size_t>(*clan)].kind != 3 && generators_all(run, *clan);
    }
    // The time is split among the occupants: 0.12 s over three gives each 0.04 s of ore. Service
    // uses the undivided dose instead.
    const float share = run.elapsed / static_cast<float>(std::max<std::size_t>(1, place.occupants.size()));
    // A copy, so that nothing act_on sets off, a script included, can change the list under the
    // loop.
    const std::vector<std::uint64_t> occupants = place.occupants;
    // act_on stands left of the "or" so that it runs for every occupant; the other way round, the
    // first success would skip the rest.
    for (const std::uint64_t o : occupants) working = act_on(play, record, place, landing, o, share, run) || working;
    if (working == place.working) return;
    place.working = working;
    // A landing place drives all switches of the record, other places only those on their own
    // joint.
    for (PlacePart& s : record.parts)
        if (landing_place || (s.node >= 0 && static_cast<std::uint32_t>(s.node) == place.vertex.joint)) s.on = working;
}

// Takes Run by value because elapsed time and dose differ from record to record, while generators,
// budget and candidates stay shared through pointers.
void run_record(Play& play, std::size_t index, Run run) {
    Places& record = play.places[index];
    sim::Target* target = sim::target_at(play.battle.combat, record.target);
    const sim::Part* part = target && record.part < target->parts.size() ? &target->parts[record.part] : nullptr;
    // Comes before the due test, so switches are looked at on every call.
    switch_effects(play, record, part && part->life ? &*part->life : nullptr, run.now);
    if (record.due_ms != 0 && !(run.floor_now > record.due_ms)) return;
    record.due_ms = next_due(record.rand, run.floor_now);
    // Zero on the first run and when the clock went back. A dose is a tenth of the seconds, so 0.1
    // s gives 0.01 and ten seconds add up to a full one.
    run.elapsed = record.last_ms ? static_cast<float>(std::max(run.now - *record.last_ms, 0.0) / 1000.0) : 0.0f;
    record.last_ms = run.now;
    run.dose = run.elapsed * 0.1f;
    // Only after the times have moved on, so time spent without a part is not made up later.
    if (!part) return;
    std::optional<glm::vec3> landing;
    if (record.landing) landing = posed_vertex(*part, *record.landing);
    // A record's places all ask the list as it stood when the record began.
    PlaceCandidates& seen = *run.candidates;
    if (seen.stale) {
        seen.list = place_candidates(play);
        seen.stale = false;
    }
    for (std::size_t k = 0; k < record.places.size(); ++k) run_place(play, record, k, *part, seen.list, landing, run);
}

}  // namespace

void step_places(Play& play) {
    if (play.places.empty()) return;
    Run run;
    run.now = play.hero.robot.time_ms;
    run.floor_now = std::floor(run.now);
    // Read once per call; an owner change made by a script during it shows at the next call.
    const auto generators = generator_owners(play);
    run.generators = &generators;
    ScriptBudget budget;
    run.budget = &budget;
    PlaceCandidates candidates;
    run.candidates = &candidates;
    for (std::size_t i = 0; i < play.places.size(); ++i) run_record(play, i, run);
}

}  // namespace halvore::world

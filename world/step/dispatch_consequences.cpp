// The second handler of each event of the dispatch: what it changes in the world.
#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include <glm/geometric.hpp>

#include "platform/math.hpp"
#include "sim/ground.hpp"
#include "sim/walker.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/mission/mission_results.hpp"
#include "world/play/play.hpp"
#include "world/play/control.hpp"
#include "world/play/play_solids.hpp"
#include "world/play/readings.hpp"
#include "world/play/robot_view.hpp"
#include "world/step/machine_lists.hpp"
#include "world/step/robot_conduct.hpp"
#include "world/step/dispatch.hpp"

namespace halvore::world {

namespace {

// Added once for each hurt that passes the clan checks in answer_attack, so 25 such hits add up to
// 0.1.
inline constexpr float kGrudgeStep = 0.004f;
// A unit with this type word bears no grudge when it is hurt.
inline constexpr std::uint32_t kHeroTypeWord = 0x1020000;

void hero_killed(Play& play) {
    // Recorded before the checks below, so it is set even without a progression or when the
    // outcome is already settled.
    play.fallen = point_above_ground(play);
    if (!play.progression) return;
    sim::MissionProgress& progress = play.progression->progress;
    // A win that is not final can still turn into a loss. A final win stands, and a loss already
    // recorded is not announced again.
    const bool final_win = progress.outcome == true && progress.win_is_final;
    if (progress.outcome == false || final_win) return;
    // Written before the voices are looked up, so that the lookup is given a progression that
    // already holds the loss.
    progress.outcome = false;
    for (ResultCue& cue : mission_result_voices(*play.progression, sim::NoticeLost{}))
        play.voice_cues.push_back(std::move(cue));
}

void killed(Play& play, std::uint64_t target, double now) {
    // An index equal to the target count means the hero. He gets no entry in play.deaths; his
    // outcome is settled at once.
    if (target == play.battle.combat.targets.size()) return hero_killed(play);
    if (target > play.battle.combat.targets.size()) return;
    const auto& delays = play.battle.death_ms;
    // The delay counts in milliseconds from now: at 5000 with a delay of 1500 the death is due at
    // 6500. A target without an entry is due at once.
    play.deaths.emplace_back(target, now + (target < delays.size() ? delays[target] : 0.0));
}

// The node and every node hanging from it, breadth first.
std::vector<std::uint64_t> knocked_nodes(const sim::Life& life, std::uint64_t node) {
    std::vector<std::uint64_t> out{node};
    // The list is both queue and result, so its size is read afresh as children are appended. If
    // node 3 hangs from 1 and node 5 from 3, knocking off 1 gives 1, 3, 5. The search for repeats
    // also makes the loop end if the parents form a ring.
    for (std::size_t k = 0; k < out.size(); ++k)
        for (std::uint64_t i = 0; i < life.parents.size(); ++i)
            if (life.parents[i] == out[k] && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    return out;
}

void knocked_off(Play& play, const sim::event::KnockedOff& e, double now) {
    const auto& targets = play.battle.combat.targets;
    if (e.target >= targets.size() || e.part >= targets[e.target].parts.size()) return;
    const sim::Target& target = targets[e.target];
    const sim::Part& part = target.parts[e.part];
    if (!part.life || e.node >= part.nodes.size()) return;
    const formats::Pose& pose = part.nodes[e.node];
    // The fallback for a node without a part in slot 0: the piece is centred on the pose's origin
    // and has radius 0.
    glm::vec3 centre(pose.translation);
    float radius = 0.0f;
    if (part.mesh) {
        const auto& mesh = *part.mesh;
        const std::uint16_t slot = e.node < mesh.nodes.size() ? mesh.nodes[e.node].part_slots[0] : formats::kNoIndex;
        if (slot != formats::kNoIndex && slot < mesh.parts.size()) {
            centre = glm::vec3(formats::apply_pose(pose, glm::dvec3(mesh.parts[slot].centre * part.scale)));
            radius = part.scale * mesh.parts[slot].radius;
        }
    }
    const glm::vec2 away(centre.x - target.centre.x, centre.y - target.centre.y);
    // A node straight above or below the target's centre has a length of 0, which makes the
    // inverse infinite; the finite test then chooses +x, so no NaN reaches the flight.
    const float inverse = 1.0f / std::sqrt(glm::dot(away, away));
    // For an offset of (3, 4) the inverse is 0.2 and d is (0.6, 0.8). The velocity is then (1.2,
    // 1.6, 0) and the axis (-0.8, 0.6, 0), level and at right angles to it.
    const glm::vec2 d = std::isfinite(inverse) ? away * inverse : glm::vec2(1.0f, 0.0f);
    Flight flight;
    flight.target = e.target;
    flight.part = e.part;
    flight.node = e.node;
    flight.start_ms = now;
    flight.centre = centre;
    flight.velocity = {2.0f * d.x, 2.0f * d.y, 0.0f};
    flight.axis = {-d.y, d.x, 0.0f};
    flight.radius = radius;
    // The nodes hanging from the lost one go with it, each stored with its pose at this moment.
    // The parents list may be longer than the poses, hence the check.
    for (const std::uint64_t n : knocked_nodes(*part.life, e.node))
        if (n < part.nodes.size()) flight.base.emplace_back(n, part.nodes[n]);
    play.flights.push_back(std::move(flight));
}

void shield_hit(Play& play, const sim::event::ShieldHit& e, double now) {
    sim::Combat& combat = play.battle.combat;
    const sim::Target* target = sim::target_at(combat, e.target);
    if (!target || !target->shield || target->shield->effect.empty()) return;
    // The construction sphere is used when the target has one, and the agent sphere otherwise.
    const sim::Sphere sphere = target->construction ? *target->construction : target->agent_sphere;
    // The slots of a target go 0, 1, 2 and back to 0, and each one is an owner of its own, so up
    // to three flashes can show at the same time.
    std::uint64_t& counter = play.shield_flashes[e.target];
    const std::uint64_t slot = counter;
    counter = (counter + 1) % 3;
    const Owner owner = owner::Shield{e.target, slot};
    // Clears what is left of the earlier flash in this slot: a fourth quick hit replaces the first
    // instead of piling up.
    drop_effects_of_owner(play.fx, owner);
    // Centred on the shield's sphere and sized to it, with the facing turned from the centre
    // towards the point that was hit.
    const sim::Placement at = sim::placement_facing(sphere.centre, e.point - sphere.centre, sphere.radius);
    spawn_effect(play.fx, owner, target->shield->effect, at, 1.0f, now, false, 0);
}

void round_ended(Play& play, const sim::event::Ended& e, double now) {
    const auto& kinds = play.battle.kinds;
    if (e.round.kind >= kinds.size()) return;
    const Loaded& kind = kinds[e.round.kind];
    // The way the round ended picks the list of commands, so ends needs an entry for each value
    // that e.end can take.
    for (const RoundEndAction& command : kind.ends[static_cast<std::size_t>(e.end)]) {
        const Owner owner = owner::Round{e.round.id, static_cast<std::uint32_t>(command.value)};
        // The variant decides which field counts: 0 restarts in the mode given by index, 1
        // switches by flag, and 2 drops the effects and reads neither.
        switch (command.variant) {
            case 0: restart_effects_of_owner(play.fx, owner, now, true, static_cast<std::uint32_t>(command.index)); break;
            case 1: switch_effects_of_owner(play.fx, owner, command.flag != 0); break;
            case 2: drop_effects_of_owner(play.fx, owner); break;
            default: break;
        }
    }
    // A dying time on the round is in seconds and takes the place of the kind's death_ms: 0.5
    // means 500 ms from now, and a negative one counts as 0.
    const double due = e.round.dying ? now + std::max(static_cast<double>(*e.round.dying), 0.0) * 1000.0
                                     : now + kind.death_ms;
    play.spent.emplace_back(e.round, due);
}

// The hero's pilot and that of a driven machine are separate, so each is tested against the
// target; a burn on any other target changes nothing here.
void burnt(Play& play, std::uint64_t target) {
    if (target == play.battle.combat.targets.size()) play.hero.pilot.switches.repair = false;
    if (play.driving && play.driving->target == target) play.driving->pilot.switches.repair = false;
}

void struck_doors(Play& play, const sim::event::Struck& e) {
    // Doors are looked up by the node struck, so a hit that names no target or no node opens none.
    if (!e.target || !e.node) return;
    const auto& kinds = play.battle.combat.kinds;
    const formats::Explosion* hit = e.round.kind < kinds.size() && kinds[e.round.kind].hit ? &*kinds[e.round.kind].hit : nullptr;
    // Only a hit explosion of kind 3 counts as a blast and passes its radius on; other rounds pass
    // 0.
    const bool blast = hit && hit->kind == 3;
    open_struck_doors(play.buildings, play.battle.combat.targets, StruckNode{*e.target, e.part, *e.node}, e.point, blast,
                      blast ? hit->radius : 0.0f);
}

void answer_attack(Play& play, std::uint64_t target, std::optional<std::uint64_t> owner, ViewLists& view);

// The robots' ids for the solids rebuilt by one event list, made on the first.
void second_handler(Play& play, const sim::Event& event, double now, ViewLists& view,
                    std::optional<RobotIds>& robot_ids) {
    // The branch is chosen at compile time from the event's type. A type that matches none is
    // ignored without a build error, so a new event with consequences has to be added here by
    // hand.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, sim::event::Struck>) struck_doors(play, e);
            else if constexpr (std::is_same_v<E, sim::event::Staged> || std::is_same_v<E, sim::event::Hidden> ||
                               std::is_same_v<E, sim::event::Restored>) {
                if (!robot_ids) robot_ids.emplace(play);
                rebuild_object_solid(play, e.target, *robot_ids);
            }
            else if constexpr (std::is_same_v<E, sim::event::KnockedOff>) knocked_off(play, e, now);
            else if constexpr (std::is_same_v<E, sim::event::Killed>) killed(play, e.target, now);
            else if constexpr (std::is_same_v<E, sim::event::Hurt>) answer_attack(play, e.target, e.owner, view);
            else if constexpr (std::is_same_v<E, sim::event::ShieldHit>) shield_hit(play, e, now);
            else if constexpr (std::is_same_v<E, sim::event::Ended>) round_ended(play, e, now);
            else if constexpr (std::is_same_v<E, sim::event::Deleted>) play.anchors.erase(e.round.id);
            else if constexpr (std::is_same_v<E, sim::event::Critical>) play.critical_turns.emplace_back(e.target, e.on);
            else if constexpr (std::is_same_v<E, sim::event::Burnt>) burnt(play, e.target);
        },
        event);
}

void answer_attack(Play& play, std::uint64_t target, std::optional<std::uint64_t> owner, ViewLists& view) {
    // An owner outside the units is dropped entirely: the robot neither remembers it nor bears a
    // grudge.
    if (owner && *owner >= play.units.size()) return;
    const std::int32_t attacker = owner ? play.units[*owner].logical_id : play.hero_id;
    const auto robot = std::find_if(play.robots.begin(), play.robots.end(), [&](const auto& r) { return r.first == target; });
    // A target that is not among the robots ends here, so the grudge below is borne only for
    // robots.
    if (robot == play.robots.end()) return;
    // A robot the player drives answers through its auto-driver, unless that leaves it to itself:
    // it only remembers who hit it, and its next task step weighs that.
    Robot& hurt = robot->second;
    if (controlled_robot_id(play) == target && hurt.auto_driver != 0 && effective_driver(hurt) != 3) {
        hurt.behaviour.hurt_by = attacker;
    } else {
        // The lists have to be prepared for this robot before task_view reads them to build what
        // it sees.
        prepare_view_lists(play, view, hurt);
        const auto index = static_cast<std::size_t>(robot - play.robots.begin());
        const sim::TaskView seen = task_view(play, index, view.lists);
        sim::respond_to_attack(play.robots[index].second.behaviour, attacker, seen);
    }
    if (target >= play.units.size()) return;
    const Unit& unit = play.units[target];
    // k is the attacker's clan and t that of the hurt unit. Without an owner the blame goes to the
    // player's clan, which matches the hero's id taken as attacker above.
    const std::optional<std::int64_t> k = owner ? play.units[*owner].clan : std::optional<std::int64_t>(play.player_clan);
    if (!k || unit.type_word == kHeroTypeWord || !unit.clan) return;
    const std::int64_t t = *unit.clan;
    auto& pairs = play.attitudes.pairs;
    // Nothing is held against one's own clan, and the ranges are checked before the casts, so a
    // negative clan cannot become a huge index. Clan 2 hurt by clan 5 adds to pairs[2][5].down;
    // the opposite pair is left as it is.
    if (*k == t || *k > 63 || *k < 0 || t < 0 || static_cast<std::uint64_t>(t) >= pairs.size()) return;
    auto& row = pairs[static_cast<std::size_t>(t)];
    if (static_cast<std::uint64_t>(*k) < row.size()) row[static_cast<std::size_t>(*k)].down += kGrudgeStep;
}

}  // namespace

// For a single hurt outside an event list: the views are made for this call alone, whereas
// dispatch_events shares them between its events.
void update_robot_behaviour(Play& play, std::uint64_t target, std::optional<std::uint64_t> owner) {
    ViewLists view;
    answer_attack(play, target, owner, view);
}

std::vector<sim::Event> dispatch_events(Play& play, std::span<const sim::Event> events) {
    // One time is read for the whole list, so the effects, flights and deaths it starts share the
    // same moment.
    const double now = play.hero.robot.time_ms;
    std::vector<sim::Event> held;
    // Of the handlers, only a staged node's blast changes what the hurt robots' views hold: the
    // lives and deaths of objects (their rows, the radar's candidates, the interiors' damage).
    // Effects, doors, solids, flights, deaths to come and the hurt robots' own records are not in
    // them, so the views are made again only after a blast may have struck.
    ViewLists view;
    std::optional<RobotIds> robot_ids;
    for (const sim::Event& event : events) {
        dispatch_explosion(play, event, now, held);
        // Dropped between the two handlers: the blast has struck by now, and the views have not
        // been read since. This is done for each staged event, even one that set off no blast.
        if (std::holds_alternative<sim::event::Staged>(event)) view.drop();
        second_handler(play, event, now, view, robot_ids);
    }
    return held;
}

}  // namespace halvore::world

/*
 * Works on one Play, timed by the hero robot's clock. The entry function marks shells, prunes
 * flights, moves those that remain and carries out due deaths last, so a death also removes a
 * flight moved a moment before. Targets, units, deleted flags and objects share one object id as
 * index, and it is checked against each list's own size before use.
 */
#include "world/step/shells.hpp"

#include <algorithm>
#include <cmath>

#include "platform/math.hpp"
#include "sim/ground.hpp"
#include "sim/progression.hpp"
#include "world/play/play.hpp"
#include "world/step/effect_lists.hpp"

namespace halvore::world {

namespace {

void mark_shells(Play& play) {
    const auto& targets = play.battle.combat.targets;
    for (std::uint64_t i = 0; i < targets.size() && i < play.units.size(); ++i) {
        // Membership in the shells set is what keeps the clan reset and the progression call to
        // once per unit.
        if (play.units[i].kind != 0 || play.shells.contains(i)) continue;
        const auto& parts = targets[i].parts;
        if (parts.empty() || !parts.front().life || !parts.front().life->marked) continue;
        play.shells.insert(i);
        play.units[i].clan.reset();
        if (play.progression) sim::mark_listed_dead(play.progression->progress, play.units[i].logical_id);
    }
}

void carry_out_deaths(Play& play, double now) {
    auto [due, rest] = take_due_entries(play.deaths, now);
    play.deaths = std::move(rest);
    for (const auto& [d, at] : due) {
        (void)at;
        // Deaths name existing objects only; a stray id is skipped rather than trusted.
        if (d < play.deleted.size()) play.deleted[d] = true;
        play.battle.combat.gone.insert(d);
        std::erase_if(play.flights, [&](const Flight& f) { return f.target == d; });
        const bool unit = d < play.units.size();
        if (unit && play.units[d].kind >= 1 && play.units[d].kind <= 3) {
            std::erase_if(play.building_effects, [&](const BuildingEffects& e) { return e.target == d; });
            drop_effects_of_building(play.fx, d);
        }
        if (d < play.battle.objects.size()) play.killed.push_back(play.battle.objects[d]);
        if (unit && play.progression) sim::remove_listed_unit(play.progression->progress, play.units[d].logical_id);
    }
}

}  // namespace

void advance_flight(Play& play, Flight& flight, double now_ms) {
    // Motion time is capped: 3500 ms after the start still gives t = 3, so the piece holds its
    // last pose until it is pruned.
    const float t = static_cast<float>(std::min(now_ms - flight.start_ms, kFlightMotionMs) / 1000.0);
    glm::vec3 p = flight.centre + flight.velocity * t;
    p.z -= 5.0f * t * t;
    // Ground at or above the bottom of the piece's sphere lands it. With p.z 10 and radius 2,
    // ground at 8.5 lands it at height 10, while ground at 11 lifts it to 11.
    if (const auto contact = sim::ground_contact(play.ground, p.x, p.y, p.z + 1000.0f);
        contact && contact->point.z >= p.z - flight.radius) {
        flight.landed = true;
        p.z = std::max(p.z, contact->point.z);
    }
    // The quaternion takes half the angle: 3 radians a second makes 1.5 after one second.
    const double half = 1.5 * static_cast<double>(t);
    const double s = platform::math::sin(half);
    const formats::Quat q{platform::math::cos(half), flight.axis.x * s, flight.axis.y * s, flight.axis.z * s};
    const formats::Pose turn{glm::dvec3(0.0), q};
    // Subtracting the turned centre makes the piece spin about its own centre, which ends up
    // exactly at p.
    const glm::dvec3 moved = glm::dvec3(p) - formats::apply_pose(turn, glm::dvec3(flight.centre));
    const formats::Pose piece{moved, q};

    auto& targets = play.battle.combat.targets;
    if (flight.target >= targets.size() || flight.part >= targets[flight.target].parts.size()) return;
    sim::Part& part = targets[flight.target].parts[flight.part];
    // Nodes are posed from their stored base each time, so rounding does not build up over the
    // steps.
    for (const auto& [node, base] : flight.base)
        if (node < part.nodes.size()) part.nodes[node] = formats::compose_poses(piece, base);
    if (!flight.landed || !part.life) return;
    sim::stir_life(*part.life);
    sim::stir_target_lives(targets[flight.target]);
    for (auto& [node, time] : part.life->flights)
        if (node == flight.node && now_ms < time) time = now_ms;
}

void shells_flights_and_deaths(Play& play) {
    const double now = play.hero.robot.time_ms;
    mark_shells(play);
    // Written as a negation, so a flight whose age is not a number is dropped too.
    std::erase_if(play.flights, [&](const Flight& f) { return !(now - f.start_ms <= kFlightLifeMs) || f.landed; });
    for (Flight& flight : play.flights) advance_flight(play, flight, now);
    carry_out_deaths(play, now);
}

}  // namespace halvore::world

#include "world/play/walk.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "sim/path.hpp"
#include "sim/wizard.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kRangerBit = 0x20000000;

std::uint32_t robot_type_word(const Play& play, std::uint64_t id) {
    return id < play.units.size() ? play.units[id].type_word : 0;
}

float planar_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

void single_place(sim::Trail& trail, glm::vec3 point, bool level) {
    trail.places.clear();
    trail.places.push_back(sim::TrailPlace{point, level, false, std::nullopt});
}

// The route from the robot to `point` over the navigation: a list of places, a failure reason, or
// none when there is no navigation to ask (or a flyer in the open).
struct Planned {
    std::optional<std::vector<sim::TrailPlace>> places;
    std::optional<std::uint8_t> failure;
};
std::optional<Planned> planned_route_of(Play& play, const Robot& robot, glm::vec3 point) {
    if (!play.navigation || (robot.flyer && !robot.trail.on)) return std::nullopt;
    const sim::RandomSource random = [&play] { return world_random(play); };
    const auto route = sim::route_from_point(*play.navigation, robot.walker.body.position, point, {}, std::nullopt,
                                             sim::kRouteClearance, robot.size_class, random);
    Planned out;
    if (!route) {
        out.failure = route.error();
        return out;
    }
    std::vector<sim::TrailPlace> places;
    places.reserve(route->size());
    for (const sim::Waypoint& w : *route) {
        sim::TrailPlace place{w.position, false, false, std::nullopt};
        if (const auto* hall = std::get_if<sim::NavNode::Hall>(&w.place)) place.on = sim::HallwaySpot{hall->hallway, hall->point};
        places.push_back(place);
    }
    out.places = std::move(places);
    return out;
}

}  // namespace

float world_random(Play& play) { return sim::walk_random(play.walk_seed); }

void walk_toward_goal(Play& play, std::size_t index, const sim::Walk& goal) {
    if (index >= play.robots.size()) return;
    if (std::holds_alternative<sim::walk::Keep>(goal) || std::holds_alternative<sim::walk::Clear>(goal)) return;
    glm::vec3 point{0.0f};
    float factor = 1;
    bool level = false;
    std::optional<Planned> planned;
    if (const auto* to = std::get_if<sim::walk::To>(&goal)) {
        point = to->point;
        factor = to->speed;
    } else if (const auto* lv = std::get_if<sim::walk::Level>(&goal)) {
        point = lv->point;
        factor = lv->speed;
        level = true;
    } else if (const auto* inside = std::get_if<sim::walk::Inside>(&goal)) {
        point = inside->point;
        factor = inside->speed;
        level = true;
    }
    Robot& robot = play.robots[index].second;
    if (!std::holds_alternative<sim::walk::Inside>(goal)) planned = planned_route_of(play, robot, point);
    robot.walk_done = false;
    robot.walk_refused = false;
    sim::Trail& trail = robot.trail;
    if (planned && !planned->places) {
        sim::clear_trail(trail);
        const std::uint8_t reason = planned->failure.value_or(0);
        if ((reason == 1 || reason == 2) && walk_out(play, index, reason)) play.robots[index].second.walk_parked = goal;
        else play.robots[index].second.walk_refused = true;
        return;
    }
    if (planned) trail.places.assign(planned->places->begin(), planned->places->end());
    else single_place(trail, point, level);
    trail.records.clear();
    trail.due[0] = 0;
    trail.off = 0;
    trail.emptied = true;
    const float v = std::fabs(robot.walker.limits.top_speed[1]);
    const float a = std::fabs(robot.walker.controller.triples[1][1]);
    trail.speed = std::max({a, std::min({factor * v, v, 600.0f}), 2.0f});
}

bool walk_out(Play& play, std::size_t index, std::uint8_t reason) {
    if (index >= play.robots.size()) return false;
    auto& [id, robot] = play.robots[index];
    const std::uint32_t type_word = robot_type_word(play, id);
    if (reason == 1 && robot.flyer) {
        const bool stopped = robot.behaviour.tasks.empty() || std::holds_alternative<sim::task::Stop>(robot.behaviour.tasks.back());
        if (!(type_word & kRangerBit) && stopped)
            sim::queue_task(robot.behaviour, sim::Order{20, 0, sim::order_target::NotDefined{}}, 2);
        return false;
    }
    if (!play.navigation) return false;
    std::optional<glm::vec3> point;
    float speed = 7.0f;
    if (reason == 2) {
        point = sim::nearest_point_outside(*play.navigation, robot.walker.body.position);
    } else {
        const sim::RandomSource random = [&play] { return world_random(play); };
        point = sim::random_destination(*play.navigation, robot.walker.body.position, (type_word & kRangerBit) != 0, random);
        speed = (type_word & kRangerBit) ? 20.0f : 12.0f;
    }
    if (!point) return false;
    sim::Trail& trail = robot.trail;
    single_place(trail, *point, false);
    trail.records.clear();
    trail.speed = speed;
    trail.emptied = true;
    trail.off = 0;
    trail.due[0] = 0;
    robot.walking_out = true;
    return true;
}

void walk_unit(Play& play, std::size_t index) {
    if (index >= play.robots.size()) return;
    {
        auto& [id, robot] = play.robots[index];
        if (const auto step = sim::rewind_trail(robot.trail, robot.wizard)) {
            const float radius = step->second ? std::max(robot.pair.radius, 2.5f) : 10.0f;
            if (planar_distance(step->first, robot.walker.body.position) <= radius ||
                (robot_type_word(play, id) & kRangerBit)) {
                robot.trail.off = 0;
            } else if (++robot.trail.off >= 2 && !robot.walking_out && robot.walk) {
                const sim::Walk walk = *robot.walk;
                walk_toward_goal(play, index, walk);
            }
        }
    }
    Robot& robot = play.robots[index].second;
    if (robot.walking_out && robot.trail.places.empty() && robot.trail.records.empty()) {
        robot.walking_out = false;
        if (auto parked = std::exchange(robot.walk_parked, std::nullopt)) walk_toward_goal(play, index, *parked);
    }
}

}  // namespace halvore::world

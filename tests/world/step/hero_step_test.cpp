// The hero's step on the synthetic mission: his body pushed out of a standing solid by the
// walking rule (a table over the walker's state and ground), his chassis effects following their
// nodes and his footfalls restarting the chassis effects that the ground under him asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>

#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/solid.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"
#include "world/play/robot_fire.hpp"
#include "world/step/controller_effects.hpp"
#include "world/step/hero_step.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {
namespace {

class HeroStepTest : public test_game::SyntheticMission {};

// A wide one-sided plane facing `normal`, `distance` from the point: a sphere of radius r at the
// point is pushed r - distance along the normal. Unless told otherwise it weighs far more than he
// does, as a body may.
sim::Solid plane_solid(glm::vec3 point, glm::vec3 normal, float distance, float mass = 1e6f) {
    const glm::vec3 n = glm::normalize(normal);
    const glm::vec3 side = std::abs(n.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 t1 = glm::normalize(glm::cross(side, n));
    const glm::vec3 t2 = glm::cross(n, t1);
    const glm::vec3 p = point - distance * n;
    sim::SolidFace face;
    face.a = p - 100.0f * t1 - 100.0f * t2;
    face.b = p + 200.0f * t1 - 100.0f * t2;
    face.c = p - 100.0f * t1 + 200.0f * t2;
    face.normal = n;
    sim::Solid solid;
    solid.centre = point;
    solid.radius = 500;
    solid.present = true;
    solid.mass = mass;
    solid.faces = {face};
    sim::SolidNode node;
    node.centre = point;
    node.radius = 500;
    node.faces = {0, 1};
    solid.nodes = {node};
    return solid;
}

void set_on_feet(Robot& body, bool feet) {
    auto& states = body.walker.controller.states;
    ASSERT_LT(body.walker.machine.current, states.size());
    std::uint32_t& mode = states[body.walker.machine.current].mode;
    mode = feet ? (mode | sim::kModeFeet) : (mode & ~sim::kModeFeet);
}

TEST_F(HeroStepTest, APushOutOfASolidSlidesLevelOnFootUnlessItLowersHimInWhatHeStandsOn) {
    enum class Under { Nothing, Terrain, Standing };
    const float k = std::sqrt(0.5f);
    struct Case {
        const char* name;
        bool feet;
        Under under;
        glm::vec3 normal;
        float depth;       // how far the sphere reaches into the plane, as a share of its radius
        glm::vec3 moved;   // per radius
    };
    const std::vector<Case> cases{
        {"not on feet: as it is", false, Under::Nothing, {1, 0, 1}, 0.5f, {0.5f * k, 0, 0.5f * k}},
        {"on feet, no ground: level, whole length", true, Under::Nothing, {1, 0, 1}, 0.5f, {0.5f, 0, 0}},
        {"on feet, on the terrain, down: level", true, Under::Terrain, {1, 0, -1}, 0.5f, {0.5f, 0, 0}},
        {"on feet, in a building, up: level", true, Under::Standing, {1, 0, 1}, 0.5f, {0.5f, 0, 0}},
        {"on feet, in a building, down: as it is", true, Under::Standing, {1, 0, -1}, 0.5f, {0.5f * k, 0, -0.5f * k}},
        {"on feet, straight up: no level part, none", true, Under::Nothing, {0, 0, 1}, 0.5f, {0, 0, 0}},
        {"the level part grows at most fourfold", true, Under::Nothing, {0.1f, 0, 1}, 0.5f,
         {0.5f * 4 * 0.1f / std::sqrt(1.01f), 0, 0}},
    };
    const Play start = build_play();
    const float r = start.hero.robot.collision.radius;
    ASSERT_GT(r, 0.01f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Robot body = start.hero.robot;
        set_on_feet(body, c.feet);
        switch (c.under) {
            case Under::Nothing: body.walker.ground.reset(); break;
            case Under::Terrain: body.walker.ground = sim::Hit{.face = 0}; break;
            case Under::Standing: body.walker.ground = sim::Hit{.solid = std::pair<std::size_t, std::size_t>{0, 0}}; break;
        }
        const glm::vec3 centre = body_sphere_at(body, body.time_ms);
        const std::vector<sim::Solid> solids{plane_solid(centre, c.normal, r * (1 - c.depth))};
        const glm::vec3 position = body.walker.body.position, from = body.walker.from.position;
        push_out_of_solids(solids, std::nullopt, body, centre, 0);
        const glm::vec3 moved = body.walker.body.position - position, carried = body.walker.from.position - from;
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(moved[a], c.moved[a] * r, 1e-3f * r) << "axis " << a;
            EXPECT_NEAR(carried[a], moved[a], 1e-4f * r) << "the step start moves with the body";
        }
    }

    // A push shorter than 0.001 moves nothing; the body's own solid is left out.
    Robot body = start.hero.robot;
    const glm::vec3 centre = body_sphere_at(body, body.time_ms);
    const glm::vec3 position = body.walker.body.position;
    push_out_of_solids(std::vector<sim::Solid>{plane_solid(centre, {1, 0, 0}, r - 0.0005f)}, std::nullopt, body,
                       centre, 0);
    EXPECT_EQ(body.walker.body.position, position);
    push_out_of_solids(std::vector<sim::Solid>{plane_solid(centre, {1, 0, 0}, r / 2)}, 0, body, centre, 0);
    EXPECT_EQ(body.walker.body.position, position);
}

// A wall that weighs nothing (a building's) pushes him only when it is what he stands on; one that
// weighs (a body's) pushes him wherever he stands.
TEST_F(HeroStepTest, TheHerosStepPushesHimOutOfAWallHeStandsInOrOfABody) {
    const struct Case {
        const char* name;
        float mass;
        bool stands_on;
        bool pushed;
    } cases[] = {{"a building he stands in", 0, true, true},
                 {"a building beside him", 0, false, false},
                 {"a body beside him", 1e6f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play play = build_play();
        Robot& body = play.hero.robot;
        const float r = body.collision.radius;
        const glm::vec3 centre = body_sphere_at(body, body.time_ms);
        const std::size_t wall = sim::add_standing(play.ground, plane_solid(centre, {1, 0, 0}, r / 2, c.mass));
        body.walker.ground = c.stands_on ? sim::Hit{.solid = std::pair<std::size_t, std::size_t>{wall, 0}}
                                         : sim::Hit{.face = 0};
        const glm::vec3 position = body.walker.body.position;
        hero_phase(play, {});
        EXPECT_EQ(body.walker.body.position.x - position.x > r / 4, c.pushed);
        if (!c.pushed) continue;
        // Out of the wall, the next step leaves him where he stands.
        play.ground.standing[wall].present = false;
        const float x = body.walker.body.position.x;
        hero_phase(play, {});
        EXPECT_NEAR(body.walker.body.position.x, x, 0.01f * r);
    }
}

TEST_F(HeroStepTest, UnderTelepresenceHeWalksOnButTakesNoLook) {
    StepState state;
    state.look = {40, 10};
    Play play = build_play();
    hero_phase(play, state);
    EXPECT_NE(play.hero.pilot.filter.previous, glm::vec2(0)) << "on foot he looks around";

    Play away = build_play();
    ASSERT_FALSE(away.robots.empty());
    away.driving = Driving{.target = away.robots.front().first, .pilot = {}, .fire_held = false, .telepresence = true};
    const double t = away.hero.robot.time_ms;
    hero_phase(away, state);
    EXPECT_EQ(away.hero.pilot.filter.previous, glm::vec2(0));
    EXPECT_DOUBLE_EQ(away.hero.robot.time_ms, t + state.step_ms);
}

TEST_F(HeroStepTest, ChassisEffectsFollowTheirNodesAndFootfallsRestartThemOnTheirSurface) {
    Play play = build_play();
    Robot& body = play.hero.robot;
    const double then = body.time_ms - 500;
    play.chassis_effects.push_back({.name = "fx_trail", .node = 0, .id = 55});
    play.chassis_effects.push_back({.name = "fx_trail", .node = 0, .id = 56});
    const sim::Placement nowhere = sim::placement_facing({-999, -999, -999}, {0, 1, 0}, 1);
    for (const std::int32_t id : {55, 56, 57})
        ASSERT_TRUE(spawn_effect(play.fx, owner::Chassis{id}, "fx_trail", nowhere, 1, then, false, 0));
    const std::size_t first = play.fx.instances.size() - 3;

    // Contact 0 of the state he stands in names group 700: a restart of 55 at level 3 on any
    // surface, a restart of 56 only where switch 15 is on (never under him).
    formats::Controller& controller = body.walker.controller;
    ASSERT_LT(body.walker.machine.current, controller.states.size());
    formats::State& state = controller.states[body.walker.machine.current];
    ASSERT_FALSE(state.contacts.empty());
    state.contacts[0].group = 700;
    formats::Reference any;
    any.values = {0, 0, 0, static_cast<std::uint32_t>(kRestartEffects), 55, 3, 0, 0, 0};
    any.group = 700;
    formats::Reference never = any;
    never.values = {0x20000000u, 1u << 15, 0, static_cast<std::uint32_t>(kRestartEffects), 56, 4, 0, 0, 0};
    formats::Reference other = any;
    other.values[3] = static_cast<std::uint32_t>(kEffectsOn);
    controller.references.insert(controller.references.end(), {any, never, other});
    ASSERT_EQ(walker_surface_switches(play, body.walker)[15], 0);

    body.walker.landed = {0, 0, 999};  // a footfall past the contacts names nothing
    EXPECT_EQ(hero_footstep_starts(play), (std::vector<std::pair<std::int32_t, std::int32_t>>{{55, 3}, {55, 3}}));
    EXPECT_TRUE(body.walker.landed.empty());
    EXPECT_TRUE(hero_footstep_starts(play).empty());

    body.walker.landed = {0};
    hero_phase(play, {});
    const auto& fx = play.fx.instances;
    EXPECT_EQ(fx[first].instance.start_ms, body.time_ms);
    EXPECT_EQ(fx[first].instance.mode, 3u);
    EXPECT_EQ(fx[first + 1].instance.start_ms, then);

    // Both listed effects stand at node 0 of his body, facing its forward axis; 57 is not listed.
    const WorldRay node = robot_forward_pose(body, 0);
    const sim::Placement at = sim::placement_facing(node.position, node.direction, 1);
    EXPECT_EQ(fx[first].instance.frame, at);
    EXPECT_EQ(fx[first + 1].instance.frame, at);
    EXPECT_EQ(fx[first + 2].instance.frame, nowhere);
}

}  // namespace
}  // namespace halvore::world

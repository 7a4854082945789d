// A machine's target choice and its guns' fire decisions, the line of fire, the shots of firing
// barrels and the rounds they launch, and the small machine operations beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include <glm/geometric.hpp>

#include "sim/random.hpp"
#include "sim/solid.hpp"
#include "tests/sim/box_fixture.hpp"
#include "tests/sim/ground_fixture.hpp"
#include "tests/world/mesh_fixture.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/play_setup.hpp"
#include "world/play/robot_fire.hpp"

namespace halvore::world {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Flat nothing: one empty cell.
sim::Ground empty_ground() {
    sim::Ground ground;
    ground.land_cells = {{}};
    ground.water_cells = {{}};
    return ground;
}

// ---- Target choice

// A machine at the origin facing one foe (object 1, logical id 20) whose bubble sets its size;
// object 0 is the machine's own target. The turret is taken as already aligned (cone angle 0) and
// the gun as ready without lock-on, so a gun's score is its range factor.
struct Duel {
    Battle battle;
    std::vector<Agent> agents;
    Robot body;
    sim::Ground ground = empty_ground();
    std::vector<std::optional<sim::Life>> hero_lives;

    explicit Duel(glm::vec3 foe_at, float size = 100) {
        battle.combat.targets.resize(2);
        sim::Target& foe = battle.combat.targets[1];
        foe.position = foe_at;
        foe.agent_sphere = {foe_at, size};
        battle.placed_kinds = {1, 1};
        agents = {Agent{.present = true, .object = 0, .logical_id = 10, .clan = 1},
                  Agent{.present = true, .object = 1, .logical_id = 20, .clan = 2}};
        sim::Gun gun;
        gun.rounds = 1;
        gun.round_speed = 100;
        gun.magazine = 30;
        body.guns = {gun};
        body.walker.limits.top_speed = glm::vec3(1.0f);
        body.time_ms = 1000;
    }

    void choose(TargetRequest choice = {20, false}, std::uint32_t own_type = 0, bool guided = false) {
        body.rig.wanted = std::pair{0.0f, 0.0f};
        for (sim::Gun& gun : body.guns) gun.state = 0;
        choose_robot_target(body, 0, own_type, choice, AgentTable(agents), battle, hero_lives, ground, guided, false);
    }
    bool fired(std::size_t gun = 0) const { return body.guns[gun].state == kGunFires; }

    // A friend of the machine (clan 1) standing at `at` with a bubble of radius 1.
    void add_friend(glm::vec3 at, std::uint8_t flag = 0) {
        sim::Target t;
        t.position = at;
        t.agent_sphere = {at, 1.0f};
        battle.combat.targets.push_back(t);
        battle.placed_kinds.push_back(1);
        agents.push_back(Agent{.present = true,
                               .object = battle.combat.targets.size() - 1,
                               .logical_id = 30,
                               .flags = {flag, 0},
                               .clan = 1});
    }
};

TEST(RobotFire, TheThresholdDependsOnHowTheMachineMoves) {
    // The foe 20 units ahead and 40 below: with a round speed of 100 the score is 1 - 40/100 = 0.6.
    struct Case {
        const char* name;
        bool flyer;
        std::uint32_t type;
        float top_speed;
        bool fires;
    };
    const Case cases[] = {
        {"flyer", true, 0, 1.0f, true},
        {"emplacement", false, 0x80000010, 0.1f, false},
        {"slow walker", false, 0, 0.3f, true},
        {"walker whose speed is not a number", false, 0, kNan, true},
        {"fast walker", false, 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        Duel duel({20, 0, -40});
        duel.body.flyer = c.flyer;
        duel.body.walker.limits.top_speed[1] = c.top_speed;
        duel.choose({20, false}, c.type);
        EXPECT_EQ(duel.fired(), c.fires) << c.name;
        EXPECT_EQ(duel.body.behaviour.fired_ms, c.fires ? 1000.0 : 0.0) << c.name;
        EXPECT_EQ(duel.body.fire_target, std::optional<std::uint64_t>(1)) << c.name;
        EXPECT_EQ(duel.body.target_point, glm::vec3(20, 0, -40)) << c.name;  // a target without nodes: its place
    }
}

TEST(RobotFire, TheRangeFactorFallsToNothingBeyondTwiceTheReach) {
    struct Case {
        const char* name;
        glm::vec3 foe;
        std::uint32_t flags;
        bool guided;
        bool fires;
    };
    // Round speed 100: full reach up to 50.5, none from 202 on; nearer than 5 it ramps up unguided.
    const Case cases[] = {
        {"within half the reach", {50, 0, 0}, 0, false, true},
        {"falling off", {150, 0, 0}, 0, false, false},  // (202 - 150) / 151 = 0.34
        {"beyond twice the reach", {203, 0, 0}, 0, false, false},
        {"beyond, rounds flagged 0x10", {203, 0, 0}, 0x10, false, true},
        {"beyond, rounds flagged 0x8", {203, 0, 0}, 0x8, false, true},
        {"near, unguided", {2, 0, 0}, 0, false, false},  // 2 / 5 = 0.4
        {"near, guided", {2, 0, 0}, 0, true, true},
    };
    for (const Case& c : cases) {
        Duel duel(c.foe, 2000);
        duel.body.flyer = true;  // threshold 0.45
        duel.body.guns[0].round_flags = c.flags;
        duel.choose({20, false}, 0, c.guided);
        EXPECT_EQ(duel.fired(), c.fires) << c.name;
    }
}

TEST(RobotFire, HeavyWeaponsFireOnlyAtFlaggedTargets) {
    for (const std::uint8_t flag : {0, 1}) {
        Duel duel({20, 0, 0});
        duel.body.guns.push_back(duel.body.guns[0]);
        duel.body.guns[1].round_damage = 10001;
        duel.agents[1].flags[0] = flag;
        duel.choose();
        EXPECT_TRUE(duel.fired(0)) << int(flag);
        EXPECT_EQ(duel.fired(1), flag != 0) << int(flag);
    }
}

TEST(RobotFire, ShotsAreSpacedByTheMagazine) {
    struct Case {
        std::int32_t magazine;
        double least_ms, most_ms;
    };
    for (const Case c : {Case{30, 1000, 2000}, Case{1, 500, 2000}, Case{-1, 500, 2000}}) {
        Duel duel({20, 0, 0});
        duel.body.guns[0].magazine = c.magazine;
        double least = 1e9, most = 0;
        for (std::uint32_t seed = 1; seed < 400; ++seed) {
            duel.body.behaviour.seed = seed * 2654435761u;
            duel.body.next_shot_ms.assign(1, 0.0);
            duel.choose();
            ASSERT_TRUE(duel.fired());
            EXPECT_EQ(duel.body.behaviour.seed, sim::xorshift32(seed * 2654435761u));
            const double wait = duel.body.next_shot_ms[0] - duel.body.time_ms;
            least = std::min(least, wait);
            most = std::max(most, wait);
        }
        EXPECT_GE(least, c.least_ms) << c.magazine;
        EXPECT_LT(most, c.most_ms) << c.magazine;
        EXPECT_LT(least, c.least_ms + 50) << c.magazine;  // the draws cover the range
        EXPECT_GT(most, c.most_ms - 50) << c.magazine;

        // Until its time has passed the gun does not ask again, and its timer stands.
        const double next = duel.body.next_shot_ms[0];
        duel.body.time_ms = next;
        duel.choose();
        EXPECT_FALSE(duel.fired());
        EXPECT_EQ(duel.body.next_shot_ms[0], next);
        duel.body.time_ms = next + 1;
        duel.choose();
        EXPECT_TRUE(duel.fired());
    }
}

TEST(RobotFire, ANewTargetOrAimedPartResetsTheGuns) {
    Duel duel({20, 0, 0});
    sim::Target& foe = duel.battle.combat.targets[1];
    sim::Part part;
    part.nodes = {test::translation({20, 0, 3}), test::translation({20, 0, 6})};
    part.life = sim::Life{};
    part.life->nodes = {{10, 10}, {10, 10}};
    foe.parts = {part};
    foe.devices = {{1, {0, 0}}, {2, {0, 1}}};  // worth 20 and 15 at full health
    sim::Gun& gun = duel.body.guns[0];
    gun.gate.lock_s = 2;
    gun.lock = 0.25f;
    gun.report = 5;

    duel.choose();
    EXPECT_EQ(duel.body.fire_part, std::optional<NodeAt>(NodeAt{0, 0}));
    EXPECT_EQ(duel.body.target_point, glm::vec3(20, 0, 3));  // a node without a mesh: its place
    EXPECT_EQ(gun.target, std::optional<std::uint64_t>(1));
    EXPECT_EQ(gun.lock, 2.0f);
    EXPECT_EQ(gun.report, 2u);

    // Same target, same part: the lock goes on.
    gun.lock = 0.5f;
    duel.choose();
    EXPECT_EQ(gun.lock, 0.5f);

    // The second device, nearly gone, is now worth 15 x 1.9: the aim moves and the lock restarts.
    foe.parts[0].life->nodes[1].life = 1;
    duel.choose();
    EXPECT_EQ(duel.body.fire_part, std::optional<NodeAt>(NodeAt{0, 1}));
    EXPECT_EQ(duel.body.target_point, glm::vec3(20, 0, 6));
    EXPECT_EQ(gun.lock, 2.0f);
}

TEST(RobotFire, WithoutAUsableTargetNothingIsAimedAt) {
    struct Case {
        const char* name;
        TargetRequest choice;
        std::optional<std::uint64_t> kept;  // the target the machine keeps
    };
    const Case cases[] = {
        {"no target named", {std::nullopt, false}, std::nullopt},
        {"an unknown logical id", {99, false}, std::nullopt},
        {"an agent that is not present", {40, false}, std::nullopt},
        {"an object past the targets", {50, false}, 7},
        {"the hero, who has no target", {60, false}, 2},
    };
    for (const Case& c : cases) {
        Duel duel({20, 0, 0});
        duel.agents.push_back(Agent{.present = false, .object = 1, .logical_id = 40});
        duel.agents.push_back(Agent{.present = true, .object = 7, .logical_id = 50});
        duel.agents.push_back(Agent{.present = true, .object = 2, .logical_id = 60});
        duel.choose();
        ASSERT_TRUE(duel.fired()) << c.name;
        duel.choose(c.choice);
        EXPECT_FALSE(duel.fired()) << c.name;
        EXPECT_EQ(duel.body.fire_target, c.kept) << c.name;
        EXPECT_EQ(duel.body.guns[0].target, c.kept) << c.name;
        EXPECT_FALSE(duel.body.target_point) << c.name;
        EXPECT_FALSE(duel.body.fire_part) << c.name;
        EXPECT_FALSE(duel.body.rig.wanted) << c.name;
    }
}

TEST(RobotFire, AFriendInTheLineHoldsFireButNotTheTimer) {
    struct Case {
        const char* name;
        glm::vec3 foe;
        bool friend_between;
        bool test_now;
        bool fires;
    };
    const Case cases[] = {
        {"clear, tested when a gun is ready", {20, 0, 0}, false, false, true},
        {"blocked, tested when a gun is ready", {20, 0, 0}, true, false, false},
        {"blocked, tested at once", {20, 0, 0}, true, true, false},
        // A clear line tested at once gives every gun 0.5 over a threshold of 0: range no longer counts.
        {"clear at once, out of range", {500, 0, 0}, false, true, true},
    };
    for (const Case& c : cases) {
        Duel duel(c.foe, 2000);
        if (c.friend_between) duel.add_friend({10, 0, 0});
        duel.choose({20, c.test_now});
        EXPECT_EQ(duel.fired(), c.fires) << c.name;
        EXPECT_GT(duel.body.next_shot_ms[0], 1000.0) << c.name;
    }
}

TEST(RobotFire, TheHeroIsAimedAtByItsOwnLives) {
    Duel duel({20, 0, 0});
    sim::Target hero;
    hero.position = {20, 0, 0};
    hero.agent_sphere = {hero.position, 100};
    sim::Part part;
    part.nodes = {test::translation({20, 0, 1}), test::translation({20, 0, 2})};
    part.life = sim::Life{};
    part.life->nodes = {{10, 10}, {10, 10}};
    hero.parts = {part, part};
    hero.devices = {{1, {0, 0}}, {21, {1, 1}}};
    duel.battle.combat.hero = hero;
    duel.agents.push_back(Agent{.present = true, .object = 2, .logical_id = 60, .clan = 3});
    duel.hero_lives.assign(2, sim::Life{});
    duel.hero_lives[1]->nodes = {{10, 10}, {0, 10}};  // the class-21 device is gone in the hero's own lives
    duel.choose({60, false});
    EXPECT_EQ(duel.body.fire_target, std::optional<std::uint64_t>(2));
    EXPECT_EQ(duel.body.fire_part, std::optional<NodeAt>(NodeAt{0, 0}));
    EXPECT_TRUE(duel.fired());
}

// ---- The hero's aim node and the line of fire

TEST(RobotFire, TheHerosAimNodeWeighsValueByDamage) {
    const auto life = [](std::vector<sim::NodeLife> nodes) {
        sim::Life l;
        l.nodes = std::move(nodes);
        return std::optional<sim::Life>(l);
    };
    sim::Target hero;
    hero.devices = {{21, {0, 0}}};
    hero.gear = {{0, 1}};
    struct Case {
        const char* name;
        std::vector<std::optional<sim::Life>> lives;
        std::optional<sim::NodeRef> best;
    };
    const Case cases[] = {
        {"full health: the device's 30", {life({{10, 10}, {5, 0}})}, sim::NodeRef{0, 0}},
        {"half health: 45 over the gear's 7.5", {life({{5, 10}, {5, 0}})}, sim::NodeRef{0, 0}},
        {"a device at no life is never chosen", {life({{0, 10}, {5, 0, true}})}, std::nullopt},
        {"a zero-maximum node counts when it is not destroyed", {life({{0, 10}, {5, 0}})}, sim::NodeRef{0, 1}},
        {"more life than its maximum counts as whole", {life({{50, 10}})}, sim::NodeRef{0, 0}},
        {"no lives: every node is whole", {}, sim::NodeRef{0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(target_value_by_kind(hero, c.lives), c.best) << c.name;

    // Equal values: the one listed last wins.
    hero.devices = {{1, {0, 0}}, {1, {0, 1}}};
    hero.gear.clear();
    EXPECT_EQ(target_value_by_kind(hero, {}), std::optional<sim::NodeRef>(sim::NodeRef{0, 1}));
}

// A world of one box object (target 0) at (10, 0, 0) of the given placed kind, and a shooter (1).
struct Range {
    Battle battle;
    sim::Ground ground = empty_ground();
    std::vector<Agent> agents;

    explicit Range(std::uint32_t kind, std::uint16_t node_flags = 0) {
        auto mesh = test::box_mesh();
        mesh->nodes[1].flags |= node_flags;
        sim::Part part = test::box_part({10, 0, 0});
        part.mesh = mesh;
        sim::Target box;
        box.parts = {part};
        box.centre = {10, 0, 0};
        box.radius = 12;
        box.agent_sphere = {{10, 0, 0}, 1};
        battle.combat.targets = {box, sim::Target{}};
        battle.placed_kinds = {kind, 1};
        agents = {Agent{.present = true, .object = 0, .clan = 2}, Agent{.present = true, .object = 1, .clan = 1}};
    }
    // The answer with the step's list of blocking objects is the answer without it.
    bool clear(glm::vec3 from, glm::vec3 to) const {
        const bool walked = line_of_fire_clear(battle, ground, from, to, 1, 5, AgentTable(agents));
        AgentTable listed(agents);
        listed.index_blockers(battle.placed_kinds);
        EXPECT_EQ(line_of_fire_clear(battle, ground, from, to, 1, 5, listed), walked);
        return walked;
    }
};

// A crowd of objects about the line goes eight at a time through the list's far test: the
// answers stay those of the walk over every object, past the dead, a centre that is not a number,
// one beyond the bounds and objects that never block.
TEST(RobotFire, TheLineOfFireOverACrowdIsTheWalksAnswer) {
    Range range(0);
    const sim::Target shooter = range.battle.combat.targets[1];
    const sim::Target box = range.battle.combat.targets[0];
    range.battle.combat.targets.clear();
    range.battle.placed_kinds.clear();
    for (int k = 0; k < 53; ++k) {
        const float a = static_cast<float>(k) * 0.7f;
        const glm::vec3 at{60.0f * std::cos(a), 60.0f * std::sin(a), static_cast<float>(k % 5) * 4.0f};
        sim::Target t = box;
        t.parts = {test::box_part(glm::dvec3(at))};
        t.centre = at;
        t.alive = k % 9 != 4;
        if (k == 17) t.centre.y = std::numeric_limits<float>::quiet_NaN();
        if (k == 30) t.centre.x = 2e6f;
        range.battle.combat.targets.push_back(k == 1 ? shooter : t);
        range.battle.placed_kinds.push_back(k == 1 ? 1 : k % 11 == 7 ? 4 : k % 2 == 0 ? 0 : 3);
    }
    int blocked = 0;
    for (int k = 0; k < 40; ++k) {
        const float a = static_cast<float>(k) * 0.37f;
        const glm::vec3 to{70.0f * std::cos(a), 70.0f * std::sin(a), static_cast<float>(k % 4) * 5.0f};
        blocked += range.clear({0, 0, 2}, to) ? 0 : 1;
        blocked += range.clear({-80, 5, 1}, to) ? 0 : 1;
    }
    EXPECT_GT(blocked, 0);
    EXPECT_LT(blocked, 80);
}

TEST(RobotFire, TheLineOfFireMindsObjectsAndFriends) {
    EXPECT_FALSE(Range(0).clear({0, 0, 0}, {20, 0, 0}));        // a building's faces
    EXPECT_FALSE(Range(3).clear({0, 0, 0}, {20, 0, 0}));        // a placed object's
    EXPECT_TRUE(Range(0).clear({0, 0.5f, 5}, {20, 0.5f, 5}));   // inside its sphere, past its faces
    EXPECT_TRUE(Range(4).clear({0, 3, 0}, {20, 3, 0}));         // kinds above 3 never block
    EXPECT_TRUE(Range(0, formats::kHiddenNode).clear({2, 0, 0}, {21.9f, 0, 0}));   // hidden node, short line
    EXPECT_FALSE(Range(0, formats::kHiddenNode).clear({2, 0, 0}, {22, 0, 0}));     // 20 or longer
    {
        Range range(0);
        range.battle.combat.absent.insert(0);
        EXPECT_TRUE(range.clear({0, 0, 0}, {20, 0, 0}));
        range.battle.combat.absent.clear();
        EXPECT_TRUE(line_of_fire_clear(range.battle, range.ground, {0, 0, 0}, {20, 0, 0}, 1, 0, AgentTable(range.agents)));  // ignored
    }
    // From every side: a line into the box meets its faces, one that stops short of its sphere
    // does not.
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f}) {
            glm::vec3 out(0.0f);
            out[axis] = side;
            const glm::vec3 centre(10, 0, 0);
            EXPECT_FALSE(Range(0).clear(centre + 40.0f * out, centre + 0.5f * out)) << axis << " " << side;
            EXPECT_TRUE(Range(0).clear(centre + 40.0f * out, centre + 13.0f * out)) << axis << " " << side;
        }
    {
        // An object placed after the list was made still blocks: the list is for fewer kinds.
        Range range(4);
        AgentTable listed(range.agents);
        listed.index_blockers(range.battle.placed_kinds);
        EXPECT_TRUE(line_of_fire_clear(range.battle, range.ground, {0, 0, 0}, {20, 0, 0}, 1, 5, listed));
        range.battle.combat.targets.insert(range.battle.combat.targets.begin() + 2, range.battle.combat.targets[0]);
        range.battle.placed_kinds.push_back(0);
        EXPECT_FALSE(line_of_fire_clear(range.battle, range.ground, {0, 0, 0}, {20, 0, 0}, 1, 5, listed));
    }

    // A robot's meshes never block; its bubble (grown by 0.5) does, for its own clan's shooters.
    struct Case {
        const char* name;
        std::uint8_t flag;
        std::optional<std::int64_t> clan;
        bool shooter_listed;
        glm::vec3 from, to;
        bool clear;
    };
    const Case cases[] = {
        {"a friend", 0, 1, true, {0, 0, 0}, {20, 0, 0}, false},
        {"a friend just off the line", 0, 1, true, {0, 1.6f, 0}, {20, 1.6f, 0}, true},
        {"a foe", 0, 2, true, {0, 0, 0}, {20, 0, 0}, true},
        {"a friend flagged", 1, 1, true, {0, 0, 0}, {20, 0, 0}, true},
        {"a shooter without its entry", 0, 1, false, {0, 0, 0}, {20, 0, 0}, true},
        {"no length, inside the bubble", 0, 1, true, {10, 1.4f, 0}, {10, 1.4f, 0}, false},
        {"no length, outside", 0, 1, true, {10, 1.6f, 0}, {10, 1.6f, 0}, true},
    };
    for (const Case& c : cases) {
        Range range(1);
        range.agents[0].flags[0] = c.flag;
        range.agents[0].clan = c.clan;
        if (!c.shooter_listed) range.agents.pop_back();
        EXPECT_EQ(range.clear(c.from, c.to), c.clear) << c.name;
    }
}

// ---- Shots and rounds

class RobotFireWorld : public test_game::SyntheticGame {
protected:
    static Play build() {
        const auto folder = game_ / test::kSyntheticMission;
        auto mission = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma");
        EXPECT_TRUE(mission);
        auto play = play_from_mission(game_, *mission, folder / "data.tma", {}, {});
        EXPECT_TRUE(play && *play);
        return std::move(**play);
    }
};

// Gives gun 0 of the first robot one barrel: on its mount's point 0, or on the turret rig's
// channel 2 with the mount taken away. Its round kind is the robot's.
Robot& armed_robot(Play& play, bool mounted) {
    EXPECT_FALSE(play.robots.empty());
    Robot& body = play.robots.front().second;
    EXPECT_TRUE(!body.guns.empty() && body.rounds[0] && body.gun_parts[0] && body.rig.channels.size() > 2);
    if (mounted) {
        formats::Channel channel;
        channel.point = 0;
        body.gun_parts[0]->channels = {channel};
        body.guns[0].barrels = {sim::Barrel{.channel = 0}};
    } else {
        body.gun_parts[0].reset();
        body.guns[0].barrels = {sim::Barrel{.channel = 2}};
    }
    return body;
}

TEST_F(RobotFireWorld, ABarrelsShotBecomesAnAnchoredRound) {
    Play play = build();
    Robot& body = armed_robot(play, false);
    const std::uint64_t id = play.robots.front().first;
    const std::size_t g = 0, b = 0;
    body.guns[g].target = 3;
    body.fire_target = 3;
    body.fire_part = NodeAt{1, 4};
    auto shot = barrel_shot(body, Shooter::Robot, id, play.battle.combat, play.ground, g, b);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->target, std::optional<std::uint64_t>(3));
    EXPECT_TRUE(shot->part_known);
    EXPECT_EQ(std::pair(shot->part, shot->node), std::pair(std::uint64_t{1}, std::uint64_t{4}));
    EXPECT_NEAR(glm::length(shot->direction), 1.0f, 1e-5f);

    // The gun aims at another target than the machine: its part is not known to the shot.
    body.guns[g].target = 2;
    const auto other = barrel_shot(body, Shooter::Robot, id, play.battle.combat, play.ground, g, b);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->part_known);
    EXPECT_EQ(std::pair(other->part, other->node), std::pair(std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_FALSE(barrel_shot(body, Shooter::Robot, id, play.battle.combat, play.ground, g, 99));

    // God mode leaves a robot's rounds alone; a shot of a gun without a round kind is dropped.
    play.god = true;
    const std::size_t before = play.battle.combat.rounds.size();
    ShotRequest orphan = *shot;
    orphan.gun = 999;
    const ShotRequest shots[] = {orphan, *shot};
    fire_robot_guns(play, shots, body.time_ms);
    ASSERT_EQ(play.battle.combat.rounds.size(), before + 1);
    const sim::Round& round = play.battle.combat.rounds.back();
    EXPECT_EQ(round.kind, *body.rounds[g]);
    EXPECT_EQ(round.owner, std::optional<std::uint64_t>(id));
    EXPECT_EQ(round.target, std::optional<std::uint64_t>(3));
    EXPECT_EQ(round.part, std::optional<sim::NodeRef>(sim::NodeRef{1, 4}));
    EXPECT_EQ(round.position, shot->muzzle);
    EXPECT_EQ(round.ratio, 1.0f);

    // The anchor carries the muzzle into the shooter's frame.
    ASSERT_TRUE(play.anchors.contains(round.id));
    const auto& [anchor_unit, local] = play.anchors.at(round.id);
    EXPECT_EQ(anchor_unit, id);
    const formats::Pose frame = formats::compose_poses(robot_pose(body), robot_node_pose(body, 0));
    const glm::vec3 back(formats::apply_pose(frame, glm::dvec3(local[0], local[1], local[2])));
    EXPECT_NEAR(glm::length(back - shot->muzzle), 0.0f, 1e-3f);
}

TEST_F(RobotFireWorld, TheHerosRoundsHitTenfoldInGodMode) {
    Play play = build();
    const Robot& body = armed_robot(play, true);
    auto shot = barrel_shot(body, Shooter::Robot, 0, play.battle.combat, play.ground, 0, 0);
    ASSERT_TRUE(shot);
    // The hero fires a round of the robot's kind through its own first gun row.
    shot->shooter = Shooter::Hero;
    ASSERT_FALSE(play.hero.robot.rounds.empty());
    play.hero.robot.rounds[0] = body.rounds[0];
    for (const bool god : {false, true}) {
        play.god = god;
        fire_robot_guns(play, std::span(&*shot, 1), 0);
        const sim::Round& round = play.battle.combat.rounds.back();
        EXPECT_EQ(round.ratio, god ? 10.0f : 1.0f);
        EXPECT_EQ(round.owner, std::optional<std::uint64_t>(sim::hero_index(play.battle.combat)));
        EXPECT_EQ(play.anchors.at(round.id).first, sim::hero_index(play.battle.combat));
    }
}

TEST_F(RobotFireWorld, AFallingRoundIsLaunchedToLandOnTheTarget) {
    Play play = build();
    Robot& body = armed_robot(play, true);
    const std::size_t g = 0, b = 0;
    sim::Gun& gun = body.guns[g];
    gun.falls = true;
    gun.round_speed = 60;
    const auto straight = barrel_shot(body, Shooter::Robot, 0, play.battle.combat, play.ground, g, b);
    ASSERT_TRUE(straight);
    const glm::vec3 goal = straight->muzzle + glm::vec3(80, 30, -5);
    body.target_point = goal;
    body.rig.traced = glm::vec3(1, 0, 0);
    const auto lobbed = barrel_shot(body, Shooter::Robot, 0, play.battle.combat, play.ground, g, b);
    ASSERT_TRUE(lobbed);
    // Launched at the round's speed, it falls under a gravity of 10 onto the goal.
    const glm::vec3 v = lobbed->direction;
    EXPECT_NEAR(glm::length(v), 60.0f, 1e-3f);
    const glm::vec3 d = goal - lobbed->muzzle;
    const float time = glm::length(glm::vec2(d)) / glm::length(glm::vec2(v));
    EXPECT_NEAR(v.z * time - 5 * time * time, d.z, 1e-2f);
    // Out of reach the shot flies as if it did not fall.
    body.target_point = straight->muzzle + glm::vec3(1000, 0, 0);
    const auto far = barrel_shot(body, Shooter::Robot, 0, play.battle.combat, play.ground, g, b);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->direction, straight->direction);
}

TEST_F(RobotFireWorld, TheFireFloorRefusesAimsBelowTheGuns) {
    Play play = build();
    Robot& body = armed_robot(play, true);
    const std::uint64_t id = play.robots.front().first;
    const auto floor = lowest_gun_elevation(body);
    ASSERT_TRUE(floor);
    ASSERT_LE(*floor, 0.0f);
    const sim::Rig& rig = body.rig;
    ASSERT_TRUE(rig.pitch);
    const auto barrel = gun_fire_ray(body, static_cast<std::uint64_t>(rig.channels[*rig.pitch].point));
    ASSERT_TRUE(barrel);

    // A foe a little above the barrel, and one far below it; the line is tested at once and clear,
    // so any gun that is not held back fires.
    struct Case {
        glm::vec3 offset;
        bool fire_floor;
        bool fires;
    };
    for (const Case c : {Case{{50, 0, 5}, true, true}, Case{{2, 0, -500}, true, false}, Case{{2, 0, -500}, false, true}}) {
        Battle battle;
        battle.combat.targets.resize(id + 2);
        sim::Target& foe = battle.combat.targets[id + 1];
        foe.position = barrel->position + c.offset;
        foe.agent_sphere = {foe.position, 1};
        battle.placed_kinds.assign(id + 2, 1);
        const std::vector<Agent> agents{Agent{.present = true, .object = id, .logical_id = 1, .clan = 1},
                                        Agent{.present = true, .object = id + 1, .logical_id = 2, .clan = 2}};
        Robot shooter = body;
        choose_robot_target(shooter, id, 0, {2, true}, AgentTable(agents), battle, {}, empty_ground(), false, c.fire_floor);
        EXPECT_EQ(shooter.guns[0].state == kGunFires, c.fires) << c.offset.z << c.fire_floor;
    }
}

// ---- Small machine operations

TEST(RobotFire, WalkGoalsMatchByVariantAndValue) {
    using namespace sim::walk;
    struct Case {
        sim::Walk a, b;
        bool same;
    };
    const Case cases[] = {
        {Keep{}, Keep{}, true},
        {Keep{}, Clear{}, false},
        {To{{1, 2, 3}, 1}, To{{1, 2, 3}, 1}, true},
        {To{{1, 2, 3}, 1}, Level{{1, 2, 3}, 1}, false},
        {To{{1, 2, 3}, 1}, To{{1, 2, 3}, 0.5f}, false},
        {To{{kNan, 2, 3}, 1}, To{{kNan, 2, 3}, 1}, false},
        {Inside{4, {1, 2, 3}, 1}, Inside{5, {1, 2, 3}, 1}, false},
        {Inside{4, {1, 2, 3}, 1}, Inside{4, {1, 2, 3}, 1}, true},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(same_walk_goal(cases[k].a, cases[k].b), cases[k].same) << k;
}

TEST(RobotFire, ResetTasksLeavesOneStop) {
    Robot body;
    body.behaviour.tasks = {sim::task::Leave{}, sim::task::Stop{}, sim::task::Reload{}};
    body.order = sim::Order{};
    reset_robot_tasks(body);
    ASSERT_EQ(body.behaviour.tasks.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<sim::task::Stop>(body.behaviour.tasks[0]));
    EXPECT_FALSE(body.order);
}

TEST(RobotFire, TheDeviceNodeDecidesWhetherItIsIntact) {
    const auto component = [](std::int32_t type, std::int32_t node) {
        formats::Component c;
        c.type_id = type;
        c.node = node;
        return c;
    };
    // Part 0 the chassis, part 1 the turret on node 1 of the chassis.
    const auto parts_with = [](std::vector<sim::NodeLife> chassis) {
        std::vector<sim::Part> parts(2);
        parts[0].life = sim::Life{};
        parts[0].life->nodes = std::move(chassis);
        return parts;
    };
    struct Case {
        const char* name;
        std::vector<formats::Component> chassis, turret;
        std::int32_t turret_host;
        std::vector<sim::NodeLife> lives;
        bool intact;
    };
    const sim::NodeLife whole{1, 1}, gone{0, 1, true};
    const Case cases[] = {
        {"no device", {component(2, 1)}, {}, 0, {whole, whole}, false},
        {"chassis device, node whole", {component(1, 1)}, {}, 0, {whole, whole}, true},
        {"chassis device, node destroyed", {component(1, 1)}, {}, 0, {whole, gone}, false},
        {"chassis device past the lives", {component(1, 5)}, {}, 0, {whole, gone}, true},
        {"turret device on node 0: its host's node", {component(1, -1)}, {component(1, 0)}, 0, {whole, gone}, false},
        {"turret device on node 0 of an unhosted turret", {}, {component(1, 0)}, -1, {whole, whole}, false},
        {"turret device on a negative node", {}, {component(1, -2)}, 0, {whole, whole}, false},
        {"turret device on its own node 3: no life there", {}, {component(1, 3)}, 0, {gone, gone}, true},
    };
    for (const Case& c : cases) {
        Robot body;
        body.chassis_part = 0;
        body.turret_part = 1;
        body.parts = {RobotPart{}, RobotPart{.host = c.turret_host, .node = c.turret_host < 0 ? -1 : 1}};
        body.walker.controller.components = c.chassis;
        body.turret_controller.components = c.turret;
        EXPECT_EQ(device_node_intact(body, parts_with(c.lives)), c.intact) << c.name;
    }
    // A part without a life record, or past the parts, is intact.
    Robot body;
    body.walker.controller.components = {component(1, 0)};
    EXPECT_TRUE(device_node_intact(body, std::vector<sim::Part>(1)));
    EXPECT_TRUE(device_node_intact(body, {}));
}

TEST(RobotFire, SolidsPushByTheirWeight) {
    const sim::Solid wall = test::box_solid_of(test::box_part({10, 0, 0}));
    const glm::vec3 start(5, 0.1f, 0.2f), end(8.8f, 0.1f, 0.2f);
    const glm::vec3 push = sim::sweep_solids(start, end, 0.5f, wall, false);
    ASSERT_LT(push.x, -0.2f);
    const auto sweep = [&](std::vector<sim::Solid> solids, SolidSweep s) {
        s.start = s.start == glm::vec3(0.0f) ? start : s.start;
        s.end = s.end == glm::vec3(0.0f) ? end : s.end;
        s.radius = 0.5f;
        return collide_with_solids(solids, s);
    };
    sim::Solid heavy = wall, absent = wall, weightless = wall;
    heavy.mass = 3;
    absent.present = false;
    weightless.mass = 0;
    struct Case {
        const char* name;
        std::vector<sim::Solid> solids;
        SolidSweep sweep;
        float share;  // of the wall's own push
    };
    const Case cases[] = {
        {"a weightless mover", {heavy}, {}, 1.0f},
        {"equal weights", {heavy}, {.weight = 3}, 0.5f},
        {"a lighter mover", {heavy}, {.weight = 1}, 0.9f},
        {"a solid without its flag", {absent}, {}, 0.0f},
        {"the mover's own solid", {absent, heavy}, {.own = 1}, 0.0f},
        {"weighed only: a weightless solid", {weightless}, {.weighed_only = true}, 0.0f},
        {"weighed only: the kept solid", {weightless}, {.weighed_only = true, .kept = 0}, 1.0f},
        {"a path leading away", {heavy}, {.start = {5, 0.1f, 0.2f}, .end = {3, 0.1f, 0.2f}}, 0.0f},
        {"a path that ends short", {heavy}, {.start = {-5, 0.1f, 0.2f}, .end = {0, 0.1f, 0.2f}}, 0.0f},
    };
    for (const Case& c : cases) {
        const glm::vec3 got = sweep(c.solids, c.sweep);
        EXPECT_NEAR(glm::length(got - push * c.share), 0.0f, 1e-5f) << c.name;
    }
    // The second solid is swept from where the first pushed the mover: the same wall twice pushes
    // no more than once.
    const glm::vec3 twice = sweep({wall, wall}, {});
    EXPECT_NEAR(glm::length(twice - push), 0.0f, 1e-4f);
}

TEST(RobotFire, TheStandingSolidsPushAsTheWholeListDoesToTheBit) {
    // Boxes over a 400 x 400 map, some of them heavy, weightless or absent, and some with bounds the
    // index cannot file in cells: NaN, below zero, wider than the cells, far beyond the map.
    sim::Ground g = sim::build_ground(test::heightfield(40, 10.0f, [](float, float) { return 0.0f; }));
    std::mt19937 rng(51);
    std::uniform_real_distribution<float> at(-40.0f, 440.0f), unit(0.0f, 1.0f), step(-2.5f, 2.5f);
    for (int i = 0; i < 400; ++i) {
        const float scale = 0.5f + 4.0f * unit(rng);
        sim::Solid s = test::box_solid_of(test::box_part({at(rng), at(rng), 4.0f * unit(rng)}, scale));
        s.mass = i % 3 == 0 ? 0.0f : 5.0f * unit(rng);
        if (i % 31 == 1) s.mass = NAN;
        if (i % 17 == 2) s.present = false;
        if (i % 37 == 3) s.radius = 900.0f;
        if (i % 41 == 4) s.radius = -2.0f - s.radius;
        if (i % 43 == 5) s.radius = -0.4f;
        if (i % 47 == 6) s.centre.y = NAN;
        if (i % 53 == 7) s.centre.x = 3e8f;
        sim::add_standing(g, std::move(s));
    }
    const auto same = [](glm::vec3 a, glm::vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto compare = [&](int sweeps) {
        int pushed = 0;
        for (int k = 0; k < sweeps; ++k) {
            // Sweeps begun beside a solid, most of them short, a few long, NaN or far away.
            const sim::Solid& near = g.standing[rng() % g.standing.size()];
            SolidSweep sweep;
            sweep.start = near.centre + glm::vec3(step(rng), step(rng), step(rng)) * 2.0f;
            sweep.end = sweep.start + glm::vec3(step(rng), step(rng), step(rng)) * (k % 10 == 0 ? 40.0f : 0.3f);
            sweep.radius = 0.2f + 3.0f * unit(rng);
            sweep.weight = k % 4 == 0 ? 0.0f : 4.0f * unit(rng);
            if (k % 5 == 0) sweep.own = rng() % g.standing.size();
            if (k % 7 == 0) sweep.weighed_only = true, sweep.kept = rng() % (g.standing.size() + 2);
            if (k % 97 == 0) sweep.end.x = NAN;
            if (k % 89 == 0) sweep.start.y = 2e8f;
            const glm::vec3 indexed = collide_with_standing(g, sweep), whole = collide_with_solids(g.standing, sweep);
            ASSERT_TRUE(same(indexed, whole)) << "sweep " << k << ": " << indexed.x << " " << whole.x;
            pushed += glm::dot(whole, whole) > 0;
        }
        EXPECT_GT(pushed, sweeps / 20);
    };
    compare(4000);
    // Moved and rebuilt solids keep the index's answers; lists changed behind its back are scanned.
    for (int i = 0; i < 60; ++i) {
        const std::size_t k = rng() % g.standing.size();
        g.standing[k].centre += glm::vec3(step(rng), step(rng), 0.0f) * 10.0f;
        sim::refile_standing(g, k);
    }
    compare(2000);
    g.standing.push_back(test::box_solid_of(test::box_part({200, 200, 0}, 3.0f)));
    compare(500);
}

TEST(RobotFire, TheHitTrianglesBatchNamesItsSurface) {
    auto mesh = test_mesh::one_triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    mesh->triangles.push_back({1, 3, 2});
    mesh->batches = {{.material = 1, .index_count = 3}, {.material = 2, .index_count = 3, .first_index = 3}};
    sim::Part part;
    part.mesh = mesh;
    const std::vector<std::string> names{"a", "b", "c"};
    EXPECT_EQ(hit_surface_name(part, {.triangle = 0}, names), std::optional<std::string>("b"));
    EXPECT_EQ(hit_surface_name(part, {.triangle = 1}, names), std::optional<std::string>("c"));
    EXPECT_FALSE(hit_surface_name(part, {.triangle = 2}, names));              // in no batch
    EXPECT_FALSE(hit_surface_name(part, {.triangle = 1}, std::vector<std::string>{"a"}));  // slot past the names
    EXPECT_FALSE(hit_surface_name(sim::Part{}, {.triangle = 0}, names));
}

TEST(RobotFire, APartsSurfaceUnderARay) {
    Play play;
    auto mesh = test::box_mesh();
    mesh->batches = {{.material = 1, .index_count = 36}};
    sim::Part part = test::box_part({10, 0, 0});
    part.mesh = mesh;
    sim::Target box;
    box.parts = {part};
    play.battle.combat.targets = {box};
    play.battle.wears = {{{"wood", "Stone.tex"}}};
    formats::Material stone;
    stone.name = "STONE";
    stone.surface_kind = 4;
    play.materials.materials = {stone};
    play.materials.index = {{"STONE", 0}};
    const glm::vec3 above(10, 0, 10), below(10, 0, -10);
    EXPECT_EQ(part_surface_under_ray(play, 0, 0, above, below), std::optional<std::uint8_t>(4));
    EXPECT_FALSE(part_surface_under_ray(play, 0, 0, above + glm::vec3(5, 0, 0), below + glm::vec3(5, 0, 0)));  // a miss
    EXPECT_FALSE(part_surface_under_ray(play, 0, 1, above, below));  // no such part
    EXPECT_FALSE(part_surface_under_ray(play, 1, 0, above, below));  // the hero has no target

    // The hero's names are its own parts'.
    play.battle.combat.hero = box;
    auto entry = std::make_shared<MeshEntry>();
    entry->wea.names = {"x", "stone"};
    play.hero.robot.parts = {RobotPart{.mesh = entry}};
    EXPECT_EQ(part_surface_under_ray(play, 1, 0, above, below), std::optional<std::uint8_t>(4));
    entry->wea.names = {"x", "sand"};
    EXPECT_FALSE(part_surface_under_ray(play, 1, 0, above, below));  // no such material
}

TEST(RobotFire, RobotTargetsAliveByIndex) {
    Play play;
    play.battle.combat.targets.resize(2);
    play.battle.combat.targets[1].alive = false;
    play.robots = {{0, Robot{}}, {1, Robot{}}, {5, Robot{}}};
    EXPECT_TRUE(robot_target_alive(play, 0));
    EXPECT_FALSE(robot_target_alive(play, 1));  // dead
    EXPECT_FALSE(robot_target_alive(play, 2));  // no target
    EXPECT_FALSE(robot_target_alive(play, 3));  // no robot
}

TEST(RobotFire, PlacedCornersFollowScaleYawAndPosition) {
    const std::vector<glm::vec3> square{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {9, 9, 9}};
    const auto moved = transform_points(square, square.size(), 1, 1, 0, {0, 0});
    ASSERT_EQ(moved.size(), square.size());
    EXPECT_EQ(moved[1], glm::vec2(0, 1));

    Battle battle;
    battle.objects = {0, 1, 7};
    auto bounded = std::make_shared<MeshEntry>();
    std::array<float, 24> values{};
    for (std::size_t k = 0; k < 5 && k < 8; ++k)
        for (int a = 0; a < 3; ++a) values[3 * k + a] = square[k][a];
    bounded->mesh.header_values = values;
    battle.meshes = {{std::make_shared<MeshEntry>()}, {bounded}, {bounded}};
    formats::MissionData mission;
    mission.objects.resize(2);
    mission.objects[1].kind = 2;
    mission.objects[1].scale = glm::vec3(2.0f);
    mission.objects[1].yaw = std::numbers::pi_v<float> / 2;
    mission.objects[1].position = {100, 50, 7};
    const auto corners = placed_object_corners(battle, mission, 1);
    ASSERT_TRUE(corners);
    const glm::vec2 expected[] = {{100, 52}, {98, 50}, {100, 48}, {102, 50}};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(glm::length((*corners)[k] - expected[k]), 0.0f, 1e-4f) << k;
    EXPECT_FALSE(placed_object_corners(battle, mission, 0));  // no bounds
    EXPECT_FALSE(placed_object_corners(battle, mission, 2));  // no mission object
    EXPECT_FALSE(placed_object_corners(battle, mission, 3));  // no battle object
}

}  // namespace
}  // namespace halvore::world

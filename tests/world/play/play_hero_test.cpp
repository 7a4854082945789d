// The hero's side of a world built from the synthetic install: its combat target, its centred
// controls, its keys, god mode and the mission's weather.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include <glm/geometric.hpp>

#include "formats/mission.hpp"
#include "sim/walker.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/play/play.hpp"
#include "world/play/play_hero.hpp"
#include "world/play/robot_fire.hpp"

namespace halvore::world {
namespace {

// Reads the mission's data.tma, parses it and builds a world from it, with the mission folder
// given relative to the install. The checks are EXPECT because googletest's ASSERT macros only
// work in functions that return void. The world is moved out of its holder, so every test gets one
// of its own to change.
Play build_play(const std::filesystem::path& game, std::string_view relative = test::kSyntheticMission) {
    const auto folder = game / relative;
    const auto bytes = test::read_file_bytes(folder / "data.tma");
    auto mission = formats::read_mission_file(bytes, "data.tma");
    EXPECT_TRUE(mission);
    auto play = play_from_mission(game, *mission, folder / "data.tma", {}, {});
    EXPECT_TRUE(play && *play) << (play ? "no world" : play.error().report());
    return std::move(**play);
}

// One install for the whole file, made on first use and removed at exit.
const std::filesystem::path& synthetic_game() {
    // The directory has to be static as well: as a plain local it would go away when this call
    // returned, while the path kept below still pointed into it. Since the tests share the one
    // install, a test that moves or renames a file in it must put it back.
    static const test::TempDir dir;
    static const std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    return game;
}

class HeroWorld : public testing::Test {
protected:
    const std::filesystem::path& game_ = synthetic_game();
};

// One mesh node per sphere, each node its own sphere.
std::shared_ptr<const formats::Mesh> sphere_mesh(const std::vector<std::pair<glm::vec3, float>>& spheres) {
    formats::Mesh mesh;
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        formats::MeshNode node;
        // The slot is an index into mesh.parts. Node i and part i are added in the same pass, so
        // the two lists stay in step.
        node.part_slots[0] = static_cast<std::uint16_t>(i);
        mesh.nodes.push_back(node);
        formats::MeshPart part;
        part.centre = spheres[i].first;
        part.radius = spheres[i].second;
        mesh.parts.push_back(part);
    }
    return std::make_shared<const formats::Mesh>(std::move(mesh));
}

// A pose that only shifts; the turn is left at its default, so a node's sphere lands at its own
// centre plus this offset.
formats::Pose moved(glm::dvec3 by) { return formats::Pose{by, {}}; }

TEST(HeroTargetBox, SpansThePlacedSpheresAndPassesOverWhatHasNone) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    sim::Part a;
    a.mesh = sphere_mesh({{{0, 0, 0}, 1.0f}, {{1, 0, 0}, 1.0f}});
    a.nodes = {moved({0, 0, 0}), moved({3, 0, 0})};  // the second sphere lands at x = 4
    sim::Target target;
    target.parts = {a};
    auto box = target_sphere_box(target);
    ASSERT_TRUE(box);
    // The first sphere covers x from -1 to 1. The second has its centre at 1 + 3 = 4 and covers 3
    // to 5, so the box runs from -1 to 5 in x and from -1 to 1 in y and z.
    EXPECT_EQ(box->lo, glm::vec3(-1, -1, -1));
    EXPECT_EQ(box->hi, glm::vec3(5, 1, 1));

    // Scaled by 2: spheres whose centre or radius is not a number, a sphere slot past the list and
    // a pose past the mesh's nodes add nothing.
    sim::Part c;
    // The helper returns a const mesh, so a copy is made that can still take the extra node below.
    auto mesh = std::make_shared<formats::Mesh>(*sphere_mesh({{{nan, 0, 1}, 1.0f}, {{0, 0, 1}, nan}, {{0, 1, 0}, 1.0f}}));
    mesh->nodes.push_back(formats::MeshNode{});
    mesh->nodes.back().part_slots[0] = 9;
    c.mesh = mesh;
    c.scale = 2.0f;
    // Five poses for four nodes. The fourth belongs to the node whose slot is 9 in a list of three
    // spheres, and the fifth has no node. Their z of 50 and 90 would show up at once in the box if
    // either were counted.
    c.nodes = {moved({0, 0, 0}), moved({0, 0, 0}), moved({0, 0, 0}), moved({0, 0, 50}), moved({0, 0, 90})};
    target.parts = {a, c};
    box = target_sphere_box(target);
    ASSERT_TRUE(box);
    // Of this part only the third sphere counts. Scaled by 2 it has its centre at (0, 2, 0) and
    // radius 2, so it covers x -2 to 2, y 0 to 4 and z -2 to 2. Joined with the first part's box
    // this gives (-2, -1, -2) to (5, 4, 2).
    EXPECT_EQ(box->lo, glm::vec3(-2, -1, -2));
    EXPECT_EQ(box->hi, glm::vec3(5, 4, 2));

    // No sphere at all: no box.
    sim::Part d;
    d.mesh = sphere_mesh({});
    d.nodes = {moved({0, 0, 9})};
    sim::Part e;  // no mesh
    e.nodes = {moved({0, 0, 9})};
    target.parts = {d, e};
    EXPECT_FALSE(target_sphere_box(target));
}

TEST_F(HeroWorld, TheHeroTargetCopiesTheBodyAndFollowsIt) {
    Play play = build_play(game_);
    ASSERT_TRUE(play.battle.combat.hero);
    const sim::Target& target = *play.battle.combat.hero;
    const Robot& body = play.hero.robot;
    EXPECT_TRUE(target.alive);
    ASSERT_EQ(target.parts.size(), body.parts.size());
    for (std::size_t j = 0; j < body.parts.size(); ++j) {
        ASSERT_TRUE(body.parts[j].mesh);
        // Compares addresses, not contents: the target must point at the mesh inside the body's
        // own mesh object and not at a copy of it.
        EXPECT_EQ(target.parts[j].mesh.get(), &body.parts[j].mesh->mesh) << j;
        ASSERT_EQ(target.parts[j].nodes.size(), body.parts[j].mesh->mesh.nodes.size()) << j;
        EXPECT_FALSE(target.parts[j].life);  // the hero's lives are its own
    }
    // A node's pose is its pose on the body carried into the world.
    const std::size_t last = target.parts.size() - 1;
    // The order matters: the robot's pose in the world is the outer one and the node's pose on the
    // body is applied inside it. The comparison is exact, so the target has to be built by the
    // same composition.
    const formats::Pose expected = formats::compose_poses(robot_pose(body), unit_node_pose(body, last, 0));
    EXPECT_EQ(target.parts[last].nodes[0].translation, expected.translation);

    const glm::vec3 at = sim::walker_position_at(body.walker, body.time_ms).first;
    EXPECT_EQ(target.position, at);
    // Only the distance is compared. Turning the body turns the offset of the collision sphere but
    // keeps its length, so the check holds for whatever way the hero faces. The tolerance covers
    // the rounding of that turn.
    EXPECT_NEAR(glm::length(target.agent_sphere.centre - at), glm::length(body.collision.centre), 1e-4f);
    EXPECT_EQ(target.agent_sphere.radius, body.collision.radius);
    EXPECT_EQ(target.aim_radius, body.bound.radius);

    const auto box = target_sphere_box(target);
    ASSERT_TRUE(box);
    EXPECT_GT(target.radius, 0.0f);
    // The radius is half the diagonal of the box around the spheres. For a box from (-1, -1, -1)
    // to (5, 1, 1) that would be half the root of 44, about 3.32, around the centre (2, 0, 0).
    EXPECT_EQ(target.radius, glm::length(box->hi - box->lo) * 0.5f);
    EXPECT_EQ(target.centre, (box->lo + box->hi) * 0.5f);
    EXPECT_FALSE(target.devices.empty());  // the chassis and turret controllers name their devices
    // The first half of a device's node, like the first half of a gear entry, is an index into
    // target.parts, so it must stay below the number of parts.
    for (const sim::Device& device : target.devices) EXPECT_LT(device.node.first, target.parts.size());
    for (const auto& [part, node] : target.gear) EXPECT_LT(part, target.parts.size());

    // The next update follows the body's walk.
    play.hero.robot.walker.body.position += glm::vec3(10, 0, 0);
    // The walker keeps two positions, and both are shifted by the same 10, so the whole walk moves
    // and no long step is left between them.
    play.hero.robot.walker.from.position += glm::vec3(10, 0, 0);
    update_hero_target(play);
    EXPECT_EQ(play.battle.combat.hero->position, sim::walker_position_at(play.hero.robot.walker, body.time_ms).first);
    EXPECT_EQ(play.battle.combat.hero->radius, target.radius);
}

// A settle of a body whose pose memo keeps the last settle's poses and boxes gives the bits a
// settle with an empty memo gives, after each change of what the poses or boxes are made of.
TEST_F(HeroWorld, SettlingAgainGivesWhatAFreshSettleGives) {
    Play play = build_play(game_);
    ASSERT_TRUE(play.battle.combat.hero);
    Robot& body = play.hero.robot;
    sim::Target& target = *play.battle.combat.hero;
    ASSERT_GE(target.parts.size(), 2u);
    ASSERT_FALSE(body.rig.values.empty());
    // Compares bytes instead of using ==, which would take 0 and -0 as equal and would call a NaN
    // different from itself. One of the changes below puts a NaN into a sphere.
    const auto same_bits = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    // Settles the long-lived body first, then copies it and settles the copy from nothing. The
    // copy is taken after the change, so both settles start from the same state and differ only in
    // what the memo holds.
    const auto expect_fresh = [&](const char* after) {
        settle_hero_pose(body, target);
        const Robot fresh = body;  // a copy's memo starts empty
        sim::Target made = target;
        // The copied poses are dropped and the centre gets a value of its own, so a settle that
        // failed to write them could not pass on what was copied over.
        for (sim::Part& part : made.parts) part.nodes.clear();
        made.centre = glm::vec3(-7.0f);
        settle_hero_pose(fresh, made);
        for (std::size_t j = 0; j < target.parts.size(); ++j) {
            ASSERT_EQ(target.parts[j].nodes.size(), made.parts[j].nodes.size()) << after;
            for (std::size_t k = 0; k < target.parts[j].nodes.size(); ++k)
                EXPECT_TRUE(same_bits(target.parts[j].nodes[k], made.parts[j].nodes[k]))
                    << after << ": part " << j << " node " << k;
        }
        EXPECT_TRUE(same_bits(target.centre, made.centre)) << after;
        // Checks the kept centre against a box worked out from the target as it now stands, so the
        // two settles cannot agree on a stale one.
        if (const auto box = target_sphere_box(target)) {
            EXPECT_TRUE(same_bits(target.centre, (box->lo + box->hi) * 0.5f)) << after;
        }
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const std::size_t last = target.parts.size() - 1;
    // Held here so that the last change can put the mesh back after two others have replaced it.
    const auto own_mesh = target.parts[last].mesh;
    // The changes run in this order on one body and pile up, each starting from the memo the one
    // before left behind. "Again" changes nothing, so the memo may be reused whole. "The turret
    // back" returns to an earlier state, which must not bring back the turned poses. "A node moved
    // by something else" edits the target and not the body, so a settle that looked only at the
    // body would leave the node 9 off.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"at rest", [] {}},
        {"again", [] {}},
        {"moved",
         [&] { body.walker.body.position += glm::vec3(3, 0, 0), body.walker.from.position += glm::vec3(3, 0, 0); }},
        {"the turret turned", [&] { body.rig.values[0] += 0.25f; }},
        {"the turret back", [&] { body.rig.values[0] -= 0.25f; }},
        {"the clock", [&] { body.time_ms += 400; }},
        {"a node moved by something else", [&] { target.parts[0].nodes[0].translation.x += 9; }},
        {"a part scaled", [&] { target.parts[last].scale *= 2; }},
        {"a part's spheres replaced",
         [&] { target.parts[last].mesh = sphere_mesh({{{0, 0, 9}, 2.0f}, {{0, 0, -9}, 1.0f}}); }},
        {"a sphere that is not a number",
         [&] { target.parts[last].mesh = sphere_mesh({{{nan, 0, 0}, 2.0f}, {{0, 0, -9}, 1.0f}}); }},
        {"the part's own mesh back", [&] { target.parts[last].mesh = own_mesh; }},
    };
    for (const auto& [after, change] : changes) {
        change();
        expect_fresh(after);
    }
}

TEST_F(HeroWorld, TheHeroIsAliveUnlessItsChassisIsDeadOrItDrives) {
    Play play = build_play(game_);
    const std::size_t chassis = play.hero.robot.chassis_part;
    ASSERT_LT(chassis, play.hero.lives.size());
    // A chassis part may come without a life; one is put in so that the cases have a dead flag to
    // set.
    if (!play.hero.lives[chassis]) play.hero.lives[chassis] = sim::Life{};
    const Mode foot{ModeTag::OnFoot, 0}, drive{ModeTag::Driving, 3}, hq{ModeTag::HqCommand, 0};
    struct Case {
        bool dead;
        std::vector<Mode> modes;
        bool alive;
    };
    // Driving takes the hero out of the fight only where it stands above another mode. With
    // Driving at the bottom, alone or under OnFoot, the hero stays alive, and HqCommand on top of
    // a drive does not bring it back. A dead chassis settles it whatever the modes are.
    const Case cases[] = {
        {false, {foot}, true},
        {true, {foot}, false},
        {false, {foot, drive}, false},
        {false, {foot, drive, hq}, false},
        {false, {drive, foot}, true},
        {false, {foot, hq}, true},
        {false, {drive}, true},
        {true, {drive, foot}, false},
    };
    for (const Case& c : cases) {
        play.hero.lives[chassis]->dead = c.dead;
        play.modes = c.modes;
        update_hero_target(play);
        EXPECT_EQ(play.battle.combat.hero->alive, c.alive) << c.dead << " " << c.modes.size();
    }
    // A dead life on another part does not count.
    play.hero.lives[chassis]->dead = false;
    play.modes = {foot};
    for (std::size_t p = 0; p < play.hero.lives.size(); ++p)
        if (p != chassis && play.hero.lives[p]) play.hero.lives[p]->dead = true;
    update_hero_target(play);
    EXPECT_TRUE(play.battle.combat.hero->alive);

    // Without a hero target nothing is made.
    play.battle.combat.hero.reset();
    update_hero_target(play);
    EXPECT_FALSE(play.battle.combat.hero);
}

TEST(HeroControls, CentringFoldsTheTurretIntoTheLead) {
    struct Case {
        float lead, aim;
        std::optional<float> pending;
        float expected;
    };
    // The new lead is lead + 0.5 - aim, brought back into 0 to 1, with an aim of 0.5 being
    // straight ahead. For 0.9 and 0.2 that is 1.2, so 0.2; for 0.1 and 0.9 it is -0.3, so 0.7. In
    // the last row a pending traced_x takes the place of the aim: the result is 0.7 and not the
    // 0.2 of the second row.
    const Case cases[] = {
        {0.5f, 0.5f, {}, 0.5f},
        {0.9f, 0.2f, {}, 0.2f},  // 1.2 wraps
        {0.1f, 0.9f, {}, 0.7f},  // -0.3 wraps
        {0.9f, 0.2f, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        Robot body;
        body.walker.body.lead = c.lead;
        // The second and third values start away from where centring puts them, 0.5 and 0, so a
        // value left untouched would be seen.
        body.rig.aim = {c.aim, 0.3f, 0.5f};
        body.rig.traced_x = c.pending;
        body.rig.wanted = std::pair{0.4f, 0.6f};
        centre_hero_controls(body);
        // The lead is worked out in floats and needs a tolerance; the controls below are plainly
        // set and are compared exactly.
        EXPECT_NEAR(body.walker.body.lead, c.expected, 1e-6f) << c.lead << " " << c.aim;
        EXPECT_EQ(body.rig.aim, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
        EXPECT_FALSE(body.rig.traced_x);
        EXPECT_EQ(body.rig.wanted, (std::pair{0.0f, 0.0f}));
    }
}

TEST_F(HeroWorld, ABuiltWorldHasTheHerosControlsCentred) {
    const Play play = build_play(game_);
    const sim::Rig& rig = play.hero.robot.rig;
    EXPECT_EQ(rig.aim, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_FALSE(rig.traced_x);
    EXPECT_EQ(rig.wanted, (std::pair{0.0f, 0.0f}));
    const float lead = play.hero.robot.walker.body.lead;
    // The range is half open: a full turn is stored as 0, not as 1.
    EXPECT_TRUE(lead >= 0.0f && lead < 1.0f);
}

TEST_F(HeroWorld, GodModeTwiceMultipliesOnce) {
    Play play = build_play(game_);
    // Taken before god mode, in the order the lives are walked. The loop at the end walks them the
    // same way and skips the same empty lives, so the running index i finds the matching pair.
    std::vector<std::pair<float, float>> before;
    for (const auto& life : play.hero.lives)
        if (life)
            for (const sim::NodeLife& node : life->nodes) before.emplace_back(node.life, node.max);
    ASSERT_FALSE(before.empty());
    enable_god_mode(play);
    enable_god_mode(play);
    EXPECT_TRUE(play.god);
    EXPECT_EQ(play.hero.robot.walker.stride_scale, 2.5f);
    std::size_t i = 0;
    for (const auto& life : play.hero.lives)
        if (life)
            for (const sim::NodeLife& node : life->nodes) {
                // A second multiplication would give 100 times the life. Both the life and its
                // maximum grow, so the share of life left stays as it was.
                EXPECT_EQ(node.life, before[i].first * 10.0f) << i;
                EXPECT_EQ(node.max, before[i].second * 10.0f) << i;
                ++i;
            }
}

TEST_F(HeroWorld, HeroControlsComeFromTheKeysAndStayOnFailure) {
    Play play = build_play(game_);
    keys::KeyBindings bindings;
    bindings.user.push_back(keys::KeyBinding{});
    bindings.user.back().command = "OWN_WALK_STRAIGHT";
    bindings.user.back().key = "SCAN_Q";
    // A made-up held key that shows which way the call went: a successful install clears the held
    // keys, a failed one must leave this one in place.
    play.hero.pilot.held = {"marker"};
    ASSERT_TRUE(install_hero_controls(play, bindings));
    EXPECT_EQ(play.assembly.key_maps, bindings);
    EXPECT_TRUE(play.hero.pilot.held.empty());
    EXPECT_FALSE(play.hero.pilot.rows.empty());

    // Without the input table the error comes back and the controls stay as they were.
    play.hero.pilot.held = {"marker"};
    const std::size_t rows = play.hero.pilot.rows.size();
    const auto tables = {game_ / "hero.tbl", game_ / "m1.tbl"};
    for (const auto& t : tables) std::filesystem::rename(t, t.string() + ".away");
    const auto failed = install_hero_controls(play, keys::KeyBindings{});
    // The tables go back straight after the call and before the first ASSERT, since a failed
    // ASSERT leaves the test at once and the other tests use the same install.
    for (const auto& t : tables) std::filesystem::rename(t.string() + ".away", t);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().report(), "no input table");
    EXPECT_EQ(play.hero.pilot.held, std::vector<std::string>{"marker"});
    EXPECT_EQ(play.hero.pilot.rows.size(), rows);
}

TEST_F(HeroWorld, WeatherComesFromTheSkyFilesOfTheMissionFolder) {
    Play play = build_play(game_);
    install_weather(play, game_ / test::kSyntheticMission);
    ASSERT_TRUE(play.weather);
    EXPECT_EQ(play.weather->atmosphere.keyframes.size(), 4u);
    EXPECT_EQ(play.weather->atmosphere.strings, (std::vector<std::string>{"sky_day", "sky_night", "clouds", "sun", "moon"}));

    // The effects of the keyframes that switch the storm on are looked up; a keyframe that
    // switches nothing, or switches rain on, is not.
    test::SkyFixtureKeyframe storm{.kind = 3, .hours = 9, .event = 8};
    storm.effects = {"fx_rain", ""};
    test::SkyFixtureKeyframe still{.kind = 3, .hours = 10, .event = 2};
    still.effects = {"fx_smoke"};
    test::SkyFixtureKeyframe rain{.kind = 3, .hours = 11, .event = 3};
    rain.effects = {"fx_drizzle"};
    test::SkyFixture sky;
    sky.sections = {{.hours = 6, .keyframes = {storm, still, rain}}};
    test::TempDir folders;
    // The name is in capitals here and in small letters in the damaged folder below; the file has
    // to be found either way.
    folders.write("stormy/SKY.SKE", test::write_sky(sky));
    // The names must be missing beforehand, or finding fx_rain afterwards would not show that the
    // weather brought it in.
    ASSERT_FALSE(play.fx.templates.contains("fx_rain"));
    ASSERT_FALSE(play.fx.templates.contains("fx_smoke"));
    install_weather(play, folders.path() / "stormy");
    ASSERT_TRUE(play.weather);
    EXPECT_TRUE(play.weather->atmosphere.strings.empty());  // no sky.wea
    ASSERT_TRUE(play.fx.templates.contains("fx_rain"));
    EXPECT_TRUE(play.fx.templates.at("fx_rain"));
    EXPECT_FALSE(play.fx.templates.contains("fx_smoke"));
    EXPECT_FALSE(play.fx.templates.contains("fx_drizzle"));
    // The storm's second effect is an empty name, which must be passed over and not entered as a
    // template.
    EXPECT_FALSE(play.fx.templates.contains(""));

    // A damaged sky.ske, or none: no weather, replacing the old.
    const auto bytes = test::read_file_bytes(game_ / test::kSyntheticMission / "sky.ske");
    // Only the first 20 bytes of a good file are kept. The sky.wea next to it can be read, so it
    // is the cut sky.ske alone that leaves the world without weather.
    folders.write("damaged/sky.ske", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20));
    folders.write("damaged/sky.wea", std::string_view("sky_day\r\n"));
    install_weather(play, folders.path() / "damaged");
    EXPECT_FALSE(play.weather);
    // Good weather is put back first, so that the call on a folder that does not exist has
    // something to clear.
    install_weather(play, game_ / test::kSyntheticMission);
    ASSERT_TRUE(play.weather);
    install_weather(play, folders.path() / "none");
    EXPECT_FALSE(play.weather);
}

}  // namespace
}  // namespace halvore::world

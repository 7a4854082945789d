// The effect phases of the step on the synthetic mission: a shot's flash and its round's trail
// through a burst, shield flashes, the controller effect actions, surface groups, gun effects made
// once and dropped with their unit, zoom, the outer view, lightning and the sound queue's bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "formats/sky.hpp"
#include "sim/ground.hpp"
#include "sim/guns.hpp"
#include "sim/weather.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/synthetic_models.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/selection.hpp"
#include "world/step/controller_effects.hpp"
#include "world/step/effect_upkeep.hpp"
#include "world/step/play_step.hpp"
#include "world/step/unit_effects.hpp"

namespace halvore::world {
namespace {

class EffectPhasesTest : public test_game::SyntheticMission {};

// The predicate is given the owner alone, so the same counter serves a test for a kind of owner
// and one for a single exact owner.
template <class Pred>
std::size_t count_owned(const Play& play, Pred pred) {
    return static_cast<std::size_t>(
        std::count_if(play.fx.instances.begin(), play.fx.instances.end(), [&](const FxEntry& e) { return pred(e.owner); }));
}
bool is_shot(const Owner& o) { return std::holds_alternative<owner::Shot>(o); }
bool is_round(const Owner& o) { return std::holds_alternative<owner::Round>(o); }

// Every gun of every machine stops for good: no round is left to fire.
void empty_every_magazine(Play& play) {
    // Both lists hold the same type of entry, which is what lets their addresses share one braced
    // list. The magazine and the rounds are both zeroed, so neither the loaded nor the remaining
    // count is left above nothing.
    for (auto* list : {&play.robots, &play.emplacements})
        for (auto& [id, machine] : *list)
            for (sim::Gun& gun : machine.guns) {
                gun.magazine = 0;
                gun.rounds = 0;
            }
}

TEST_F(EffectPhasesTest, ABurstFlashesAtTheMuzzlesTrailsItsRoundsAndLeavesNoEffectBehind) {
    Play play = build_play();
    // The explosions where rounds end belong to the world and go in their own time.
    const auto not_a_lode = [](const Owner& o) {
        // Lode markers are left out along with the explosions, so the count taken before the fight
        // can be compared exactly with the one after it.
        return !std::holds_alternative<owner::Lode>(o) && !std::holds_alternative<owner::World>(o);
    };
    const std::size_t start = count_owned(play, not_a_lode);
    std::vector<sim::Event> events;
    int step = 0;
    // The loop ends with the very step that brings the first round, while flashes and trails are
    // still fresh. The bound of 600 turns a mission in which nobody fires into a failure at the
    // next line.
    for (; step < 600 && play.battle.combat.rounds.empty(); ++step) play_step_into(play, kStepMs, {}, events);
    ASSERT_FALSE(play.battle.combat.rounds.empty()) << "no machine fired";
    // From here on no new shot can add a round or a flash, so the later checks see only the
    // effects of this burst running out.
    empty_every_magazine(play);

    // Each laser shot has its flash, each laser round its trail on the round, starting where it was fired.
    std::set<std::uint64_t> flashing;
    for (const FxEntry& e : play.fx.instances)
        if (const auto* shot = std::get_if<owner::Shot>(&e.owner)) {
            flashing.insert(shot->object);
            EXPECT_EQ(sim::effect_template(e.instance).name, "fx_flash");
            // The shot's object is an index into the targets; at() throws for one outside them,
            // which fails the test. The flash stands at the muzzle and not at the unit's own
            // position, hence the slack of 10.
            const glm::vec3 gun = play.battle.combat.targets.at(shot->object).position;
            EXPECT_LT(glm::length(e.instance.frame.position - gun), 10.0f);
        }
    EXPECT_FALSE(flashing.empty());
    // Counted because the loops below would pass without checking a thing if no round carried a
    // trail.
    std::size_t trails = 0;
    for (const sim::Round& round : play.battle.combat.rounds) {
        for (const FxEntry& e : play.fx.instances) {
            const auto* r = std::get_if<owner::Round>(&e.owner);
            // An effect belongs to a round by the round's id, not by its place in the list, which
            // changes as rounds end.
            if (!r || r->round != round.id) continue;
            ++trails;
            EXPECT_EQ(sim::effect_template(e.instance).name, "fx_trail");
            EXPECT_LT(glm::length(e.instance.frame.position - round.position), 1.0f);
            ASSERT_TRUE(play.anchors.contains(round.id));
            EXPECT_GT(e.instance.speed, 0.5f);
            ASSERT_TRUE(round.owner);
            const glm::vec3 shooter = play.battle.combat.targets.at(*round.owner).position;
            // The start point stays behind by the shooter while the frame travels with the round.
            // The pair of checks tells the two apart: within 10 of the shooter, yet more than 1
            // from the round.
            EXPECT_LT(glm::length(e.instance.start_point - shooter), 10.0f);  // where the round left
            EXPECT_GT(glm::length(e.instance.start_point - round.position), 1.0f);
        }
    }
    EXPECT_GT(trails, 0u);
    // The shot's sound is queued as a loop, so it goes on until a stop cue is sent; the check
    // after the flashes end looks for that cue.
    EXPECT_GT(std::count_if(play.sound_cues.begin(), play.sound_cues.end(),
                            [](const sim::Cue& c) { return c.sound == "shot.wav" && c.kind == sim::CueKind::Loop; }),
              0);

    // The trail moves with its round.
    const sim::Round first = play.battle.combat.rounds.front();
    // The round was copied beforehand because this step may move or remove the entries of the
    // list. It is found again by its id, and if it has ended in this step there is no trail left
    // to compare.
    play_step_into(play, kStepMs, {}, events);
    for (const sim::Round& round : play.battle.combat.rounds)
        if (round.id == first.id)
            for (const FxEntry& e : play.fx.instances)
                if (e.owner == Owner{owner::Round{round.id, 0}}) {
                    EXPECT_LT(glm::length(e.instance.frame.position - round.position), 1.0f);
                }

    // The flashes end with their time and stop their sounds; the trails go with their rounds.
    play.sound_cues.clear();
    // The cues were cleared just before, so a stop cue found after these steps must have been
    // queued by them.
    for (int t = 0; t < 30; ++t) play_step_into(play, kStepMs, {}, events);
    EXPECT_EQ(count_owned(play, is_shot), 0u);
    EXPECT_GT(std::count_if(play.sound_cues.begin(), play.sound_cues.end(),
                            [](const sim::Cue& c) { return c.sound == "shot.wav" && c.kind == sim::CueKind::Stop; }),
              0);
    // This ends early once the last round is gone. It can get there because the magazines were
    // emptied; with guns still firing, new rounds would keep the list filled.
    for (int t = 0; t < 240 && !play.battle.combat.rounds.empty(); ++t) play_step_into(play, kStepMs, {}, events);
    ASSERT_TRUE(play.battle.combat.rounds.empty());
    // One more step lets the effect pass run with no rounds in the list before the trails are
    // counted.
    play_step_into(play, kStepMs, {}, events);
    EXPECT_EQ(count_owned(play, is_round), 0u);
    // The total is back to what it was before the first shot, so neither flashes nor trails have
    // piled up under some other owner.
    EXPECT_EQ(count_owned(play, not_a_lode), start);
    EXPECT_TRUE(play.fx.stops.empty());
    // The explosions where the rounds ended finish with their time too.
    const auto explosions = [&] {
        return std::count_if(play.fx.instances.begin(), play.fx.instances.end(), [](const FxEntry& e) {
            return std::holds_alternative<owner::World>(e.owner) && sim::effect_template(e.instance).name == "fx_explosion";
        });
    };
    // The explosions are told by owner and template name together, since the world may own other
    // effects too.
    for (int t = 0; t < 120 && explosions() > 0; ++t) play_step_into(play, kStepMs, {}, events);
    EXPECT_EQ(explosions(), 0);
}

TEST_F(EffectPhasesTest, GunEffectsAreMadeOnceAPassAndGoWithTheirUnit) {
    Play play = build_play();
    ASSERT_FALSE(play.robots.empty());
    auto& [id, robot] = play.robots.front();
    ASSERT_FALSE(robot.gun_parts.empty());
    ASSERT_TRUE(robot.gun_parts[0]);
    GunPart& part = *robot.gun_parts[0];
    // The effect is added by hand, with id 9 on node 2, so that its owner is known exactly: this
    // unit, gun 0, effect 9.
    part.effects.push_back({.name = "fx_trail", .on = GunEffect::Node{2}, .id = 9, .node = 2});
    // The start entry pairs effect 9 with mode 2. Its restart is what puts the start time at now;
    // without such an entry the first pass dates the effect a second back, as a later test shows.
    part.starts.emplace_back(9u, std::optional<std::int32_t>{2});
    const double now = play.hero.robot.time_ms;
    const Owner owner = owner::Gun{id, 0, 9};

    step_gun_effects(play, {});
    ASSERT_EQ(count_owned(play, [&](const Owner& o) { return o == owner; }), 1u);
    const auto it = std::find_if(play.fx.instances.begin(), play.fx.instances.end(), [&](const FxEntry& e) { return e.owner == owner; });
    EXPECT_EQ(it->instance.start_ms, now);  // restarted by its start entry, in its mode
    EXPECT_EQ(it->instance.mode, 2u);
    EXPECT_TRUE(part.running);
    EXPECT_TRUE(play.gun_effects_made);

    // Two shots of the gun in one step: two flashes; the gun's own effect is not made again.
    const std::vector<FiredGun> twice{{id, 0}, {id, 0}};
    // Shot effects are not merged by owner: both flashes carry the owner of unit and gun 0 and
    // both stay. The gun's own effect has an owner already in the list, so it remains one.
    step_gun_effects(play, twice);
    EXPECT_EQ(count_owned(play, [&](const Owner& o) { return o == owner; }), 1u);
    EXPECT_EQ(count_owned(play, [&](const Owner& o) { return o == Owner{owner::Shot{id, 0}}; }), 2u);

    // A deleted unit loses its gun and shot effects; made again when it returns.
    play.deleted.resize(std::max<std::size_t>(play.deleted.size(), id + 1));
    // The flags are indexed by unit id, so the list was grown to reach this one; taking the larger
    // size keeps flags already there from being cut off.
    play.deleted[id] = true;
    step_gun_effects(play, {});
    EXPECT_EQ(count_owned(play, [&](const Owner& o) { return o == owner || o == Owner{owner::Shot{id, 0}}; }), 0u);
    // The part's running flag falls together with its effects, and the pass after the unit's
    // return makes the effect anew.
    EXPECT_FALSE(part.running);
    play.deleted[id] = false;
    step_gun_effects(play, {});
    EXPECT_EQ(count_owned(play, [&](const Owner& o) { return o == owner; }), 1u);
}

TEST_F(EffectPhasesTest, AShotOfAGunWithoutAPartActsOnItsTurretsEffects) {
    Play play = build_play();
    auto& [id, robot] = play.robots.front();
    // With no part of its own, the gun's shot has to find its actions through the turret's
    // controller instead.
    robot.gun_parts[0].reset();
    formats::Component gun;
    gun.type_id = 2;
    gun.group = 901;
    // The component shares group 901 with the reference below, and that group is what ties the
    // shot to the action. It goes in front so that no component of the same type comes before it.
    robot.turret_controller.components.insert(robot.turret_controller.components.begin(), gun);
    formats::Reference restart;
    // Word 3 is the action, word 4 the effect it acts on and word 5 the mode: restart effect 3 in
    // mode 4.
    restart.values = {0, 0, 0, static_cast<std::uint32_t>(kRestartEffects), 3, 4, 0, 0, 0};
    restart.group = 901;
    robot.turret_controller.references.push_back(restart);
    // The turret's part number fills the upper 16 bits and the effect the lower ones, so part 2
    // with effect 3 would give 131075. The effect below needs this same index to be found by the
    // action.
    const auto index = static_cast<std::uint32_t>(robot.turret_part << 16) + 3;
    const double now = play.hero.robot.time_ms;
    // It is started half a second in the past, so a restart shows as a jump of its start time to
    // now. The checks read it as the last instance, which holds while neither pass adds another.
    ASSERT_TRUE(spawn_effect(play.fx, owner::Building{id, index}, "fx_flash", sim::placement_facing({}, {0, 1, 0}, 1), 1,
                             now - 500, false, 0));
    step_gun_effects(play, {});  // no shot: nothing
    EXPECT_EQ(play.fx.instances.back().instance.start_ms, now - 500);
    step_gun_effects(play, std::vector<FiredGun>{{id, 0}});
    EXPECT_EQ(play.fx.instances.back().instance.start_ms, now);
    EXPECT_EQ(play.fx.instances.back().instance.mode, 4u);
}

TEST_F(EffectPhasesTest, TheFirstPassStartsGunEffectsASecondEarly) {
    Play play = build_play();
    auto& [id, robot] = play.robots.front();
    ASSERT_TRUE(robot.gun_parts[0]);
    // Unlike the earlier test, no start entry is given, so the time set when the effect is made is
    // left standing.
    robot.gun_parts[0]->effects.push_back({.name = "fx_trail", .on = GunEffect::Node{2}, .id = 9, .node = 2});
    ASSERT_FALSE(play.gun_effects_made);
    const double now = play.hero.robot.time_ms;
    step_gun_effects(play, {});
    for (const FxEntry& e : play.fx.instances)
        if (e.owner == Owner{owner::Gun{id, 0, 9}}) {
            EXPECT_EQ(e.instance.start_ms, now - 1000.0);
        }
}

TEST_F(EffectPhasesTest, AShieldFlashFollowsItsObject) {
    Play play = build_play();
    const auto& targets = play.battle.combat.targets;
    ASSERT_FALSE(play.robots.empty());
    const std::uint64_t robot = play.robots.front().first;
    // The hero has no entry among the targets and goes by the id just past the last of them; five
    // further on there is nobody.
    const std::uint64_t hero = targets.size(), beyond = targets.size() + 5;
    for (const std::uint64_t id : {robot, hero, beyond}) {
        ASSERT_TRUE(spawn_effect(play.fx, owner::Shield{id, 1}, "fx_flash", sim::placement_facing({}, {0, 1, 0}, 1), 1,
                                 play.hero.robot.time_ms, false, 0));
        // The number stored for each object is the one in its flash's owner, here 1, so the step
        // can match the two.
        play.shield_flashes[id] = 1;
    }
    std::vector<sim::Event> events;
    play_step_into(play, kStepMs, {}, events);
    const auto flash_at = [&](std::uint64_t id) {
        for (const FxEntry& e : play.fx.instances)
            if (e.owner == Owner{owner::Shield{id, 1}}) return e.instance.frame.position;
        // A missing flash gives -1 on every axis, which cannot be mistaken for the origin expected
        // of the object that does not exist.
        return glm::vec3(-1);
    };
    EXPECT_EQ(flash_at(robot), targets[robot].agent_sphere.centre);
    ASSERT_TRUE(play.battle.combat.hero);
    EXPECT_EQ(flash_at(hero), play.battle.combat.hero->agent_sphere.centre);
    // An id with neither a target nor the hero behind it must not upset the step: its flash is
    // still there, at the origin where it was spawned.
    EXPECT_EQ(flash_at(beyond), glm::vec3(0));
}

TEST_F(EffectPhasesTest, ControllerActionsRestartSwitchAndSendBack) {
    Play play = build_play();
    const double t0 = play.hero.robot.time_ms;
    const auto spawn = [&](std::uint32_t index) {
        ASSERT_TRUE(spawn_effect(play.fx, owner::Building{77, index}, "fx_flash", sim::placement_facing({}, {0, 1, 0}, 1), 1,
                                 t0, true, 5));
    };
    for (std::uint32_t i = 1; i <= 5; ++i) spawn(i);
    // The instance is looked up anew at each use rather than held. The result of the search is
    // used unchecked, so the effect asked for must exist.
    const auto of = [&](std::uint32_t index) -> sim::Instance& {
        return std::find_if(play.fx.instances.begin(), play.fx.instances.end(),
                            [&](const FxEntry& e) { return e.owner == Owner{owner::Building{77, index}}; })
            ->instance;
    };
    (void)sim::effect_sound_cues(of(4), t0 + 10);  // its sound now loops
    // The stop cue checked further on is owed only by an effect whose sound is looping, so that
    // must hold before effect 4 is switched off.
    ASSERT_FALSE(of(4).looping.empty());
    // Effects 1 to 4 each get one action. Effect 5 gets action 12, which changes nothing, and the
    // last entry names object 78, so effect 5 of object 77 must come through both still on and in
    // mode 5.
    const std::vector<ControllerEffectAction> actions{
        {77, kRestartEffects, 1, 3}, {77, kRestartEffects, 2, -1}, {77, kEffectsBackToOwn, 3, 0},
        {77, kEffectsOff, 4, 0},     {77, 12, 5, 0},              {78, kEffectsOff, 5, 0}};
    carry_out_effect_actions(play.fx, actions, t0 + 100);
    EXPECT_EQ(of(1).start_ms, t0 + 100);
    // The effect ran from t0 to t0 + 250; started again at t0 + 100, it ends at t0 + 350.
    EXPECT_EQ(of(1).end_ms, t0 + 350);  // keeps its length
    EXPECT_EQ(of(1).mode, 3u);
    // A mode of -1 asks for the template's default instead of a mode of its own.
    EXPECT_EQ(of(2).mode, sim::effect_template(of(2)).default_mode);
    EXPECT_TRUE(of(3).back_to_own);
    EXPECT_FALSE(of(4).on);
    // Only effect 4 had been asked for its sounds, so it alone had a loop to stop.
    ASSERT_EQ(play.fx.stops.size(), 1u);
    EXPECT_EQ(play.fx.stops[0].kind, sim::CueKind::Stop);
    EXPECT_TRUE(of(5).on);
    EXPECT_EQ(of(5).mode, 5u);

    // The stop cue comes before any cue of the running effects; switched back on, it sounds again.
    carry_out_effect_actions(play.fx, std::vector<ControllerEffectAction>{{77, kEffectsOn, 4, 0}}, t0 + 100);
    // Switching on does not take back the stop cue already waiting. The queue must send that one
    // first, or it would silence the sound that has just begun again.
    EXPECT_TRUE(of(4).on);
    play.sound_cues.clear();
    queue_effect_sounds(play);
    ASSERT_FALSE(play.sound_cues.empty());
    EXPECT_EQ(play.sound_cues[0].kind, sim::CueKind::Stop);
    EXPECT_TRUE(play.fx.stops.empty());
}

TEST_F(EffectPhasesTest, ASurfaceGroupActsOnceOnEachNewSurfaceAndTheDeadDropTheirFootfalls) {
    Play play = build_play();
    std::vector<sim::Event> events;
    // A few steps are run first so that the walker has found the ground it stands on.
    for (int t = 0; t < 10; ++t) play_step_into(play, kStepMs, {}, events);
    auto& [id, robot] = play.robots.front();
    sim::Walker& walker = robot.walker;
    ASSERT_TRUE(walker.ground);
    const SurfaceSet set = object_surface_material(play, *walker.ground);
    // The set holds one flag for each surface kind, and the first one raised is taken. With none
    // raised the result equals the number of kinds, which the next check refuses before it is used
    // as an index.
    const auto kind = std::find(set.begin(), set.begin() + kSurfaceKinds, true) - set.begin();
    ASSERT_LT(kind, static_cast<std::ptrdiff_t>(kSurfaceKinds)) << "the robot stands on no surface kind";
    formats::Controller& controller = walker.controller;
    formats::Reference on;
    on.values = {0, 0, 0, static_cast<std::uint32_t>(kEffectsOn), 42, 0, 0, 0, 0};
    on.group = 900;
    controller.references.push_back(on);
    // The group for a surface sits ten places after its kind, so kind 3 would use slot 13. Group
    // 900 leads to the reference that switches effect 42 on.
    controller.groups[static_cast<std::size_t>(kind + 10)] = 900;
    // The surface remembered from the steps above is dropped, so the one underfoot counts as new
    // on the next call.
    play.unit_surfaces.erase(id);

    const std::vector<ControllerEffectAction> first = controller_event_actions(play);
    EXPECT_EQ(std::count(first.begin(), first.end(), ControllerEffectAction{id, kEffectsOn, 42, 0}), 1);
    EXPECT_EQ(play.unit_surfaces.at(id), static_cast<std::uint64_t>(kind));
    const std::vector<ControllerEffectAction> again = controller_event_actions(play);
    // The surface is remembered now, so standing on it gives no second action.
    EXPECT_EQ(std::count(again.begin(), again.end(), ControllerEffectAction{id, kEffectsOn, 42, 0}), 0);

    // No ground: nothing is forgotten, so the same surface later does not act again.
    const auto ground = walker.ground;
    walker.ground.reset();
    (void)controller_event_actions(play);
    EXPECT_EQ(play.unit_surfaces.at(id), static_cast<std::uint64_t>(kind));
    walker.ground = ground;
    const std::vector<ControllerEffectAction> back = controller_event_actions(play);
    EXPECT_EQ(std::count(back.begin(), back.end(), ControllerEffectAction{id, kEffectsOn, 42, 0}), 0);

    // A dead robot's footfalls are taken and dropped.
    walker.landed = {0, 1};
    // With its surface forgotten, a living robot would act again here as it did on the first call;
    // no action after this can therefore be put down to the memory.
    play.unit_surfaces.erase(id);
    play.battle.combat.targets[id].alive = false;
    const std::vector<ControllerEffectAction> dead = controller_event_actions(play);
    EXPECT_TRUE(std::none_of(dead.begin(), dead.end(), [&](const auto& a) { return a.object == id; }));
    EXPECT_TRUE(walker.landed.empty());
    // The dead robot's surface is not noted down either.
    EXPECT_FALSE(play.unit_surfaces.contains(id));
}

TEST_F(EffectPhasesTest, BuildingEffectsFollowTheirPartsLivesAndCriticalTurns) {
    Play play = build_play();
    std::uint64_t building = play.units.size();
    const auto& targets = play.battle.combat.targets;
    // The search has no early exit, so the last fitting building is used. The starting value is
    // one past the units and stands for none found.
    for (std::uint64_t i = 0; i < play.units.size() && i < targets.size(); ++i)
        if (play.units[i].kind == 0 && !targets[i].parts.empty() && targets[i].parts[0].life &&
            !targets[i].parts[0].life->nodes.empty())
            building = i;
    ASSERT_LT(building, play.units.size()) << "no building with node lives";
    sim::Life& life = *play.battle.combat.targets[building].parts[0].life;
    // Several stages are needed for the move to stage 1 further down to be a later stage of the
    // same node.
    life.nodes[0].stages = 3;

    BuildingEffects entry{.target = building, .part = 0};
    entry.effects = {{.name = "fx_trail", .on = GunEffect::Node{0}, .id = 0x0AAA},
                     {.name = "fx_trail", .on = GunEffect::Points{{7, 0, 0}}, .id = 0x0BBB}};  // no point 7
    formats::Reference off;
    off.values = {0, 0, 0, static_cast<std::uint32_t>(kEffectsOff), 0x0AAA, 0, 0, 0, 0};
    entry.critical = {off};
    play.building_effects = {entry};
    const auto place = sim::placement_facing({1, 2, 3}, {0, 1, 0}, 1);
    const double now = play.hero.robot.time_ms;
    for (std::uint32_t id : {0x0AAAu, 0x0BBBu})
        ASSERT_TRUE(spawn_effect(play.fx, owner::Building{building, id}, "fx_trail", place, 1, now, true, 16));
    // These references point into the list of instances, so nothing may be added to or taken from
    // it while they are in use.
    sim::Instance& placed = play.fx.instances[0].instance;
    sim::Instance& pointless = play.fx.instances[1].instance;

    const RobotIndex robots = index_robot_records(play.robots);
    apply_building_point_states(play, robots);
    EXPECT_NE(placed.frame.position, place.position);  // on its node
    // Its effect hangs on a point that does not exist, so it stays where it was spawned.
    EXPECT_EQ(pointless.frame.position, place.position);
    EXPECT_FALSE(placed.hidden);
    // This status bit alone hides the effect. It is set and cleared without touching the others,
    // so the return to view is owed to this bit only.
    life.nodes[0].status |= 0x20;
    apply_building_point_states(play, robots);
    EXPECT_TRUE(placed.hidden);
    life.nodes[0].status &= ~0x20u;
    life.nodes[0].stage = 1;  // a later stage hides it too, unless its template says otherwise
    apply_building_point_states(play, robots);
    EXPECT_TRUE(placed.hidden);
    life.nodes[0].stage = 0;
    apply_building_point_states(play, robots);
    EXPECT_FALSE(placed.hidden);

    const float half = life.nodes[0].max / 2;
    float max = 0;
    // The life given to the effect is the share left over all the nodes, not that of its own node:
    // with two nodes of 100, one of them halved, it would be 150 / 200 = 0.75.
    for (const auto& n : life.nodes) max += n.max;
    float total = 0;
    life.nodes[0].life = half;
    for (const auto& n : life.nodes) total += n.life;
    play.critical_turns = {{building, false}, {building, true}};  // the last turn counts
    apply_life_and_critical_turns(play);
    EXPECT_FLOAT_EQ(placed.life, total / max);
    // The turn to critical carried out the entry's reference, which switches effect 0x0AAA off.
    EXPECT_FALSE(placed.on);
    EXPECT_TRUE(play.critical_turns.empty());
}

TEST_F(EffectPhasesTest, LodeMarkersStandWhereNoBuildingCoversTheirLode) {
    Play play = build_play();
    ASSERT_FALSE(play.commander.lodes.empty());
    play.commander.lodes.push_back({.position = {5000, 5000, 7}});  // off the map: at its own height
    const std::uint64_t far = play.commander.lodes.size() - 1;
    std::uint64_t building = play.units.size();
    for (std::uint64_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].kind == 0) building = i;
    ASSERT_LT(building, play.units.size());
    const double now = play.hero.robot.time_ms;
    const auto marker = [&](std::uint64_t i) -> const sim::Instance* {
        for (const FxEntry& e : play.fx.instances)
            if (e.owner == Owner{owner::Lode{i}}) return &e.instance;
        return nullptr;
    };
    update_lode_markers(play, now);
    ASSERT_TRUE(marker(far));
    EXPECT_EQ(marker(far)->frame.position, glm::vec3(5000, 5000, 7));

    // A live building 79.9 away covers the lode; dead, it leaves it to its marker again.
    sim::Target& target = play.battle.combat.targets[building];
    // The building stands at height 0 and the lode at 7, so they are 79.9 apart across the map but
    // about 80.2 with the height counted in.
    target.position = {5000 + 79.9f, 5000, 0};
    update_lode_markers(play, now);
    EXPECT_FALSE(marker(far));
    // A second call with nothing changed must leave the lode covered, not bring its marker back.
    update_lode_markers(play, now);
    EXPECT_FALSE(marker(far));
    target.alive = false;
    update_lode_markers(play, now);
    EXPECT_TRUE(marker(far));
    const std::size_t n = play.fx.instances.size();
    update_lode_markers(play, now);
    EXPECT_EQ(play.fx.instances.size(), n);  // one marker a lode
}

// A storm over the whole of one 8-hour section, as strong as a storm gets (a wait of at most 3 s),
// whose lightning is the explosion's effect.
sim::Weather storm_weather() {
    test::SkyFixtureKeyframe on{.kind = 3, .hours = 0, .event = 8};
    on.values = {0, 0, 1, 1};
    on.effects = {"", "fx_explosion"};
    test::SkyFixtureKeyframe calm{.kind = 2, .hours = 7, .event = 0};
    test::SkyFixture sky;
    sky.sections = {{.hours = 8, .keyframes = {on, calm}}};
    auto atmosphere = formats::read_atmosphere(test::write_sky(sky), "sky.ske");
    // A function that returns a value cannot use the ASSERT forms, so a failed read is noted here
    // and an empty atmosphere is handed on.
    EXPECT_TRUE(atmosphere.has_value());
    return sim::Weather{.atmosphere = atmosphere.value_or(formats::Atmosphere{})};
}

TEST_F(EffectPhasesTest, LightningStrikesTheMapFromTheStormAndRestsBetweenStrikes) {
    Play play = build_play();
    const auto bolts = [&] {
        std::vector<const FxEntry*> out;
        for (const FxEntry& e : play.fx.instances)
            if (std::holds_alternative<owner::Lightning>(e.owner)) out.push_back(&e);
        return out;
    };
    const double start = play.hero.robot.time_ms;
    strike_lightning(play);
    EXPECT_TRUE(bolts().empty()) << "no weather, no storm";

    play.weather = storm_weather();
    std::vector<std::pair<double, std::uint64_t>> strikes;  // time and instance id
    // The clock is set by hand, 50 ms at a time. The first strike comes within 3050 ms and the
    // second at most 9100 ms later, so both fall by 12150 and 20 seconds leave room to spare.
    for (double t = start; t < start + 20000; t += 50) {
        play.hero.robot.time_ms = t;
        strike_lightning(play);
        const auto now = bolts();
        ASSERT_LE(now.size(), 1u) << "a strike takes the last one's place";
        // A bolt stays in the list over many calls; its instance id tells a new strike from the
        // last one still showing.
        if (!now.empty() && (strikes.empty() || strikes.back().second != now.front()->instance.id))
            strikes.emplace_back(t, now.front()->instance.id);
    }
    ASSERT_GE(strikes.size(), 2u);
    EXPECT_LE(strikes[0].first - start, 3050.0);
    for (std::size_t i = 1; i < strikes.size(); ++i) {
        EXPECT_GE(strikes[i].first - strikes[i - 1].first, 6000.0);
        // After the rest of 6000 comes a wait of at most 3000, and since the time is only looked
        // at every 50 ms, each end of the span may be seen that much late.
        EXPECT_LE(strikes[i].first - strikes[i - 1].first, 6000.0 + 3050.0 + 50.0);
    }
    // The last bolt stands 300 above the ground at a point of the map, 40 wide and 600 high.
    const sim::Instance& bolt = bolts().front()->instance;
    EXPECT_EQ(bolt.effect->name, "fx_explosion");
    const glm::vec3 at = bolt.frame.position;
    const sim::Ground& ground = play.ground;
    EXPECT_GE(at.x, ground.bounds_min.x);
    EXPECT_LE(at.x, ground.bounds_max.x);
    EXPECT_GE(at.y, ground.bounds_min.y);
    EXPECT_LE(at.y, ground.bounds_max.y);
    // Where the ground has no level at the chosen point, the bolt is measured from height 0 and
    // stands at 300.
    EXPECT_FLOAT_EQ(at.z, sim::ground_levels_at(ground, at.x, at.y).value_or(0.0f) + 300.0f);
    EXPECT_EQ(bolt.frame.axes[0], glm::vec3(40, 0, 0));
    // The sign of this axis depends on how the placement faces, so only its length is checked.
    EXPECT_EQ(std::abs(bolt.frame.axes[1].y), 40.0f);
    EXPECT_EQ(bolt.frame.axes[2], glm::vec3(0, 0, 600));
    EXPECT_EQ(bolt.start_ms, strikes.back().first);
}

TEST_F(EffectPhasesTest, ZoomMovesByATenthAStepAndTheOuterViewBlendsHome) {
    Play play = build_play();
    Robot& hero = play.hero.robot;
    hero.rig.camera_values[2] = 1.0f;
    hero.zoom = {.on = true, .field = std::nullopt};
    // Eight steps of a tenth bring the field from 1.0 down to 0.2; the other four show that it
    // stops there.
    for (int i = 0; i < 12; ++i) step_zoom(play);
    ASSERT_TRUE(hero.zoom.field);
    EXPECT_NEAR(hero.zoom.field->first, 0.2f, 1e-5f);
    EXPECT_EQ(hero.zoom.field->second, 1.0f);
    hero.zoom.on = false;
    step_zoom(play);
    // Zooming out goes back by the same tenth and does not jump to the full field.
    EXPECT_NEAR(hero.zoom.field->first, 0.3f, 1e-5f);

    const double now = hero.time_ms;
    // The view belongs to the mode that was on top when it began. The later cases rely on this
    // value too, so that only the pushed mode or the death can end the view.
    play.outer_mode = play.modes.back();
    play.outer = OuterCamera{.step = 0, .goal = {0, 0, 0}, .now = {4, 0, 0}, .moving = true, .since_ms = now - 100};
    step_outer_view(play);
    ASSERT_TRUE(play.outer);
    // At 100 ms an eighth of the way home has been covered, so 4 becomes 3.5.
    EXPECT_NEAR(play.outer->now.x, 4.0f * (1.0f - 0.125f), 1e-5f);
    play.outer->since_ms = now - 240;
    step_outer_view(play);
    EXPECT_FALSE(play.outer);  // home reached: the view is off

    // Another mode on top, or a followed unit that died, drops it.
    play.outer = OuterCamera{.step = 2};
    play.modes.push_back(Mode{ModeTag::Command, 3});
    step_outer_view(play);
    EXPECT_FALSE(play.outer);
    play.modes.pop_back();
    ASSERT_FALSE(play.robots.empty());
    const std::uint64_t followed = play.robots.front().first;
    play.outer = OuterCamera{.unit = followed, .step = 2};
    // The view is first shown to last while its unit lives, so that its end below comes from the
    // death alone.
    step_outer_view(play);
    EXPECT_TRUE(play.outer);
    play.battle.combat.targets[followed].alive = false;
    step_outer_view(play);
    EXPECT_FALSE(play.outer);
}

TEST_F(EffectPhasesTest, ArmsTellBuildingsAndTheSoundQueueKeepsItsBound) {
    Play play = build_play();
    std::uint64_t building = play.units.size(), robot = play.robots.front().first;
    for (std::uint64_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].kind == 0) building = i;
    ASSERT_LT(building, play.units.size());
    const auto place = sim::placement_facing({}, {0, 1, 0}, 1);
    const double now = play.hero.robot.time_ms;
    ASSERT_TRUE(spawn_effect(play.fx, owner::Building{building, 0xFFFF}, "fx_trail", place, 1, now, false, 0));
    ASSERT_TRUE(spawn_effect(play.fx, owner::Gun{robot, 0, 0xFFFF}, "fx_trail", place, 1, now, false, 0));
    ASSERT_TRUE(spawn_effect(play.fx, owner::Shield{play.units.size() + 3, 0}, "fx_trail", place, 1, now, false, 0));
    // The mark is set on all three, so what is left afterwards shows which ones were cleared.
    for (FxEntry& e : play.fx.instances) e.instance.arm = true;
    tell_effect_arms(play);
    EXPECT_TRUE(play.fx.instances[0].instance.arm);
    // The gun's owner is a robot, not a building, and the shield's id lies past the end of the
    // units; neither keeps the mark.
    EXPECT_FALSE(play.fx.instances[1].instance.arm);
    EXPECT_FALSE(play.fx.instances[2].instance.arm);

    // The queue is filled to its limit beforehand, so the stop cue can only get in if an older one
    // gives way.
    play.sound_cues.assign(kMaxSoundCues, sim::Cue{.sound = "old"});
    play.fx.stops.push_back(sim::Cue{.sound = "stopped", .kind = sim::CueKind::Stop});
    queue_effect_sounds(play);
    EXPECT_EQ(play.sound_cues.size(), kMaxSoundCues);
    EXPECT_EQ(play.sound_cues.back().sound, "stopped");
}

TEST_F(EffectPhasesTest, SpentRoundsKeepTheirEffectsUntilTheyExpire) {
    Play play = build_play();
    ASSERT_FALSE(play.battle.kinds.empty());
    const double now = play.hero.robot.time_ms;
    sim::Round round;
    round.id = 900;
    round.kind = 0;
    round.position = {10, 20, 30};
    ASSERT_FALSE(play.battle.kinds[0].effects.empty()) << "the first round kind carries no effect";
    const std::string& trail = play.battle.kinds[0].effects[0].member;
    ASSERT_TRUE(spawn_effect(play.fx, owner::Round{900, 0}, trail, sim::placement_facing({}, {0, 1, 0}, 1), 1, now, false, 0));
    ASSERT_TRUE(spawn_effect(play.fx, owner::Round{901, 0}, trail, sim::placement_facing({}, {0, 1, 0}, 1), 1, now, false, 0));
    // The round is put among the spent ones only and never flies, so what keeps its effect is this
    // entry, good until now + 50.
    play.spent.emplace_back(round, now + 50);
    play.anchors[900] = {play.robots.front().first, {0, 0, 0}};
    place_round_effects(play);
    ASSERT_EQ(play.fx.instances.size(), 1u);  // 901 was never a round
    EXPECT_EQ(play.fx.instances[0].instance.frame.position, round.position);
    // The effect waits where the round ended and no longer moves, so its speed is nothing.
    EXPECT_EQ(play.fx.instances[0].instance.speed, 0.0f);
    play.hero.robot.time_ms = now + 50;  // a spent round whose time is now expires
    place_round_effects(play);
    EXPECT_TRUE(play.spent.empty());
    // The anchor and the effect go in the same pass as the spent round, leaving nothing tied to
    // its id.
    EXPECT_FALSE(play.anchors.contains(900));
    EXPECT_TRUE(play.fx.instances.empty());
}

}  // namespace
}  // namespace halvore::world

/*
 * Follows effects from their spawning through restarts, switching and removal to the lights and
 * sprite skins that drawing takes from them. Tests built on store() get a new Fx over an archive
 * written in memory, so instance ids start at 1 and the drawn seeds can be compared exactly.
 * Effects are addressed by owner; fx.instances shows what is left and fx.stops which looping
 * sounds were released, which needs give_loops after the spawns. The skin tests look templates up
 * before prepare_effect_skins, because it prepares the materials of the templates found so far.
 */
#include "world/play/play_fx.hpp"

#include <limits>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sim/effect_draw.hpp"
#include "tests/support/fxid_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using test::vtar_code;

// Mode 1 runs the phase with the clock, from 0 at the start to 1 at the end.
std::vector<std::uint8_t> effect(float duration, std::uint32_t flags = 0, std::vector<test::EmitterFixture> emitters = {}) {
    // The duration is in seconds while instance times are in milliseconds: 0.5 makes an effect
    // that runs from 1000 to 1500.
    return test::write_fxid({.default_mode = 1, .duration = duration, .flags = flags, .emitters = std::move(emitters)});
}

// Two lights that shine all through (a bright one at x 1, a plain one at x 2) and one that only
// comes on late, around a sprite that gives no light.
std::vector<test::EmitterFixture> lamp_emitters() {
    // from is the phase at which the light comes on: with 0.6 in an effect of one second it is
    // dark at 250 ms and lit at 800 ms.
    const auto light = [](std::uint32_t type, float x, float from) {
        return test::EmitterFixture{.kind = 1, .values = {{8, from}, {12, 1}, {16, x}, {28, x}}, .words = {{4, type}}};
    };
    return {light(1, 1, 0), {.kind = 3, .name = "spark"}, light(6, 2, 0), light(7, 3, 0.6f)};
}

// The names mix upper and lower case to test lookups that ignore it. Two entries must fail in
// different ways: broken has the effect type but unreadable contents, notfx a good effect under
// another type.
std::vector<std::uint8_t> library() {
    return test::write_vtar({
        {"Fire", vtar_code("FXID"), effect(0.5f)},
        {"ends", vtar_code("FXID"), effect(0.5f, sim::kFxFinishAtEnd)},
        {"shown", vtar_code("FXID"), effect(1.0f, kFxNeverHidden)},
        {"lasting", vtar_code("FXID"), effect(1.0f, kFxNoSecondHide)},
        {"debris", vtar_code("FXID"), effect(1.0f, 0, {{.kind = 10, .name = "chunk"}})},
        {"lamps", vtar_code("FXID"), effect(1.0f, 0, lamp_emitters())},
        {"smoke", vtar_code("FXID"),
         effect(1.0f, 0, {{.kind = 3, .name = "Puff"}, {.kind = 2, .name = "boom"}, {.kind = 10, .name = "Rock"},
                          {.kind = 10}, {.kind = 5, .name = "puff"}})},
        {"glow", vtar_code("FXID"), effect(1.0f, 0, {{.kind = 1}, {.kind = 3, .name = "Spark"}, {.kind = 10, .name = "Puff"}})},
        {"bad", vtar_code("FXID"), effect(1.0f, 0, {{.kind = 9, .name = "missing"}})},
        {"broken", vtar_code("FXID"), test::bytes_of("not an effect")},
        {"notfx", vtar_code("TEXM"), effect(1.0f)},
    });
}

// The archive is shared with the Fx because templates are read from it at their first lookup, long
// after this function has returned.
Fx store() {
    auto archive = formats::read_vtar_archive(library(), "effects.rlb");
    EXPECT_TRUE(archive.has_value());
    return effects_from_archive(std::make_shared<const formats::VtarArchive>(std::move(*archive)));
}

// A failed ASSERT leaves only this helper; the calling test goes on and fails at its own checks.
void spawn(Fx& fx, const Owner& owner, std::string_view name = "Fire", double start = 0) {
    ASSERT_TRUE(spawn_effect(fx, owner, name, {}, 1.0f, start, false, 0));
}

// Each instance plays one looping sound, so every release shows as one stop cue.
void give_loops(Fx& fx) {
    // Only instances that exist now get the sound, so this has to come after the spawns.
    for (auto& e : fx.instances) e.instance.looping = {0};
}

std::vector<std::uint64_t> ids(const Fx& fx) {
    std::vector<std::uint64_t> out;
    for (const auto& e : fx.instances) out.push_back(e.instance.id);
    return out;
}

// The cues in the order they were released, added up over the whole test, since the drops append
// to fx.stops.
std::vector<std::uint64_t> stop_ids(const Fx& fx) {
    std::vector<std::uint64_t> out;
    for (const auto& c : fx.stops) out.push_back(c.key.id);
    return out;
}

TEST(PlayFx, SpawnsDrawSeedsAndNumberInstances) {
    Fx fx = store();
    std::vector<std::uint32_t> seeds;
    for (int i = 0; i < 3; ++i) {
        spawn(fx, owner::World{});
        seeds.push_back(fx.instances.back().instance.seed);
    }
    EXPECT_EQ(seeds, (std::vector<std::uint32_t>{0x55F38A00, 0x8EF25E6F, 0x4374BA48}));
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{1, 2, 3}));
    // The generator's state is saved with its exact value: one draw more or less per spawn would
    // change the look of all later effects.
    EXPECT_EQ(fx.rng, (sim::Rng16{0x9BF2, 0xBA48}));
    EXPECT_EQ(fx.seed, 0x4374BA48u);
    EXPECT_EQ(fx.next_id, 4u);
    // A counter at its limit (a saved game may hold one) starts nothing more, and draws nothing.
    fx.next_id = std::numeric_limits<std::uint64_t>::max() - 1;
    // The last id that can be given is the maximum less one. It moves the counter to the maximum,
    // where the next spawn is refused.
    spawn(fx, owner::World{});
    EXPECT_EQ(fx.instances.back().instance.id, std::numeric_limits<std::uint64_t>::max() - 1);
    const sim::Rng16 rng = fx.rng;
    EXPECT_FALSE(spawn_effect(fx, owner::World{}, "Fire", {}, 1.0f, 0, false, 0));
    EXPECT_EQ(fx.instances.size(), 4u);
    EXPECT_EQ(fx.rng, rng);
}

TEST(PlayFx, MissingTemplatesAreLookedUpOnceAndSpawnNothing) {
    Fx fx = store();
    // A failed lookup is remembered under the name without its case, so absent and ABSENT share
    // one archive lookup, as do broken and Broken: five spawns, three lookups.
    for (const char* name : {"absent", "ABSENT", "broken", "notfx"})
        EXPECT_FALSE(spawn_effect(fx, owner::World{}, name, {}, 1, 0, false, 0)) << name;
    EXPECT_FALSE(spawn_effect(fx, owner::World{}, "Broken", {}, 1, 0, false, 0));
    EXPECT_EQ(fx.archive_lookups, 3u);  // absent, broken, notfx
    EXPECT_TRUE(fx.instances.empty());
    // Still the starting state: a spawn without a template must take neither a seed nor an id.
    EXPECT_EQ(fx.rng, (sim::Rng16{0x1234, 0x5EED}));
    EXPECT_EQ(fx.next_id, 1u);

    const SharedTemplate upper = find_effect_template(fx, "FIRE");
    ASSERT_TRUE(upper);
    // The same pointer, not an equal copy: both spellings share one template, and the count rises
    // by only one to 4.
    EXPECT_EQ(find_effect_template(fx, "fire"), upper);
    EXPECT_EQ(fx.archive_lookups, 4u);
}

TEST(PlayFx, OwnersAsTheLightsClassifyThem) {
    EXPECT_EQ(sim_owner(owner::Gun{7, 1, 2}).kind, sim::OwnerKind::Gun);
    EXPECT_EQ(sim_owner(owner::Gun{7, 1, 2}).value, 7u);
    EXPECT_EQ(sim_owner(owner::Shield{4, 5}).value, 4u);
    EXPECT_EQ(sim_owner(owner::Lightning{}).kind, sim::OwnerKind::Lightning);
    // All fields of an owner count, and owners of different kinds differ even when they name the
    // same unit, here 3.
    EXPECT_EQ(Owner(owner::Round{5, 7}) == Owner(owner::Round{5, 6}), false);
    EXPECT_EQ(Owner(owner::Gun{3, 1, 2}) == Owner(owner::Shot{3, 1}), false);
}

TEST(PlayFx, LumpKeys) {
    // The suffix keeps a material's chunk skin apart from its plain skin in the cache; the name is
    // lowered so that lookups ignore case.
    EXPECT_EQ(lump_key("Fire", true), "fire#lump");
    EXPECT_EQ(lump_key("Fire", false), "fire");
}

TEST(PlayFx, RestartKeepsLengthsAndSwitchingOffReleasesOnce) {
    Fx fx = store();
    spawn(fx, owner::Turret{4}, "Fire", 100);
    spawn(fx, owner::Turret{5}, "Fire", 100);
    // The end moves with the start, so the 500 ms length stays: 1000 to 1500. The effect of turret
    // 5 must keep its old times.
    restart_effects_of_owner(fx, owner::Turret{4}, 1000, true, 7);
    EXPECT_EQ(fx.instances[0].instance.start_ms, 1000);
    EXPECT_EQ(fx.instances[0].instance.end_ms, 1500);
    EXPECT_EQ(fx.instances[0].instance.mode, 7u);
    EXPECT_EQ(fx.instances[1].instance.start_ms, 100);

    give_loops(fx);
    switch_effects_of_owner(fx, owner::Turret{4}, false);
    // Already off, so the second call must not release the sound again; one cue is expected in
    // all.
    switch_effects_of_owner(fx, owner::Turret{4}, false);
    EXPECT_EQ(stop_ids(fx), (std::vector<std::uint64_t>{1}));
    EXPECT_FALSE(fx.instances[0].instance.on);
    EXPECT_TRUE(fx.instances[1].instance.on);

    mark_effects_back_to_own(fx, owner::Turret{5});
    EXPECT_FALSE(fx.instances[0].instance.back_to_own);
    EXPECT_TRUE(fx.instances[1].instance.back_to_own);
}

TEST(PlayFx, RemovalKeepsOrderAndReleasesInInstanceOrder) {
    Fx fx = store();
    spawn(fx, owner::Round{7, 5});                // 1
    spawn(fx, owner::Building{3, 0});             // 2
    spawn(fx, owner::Round{7, 6});                // 3
    spawn(fx, owner::Gun{3, 1, 2});               // 4
    spawn(fx, owner::Shot{3, 1});                 // 5
    spawn(fx, owner::Shot{4, 1});                 // 6
    spawn(fx, owner::Round{9, 0});                // 7
    spawn(fx, owner::Lightning{});                // 8
    give_loops(fx);

    // Both numbers of the round must match, so the effect of Round{7, 6} stays.
    drop_effects_of_owner(fx, owner::Round{7, 5});
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8}));
    // Takes both the guns and the shots of unit 3, ids 4 and 5, but neither the shot of unit 4 nor
    // the building that happens to have number 3.
    drop_gun_effects_of_unit(fx, 3);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 3, 6, 7, 8}));
    // Only round 9 is still flying, so the effect of round 7 goes. With the empty list further
    // down, round 9's effect goes as well; effects of other owners are not touched.
    const sim::Round live{.id = 9};
    drop_effects_of_gone_rounds(fx, std::span(&live, 1));
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 6, 7, 8}));
    drop_effects_of_gone_rounds(fx, {});
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 6, 8}));
    drop_effects_of_object(fx, 4);
    drop_effects_of_building(fx, 3);
    drop_effects_of_owner(fx, owner::Lightning{});
    EXPECT_TRUE(fx.instances.empty());
    // Grouped by call, and within one call in instance order: 4 before 5 for the guns of unit 3.
    EXPECT_EQ(stop_ids(fx), (std::vector<std::uint64_t>{1, 4, 5, 3, 7, 6, 2, 8}));

    // No effect belongs to the world any more, so nothing may be released a second time.
    drop_effects_of_owner(fx, owner::World{});
    EXPECT_EQ(fx.stops.size(), 8u);
}

TEST(PlayFx, FinishedEffectsAreThoseThatEndWithTheirTime) {
    Fx fx = store();
    spawn(fx, owner::World{}, "ends");
    spawn(fx, owner::World{}, "Fire");
    drop_finished_effects(fx, 400);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{1, 2}));
    // The end counts as reached at exactly 500 ms. Fire has the same length but lacks the
    // finishing flag, so it outlives even 1e9 ms.
    drop_finished_effects(fx, 500);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2}));
    drop_finished_effects(fx, 1e9);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2}));
    EXPECT_FALSE(fx.instances[0].instance.updated);  // the world step moves no particles

    // Sent back to its own mode, an ending effect starts over instead of ending.
    spawn(fx, owner::Turret{1}, "ends");
    // Restarted at 0 in mode 3, the effect would end at 500 ms.
    restart_effects_of_owner(fx, owner::Turret{1}, 0, true, 3);
    mark_effects_back_to_own(fx, owner::Turret{1});
    // At 600 ms its time is over, but the mark sends it back to mode 1 from 600 to 1100. The mark
    // is used up by that, so it ends for good at 1100.
    drop_finished_effects(fx, 600);
    ASSERT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(fx.instances[1].instance.start_ms, 600);
    EXPECT_EQ(fx.instances[1].instance.end_ms, 1100);
    EXPECT_EQ(fx.instances[1].instance.mode, 1u);
    drop_finished_effects(fx, 1100);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2}));
}

TEST(PlayFx, BuildingPartStatesMoveMergeAndHide) {
    // mode and value are what the instance starts with, level is what the building part reports,
    // and first and second are two separate reasons to hide.
    struct Case {
        const char* name;
        std::uint32_t mode;
        float value;
        std::optional<float> level;
        bool first, second;
        float want_value;
        bool want_hidden;
    };
    // In mode 16 a level of 0 is taken over while 0.3 leaves the value at 0.5; in mode 17 the same
    // holds for 1 and 0.7. Mode 4 takes the level as it is, and no level keeps the value. Either
    // hide flag hides Fire, neither hides shown, and lasting ignores the second one.
    const Case cases[] = {
        {"Fire", 16, 0.5f, 0.3f, false, false, 0.5f, false}, {"Fire", 16, 0.5f, 0.0f, false, false, 0.0f, false},
        {"Fire", 17, 0.5f, 0.7f, false, false, 0.5f, false}, {"Fire", 17, 0.5f, 1.0f, false, false, 1.0f, false},
        {"Fire", 4, 0.5f, 0.7f, true, false, 0.7f, true},    {"Fire", 4, 0.5f, std::nullopt, false, true, 0.5f, true},
        {"shown", 4, 0.5f, 0.2f, true, true, 0.2f, false},   {"lasting", 4, 0.5f, 0.2f, false, true, 0.2f, false},
        {"lasting", 4, 0.5f, 0.2f, true, false, 0.2f, true},
    };
    for (const Case& c : cases) {
        Fx fx = store();
        // Only the first instance has a state to take. Part {2, 2} gets no entry and part {3, 1}
        // an empty one, and both must be left as they were.
        spawn(fx, owner::Building{2, 1}, c.name);
        spawn(fx, owner::Building{2, 2}, c.name);
        spawn(fx, owner::Building{3, 1}, c.name);
        give_loops(fx);
        for (auto& e : fx.instances) {
            e.instance.mode = c.mode;
            e.instance.value = c.value;
        }
        sim::Placement moved;
        moved.position = {1, 2, 3};
        PartStates states;
        states[{2, 1}] = PartState{moved, c.level, c.first, c.second};
        states[{3, 1}] = std::nullopt;
        apply_building_part_states(fx, states);
        // Applied twice on purpose: an effect that is already hidden must not release its sound
        // again, so one stop cue is expected.
        apply_building_part_states(fx, states);
        const sim::Instance& in = fx.instances[0].instance;
        EXPECT_EQ(in.value, c.want_value) << c.name << " mode " << c.mode;
        EXPECT_EQ(in.hidden, c.want_hidden) << c.name << " mode " << c.mode;
        EXPECT_EQ(in.frame.position, moved.position);
        EXPECT_EQ(fx.stops.size(), c.want_hidden ? 1u : 0u);
        for (std::size_t k = 1; k < 3; ++k) {
            EXPECT_EQ(fx.instances[k].instance.value, c.value);
            EXPECT_FALSE(fx.instances[k].instance.hidden);
        }
    }
}

TEST(PlayFx, ListedEffectsAndTemplateChecks) {
    Fx fx = store();
    const std::vector<std::string> names{"Fire", "", "absent", "ends"};
    auto at = spawn_listed_effect(fx, names, true, 2, {}, 1, 0);  // entry 3
    ASSERT_TRUE(at);
    EXPECT_EQ(fx.instances[*at].instance.effect->name, "ends");
    at = spawn_listed_effect(fx, names, true, 1, {}, 1, 0);  // entry 2 fails, the first stands in
    ASSERT_TRUE(at);
    EXPECT_EQ(fx.instances[*at].instance.effect->name, "Fire");
    EXPECT_EQ(fx.instances[*at].owner, Owner(owner::World{}));
    // With the flag off the first name is used, and as it is empty nothing starts; the search does
    // not move on to Fire.
    EXPECT_FALSE(spawn_listed_effect(fx, std::vector<std::string>{"", "Fire"}, false, 0, {}, 1, 0));

    // One template with such an element is enough; unknown names are passed over and case is
    // ignored.
    EXPECT_TRUE(templates_have_kind10_element(fx, std::vector<std::string>{"absent", "Fire", "DEBRIS"}));
    EXPECT_FALSE(templates_have_kind10_element(fx, std::vector<std::string>{"Fire", "ends"}));
}

TEST(PlayFx, LoadingFindsTheLibraryAndTheLightTemplate) {
    test::TempDir dir;
    EXPECT_EQ(load_effects(dir.path()).error().message(), "no effects.rlb");
    {
        test::TempDir unreadable;
        // A directory under the library's name exists but cannot be read as a file, so the message
        // stays the same and the causes carry the read error.
        std::filesystem::create_directories(unreadable.path() / "effects.rlb");
        const auto error = load_effects(unreadable.path()).error();
        EXPECT_EQ(error.message(), "no effects.rlb");
        // The library's own read error names it.
        ASSERT_EQ(error.causes().size(), 2u);
        EXPECT_TRUE(error.causes()[0].starts_with("cannot read ")) << error.report();
    }

    // The file is found although its name differs in case, so the failure now comes from its
    // contents and must not claim that the library is absent.
    dir.write("Effects.RLB", test::bytes_of("garbage"));
    auto bad = load_effects(dir.path());
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message(), "no effects.rlb");

    dir.write("Effects.RLB", library());
    auto fx = load_effects(dir.path());
    ASSERT_TRUE(fx) << fx.error().report();
    // Without system.rlb the effects still load; only the light template stays empty.
    EXPECT_FALSE(fx->light_template);
    EXPECT_TRUE(find_effect_template(*fx, "fire"));

    // The entry is matched without regard to case, the first of two equal names wins, and its
    // first listed name, lamp, becomes the light template.
    dir.write("system.rlb", test::write_vtar({{"other", 0, test::bytes_of("0 LIGHTMAPS 1 0 x")},
                                              {"SHADE.WEA", 0, test::bytes_of("2 0 lamp 1 glow")},
                                              {"shade.wea", 0, test::bytes_of("1 0 second")}}));
    fx = load_effects(dir.path());
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->light_template, std::optional<std::string>("lamp"));

    // A damaged system.rlb costs the light template but does not make loading fail.
    dir.write("system.rlb", test::bytes_of("Vtar but cut"));
    fx = load_effects(dir.path());
    ASSERT_TRUE(fx);
    EXPECT_FALSE(fx->light_template);
}

TEST(PlayFx, TheSyntheticInstallsEffects) {
    test::TempDir dir;
    auto fx = load_effects(test::make_synthetic_install(dir.path() / "game"));
    ASSERT_TRUE(fx) << fx.error().report();
    EXPECT_TRUE(spawn_effect(*fx, owner::Chassis{1}, "FX_ENGINE", {}, 1, 0, false, 0));
    // Comparing with the mask itself checks that all of its bits are set, whatever other flags the
    // effect has.
    EXPECT_EQ(fx->instances.front().instance.effect->flags & kFxSilentOnTurret, kFxSilentOnTurret);
    EXPECT_FALSE(find_effect_template(*fx, "sys_select"));  // system.rlb's effects are not the library's
}

TEST(PlayFx, DrawItemsAreEveryInstancesLightsWithItsOwner) {
    Fx fx = store();
    spawn(fx, owner::Building{7, 1}, "lamps");
    spawn(fx, owner::World{}, "Fire");
    // Placed at x 10, so its lights at 1 and 2 must come out at 11 and 12.
    ASSERT_TRUE(spawn_effect(fx, owner::Turret{3}, "LAMPS", {.position = {10, 0, 0}}, 1, 0, false, 1));
    std::vector<Owner> owners;
    std::vector<float> xs;
    std::vector<std::uint32_t> flags;
    // At 250 ms of 1000 the phase is 0.25, before the third light's 0.6: two lights from each of
    // the two lamps, and none from Fire.
    for (const auto& item : effect_draw_items(fx, 250)) {
        owners.push_back(item.owner);
        xs.push_back(item.point.position.x);
        flags.push_back(item.point.flags);
    }
    EXPECT_EQ(owners, (std::vector<Owner>{owner::Building{7, 1}, owner::Building{7, 1}, owner::Turret{3},
                                          owner::Turret{3}}));
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 11, 12}));
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{0x80000000, 0xA0000000, 0x80000000, 0xA0000000}));
    // At phase 0.8 all three lights of both lamps shine: 2 * 3 = 6.
    EXPECT_EQ(effect_draw_items(fx, 800).size(), 6u);  // the late light has come on
}

TEST(PlayFx, DrawFieldsAreTheItemsWithoutTheirOwners) {
    const auto light = [](float x) { return sim::PointLight{.position = {x, 0, 0}}; };
    const std::vector<EffectDrawItem> items{{owner::Turret{3}, light(2)}, {owner::World{}, light(1)},
                                            {owner::Turret{3}, light(3)}};
    std::vector<float> xs;
    for (const sim::PointLight& p : collect_effect_draw_fields(items)) xs.push_back(p.position.x);
    // The order of the items is kept; lights of the same owner are not brought together.
    EXPECT_EQ(xs, (std::vector<float>{2, 1, 3}));
    EXPECT_TRUE(collect_effect_draw_fields({}).empty());
}

// Materials as the scene's store gives them, counting the loads of each name.
struct Materials {
    std::map<std::string, WorldMaterial, std::less<>> known;
    // The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, int, std::less<>> loads;

    // The loader keeps a pointer to this object, so the Materials must outlive it and stay in
    // place.
    MaterialLoader loader() {
        return [this](std::string_view name) -> platform::Result<WorldMaterial> {
            // Counted before the lookup, so loads that fail show up too.
            ++loads[std::string(name)];
            const auto it = known.find(name);
            if (it == known.end()) return platform::fail(fmt::format("cannot load {}", name));
            return it->second;
        };
    }
};

WorldMaterial plain(std::size_t texture, std::uint8_t blend) {
    return {.look = {.texture = texture}, .blend = blend};
}

// Four keys over 400 ms, the last showing the first's texture again.
WorldMaterial animated(std::uint8_t blend) {
    WorldMaterial m = plain(1, blend);
    m.keys = std::vector<MaterialKey>{};
    const std::size_t textures[] = {1, 2, 3, 1};
    // A key's time is the end of its frame: the first shows until 100 ms, the fourth from 300 to
    // 400.
    for (std::size_t i = 0; i < 4; ++i)
        m.keys->push_back({.look = {.texture = textures[i]}, .time = 100.0f * static_cast<float>(i + 1)});
    return m;
}

// Rock and Hull share texture 6 and differ in blend, 5 and 4; chunk skins are stored with blend 0,
// which makes them equal.
Materials effect_materials() {
    return {.known = {{"Lamp", plain(4, 3)},
                      {"Spark", plain(5, 1)},
                      {"Puff", animated(2)},
                      {"Rock", plain(6, 5)},
                      {std::string(sim::kStockChunkMaterial), plain(7, 1)},
                      {"Hull", plain(6, 4)}}};  // as a chunk, the same skin as Rock's
}

std::vector<std::optional<std::size_t>> textures_of(const Fx& fx) {
    std::vector<std::optional<std::size_t>> out;
    for (const auto& skin : fx.skins) out.push_back(skin.skin);
    return out;
}

TEST(PlayFx, PreparingSkinsStoresEachMaterialsFramesOnce) {
    Fx fx = store();
    fx.light_template = "Lamp";
    fx.owner_materials = {"Hull", "Lost"};
    // Preparation goes through the templates already looked up, so this has to come first. The
    // absent one is remembered as a failed lookup and must be skipped.
    for (const char* name : {"smoke", "absent", "GLOW"}) find_effect_template(fx, name);
    Materials materials = effect_materials();
    const MaterialLoader load = materials.loader();
    ASSERT_TRUE(prepare_effect_skins(fx, load));

    // The light, then glow's and smoke's materials by template name: Spark; Puff as chunks (blend
    // 0) and plain (blend 2), each of its four frames, the last one the first's skin; Rock as
    // chunks; the stock chunk material for the nameless debris. Hull's chunk skin is Rock's.
    EXPECT_EQ(fx.light_skin, std::optional<std::size_t>(0));
    // The positions here are the frame numbers used below: 0 the light, 1 Spark, 2 to 4 Puff as
    // chunks, 5 to 7 Puff plain, 8 Rock, 9 the stock chunk.
    EXPECT_EQ(textures_of(fx), (std::vector<std::optional<std::size_t>>{4, 5, 1, 2, 3, 1, 2, 3, 6, 7}));
    EXPECT_EQ(fx.skins[0].blend, 3);
    // Four keys but three skins: the last key shows the first texture again and points back to
    // skin 2.
    EXPECT_EQ(fx.skin_cache.at("puff#lump").frames, (std::vector<std::size_t>{2, 3, 4, 2}));
    EXPECT_EQ(fx.skin_cache.at("puff").frames, (std::vector<std::size_t>{5, 6, 7, 5}));
    EXPECT_EQ(fx.skins[5].blend, 2);
    EXPECT_EQ(fx.skin_cache.at("rock#lump").frames, (std::vector<std::size_t>{8}));
    EXPECT_EQ(fx.skins[8].blend, 0);
    EXPECT_EQ(fx.skin_cache.at("hull#lump").frames, (std::vector<std::size_t>{8}));
    EXPECT_EQ(fx.skin_cache.at(lump_key(sim::kStockChunkMaterial, true)).frames, (std::vector<std::size_t>{9}));
    EXPECT_FALSE(fx.skin_cache.contains("lost#lump"));  // an owner material that fails is passed over
    EXPECT_FALSE(fx.skin_cache.contains("boom"));       // a sound is no material
    // Puff is loaded twice because its chunk and plain forms are cached apart. The emitter that
    // spells it puff finds the plain form in the cache, so that spelling is not loaded at all.
    EXPECT_EQ(materials.loads, (std::map<std::string, int, std::less<>>{
                                   {"Hull", 1}, {"Lamp", 1}, {"Lost", 1}, {"NE_Gibs_Stn", 1}, {"Puff", 2}, {"Rock", 1},
                                   {"Spark", 1}}));

    // Again: only the failed owner material is tried once more.
    ASSERT_TRUE(prepare_effect_skins(fx, load));
    EXPECT_EQ(materials.loads["Lost"], 2);
    EXPECT_EQ(materials.loads["Lamp"], 1);
    EXPECT_EQ(fx.skins.size(), 10u);

    // A template's material that fails ends the preparation with the loader's error.
    find_effect_template(fx, "bad");
    const auto failed = prepare_effect_skins(fx, load);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "cannot load missing");

    Fx unlit = store();
    // Unlike an owner material, a light material that cannot be loaded is an error, and no light
    // skin is set.
    unlit.light_template = "Dark";
    EXPECT_EQ(prepare_effect_skins(unlit, load).error().message(), "cannot load Dark");
    EXPECT_FALSE(unlit.light_skin);
}

TEST(PlayFx, AnimatedSkinsFollowTheMaterialsFrames) {
    Fx fx = store();
    // Only smoke is looked up, so Puff is prepared in both forms, Rock only as chunks and Spark
    // not at all.
    find_effect_template(fx, "smoke");
    Materials materials = effect_materials();
    ASSERT_TRUE(prepare_effect_skins(fx, materials.loader()));
    const std::size_t a = fx.skin_cache.at("puff").frames[0];
    const std::size_t b = fx.skin_cache.at("puff").frames[1];
    const std::size_t c = fx.skin_cache.at("puff").frames[2];
    const std::size_t rock = fx.skin_cache.at("rock#lump").frames[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // time is a share of the 400 ms loop: 0.3 is 120 ms and falls in the second frame, 1.7 wraps
    // to 0.7, or 280 ms, in the third. A negative time does not wrap, as 0.9 would give a; like
    // NaN it gets c. Rock without the flag and Spark have no prepared skin, so they give nothing.
    const struct {
        std::string_view name;
        bool flag;
        float time;
        std::optional<std::size_t> skin;
    } cases[] = {
        {"PUFF", false, 0.0f, a},   {"puff", false, 0.3f, b}, {"puff", false, 0.6f, c},
        {"puff", false, 0.9f, a},   {"puff", false, 1.0f, a},  // the loop is back at its start
        {"puff", false, 1.7f, c},   {"puff", false, -0.1f, c}, {"puff", false, nan, c},  // the middle
        {"Rock", true, 0.9f, rock}, {"Rock", false, 0.5f, std::nullopt}, {"Spark", false, 0.5f, std::nullopt},
    };
    for (const auto& k : cases)
        EXPECT_EQ(animated_skin(fx, k.name, k.flag, k.time), k.skin) << k.name << " " << k.flag << " " << k.time;
}

TEST(PlayFx, MaterialSkinsAreStoredOnce) {
    Fx fx = store();
    Materials materials = effect_materials();
    materials.known["Mist"] = plain(5, 1);
    // NaN is not equal to itself, so this look cannot match even its own stored skin.
    materials.known["Mist"].look.ambient = {0.5f, std::numeric_limits<float>::quiet_NaN(), 0};
    const MaterialLoader load = materials.loader();
    std::vector<std::size_t> got;
    for (const char* name : {"Spark", "Rock", "Spark", "Mist", "Mist"}) {
        const auto skin = material_skin(fx, load, name);
        ASSERT_TRUE(skin) << name;
        got.push_back(*skin);
    }
    // Spark's second request finds skin 0 again, while Mist is stored twice, as 2 and 3.
    EXPECT_EQ(got, (std::vector<std::size_t>{0, 1, 0, 2, 3}));  // a NaN matches nothing
    EXPECT_EQ(material_skin(fx, load, "Lost").error().message(), "cannot load Lost");
    // The failed load must not leave a skin behind.
    EXPECT_EQ(fx.skins.size(), 4u);
    // Stored here with the material's own blend, 5, where the chunk form of Rock gets 0.
    EXPECT_EQ(fx.skins[1], (platform::SpriteSkin{.skin = 6, .blend = 5}));
}

}  // namespace
}  // namespace halvore::world

/*
 * Tests the store of running effects: finding templates in an archive, spawning instances with
 * seeds and ids, and restarting, switching off, hiding and dropping them by owner or by time. Most
 * tests build a small archive in memory, make an Fx from it, spawn instances for chosen owners and
 * then read the instance list, the stop cues and the counters. Ids count up from 1 in each new Fx,
 * so expected lists can name instances by the order in which they were spawned. The last tests
 * load effects from folders on disk instead.
 */
#include "world/play_fx.hpp"

#include <gtest/gtest.h>

#include "tests/support/fxid_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::world {
namespace {

using test::vtar_code;

// Mode 1 runs the phase with the clock, from 0 at the start to 1 at the end.
std::vector<std::uint8_t> effect(float duration, std::uint32_t flags = 0, std::vector<test::EmitterFixture> emitters = {}) {
    return test::write_fxid({.default_mode = 1, .duration = duration, .flags = flags, .emitters = std::move(emitters)});
}

// Two entries fail in different ways: broken has the effect type code but unreadable contents,
// while notfx has sound contents under another type code.
std::vector<std::uint8_t> library() {
    return test::write_vtar({
        {"Fire", vtar_code("FXID"), effect(0.5f)},
        {"ends", vtar_code("FXID"), effect(0.5f, sim::kFxFinishAtEnd)},
        {"shown", vtar_code("FXID"), effect(1.0f, kFxNeverHidden)},
        {"lasting", vtar_code("FXID"), effect(1.0f, kFxNoSecondHide)},
        {"debris", vtar_code("FXID"), effect(1.0f, 0, {{.kind = 10, .name = "chunk"}})},
        {"broken", vtar_code("FXID"), test::bytes_of("not an effect")},
        {"notfx", vtar_code("TEXM"), effect(1.0f)},
    });
}

Fx store() {
    auto archive = formats::read_vtar_archive(library(), "effects.rlb");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns one.
    EXPECT_TRUE(archive.has_value());
    return effects_from_archive(std::make_shared<const formats::VtarArchive>(std::move(*archive)));
}

void spawn(Fx& fx, const Owner& owner, std::string_view name = "Fire", double start = 0) {
    ASSERT_TRUE(spawn_effect(fx, owner, name, {}, 1.0f, start, false, 0));
}

// Each instance plays one looping sound, so every release shows as one stop cue.
void give_loops(Fx& fx) {
    // Given after spawning, so instances spawned later have no loop and their release would leave
    // no stop cue.
    for (auto& e : fx.instances) e.instance.looping = {0};
}

std::vector<std::uint64_t> ids(const Fx& fx) {
    std::vector<std::uint64_t> out;
    for (const auto& e : fx.instances) out.push_back(e.instance.id);
    return out;
}

// The ids are listed in the order of the cues, which lets tests check the order of release as well
// as who was released.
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
    // Exact values pin both the generator and the number of draws per spawn. One draw more or less
    // would change each later seed.
    EXPECT_EQ(seeds, (std::vector<std::uint32_t>{0x55F38A00, 0x8EF25E6F, 0x4374BA48}));
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{1, 2, 3}));
    // The second half of the state equals the low half of the last seed: 0xBA48 in 0x4374BA48.
    EXPECT_EQ(fx.rng, (sim::Rng16{0x9BF2, 0xBA48}));
    EXPECT_EQ(fx.seed, 0x4374BA48u);
    EXPECT_EQ(fx.next_id, 4u);
}

TEST(PlayFx, MissingTemplatesAreLookedUpOnceAndSpawnNothing) {
    Fx fx = store();
    // absent and ABSENT share one key, and Broken below shares broken's, so five failed spawns
    // cost three archive lookups. Failures are remembered just as hits are.
    for (const char* name : {"absent", "ABSENT", "broken", "notfx"})
        EXPECT_FALSE(spawn_effect(fx, owner::World{}, name, {}, 1, 0, false, 0)) << name;
    EXPECT_FALSE(spawn_effect(fx, owner::World{}, "Broken", {}, 1, 0, false, 0));
    EXPECT_EQ(fx.archive_lookups, 3u);  // absent, broken, notfx
    EXPECT_TRUE(fx.instances.empty());
    // A failed spawn takes neither a draw nor an id, so a missing effect does not change the seeds
    // of those spawned after it.
    EXPECT_EQ(fx.rng, (sim::Rng16{0x1234, 0x5EED}));
    EXPECT_EQ(fx.next_id, 1u);

    const SharedTemplate upper = find_effect_template(fx, "FIRE");
    ASSERT_TRUE(upper);
    // The same pointer comes back and the lookup count rises only once, from 3 to 4, so both
    // spellings share one loaded template.
    EXPECT_EQ(find_effect_template(fx, "fire"), upper);
    EXPECT_EQ(fx.archive_lookups, 4u);
}

TEST(PlayFx, OwnersAsTheLightsClassifyThem) {
    EXPECT_EQ(sim_owner(owner::Gun{7, 1, 2}).kind, sim::OwnerKind::Gun);
    EXPECT_EQ(sim_owner(owner::Gun{7, 1, 2}).value, 7u);
    EXPECT_EQ(sim_owner(owner::Shield{4, 5}).value, 4u);
    EXPECT_EQ(sim_owner(owner::Lightning{}).kind, sim::OwnerKind::Lightning);
    // Owners are equal only if they are the same kind and all their fields match: rounds differ by
    // their second number, and a gun never equals a shot, even with the same leading numbers.
    EXPECT_EQ(Owner(owner::Round{5, 7}) == Owner(owner::Round{5, 6}), false);
    EXPECT_EQ(Owner(owner::Gun{3, 1, 2}) == Owner(owner::Shot{3, 1}), false);
}

TEST(PlayFx, LumpKeys) {
    EXPECT_EQ(lump_key("Fire", true), "fire#lump");
    EXPECT_EQ(lump_key("Fire", false), "fire");
}

TEST(PlayFx, RestartKeepsLengthsAndSwitchingOffReleasesOnce) {
    Fx fx = store();
    spawn(fx, owner::Turret{4}, "Fire", 100);
    spawn(fx, owner::Turret{5}, "Fire", 100);
    // Fire lasts 0.5 s, so the instance ran from 100 to 600 ms. The restart keeps that length of
    // 500 and moves the end to 1500.
    restart_effects_of_owner(fx, owner::Turret{4}, 1000, true, 7);
    EXPECT_EQ(fx.instances[0].instance.start_ms, 1000);
    EXPECT_EQ(fx.instances[0].instance.end_ms, 1500);
    EXPECT_EQ(fx.instances[0].instance.mode, 7u);
    EXPECT_EQ(fx.instances[1].instance.start_ms, 100);

    give_loops(fx);
    switch_effects_of_owner(fx, owner::Turret{4}, false);
    // The second call finds the instance already off and must not add another stop cue.
    switch_effects_of_owner(fx, owner::Turret{4}, false);
    EXPECT_EQ(stop_ids(fx), (std::vector<std::uint64_t>{1}));
    EXPECT_FALSE(fx.instances[0].instance.on);
    EXPECT_TRUE(fx.instances[1].instance.on);

    // This only sets a mark; the instance goes back to its own mode later, in
    // drop_finished_effects.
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

    // The whole owner has to match, so instance 3, with the same round number but another second
    // field, stays.
    drop_effects_of_owner(fx, owner::Round{7, 5});
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8}));
    // Takes both the gun and the shot of unit 3 (instances 4 and 5), but not building 3, whose
    // number only happens to be the same.
    drop_gun_effects_of_unit(fx, 3);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 3, 6, 7, 8}));
    // Rounds are told apart from gone ones by id alone: 9 is still live, so only instance 3, owned
    // by round 7, goes.
    const sim::Round live{.id = 9};
    drop_effects_of_gone_rounds(fx, std::span(&live, 1));
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 6, 7, 8}));
    // An empty list means no round is live, so the last round effect goes while effects of other
    // owners stay.
    drop_effects_of_gone_rounds(fx, {});
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 6, 8}));
    drop_effects_of_object(fx, 4);
    drop_effects_of_building(fx, 3);
    drop_effects_of_owner(fx, owner::Lightning{});
    EXPECT_TRUE(fx.instances.empty());
    // Cues follow the order of the calls and, within one call, the order of the instances: 4 comes
    // before 5 because it stands first in the list.
    EXPECT_EQ(stop_ids(fx), (std::vector<std::uint64_t>{1, 4, 5, 3, 7, 6, 2, 8}));

    drop_effects_of_owner(fx, owner::World{});
    EXPECT_EQ(fx.stops.size(), 8u);
}

TEST(PlayFx, FinishedEffectsAreThoseThatEndWithTheirTime) {
    Fx fx = store();
    spawn(fx, owner::World{}, "ends");
    spawn(fx, owner::World{}, "Fire");
    drop_finished_effects(fx, 400);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{1, 2}));
    // The end itself counts as finished: both effects end at 500, but only the one flagged to
    // finish at its end goes. Fire stays even at 1e9.
    drop_finished_effects(fx, 500);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2}));
    drop_finished_effects(fx, 1e9);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2}));
    EXPECT_FALSE(fx.instances[0].instance.updated);  // the world step moves no particles

    // Sent back to its own mode, an ending effect starts over instead of ending.
    spawn(fx, owner::Turret{1}, "ends");
    restart_effects_of_owner(fx, owner::Turret{1}, 0, true, 3);
    mark_effects_back_to_own(fx, owner::Turret{1});
    // The restart set the end to 500, so at 600 the effect would be dropped. The mark makes it
    // start over at 600 in its template's mode 1, ending at 1100, and is used up by that, so the
    // drop at 1100 takes it.
    drop_finished_effects(fx, 600);
    ASSERT_EQ(ids(fx), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(fx.instances[1].instance.start_ms, 600);
    EXPECT_EQ(fx.instances[1].instance.end_ms, 1100);
    EXPECT_EQ(fx.instances[1].instance.mode, 1u);
    drop_finished_effects(fx, 1100);
    EXPECT_EQ(ids(fx), (std::vector<std::uint64_t>{2}));
}

TEST(PlayFx, BuildingPartStatesMoveMergeAndHide) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        float value;
        std::optional<float> level;
        bool first, second;
        float want_value;
        bool want_hidden;
    };
    // At 0.5, mode 16 ignores level 0.3 but falls to 0 at level 0; mode 17 ignores 0.7 but rises
    // to 1 at level 1; mode 4 takes the level as given and keeps its value when there is none.
    // Either flag hides Fire, neither hides shown, and only the first hides lasting.
    const Case cases[] = {
        {"Fire", 16, 0.5f, 0.3f, false, false, 0.5f, false}, {"Fire", 16, 0.5f, 0.0f, false, false, 0.0f, false},
        {"Fire", 17, 0.5f, 0.7f, false, false, 0.5f, false}, {"Fire", 17, 0.5f, 1.0f, false, false, 1.0f, false},
        {"Fire", 4, 0.5f, 0.7f, true, false, 0.7f, true},    {"Fire", 4, 0.5f, std::nullopt, false, true, 0.5f, true},
        {"shown", 4, 0.5f, 0.2f, true, true, 0.2f, false},   {"lasting", 4, 0.5f, 0.2f, false, true, 0.2f, false},
        {"lasting", 4, 0.5f, 0.2f, true, false, 0.2f, true},
    };
    for (const Case& c : cases) {
        Fx fx = store();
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
        // An entry without a state leaves its effect alone, just like a part with no entry at all,
        // such as {2, 2}.
        states[{3, 1}] = std::nullopt;
        apply_building_part_states(fx, states);
        // Applying the same states again must change nothing: an effect that is already hidden
        // gives no second stop cue.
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
    // Nothing stands in for the first entry itself: its empty name fails, and the Fire after it is
    // not tried.
    EXPECT_FALSE(spawn_listed_effect(fx, std::vector<std::string>{"", "Fire"}, false, 0, {}, 1, 0));

    // One matching template is enough; the absent name is passed over and DEBRIS is found whatever
    // its case.
    EXPECT_TRUE(templates_have_kind10_element(fx, std::vector<std::string>{"absent", "Fire", "DEBRIS"}));
    EXPECT_FALSE(templates_have_kind10_element(fx, std::vector<std::string>{"Fire", "ends"}));
}

TEST(PlayFx, LoadingFindsTheLibraryAndTheLightTemplate) {
    test::TempDir dir;
    EXPECT_EQ(load_effects(dir.path()).error().message(), "no effects.rlb");
    {
        test::TempDir unreadable;
        // A folder with the library's name gives the same message as no file at all, but with one
        // cause attached.
        std::filesystem::create_directories(unreadable.path() / "effects.rlb");
        const auto error = load_effects(unreadable.path()).error();
        EXPECT_EQ(error.message(), "no effects.rlb");
        EXPECT_EQ(error.causes().size(), 1u);
    }

    // The file is found although its name is written in another case, so the error is now about
    // its contents.
    dir.write("Effects.RLB", test::bytes_of("garbage"));
    auto bad = load_effects(dir.path());
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message(), "no effects.rlb");

    dir.write("Effects.RLB", library());
    auto fx = load_effects(dir.path());
    ASSERT_TRUE(fx) << fx.error().report();
    EXPECT_FALSE(fx->light_template);
    EXPECT_TRUE(find_effect_template(*fx, "fire"));

    // The entry is matched without regard to case and the first match wins, so the light template
    // is lamp, the first name in SHADE.WEA, and the later shade.wea is not used.
    dir.write("system.rlb", test::write_vtar({{"other", 0, test::bytes_of("0 LIGHTMAPS 1 0 x")},
                                              {"SHADE.WEA", 0, test::bytes_of("2 0 lamp 1 glow")},
                                              {"shade.wea", 0, test::bytes_of("1 0 second")}}));
    fx = load_effects(dir.path());
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->light_template, std::optional<std::string>("lamp"));

    // A damaged system.rlb costs only the light template; the effects still load.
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
    // Masking first checks that the flag is set, whatever other flags the template carries.
    EXPECT_EQ(fx->instances.front().instance.effect->flags & kFxSilentOnTurret, kFxSilentOnTurret);
    EXPECT_FALSE(find_effect_template(*fx, "sys_select"));  // system.rlb's effects are not the library's
}

}  // namespace
}  // namespace halvore::world

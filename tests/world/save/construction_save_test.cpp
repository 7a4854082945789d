// The synthetic mission saved while the raiders put a building up and their goliath carries ore
// from their mine to their storage: loaded into the mission built afresh it holds the same world,
// and it goes on as the unsaved world does.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/world/save/loaded_play.hpp"
#include "tests/world/synthetic_game_fixture.hpp"
#include "world/play/play.hpp"
#include "world/play/play_digest.hpp"
#include "world/save/body.hpp"
#include "world/save/play_record.hpp"
#include "world/step/play_step.hpp"

namespace halvore::world::save {
namespace {

using halvore::test::as_loaded;
using halvore::test::differing_fields;

constexpr std::int64_t kRaiders = 1;
constexpr std::uint32_t kInstitute = 0x80000400;
constexpr glm::vec3 kSite{300, 150, 0};

class ConstructionSaveTest : public test_game::SyntheticMission {
protected:
    // The raiders hold the mine with a lode by it, the headquarters as their storage and the
    // goliath as their carrier; the strider, theirs too, arrives to build a lab.
    static Play raiders_at_work() {
        Play play = build_play();
        play.construction.schemes = std::vector<formats::BuildScheme>{{"Institute", {"UNITS\\BUILDINGS\\lab.dat"}}};
        for (const std::int32_t id : {3, 10, 12}) play.units[by_logical_id(play, id)].clan = kRaiders;
        const std::uint64_t hq = by_logical_id(play, 10);
        const std::uint64_t mine = by_logical_id(play, 12);
        play.units[hq].type_word = kStorageWord;
        play.construction.lodes.push_back(Lode{play.battle.combat.targets[mine].position, 2000.0f});
        std::erase_if(play.economy.sites, [&](const Site& s) { return s.target == mine || s.target == hq; });
        const std::uint64_t builder = by_logical_id(play, 3);
        play.economy.ore[builder] = OreStock{100, 0};
        find_robot(play, builder)->behaviour.tasks = {
            sim::task::Build{kInstitute, glm::vec4(kSite, 0.0f), sim::BuildState::Arrived}};
        find_robot(play, by_logical_id(play, 4))->behaviour.tasks = {sim::task::Transport{}};
        return play;
    }
    // A world step; the carrier is taken to wherever it was sent, as its drive is not what this shows.
    static void step(Play& play) {
        std::vector<sim::Event> list;
        play_step_into(play, kStepMs, {}, list);
        for (auto& [id, robot] : play.robots)
            if (!robot.behaviour.tasks.empty())
                if (auto* t = std::get_if<sim::task::Transport>(&robot.behaviour.tasks.back()); t && t->goal)
                    t->arrived = true;
    }
    static std::uint64_t field_digest(const Play& play, std::string_view name) {
        const std::size_t index = field_index<Play>(name);
        for (const auto& [at, digest] : play_field_digests(play))
            if (at == index) return digest;
        ADD_FAILURE() << "no digest of " << name;
        return 0;
    }
};

TEST_F(ConstructionSaveTest, SavedWhileABuildingGoesUpAndOreIsCarriedItGoesOnAsTheUnsavedWorld) {
    const Play fresh = build_play();
    Play play = raiders_at_work();
    const std::uint64_t carrier = by_logical_id(play, 4);
    // Four seconds on, and then on until a shot or a blast has an effect running.
    for (int s = 0; s < 240 || (play.fx.instances.empty() && s < 900); ++s) step(play);
    // A lab is going up and the goliath is on its round with ore aboard.
    ASSERT_EQ(play.construction.spheres.size(), 1u);
    ASSERT_TRUE(play.economy.rounds.contains(carrier));
    ASSERT_TRUE(play.economy.ore.contains(carrier));
    EXPECT_GT(play.economy.ore.at(carrier).amount, 0.0f);
    EXPECT_FALSE(play.fx.instances.empty());  // and effects run

    const auto body = write_save_body(play, {});
    ASSERT_TRUE(body) << body.error().message();
    std::string fault;
    auto loaded = restore_saved_play(*body, fresh, &fault);
    ASSERT_TRUE(loaded) << save_error_text(loaded.error()) << " " << fault;
    Play& back = loaded->play;
    Play unsaved = play;
    as_loaded(unsaved);
    EXPECT_EQ(digest_saved_play(unsaved), digest_saved_play(back));
    for (const char* name : {"construction", "economy"}) {
        EXPECT_EQ(field_digest(unsaved, name), field_digest(back, name)) << name;
        EXPECT_NE(field_digest(fresh, name), field_digest(back, name)) << name;
    }
    // The records still taken from the mission come from the saved world.
    if (is_later_play_field("fx")) back.fx = unsaved.fx;
    ASSERT_EQ(differing_fields(unsaved, back), "");
    const std::size_t spheres_done = play.construction.spheres.front().phase;
    for (int s = 1; s <= 600; ++s) {
        step(unsaved);
        step(back);
        ASSERT_EQ(digest_play(unsaved), digest_play(back)) << "step " << s << ": " << differing_fields(unsaved, back);
    }
    // Ten seconds on the lab is in a later phase and the storage has ore.
    ASSERT_EQ(back.construction.spheres.size(), 1u);
    EXPECT_GT(back.construction.spheres.front().phase, spheres_done);
    EXPECT_GT(back.economy.ore[by_logical_id(back, 10)].amount, 0.0f);
}

// The construction's and the economy's object indices are checked on a load.
TEST_F(ConstructionSaveTest, AWorldWhoseBasesRecordsPointOutsideItsUnitsIsRefused) {
    Play play = raiders_at_work();
    for (int s = 0; s < 60; ++s) step(play);
    ASSERT_FALSE(check_loaded_play(play));
    const std::uint64_t beyond = play.units.size();
    const std::vector<std::pair<const char*, void (*)(Play&, std::uint64_t)>> cases = {
        {"sphere", [](Play& p, std::uint64_t n) { p.construction.spheres.front().target = n; }},
        {"placement", [](Play& p, std::uint64_t n) { p.construction.placements[n] = {}; }},
        {"upgrade", [](Play& p, std::uint64_t n) { p.construction.upgrades.push_back({0, 0, 0, n}); }},
        {"machine", [](Play& p, std::uint64_t n) { p.construction.machines[n] = {}; }},
        {"hidden", [](Play& p, std::uint64_t n) { p.construction.hidden.insert(n + 1); }},
        {"site", [](Play& p, std::uint64_t n) { p.economy.sites.front().target = n; }},
        {"round", [](Play& p, std::uint64_t n) { p.economy.rounds.begin()->second.storage = n; }},
        {"carrier", [](Play& p, std::uint64_t n) { p.economy.rounds[n] = {}; }},
    };
    ASSERT_FALSE(play.construction.spheres.empty());
    ASSERT_FALSE(play.economy.rounds.empty());
    for (const auto& [what, damage] : cases) {
        Play wrong = play;
        damage(wrong, beyond);
        EXPECT_TRUE(check_loaded_play(wrong)) << what;
    }
}

}  // namespace
}  // namespace halvore::world::save

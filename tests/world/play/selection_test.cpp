/*
 * Checks the queries that pick units out of a Play, and the helpers that remove entries from
 * id-keyed maps. The query tests describe units as short rows, turn them into a Play through one
 * builder, and compare the ids, groups or fit that come back. A row's place in the list is its
 * unit id, so expected ids can be read straight off the rows. The map tests need no Play: they
 * check both what is handed back and what stays behind.
 */
#include "world/play/selection.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/panic.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

constexpr std::int64_t kPlayer = 1;

// Rows fill this by position, so the order of the fields matters: {unit, true, false, true} is a
// live, undeleted unit under construction.
struct Placed {
    Unit unit;
    bool alive = true;
    bool deleted = false;
    bool building = false;  // the target of a build sphere
};

// Units, targets and deleted flags grow in step, so one id indexes all three. The hero id 99 stays
// clear of the logical id 5 that building() gives.
Play play_of(const std::vector<Placed>& placed) {
    Play play;
    play.player_clan = kPlayer;
    play.hero_id = 99;
    for (std::size_t id = 0; id < placed.size(); ++id) {
        play.units.push_back(placed[id].unit);
        play.battle.combat.targets.push_back(sim::Target{.alive = placed[id].alive});
        play.deleted.push_back(placed[id].deleted);
        if (placed[id].building) play.construction.spheres.push_back(ConstructionSphere{.target = id});
    }
    return play;
}

Unit building(std::uint32_t type_word, std::int64_t clan = kPlayer) {
    return Unit{.clan = clan, .type_word = type_word, .logical_id = 5, .kind = 0};
}

// An empty groups initialiser means all seven are false. The last row lacks the top bit that the
// grouped types carry, and gets no group.
TEST(Selection, UnitGroupsCountFinishedLiveBuildingsOfThePlayer) {
    const struct {
        const char* what;
        Placed placed;
        std::array<bool, 7> groups;
    } cases[] = {
        {"a storage", {building(0x80000008)}, {false, true, false, false, false, false, false}},
        {"a large tower", {building(0x80200000)}, {false, false, false, false, false, false, true}},
        {"a hangar has no group", {building(0x80000040)}, {}},
        {"a mine of another clan", {building(0x80000004, 2)}, {}},
        {"a mine of no clan", {Unit{.type_word = 0x80000004}}, {}},
        {"a plant under construction", {building(0x80000010), true, false, true}, {}},
        {"a dead institute", {building(0x80000400), false}, {}},
        {"a deleted medium tower", {building(0x80100000), true, true}, {}},
        {"a robot", {Unit{.clan = kPlayer, .type_word = 0x80000004, .kind = 1}}, {}},
        {"a type that only fits the mask", {building(0x00000004)}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unit_groups_available(play_of({c.placed})), c.groups) << c.what;
}

TEST(Selection, UnitsOfTypeInIdOrderWithTargetsAndDeletedShorter) {
    auto play = play_of({{building(0x80000004)}, {building(0x80000008)}, {building(0x80000004)}});
    EXPECT_EQ(units_of_type(play, 0x80000004), (std::vector<std::uint64_t>{0, 2}));
    // Past the end of `deleted` counts as not deleted; past the end of the targets as not alive.
    play.deleted.resize(2);
    // Id 2 has lost its flag but is still listed.
    EXPECT_EQ(units_of_type(play, 0x80000004), (std::vector<std::uint64_t>{0, 2}));
    play.battle.combat.targets.resize(2);
    EXPECT_EQ(units_of_type(play, 0x80000004), (std::vector<std::uint64_t>{0}));
    // The mask holds the bits of both types, so ids 0 and 1 match; id 2 stays out because its
    // target is gone.
    EXPECT_EQ(collect_free_player_units_of_kind(play, 0, ~std::uint64_t{0}, 0x8000000C),
              (std::vector<std::uint64_t>{0, 1}));
}

// Sharing a bit is not enough: 0x80000004 and 0x80000008 have the top bit in common and still do
// not fit. A zero type word fits no mask here, not even a full one.
TEST(Selection, TypeMaskFit) {
    const struct {
        std::uint32_t type_word;
        std::int32_t logical_id;
        std::uint32_t mask;
        bool fits;
    } cases[] = {
        {0, 5, 0xFFFFFFFF, false},
        {0, 5, 0, false},
        {0x80000004, 5, 0x80000004, true},
        {0x80000004, 5, 0x8000000C, true},
        {0x80000004, 5, 0x80000008, false},
        {0x80000004, 99, 0xFFFFFFFF, false},  // the hero's own unit
    };
    for (const auto& c : cases) {
        const auto play = play_of({{Unit{.type_word = c.type_word, .logical_id = c.logical_id, .kind = 1}}});
        EXPECT_EQ(unit_type_fits_mask(play, c.mask, 0), c.fits) << std::hex << c.type_word << " " << c.mask;
    }
    // With no units, id 0 is out of range and panics instead of answering false.
    EXPECT_THROW(unit_type_fits_mask(play_of({}), 0xFFFFFFFF, 0), platform::Panic);
}

TEST(Selection, DrainsGiveTheRemovedEntriesInKeyOrder) {
    std::map<std::uint64_t, std::string> map = {{1, "a"}, {3, "b"}, {5, "c"}, {9, "d"}};
    // Out of order, with 3 twice and 4 absent from the map: the result is sorted, holds 3 once and
    // skips 4.
    const std::vector<std::uint64_t> ids = {9, 3, 4, 3};
    using Entries = std::vector<std::pair<std::uint64_t, std::string>>;
    EXPECT_EQ(drain_listed_keys(map, std::span<const std::uint64_t>(ids)), (Entries{{3, "b"}, {9, "d"}}));
    EXPECT_EQ(map, (std::map<std::uint64_t, std::string>{{1, "a"}, {5, "c"}}));

    std::map<std::uint64_t, HeardEntry> heard;
    heard[2].contacts = {7};
    heard[4].contacts = {8};
    heard[6].contacts = {9};
    // Here the listed keys are the ones kept: 2 and 4 are dropped with their contacts, and 11
    // gains no entry.
    const std::vector<std::uint64_t> listeners = {6, 11};
    const auto dropped = drop_stale_contact_lists(heard, std::span<const std::uint64_t>(listeners));
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].first, 2u);
    EXPECT_EQ(dropped[0].second.contacts, std::vector<std::uint64_t>{7});
    EXPECT_EQ(dropped[1].first, 4u);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.begin()->first, 6u);
}

}  // namespace
}  // namespace halvore::world

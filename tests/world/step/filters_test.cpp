/*
 * Exercises the world's filters on small hand-built inputs, so an expected value can be worked out
 * by reading the case. Object ids are positions here: an object, its combat target and its deleted
 * flag are matched by index, and several cases use lists of unequal length to pin down what
 * happens past an end. Clan cases share one four-clan table, and target cases start from one live
 * target that a test then kills, marks or moves. Several filters return pointers into the list
 * they were given, so the expected values compare addresses.
 */
#include "world/step/filters.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

// Clan 0 the player's, 1 an enemy, 2 a clan of kind 0, 3 neutral towards the player.
struct Clans {
    // Held by the fixture together with the relations, so a test keeps its Clans object in a local
    // while it uses the table made from it.
    std::vector<formats::Clan> clans;
    // A row belongs to the viewing clan and a column to the clan looked at. The table is
    // symmetric, so these tests would not notice the two being swapped.
    std::vector<std::vector<std::uint32_t>> relations{{2, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 0, 0, 2}};
    Clans() : clans(4) {
        // Clan 2 stands at relation 0 with the player just as the enemy does, so its kind of 0 is
        // the one thing that keeps it from being hostile.
        for (auto& c : clans) c.kind = 1;
        clans[2].kind = 0;
    }
    ClanTable table() const { return {clans, relations}; }
};

// Position and centre differ on purpose, so an entry that mixed the two up would fail the
// comparison. The alive flag is left at its default, which the present checks rely on being true.
sim::Target live_target() {
    sim::Target t;
    t.position = {1, 2, 3};
    t.centre = {1, 2, 4};
    t.radius = 2;
    return t;
}

// Still alive, but its first part carries a marked life, which is enough to make the target not
// present. The second part has no life at all, so a reader of the lives has to cope with an empty
// one.
sim::Target marked_target() {
    sim::Target t = live_target();
    t.parts.resize(2);
    t.parts[0].life = sim::Life{};
    t.parts[0].life->marked = true;
    return t;
}

// Bad ids yield false and not an error: clan 9 lies past the four columns, viewer 7 past the four
// rows.
TEST(WorldFilters, HostilityNeedsAClanOfSomeKindAtRelationZero) {
    const Clans c;
    EXPECT_TRUE(hostile_to(1, 0, c.table()));
    EXPECT_FALSE(hostile_to(0, 0, c.table()));             // own clan
    EXPECT_FALSE(hostile_to(2, 0, c.table()));             // kind 0
    EXPECT_FALSE(hostile_to(3, 0, c.table()));             // neutral
    EXPECT_FALSE(hostile_to(std::nullopt, 0, c.table()));  // no clan
    EXPECT_FALSE(hostile_to(9, 0, c.table()));             // no such clan
    EXPECT_FALSE(hostile_to(1, 7, c.table()));             // no row for the viewer
}

TEST(WorldFilters, TargetEntries) {
    const Clans c;
    const sim::Target live = live_target();
    // The third argument is the object's kind: 0 gives a building, 1 a robot, and 2 and 3 are the
    // placed objects tested below.
    const TargetEntry robot = target_entry(1, 0x01008000u, 1, live, std::array<float, 3>{4, 5, 6}, 0, c.table());
    EXPECT_EQ(robot.position, live.position);
    EXPECT_EQ(robot.centre, live.centre);
    EXPECT_EQ(robot.radius, 2.0f);
    EXPECT_EQ(robot.weight, (std::array<float, 3>{4, 5, 6}));
    EXPECT_TRUE(robot.present && robot.hostile);
    EXPECT_FALSE(robot.building || robot.friendly || robot.special);

    // Placed objects are never present; nor is a marked or a dead target.
    EXPECT_FALSE(target_entry(1, 0, 2, live, std::nullopt, 0, c.table()).present);
    EXPECT_FALSE(target_entry(1, 0, 3, live, std::nullopt, 0, c.table()).present);
    EXPECT_FALSE(target_entry(1, 0, 0, marked_target(), std::nullopt, 0, c.table()).present);
    sim::Target dead = live;
    dead.alive = false;
    EXPECT_FALSE(target_entry(1, 0, 0, dead, std::nullopt, 0, c.table()).present);
    // An object without a weight gets zeros.
    EXPECT_EQ(target_entry(1, 0, 0, live, std::nullopt, 0, c.table()).weight, (std::array<float, 3>{}));

    const TargetEntry own = target_entry(0, kTypeOwnSpecial, 0, live, std::nullopt, 0, c.table());
    EXPECT_TRUE(own.building && own.friendly && own.special && own.present);
    // The own special type counts for the viewing clan's object and not for clan 1's. The two
    // hidden types below are special under clan 1 and under no clan.
    EXPECT_FALSE(target_entry(1, kTypeOwnSpecial, 0, live, std::nullopt, 0, c.table()).special);
    EXPECT_TRUE(target_entry(1, kTypeHiddenSpecialA, 1, live, std::nullopt, 0, c.table()).special);
    EXPECT_TRUE(target_entry(std::nullopt, kTypeHiddenSpecialB, 1, live, std::nullopt, 0, c.table()).special);
}

TEST(WorldFilters, ShownFlags) {
    sim::Target live = live_target();
    sim::Target dead = live;
    dead.alive = false;
    struct Case {
        // In the rows below the facts run: clan, viewing clan, target, type word, heard, hostile,
        // under order 19. Hostility is handed in ready-made, so no clan table is needed.
        ShownFacts facts;
        std::uint8_t shown;
    };
    // The order of the rules shows in the rows: an equal clan wins before the target is looked at,
    // and two absent clans count as equal. After that a missing or dead target, an unheard object,
    // a hidden type, or a hostile one under order 19 gives 0.
    const std::vector<Case> cases{
        {{0, 0, &dead, 0, false, false, false}, 1},  // the viewing clan's, even dead
        {{std::nullopt, std::nullopt, nullptr, 0, false, false, false}, 1},
        {{1, 0, &dead, 0, true, false, false}, 0},  // another clan's dead object
        {{1, 0, nullptr, 0, true, false, false}, 0},
        {{1, 0, &live, 0, false, false, false}, 0},  // not heard
        {{1, 0, &live, 0, true, false, false}, 1},
        {{1, 0, &live, kTypeHiddenSpecialA, true, false, false}, 0},
        {{1, 0, &live, kTypeHiddenSpecialB, true, false, false}, 0},
        {{1, 0, &live, 0, true, true, true}, 0},   // hostile under order 19
        {{3, 0, &live, 0, true, false, true}, 1},  // friendly under order 19
        {{1, std::nullopt, &live, 0, true, true, false}, 1},
    };
    // The index is printed on failure to tell which row broke.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(shown_flag(cases[i].facts), cases[i].shown) << i;
}

// Stand-alone types with just a few fields: the list filters are templates that accept any object
// type offering the members they read.
struct Unit {
    std::optional<std::int64_t> clan;
    std::uint32_t type_word = 0;
    std::uint32_t kind = 1;
};
struct Heard {
    std::vector<std::uint64_t> contacts;
};

TEST(WorldFilters, ListsOverTheObjects) {
    const Clans c;
    sim::Combat combat;
    // Four targets for five units: the last unit is there to show what happens when the index runs
    // past the targets.
    combat.targets = {live_target(), live_target(), live_target(), live_target()};
    combat.targets[2].alive = false;
    const std::vector<Unit> units{{0, 0, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}};
    // The weight for id 9 matches no object and is ignored; object 3 has none and gets zeros.
    const ObjectWeights weights{{1, {1, 2, 3}}, {9, {4, 4, 4}}};
    const auto entries = target_entries(std::span<const Unit>(units), combat, weights, 0, c.table());
    ASSERT_EQ(entries.size(), 4u);  // the fifth object has no target
    EXPECT_EQ(entries[1].weight, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(entries[3].weight, (std::array<float, 3>{}));
    EXPECT_TRUE(entries[0].building && entries[0].friendly && entries[1].hostile && !entries[2].present);

    // 1 heard but under order 19, 2 heard and dead, 3 heard, 4 heard and without a target.
    const std::map<std::uint64_t, Heard> heard{{7, {{5, 2}}}, {8, {{1, 3, 4}}}};
    const auto order_19 = [](std::uint64_t j) { return j == 1; };
    // Object 0 is in no contact list and is shown because its clan is the viewer's. Contact 5 lies
    // past the five units and adds nothing, so the result keeps one flag per unit.
    EXPECT_EQ(shown_flags(std::span<const Unit>(units), combat, heard, 0, 0, c.table(), order_19),
              (std::vector<std::uint8_t>{1, 0, 0, 1, 0}));
    EXPECT_FALSE(heard_of(std::map<std::uint64_t, Heard>{}, 1));
}

// The last task in the list decides. An upgrade at work with another task after it does not count,
// nor does one still on its way, nor an empty list.
TEST(WorldFilters, UpgradeFlagsAndTheUpgradingTest) {
    std::vector<sim::Task> working{sim::task::Go{}, sim::task::Upgrade{3, sim::UpgradeState::Working, std::nullopt}};
    std::vector<sim::Task> going{sim::task::Upgrade{3, sim::UpgradeState::Going, std::nullopt}};
    std::vector<sim::Task> under{sim::task::Upgrade{3, sim::UpgradeState::Working, std::nullopt}, sim::task::Go{}};
    EXPECT_TRUE(upgrading(working));
    EXPECT_FALSE(upgrading(going));
    EXPECT_FALSE(upgrading(under));
    EXPECT_FALSE(upgrading({}));

    // Ids 1 and 3 are busy, yet in the first call id 3 is given the flag 0 and that wins, leaving
    // just id 1 set.
    const auto busy = [](std::uint64_t id) { return id == 1 || id == 3; };
    // Ids 0 to n inclusive; the given id takes the given flag even while upgrading.
    EXPECT_EQ(upgrade_flags(4, 3, 0, busy), (std::vector<std::uint8_t>{0, 1, 0, 0, 0}));
    // With n at 0 there is still one entry, for id 0. The given id 9 is out of range, so its flag
    // goes nowhere.
    EXPECT_EQ(upgrade_flags(0, 9, 1, busy), (std::vector<std::uint8_t>{0}));
}

// Relative speed is the length of the velocity over the kind's top speed: (30, 40, 0) has length
// 50, and 50 / 50 is 1. A top speed of 0 gives 0 instead of a division by zero, and so does kind
// 7, which is past the two kinds. Such rounds stay in the list.
TEST(WorldFilters, RoundEffectItems) {
    sim::Combat combat;
    combat.kinds.resize(2);
    combat.kinds[0].top_speed = 50;
    combat.kinds[1].top_speed = 0;
    combat.rounds.resize(3);
    combat.rounds[0].kind = 0;
    combat.rounds[0].velocity = {30, 40, 0};
    combat.rounds[1].kind = 1;
    combat.rounds[1].velocity = {30, 40, 0};
    combat.rounds[2].kind = 7;
    combat.rounds[2].id = 12;
    const auto items = round_effect_items(combat);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].relative_speed, 1.0f);
    EXPECT_EQ(items[1].relative_speed, 0.0f);
    EXPECT_EQ(items[2].relative_speed, 0.0f);
    EXPECT_EQ(items[2].round.id, 12u);
}

TEST(WorldFilters, ClanSlotPairs) {
    const std::unordered_map<std::int64_t, std::uint64_t> reserved{{1, 4}, {5, 9}};
    // Clans 0 to 2 give a pair of the callback's number and the reserved count, which is 0 where
    // none is reserved. The reservation for clan 5 is past the count of three and is dropped.
    EXPECT_EQ(clan_slot_pairs(3, [](std::uint64_t c) { return 10 + c; }, reserved),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{10, 0}, {11, 4}, {12, 0}}));
}

struct Object {
    std::optional<std::int64_t> clan;
    std::uint32_t type_word = 0;
};

// The result has four entries for seven objects, so its positions are not object ids. A generator
// that no longer stands may keep a place with no owner, while other objects leave no entry.
TEST(WorldFilters, GeneratorOwners) {
    sim::Combat combat;
    sim::Target dead = live_target();
    dead.alive = false;
    combat.targets = {live_target(), marked_target(), live_target(), dead, live_target(), live_target()};
    const std::vector<Object> units{{2, kTypeGenerator}, {2, kTypeGenerator}, {2, kTypeGenerator},
                                    {3, kTypeGenerator}, {1, 0x80000004u},    {4, kTypeGenerator},
                                    {5, kTypeGenerator}};
    // Shorter than the object list: objects past its end count as not deleted, which is why object
    // 5 still yields its clan, 4.
    const std::vector<bool> deleted{false, false, true};
    // 0 stands, 1 is a shell, 2 is deleted, 3 is dead, 4 is no generator, 5 stands; 6 has no target.
    EXPECT_EQ(generator_owners(std::span<const Object>(units), combat, deleted),
              (std::vector<std::optional<std::int64_t>>{2, std::nullopt, std::nullopt, 4}));
}

TEST(WorldFilters, PartLivesAndArmedGuns) {
    sim::Target t;
    t.parts.resize(3);
    t.parts[0].life = sim::Life{};
    t.parts[2].life = sim::Life{};
    // The part without a life is skipped. The pointers lead into the target's own parts, so
    // resizing those would leave them dangling.
    EXPECT_EQ(part_lives(t), (std::vector<sim::Life*>{&*t.parts[0].life, &*t.parts[2].life}));

    std::vector<sim::Gun> guns(4);
    guns[0].magazine = 0;
    guns[1].magazine = 5;
    guns[2].magazine = -1;
    guns[3].magazine = 1;
    // Armed means a magazine above zero; both 0 and -1 are left out. The pointers refer to the
    // caller's vector.
    EXPECT_EQ(armed_guns(guns), (std::vector<const sim::Gun*>{&guns[1], &guns[3]}));
}

// A code of 255 makes the search step back to the nearest earlier entry that is not 255. Index 99
// is first brought down to the last entry, 4, then passes 4 and 3 and finds 7 at 2. If nothing is
// found, or the list is empty, the code is 1.
TEST(WorldFilters, OutlineCodesAndChanges) {
    const std::vector<std::uint8_t> codes{3, 255, 7, 255, 255};
    EXPECT_EQ(outline_code(codes, 0), 3);
    EXPECT_EQ(outline_code(codes, 1), 3);
    EXPECT_EQ(outline_code(codes, 3), 7);
    EXPECT_EQ(outline_code(codes, 99), 7);  // counts back from the last
    EXPECT_EQ(outline_code(std::vector<std::uint8_t>{255, 255}, 1), 1);
    EXPECT_EQ(outline_code({}, 0), 1);
    EXPECT_EQ(outline_change(0, true, 1, std::nullopt), 1);
    EXPECT_EQ(outline_change(0, true, 1, 1), std::nullopt);  // unchanged: not reported
    // The last argument is the code reported before, and a new one comes back when it differs. A
    // first argument of 1 or a false second argument reports nothing, whatever the code.
    EXPECT_EQ(outline_change(0, true, 7, 1), 7);
    EXPECT_EQ(outline_change(1, true, 7, std::nullopt), std::nullopt);
    EXPECT_EQ(outline_change(0, false, 7, std::nullopt), std::nullopt);
}

TEST(WorldFilters, PresentEntries) {
    std::vector<std::array<std::int32_t, 2>> lives{{-1, 5}, {0, 5}, {-1, 0}, {3, 1}};
    // The callback picks the number that decides presence: -1 is absent while 0 is present. The
    // second number plays no part, as {-1, 5} is left out.
    const auto present = present_entries(std::span(lives), [](const std::array<std::int32_t, 2>& e) { return e[0]; });
    EXPECT_EQ(present, (std::vector<std::array<std::int32_t, 2>*>{&lives[1], &lives[3]}));
}

// An entry's number is the base plus its list position plus one, so position 0 is 4 + 0 + 1 = 5.
// Entry 9 is past the three objects and is dropped, but its number, 7, is not given to the next
// one. Selection is looked up by the number less one: 4 is selected, so wingman 5 is, while the
// selected 6 belongs to the dropped entry.
TEST(WorldFilters, NumberedWingmen) {
    const std::vector<std::uint64_t> objects{40, 41, 42};
    const std::vector<std::size_t> list{2, 0, 9, 1};
    const std::vector<std::uint64_t> selected{4, 6};
    EXPECT_EQ(numbered_wingmen(list, 4, objects, selected),
              (std::vector<NumberedWingman>{{5, 42, true}, {6, 40, false}, {8, 41, false}}));
}

TEST(WorldFilters, IdleBuilderNear) {
    sim::Combat combat;
    combat.targets.resize(4);
    for (auto& t : combat.targets) {
        t.centre = {10, 0, 0};
        t.radius = 1;
    }
    combat.targets[2].alive = false;
    const auto none = [](std::uint64_t) { return false; };
    const auto first_upgrades = [](std::uint64_t id) { return id == 0; };
    const glm::vec3 point{13, 0, 0};
    const std::vector<std::uint64_t> candidates{0, 1, 2, 3};
    // The gap between centres is 3, and the robot's radius of 1 is added to the reach: 2 + 1 just
    // touches and counts, 1.5 + 1 falls short.
    EXPECT_TRUE(idle_builder_near(candidates, 9, point, 2.0f, combat, none));
    EXPECT_FALSE(idle_builder_near(candidates, 9, point, 1.5f, combat, none));
    // Passes over the upgrading robot standing close, the excluded one and the dead one.
    combat.targets[0].centre = {13, 0, 0};
    EXPECT_FALSE(idle_builder_near(std::vector<std::uint64_t>{0, 1, 2}, 1, point, 0.0f, combat, first_upgrades));
    // One unit away with a reach of 0 and a radius of 1, so robot 3 is exactly at the limit and is
    // accepted.
    combat.targets[3].centre = {13, 0, 1};
    EXPECT_TRUE(idle_builder_near(candidates, 1, point, 0.0f, combat, first_upgrades));
    // Candidate 7 has no target, so it is passed over even with a reach of 100.
    EXPECT_FALSE(idle_builder_near(std::vector<std::uint64_t>{7}, 1, point, 100.0f, combat, none));
}

std::vector<std::int32_t> ids_of(const std::vector<sim::ListedEntity>& list) {
    std::vector<std::int32_t> out;
    for (const auto& e : list) out.push_back(e.id);
    return out;
}

// The units at the origin would pass any distance check, so what keeps them out is their clan or
// being dead. Building 21 differs from 20 in its one false flag and is never listed.
TEST(WorldFilters, HostileListedEntities) {
    sim::MissionProgress progress;
    sim::register_progress_unit(progress, 10, 1, 0, {100, 0});  // hostile, far
    sim::register_progress_unit(progress, 11, 1, 0, {3, 4});    // hostile, near
    sim::register_progress_unit(progress, 12, 0, 0, {0, 0});    // the script clan's own
    sim::register_progress_unit(progress, 13, 2, 0, {0, 0});    // friendly
    sim::register_progress_unit(progress, 14, 7, 0, {0, 0});    // no such clan
    sim::register_progress_unit(progress, 15, 1, 0, {0, 0});    // hostile, dead
    sim::mark_listed_dead(progress, 15);
    progress.buildings.push_back({20, 1, 0x80000004u, true, {0, 1}, {}});
    progress.buildings.push_back({21, 1, 0x80000004u, false, {0, 1}, {}});
    // The script clan's row of relations, one column per clan: 0 marks clan 1 as hostile, and clan
    // 7 has no column.
    const std::vector<std::uint32_t> row{2, 0, 2};
    // Function 36 ignores the distance of 5, so the unit at 100 is listed too. Under 64 it drops
    // out, while unit 11 at (3, 4), exactly 5 away, stays.
    HostileQuery q{36, 0, 3, row, {0, 0}, 5, nullptr};
    EXPECT_EQ(ids_of(hostile_listed_entities(progress, q)), (std::vector<std::int32_t>{10, 11, 20}));
    q.host_function = 64;
    EXPECT_EQ(ids_of(hostile_listed_entities(progress, q)), (std::vector<std::int32_t>{11, 20}));
    sim::Planner planner = sim::new_planner({0, 0}, 1);
    sim::report_problem(planner, "Attack", 12, 1, 100, 1, {20, 0, 0});
    q.host_function = 47;
    // The query holds a pointer, so the planner must outlive the call. With function 47 and the
    // reported problem, building 20 is gone from the list and unit 11 remains.
    q.planner = &planner;
    EXPECT_EQ(ids_of(hostile_listed_entities(progress, q)), (std::vector<std::int32_t>{11}));
}

}  // namespace
}  // namespace halvore::world

// The seen-object rows and a robot's contact rows: who is seen, with what strength, and the two
// hostility rules (the player's side and a robot's side) case by case.
#include "world/step/behaviour_lists.hpp"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "world/play/play.hpp"

namespace halvore::world {
namespace {

// Clans: 0 the player's (kind 1), 1 an enemy (kind 2), 2 of kind 0, 3 of kind 3, 4 a friend
// (kind 1). Every clan is hostile to every other in the table but 0 and 4.
Play small_world() {
    Play play;
    play.clans.resize(5);
    const std::uint32_t kinds[] = {1, 2, 0, 3, 1};
    for (std::size_t c = 0; c < 5; ++c) play.clans[c].kind = kinds[c];
    play.relations.assign(5, std::vector<std::uint32_t>(5, 0));
    for (std::size_t c = 0; c < 5; ++c) play.relations[c][c] = 2;
    play.relations[0][4] = play.relations[4][0] = 2;
    play.player_clan = 0;
    return play;
}

void add_object(Play& play, std::uint32_t kind, std::optional<std::int64_t> clan, std::int32_t logical, bool alive = true) {
    Unit unit;
    unit.kind = kind;
    unit.clan = clan;
    unit.logical_id = logical;
    unit.type_word = 0x100 + static_cast<std::uint32_t>(logical);
    play.units.push_back(unit);
    sim::Target target;
    target.alive = alive;
    target.position = {static_cast<float>(logical), 0, 0};
    target.radius = 2;
    target.parts.resize(1);
    target.parts[0].life = sim::Life{};
    target.parts[0].life->nodes = {sim::NodeLife{.life = 30, .max = 40}};
    play.battle.combat.targets.push_back(std::move(target));
}

TEST(BehaviourLists, OnlyLiveBuildingsAndRobotsAreSeenWithTheirStrength) {
    Play play = small_world();
    add_object(play, 1, 1, 10);                // a robot in no list: strength without guns
    add_object(play, 0, 1, 11);                // a building: strength zero
    add_object(play, 1, 1, 12, false);         // dead
    add_object(play, 2, 1, 13);                // placed objects are never seen
    add_object(play, 3, 1, 14);
    add_object(play, 1, 0, 15);                // a robot with a gun
    Robot armed;
    sim::Gun gun;
    gun.round_damage = 5;
    gun.interval_ms = 500;
    armed.guns.push_back(gun);
    play.robots.emplace_back(5, armed);
    add_object(play, 1, 1, 16);  // one unit more than targets: never read past them
    play.units.push_back(Unit{});

    const auto rows = collect_visible_objects(play);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, 0u);
    EXPECT_EQ(rows[0].strength, (Strength{30, 40, 0}));
    EXPECT_EQ(rows[1].id, 1u);
    EXPECT_TRUE(rows[1].building);
    EXPECT_EQ(rows[1].strength, (Strength{0, 0, 0}));
    EXPECT_EQ(rows[2].id, 5u);
    EXPECT_EQ(rows[2].strength, (Strength{30, 40, 10}));
    EXPECT_TRUE(rows[2].players);
    EXPECT_FALSE(rows[2].hostile);
    EXPECT_EQ(rows[3].id, 6u);
    EXPECT_EQ(rows[3].logical_id, 16);
}

TEST(BehaviourLists, ArmourOfZeroMakesAnObjectUnbreakable) {
    std::vector<sim::Part> parts(2);
    parts[1].life = sim::Life{};
    parts[1].life->nodes = {sim::NodeLife{.life = 10, .max = 20}};
    parts[1].life->armour = std::array<float, 2>{0.0f, 1.0f};
    sim::Shield shield;
    shield.coefficients.fill(1);
    EXPECT_EQ(agent_strength(parts, &shield, nullptr),
              (Strength{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 0}));
    parts[1].life->armour = std::array<float, 2>{2.0f, 1.0f};
    EXPECT_EQ(agent_strength(parts, nullptr, nullptr), (Strength{5, 10, 0}));
}

TEST(BehaviourLists, ThePlayersSideAsksTheTableUnlessTheClanIsOfKindZero) {
    struct Case {
        std::optional<std::int64_t> clan;
        bool hostile;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {std::nullopt, false}, {-1, false}, {9, false}};
    for (const Case& c : cases) {
        Play play = small_world();
        add_object(play, 1, c.clan, 1);
        const auto rows = collect_visible_objects(play);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].hostile, c.hostile) << (c.clan ? *c.clan : -99);
    }
    Play play = small_world();
    play.player_clan = 7;  // a player clan past the table sees nothing hostile
    add_object(play, 1, 1, 1);
    EXPECT_FALSE(collect_visible_objects(play)[0].hostile);
}

TEST(BehaviourLists, ARobotsSideLetsItsClansKindDecideFirst) {
    struct Case {
        std::optional<std::int64_t> asking;
        std::optional<std::int64_t> other;
        bool hostile;
        bool same;
    } cases[] = {
        {0, 1, true, false},              // by the table
        {0, 4, false, false},             // a friend by the table
        {0, 0, false, true},              // its own clan
        {3, 1, false, false},             // a neutral asker finds nothing hostile
        {2, 4, true, false},              // an asker of kind 0 ignores the friendly table entry
        {2, 3, false, false},             // but never counts kind 3 ...
        {1, 2, false, false},             // ... nor kind 0 as hostile
        {0, std::nullopt, false, false},  // no clan: neither hostile nor the same
        {std::nullopt, 1, false, false},
        {9, 1, false, false},             // an asker past the clans
    };
    for (const Case& c : cases) {
        Play play = small_world();
        add_object(play, 1, c.other, 2);
        const auto rows = collect_visible_objects(play);
        const auto contacts = collect_contacts(rows, 1, c.asking, play, {});
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_EQ(contacts[0].hostile, c.hostile) << (c.asking ? *c.asking : -99) << " " << (c.other ? *c.other : -99);
        EXPECT_EQ(contacts[0].own_clan, c.same);
    }
}

TEST(BehaviourLists, ContactsDropTheAskersLogicalIdAndMarkItsList) {
    Play play = small_world();
    add_object(play, 1, 1, 7);
    add_object(play, 1, 1, 8);
    add_object(play, 0, 1, 7);  // shares the asker's logical id: dropped as well
    add_object(play, 1, 1, 9);
    const auto contacts = collect_contacts(collect_visible_objects(play), 7, 0, play, std::vector<std::int32_t>{9, 3});
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].id, 8);
    EXPECT_FALSE(contacts[0].detected);
    EXPECT_EQ(contacts[1].id, 9);
    EXPECT_TRUE(contacts[1].detected);
    EXPECT_EQ(contacts[1].max_life, 40.0f);
}

// Radar contacts name object ids; a row is detected when its logical id is that of a contact, so
// rows sharing a logical id, a dead unit sharing a live row's id and the hero's id all count.
TEST(BehaviourLists, RadarContactsMarkTheRowsAsTheirLogicalIdsWould) {
    Play play = small_world();
    add_object(play, 1, 1, 8);          // 0
    add_object(play, 1, 2, 8);          // 1: the same logical id as 0
    add_object(play, 1, 1, 9);          // 2
    add_object(play, 1, 1, 10, false);  // 3: dead, no row
    add_object(play, 0, 4, 10);         // 4: a live row with the dead unit's id
    add_object(play, 1, 1, 12);         // 5: the hero's id
    add_object(play, 1, 0, 13);         // 6: the asker
    play.hero_id = 12;
    const auto rows = collect_visible_objects(play);
    const SeenLookup lookup = index_seen_rows(rows);
    const std::uint64_t hero = play.units.size();
    const std::vector<std::vector<std::uint64_t>> cases = {
        {}, {0}, {1}, {3}, {hero}, {2, 5}, {hero + 1, 99}, {6, 0, 3, hero}, {0, 1, 2, 3, 4, 5, 6},
        // Runs long enough to be read eight at a time, out of order and with repeats.
        {5, 4, 3, 2, 1, 0, hero, 6}, {0, 2, 4, 5, hero, 99, 1, 3, 6, 2, 5, hero + 1, 0},
        {6, 1, 99, 0, 5, hero, 2, 4, 3, hero + 1, 5, 0, 6, 2, 1, hero, 4},
    };
    for (const auto& contacts : cases) {
        std::vector<std::int32_t> listed;
        for (const std::uint64_t c : contacts) {
            if (c < play.units.size()) listed.push_back(play.units[c].logical_id);
            else if (c == play.units.size()) listed.push_back(play.hero_id);
        }
        const auto want = collect_contacts(rows, 13, 0, play, listed);
        const auto got = collect_radar_contacts(rows, lookup, 13, 0, play, contacts);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].id, want[k].id);
            EXPECT_EQ(got[k].detected, want[k].detected) << "row " << k << " of " << contacts.size() << " contacts";
            EXPECT_EQ(got[k].hostile, want[k].hostile);
        }
    }
    // One clan's rows and one contact table serve every asker of the step, also askers whose
    // logical id several rows carry (8) or a dead unit's row shares (10); so does the clan's
    // enemy table, read first on the second asking.
    const auto base = clan_contact_rows(rows, 0, play);
    const auto direct = contact_rows(rows, lookup, play);
    EnemyContactRows enemies(direct, base);
    for (const std::int32_t asker : {13, 8, 10, 12, 77})
        for (const auto& contacts : cases) {
            std::vector<std::int32_t> listed;
            for (const std::uint64_t c : contacts) {
                if (c < play.units.size()) listed.push_back(play.units[c].logical_id);
                else if (c == play.units.size()) listed.push_back(play.hero_id);
            }
            const auto want = collect_contacts(rows, asker, 0, play, listed);
            const sim::SeenObjects seen = radar_contacts(rows, lookup, direct, base, asker, play, contacts);
            const auto got = seen.list();
            ASSERT_EQ(got.size(), want.size()) << asker;
            for (std::size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].id, want[k].id) << asker;
                EXPECT_EQ(got[k].detected, want[k].detected) << asker << " row " << k;
                EXPECT_EQ(got[k].hostile, want[k].hostile) << asker;
                EXPECT_EQ(got[k].own_clan, want[k].own_clan) << asker;
            }
            // The task code's two ways in: the detected enemies in order, and the first by id.
            // The enemies are asked for before the whole list and after it.
            const sim::SeenObjects fresh = radar_contacts(rows, lookup, direct, base, asker, play, contacts);
            const sim::SeenObjects tabled = radar_contacts(rows, lookup, direct, &enemies, base, asker, play, contacts);
            std::vector<std::int32_t> detected, detected_first, detected_tabled, want_detected;
            seen.each_detected_enemy([&](const sim::SeenObject& o) { detected.push_back(o.id); });
            fresh.each_detected_enemy([&](const sim::SeenObject& o) { detected_first.push_back(o.id); });
            tabled.each_detected_enemy([&](const sim::SeenObject& o) { detected_tabled.push_back(o.id); });
            for (const auto& w : want)
                if (w.detected && w.hostile && !w.building) want_detected.push_back(w.id);
            EXPECT_EQ(detected, want_detected) << asker;
            EXPECT_EQ(detected_first, want_detected) << asker;
            EXPECT_EQ(detected_tabled, want_detected) << asker;
            for (const std::int32_t id : {8, 9, 10, 12, 13, 77}) {
                const auto first = std::find_if(want.begin(), want.end(), [&](const auto& w) { return w.id == id; });
                const sim::SeenObject* found = seen.find(id);
                ASSERT_EQ(found != nullptr, first != want.end()) << asker << " " << id;
                if (found) {
                    EXPECT_EQ(std::tie(found->building, found->hostile), std::tie(first->building, first->hostile));
                }
            }
        }
    const auto all = collect_radar_contacts(rows, lookup, 13, 0, play, std::vector<std::uint64_t>{0, 3});
    ASSERT_EQ(all.size(), 5u);  // rows 0, 1, 2, 4, 5
    EXPECT_TRUE(all[0].detected && all[1].detected && all[3].detected);
    EXPECT_FALSE(all[2].detected || all[4].detected);
}

// A radar longer than the buffer its contacts pass through: every enemy it lists is detected, in
// order, but the asker, with the clan's enemy table (read from the second asking on) as without.
TEST(BehaviourLists, ALongRadarDetectsEveryEnemyItLists) {
    Play play = small_world();
    for (std::int32_t k = 0; k < 600; ++k) add_object(play, 1, k % 3 == 0 ? 4 : 1, 1000 + k, k % 7 != 6);
    const auto rows = collect_visible_objects(play);
    const SeenLookup lookup = index_seen_rows(rows);
    const auto base = clan_contact_rows(rows, 0, play);
    const auto direct = contact_rows(rows, lookup, play);
    EnemyContactRows enemies(direct, base);
    std::vector<std::uint64_t> contacts;
    for (std::uint64_t k = 0; k < play.units.size(); ++k)
        if (k % 5 != 4) contacts.push_back(k);
    const std::int32_t asker = 1400;
    std::vector<std::int32_t> want;
    for (const std::uint64_t c : contacts)
        if (c % 3 != 0 && c % 7 != 6 && play.units[c].logical_id != asker) want.push_back(play.units[c].logical_id);
    for (int asking = 0; asking < 2; ++asking) {
        const sim::SeenObjects seen = radar_contacts(rows, lookup, direct, &enemies, base, asker, play, contacts);
        std::vector<std::int32_t> got;
        seen.each_detected_enemy([&](const sim::SeenObject& o) { got.push_back(o.id); });
        EXPECT_EQ(got, want) << asking;
    }
    EXPECT_GT(want.size(), 256u);
}

// The step's agent table takes the seen rows' index by logical id: it answers each id with the
// agent its own sort finds, in a few ascending runs of ids as in many.
TEST(BehaviourLists, TheAgentTableFromTheRowsIndexFindsWhatItsOwnSortFinds) {
    const std::vector<std::vector<std::int32_t>> cases = {
        {}, {5}, {1, 2, 3}, {3, 2, 1}, {4, 4, 2, 4, 2}, {1, 5, 9, 2, 6, 3, 7, -4, 8, -4},
        {40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 300, -70000, 24, 31},
    };
    for (const auto& ids : cases) {
        Play play = small_world();
        for (const std::int32_t id : ids) add_object(play, 1, 1, id);
        const auto rows = collect_visible_objects(play);
        ASSERT_EQ(rows.size(), ids.size());
        const AgentTable sorted(agents_from_rows(rows));
        const AgentTable indexed(agents_from_rows(rows), index_seen_rows(rows).by_logical);
        std::vector<std::int32_t> asked{-70001, 0, 301};
        for (const std::int32_t id : ids) asked.insert(asked.end(), {id - 1, id, id + 1});
        for (const std::int32_t id : asked) {
            const Agent* want = sorted.by_logical(id);
            const Agent* got = indexed.by_logical(id);
            ASSERT_EQ(got != nullptr, want != nullptr) << id;
            if (want) {
                EXPECT_EQ(got - indexed.all().data(), want - sorted.all().data()) << id;
            }
        }
    }
}

}  // namespace
}  // namespace halvore::world

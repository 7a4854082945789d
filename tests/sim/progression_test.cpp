/*
 * Checks the bookkeeping of a mission, held in one MissionProgress: unit and building entries, a
 * list of ids per clan, areal outlines with the ids inside them, objectives and the outcome.
 * Registering a unit adds an entry, files its id under its clan and places it in the areal around
 * its position; later calls look the id up again to update, kill, move or remove it. Most tests
 * build up state call by call, so their expectations depend on the order of the calls before them.
 * Two tests hold the indexed lookups to the same answers as the direct ones.
 */
#include "sim/progression.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::sim {
namespace {

// Three areals for the tests: 0 is the unit square, 1 a triangle between (5, 5) and (6, 6), and 2
// has no record, so its outline stays empty. The records are out of order on purpose, because the
// index in a record, not its position, picks the slot.
MissionProgress with_square_areal() {
    const std::vector<formats::PointList> areals{
        {1, {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}}},
        {0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {0, {{9, 9, 9}}},  // a second record with index 0 is not used
        {7, {{0, 0, 0}}},  // past the count
    };
    MissionProgress p;
    p.areals = new_areals(areals, 3);
    return p;
}

TEST(Progression, NewAreals) {
    const auto p = with_square_areal();
    ASSERT_EQ(p.areals.outlines.size(), 3u);
    EXPECT_EQ(p.areals.outlines[0].size(), 4u);
    EXPECT_EQ(p.areals.outlines[1].size(), 3u);
    EXPECT_TRUE(p.areals.outlines[2].empty());
    EXPECT_EQ(p.areals.lists.size(), 3u);
}

TEST(Progression, EvenOddInsideTest) {
    const std::vector<glm::vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    struct Case {
        glm::vec2 point;
        bool inside;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Points on the right and top edges count as inside, those on the left and bottom edges as
    // outside. With this half-open rule a point on the border of two adjoining squares belongs to
    // one of them, not to both. A coordinate that is no number is outside.
    const Case cases[] = {
        {{1, 0.5f}, true},    {{0.5f, 1}, true},  {{0, 0.5f}, false},  {{0.5f, 0}, false},
        {{0.5f, 0.5f}, true}, {{2, 0.5f}, false}, {{-1, 0.5f}, false}, {{nan, 0.5f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inside_outline(square, c.point), c.inside) << c.point.x << "," << c.point.y;
    // A concave outline: the notch is outside.
    const std::vector<glm::vec3> notch{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}};
    // At height 3 the outline is crossed at x = 0, 0.67, 3.33 and 4. Two crossings lie on either
    // side of x = 2, an even number, so the point is outside.
    EXPECT_FALSE(inside_outline(notch, {2, 3}));
    EXPECT_TRUE(inside_outline(notch, {1, 0.5f}));
}

TEST(Progression, RegistrationListsAndAreals) {
    auto p = with_square_areal();
    register_progress_unit(p, 10, 1, 0x01008000, {0.5f, 0.5f});
    register_progress_unit(p, 10, 1, 0x01008000, {5.9f, 5.1f});  // again: a second entry, one list entry
    add_to_progress_list(p, 20, 1, 0x80000010, {3, 3});
    add_to_progress_list(p, 20, 1, 0x80000010, {3, 3});
    add_to_progress_list(p, 21, 2, 0x80000010, {3, 3});
    // Entries pile up on repeated calls, list places do not: clan 1 has four entries here, but its
    // list holds just 10 and 20.
    EXPECT_EQ(p.units.size(), 2u);
    EXPECT_EQ(p.buildings.size(), 3u);
    EXPECT_EQ(p.lists[1].size(), 2u);
    EXPECT_EQ(filed_count(p, 1, 0x80000010), 1u);
    EXPECT_EQ(filed_count(p, 2, 0x80000010), 1u);
    EXPECT_EQ(filed_count(p, 3, 0x80000010), 0u);
    // The second registration refiled the id: it is in areal 1 only.
    EXPECT_FALSE(in_areal(p, 0, 10));
    EXPECT_TRUE(in_areal(p, 1, 10));
    EXPECT_FALSE(in_areal(p, -1, 10));
    EXPECT_FALSE(in_areal(p, 9, 10));
    EXPECT_EQ(p.units[0].contact.strength, 1.0f);
    EXPECT_EQ(p.units[0].contact.order, std::nullopt);

    // The argument is a mask, and one shared bit is enough. No entry has both bits of the combined
    // mask, yet it counts 2; asking for all bits would give 0.
    EXPECT_EQ(count_in_list(p, 1, 0x00008000), 1u);
    EXPECT_EQ(count_in_list(p, 1, 0x80000000), 1u);
    EXPECT_EQ(count_in_list(p, 1, 0x80000000 | 0x00008000), 2u);
    EXPECT_EQ(count_type_in_list(p, 1, 0x80000010), 1u);
    EXPECT_EQ(count_in_list(p, 5, 0xFFFFFFFF), 0u);

    update_listed_entity(p, 10, UnitSummary{0.5f, 2.0f, 3.0f, 2, 7});
    const auto e = find_listed_entity(p, 10);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->order, 7);
    EXPECT_EQ(e->full, 2.0f);
    EXPECT_EQ(e->position, glm::vec2(0.5f, 0.5f));  // the first alive entry
    // Two entries of 10 and two of 20 belong to clan 1; the fifth entry overall is 21 of clan 2.
    EXPECT_EQ(listed_entries_of_clan(p, 1).size(), 4u);
    EXPECT_EQ(listed_entities(p).size(), 5u);
}

TEST(Progression, DeathsClansAndRelisting) {
    auto p = with_square_areal();
    register_progress_unit(p, 10, 1, 0x01008000, {0.5f, 0.5f});
    add_to_progress_list(p, 10, 1, 0x80000010, {3, 3});
    EXPECT_EQ(listed_clan_of(p, 10), 1u);
    // Two different answers stand for "no clan": 0xFFFFFFFF for an id that was never listed, and
    // 0xFFFE for one that is listed but dead. Callers comparing clans must handle both.
    EXPECT_EQ(listed_clan_of(p, 99), 0xFFFFFFFFu);
    mark_listed_dead(p, 10);
    EXPECT_FALSE(is_listed_alive(p, 10));
    EXPECT_FALSE(in_areal(p, 0, 10));
    EXPECT_EQ(listed_clan_of(p, 10), 0xFFFEu);
    EXPECT_FALSE(find_listed_entity(p, 10));

    register_progress_unit(p, 11, 1, 0x01008000, {0.5f, 0.5f});
    add_to_progress_list(p, 12, 1, 0x80000004, {3, 3});
    relist_entity(p, 12, 2);
    EXPECT_EQ(filed_count(p, 2, 0x80000004), 1u);
    EXPECT_EQ(listed_clan_of(p, 12), 2u);
    check_clan_progression(p, 1);
    std::vector<std::int32_t> ids;
    for (const auto& entry : p.lists[1]) ids.push_back(entry.id);
    // The places of the dead 10 and of 12, which moved to clan 2, hold -1 after the check instead
    // of closing up, so 11 keeps its position. Code walking a list must expect -1.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{-1, 11, -1}));
    ASSERT_EQ(p.lists[2].size(), 1u);
    EXPECT_EQ(p.lists[2][0].id, 12);
    check_clan_progression(p, 8);  // no list: left alone
    EXPECT_FALSE(p.lists.contains(8));

    remove_listed_unit(p, 11);
    // The entry left is the dead 10: dying keeps an entry, removal erases it.
    EXPECT_EQ(p.units.size(), 1u);
    EXPECT_FALSE(in_areal(p, 0, 11));
    relist_entity(p, 404, 3);
    // Moving an id that is not listed must not create an empty list for the target clan.
    EXPECT_FALSE(p.lists.contains(3));
}

TEST(Progression, ListedClansAnswerAsTheLists) {
    // Ids listed twice in a list, in both lists, dead and alive, out of order, and never listed.
    MissionProgress p;
    register_progress_unit(p, 7, 3, 0x01008000, {0, 0});
    register_progress_unit(p, 2, 1, 0x01008000, {0, 0});
    register_progress_unit(p, 7, 4, 0x01008000, {0, 0});
    register_progress_unit(p, -5, 2, 0x01008000, {0, 0});
    add_to_progress_list(p, 2, 6, 0x80000010, {0, 0});
    add_to_progress_list(p, 9, 5, 0x80000010, {0, 0});
    add_to_progress_list(p, 9, 8, 0x80000010, {0, 0});
    add_to_progress_list(p, 4, -1, 0x80000010, {0, 0});
    p.units[0].alive = false;
    p.buildings[2].alive = false;
    const ListedClans clans(p);
    for (const std::int32_t id : {7, 2, -5, 9, 4, 0, 99, -1, std::numeric_limits<std::int32_t>::min()})
        EXPECT_EQ(clans.of(id), listed_clan_of(p, id)) << id;
    // The first entry of an id decides, with units before buildings. The first entry of 7 is dead,
    // so the answer is the dead code although its second entry lives in clan 4. For 9 it is the
    // other way round: the first lives in clan 5, and the dead second one does not matter.
    EXPECT_EQ(clans.of(7), 0xFFFEu);
    EXPECT_EQ(clans.of(9), 5u);
}

TEST(Progression, ListedEntitiesUpdateAsTheLists) {
    // Ids listed twice in a list, in both lists, out of order, and never listed: the indexed
    // update reaches every entry the one-by-one update reaches, and no other.
    MissionProgress p;
    register_progress_unit(p, 7, 3, 0x01008000, {0, 0});
    register_progress_unit(p, 2, 1, 0x01008000, {0, 0});
    register_progress_unit(p, 7, 4, 0x01008000, {0, 0});
    add_to_progress_list(p, 2, 6, 0x80000010, {0, 0});
    add_to_progress_list(p, 9, 5, 0x80000010, {0, 0});
    add_to_progress_list(p, 9, 8, 0x80000010, {0, 0});
    // Flattens the value to compare over all entries, units first, so that an update missing an
    // entry or touching a wrong one shows up at its position.
    const auto contacts = [](const MissionProgress& m) {
        std::vector<float> out;
        for (const auto& u : m.units) out.push_back(u.contact.full);
        for (const auto& b : m.buildings) out.push_back(b.contact.full);
        return out;
    };
    for (const std::int32_t id : {7, 2, 9, 0, -1}) {
        // Each id starts from fresh copies, otherwise the updates of earlier ids would hide a
        // missed entry. The index has to write through to the progress it was built from, since
        // the result is read from by_index.
        MissionProgress by_one = p, by_index = p;
        update_listed_entity(by_one, id, UnitSummary{.full = 5.0f});
        ListedEntities listed(by_index);
        const ListedEntities::Listing listing = listed.find(id);
        EXPECT_EQ(!listing.empty(), listed.holds(id)) << id;
        listed.update(listing, UnitSummary{.full = 5.0f});
        EXPECT_EQ(contacts(by_index), contacts(by_one)) << id;
    }
}

TEST(Progression, ObjectivesAndOutcome) {
    MissionProgress p;
    // Objective 1 has its flag set and is never marked done below, yet the mission is won once 0
    // and 2 are done: a flagged objective does not hold up the win.
    p.objectives = {{false, 0}, {true, 0}, {false, 0}};
    p.played = {{5, false}};
    const auto first = set_objective_state(p, 1, 5);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(std::get<NoticeMessage>(first[0]).first_time);
    const auto again = set_objective_state(p, 1, 5);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FALSE(std::get<NoticeMessage>(again[0]).first_time);
    // Message 6 is not among the played records, so nothing is reported.
    EXPECT_TRUE(set_objective_state(p, 1, 6).empty());

    EXPECT_EQ(set_objective_state(p, 3, 0).size(), 1u);
    EXPECT_TRUE(set_objective_state(p, 3, 0).empty());  // already done
    EXPECT_EQ(set_objective_state(p, 4, 2).size(), 1u);
    EXPECT_TRUE(set_objective_state(p, 4, 2).empty());
    set_objective_state(p, 5, 2);
    const auto last = set_objective_state(p, 3, 2);  // the last one needed: done, then won
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(std::get<NoticeDone>(last[0]).index, 2u);
    EXPECT_TRUE(std::holds_alternative<NoticeWon>(last[1]));
    EXPECT_EQ(p.outcome, true);
    EXPECT_TRUE(set_objective_state(p, 0, 1).empty());  // already won

    // With win_is_final set, a loss after the win is ignored; without it the same call turns the
    // outcome to false and reports it once.
    p.win_is_final = true;
    EXPECT_TRUE(set_objective_state(p, 0, 0).empty());
    EXPECT_EQ(p.outcome, true);
    p.win_is_final = false;
    EXPECT_EQ(set_objective_state(p, 0, 0).size(), 1u);
    EXPECT_EQ(p.outcome, false);
    EXPECT_TRUE(set_objective_state(p, 0, 0).empty());
    // Calls that must change nothing: a negative index, 3 as the first index past three
    // objectives, one far past the end, an unknown kind, and an outcome index that is neither 0
    // nor 1.
    const std::pair<std::uint32_t, std::int64_t> nothing[] = {{3, -1}, {4, 3}, {5, 99}, {9, 0}, {0, 2}};
    for (const auto& [kind, index] : nothing) EXPECT_TRUE(set_objective_state(p, kind, index).empty());
}

TEST(Progression, WeightedDistanceAndQuotas) {
    ListedEntity e;
    e.position = {3, 4};
    e.speed = 2;
    // Distance over speed: (3, 4) is 5 away, and 5 / 2 = 2.5. A speed that is zero, negative or no
    // number gives infinity, so such an entity compares as farther than any that can move.
    EXPECT_EQ(weighted_distance(e, {0, 0}), 2.5f);
    for (const float speed : {0.0f, -1.0f, std::nanf("")}) {
        e.speed = speed;
        EXPECT_TRUE(std::isinf(weighted_distance(e, {0, 0})));
    }
    struct Case {
        std::uint32_t type;
        std::uint64_t count;
        bool has_limit;
        std::uint64_t limit;
        std::uint32_t filed;
        bool reached;
    };
    // The type selects the rule. 0x80000010 is satisfied by one filed entry, while 0x80100000
    // needs three. 0x01008000 goes by count against limit, and without a limit it is never reached
    // at 5 of 5. For 0x80200000 one filed entry is enough although the count, 1, is below the
    // limit, 2.
    const Case cases[] = {
        {0x80000010, 0, false, 0, 1, true},  {0x80000010, 0, false, 0, 0, false},
        {0x80100000, 0, false, 0, 2, false}, {0x80100000, 0, false, 0, 3, true},
        {0x01008000, 5, true, 5, 0, true},   {0x01008000, 5, false, 5, 0, false},
        {0x80000400, 0, false, 0, 9, true},  {0x80200000, 1, true, 2, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(type_quota_reached(static_cast<std::int32_t>(c.type), c.count, c.has_limit, c.limit, c.filed),
                  c.reached)
            << std::hex << c.type;
}

}  // namespace
}  // namespace halvore::sim

#include "world/mission/progress.hpp"

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

constexpr std::int32_t gen(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

TEST(Progress, NextIdsFollowThePlainAndGeneratedIds) {
    struct Case {
        std::vector<std::int32_t> ids;
        NextIds want;
    };
    const Case cases[] = {
        {{}, {1, gen(0x80000001)}},
        {{-1, -1}, {1, gen(0x80000001)}},
        {{0, 7, 3}, {8, gen(0x80000001)}},
        {{4, gen(0x80000010), gen(0x80000003), -1}, {5, gen(0x80000011)}},
        {{-2}, {1, gen(0xFFFFFFFF)}},  // 0x7FFFFFFE + 1 with the top bit: the id that means none
        {{0x7FFFFFFF}, {gen(0x80000000), gen(0x80000001)}},
    };
    for (const Case& c : cases) EXPECT_EQ(first_next_ids(c.ids), c.want) << c.ids.size();

    formats::MissionData mission;
    mission.objects.resize(2);
    mission.objects[0].logical_id = 12;
    mission.objects[1].logical_id = 0xFFFFFFFF;
    EXPECT_EQ(first_next_ids(mission), (NextIds{13, gen(0x80000001)}));
}

TEST(Progress, TaktSeedsAreOdd) {
    EXPECT_EQ(first_takt(0), (ScriptTakt{0.0, 0, 1}));
    EXPECT_EQ(first_takt(1).seed, 3u);
    EXPECT_EQ(first_takt(2).seed, 3u);
    EXPECT_EQ(first_takt(-1).seed, 1u);
}

TEST(Progress, FreeMindsNeverGoBelowZero) {
    std::vector<formats::Clan> clans(3);
    clans[0].minds = 5;
    clans[1].minds = 1;
    clans[2].minds = 4;
    sim::MissionProgress p;
    p.lists[0] = {{1, kMindfulTypeBit | 0x2}, {2, 0x2}, {3, kMindfulTypeBit}};
    p.lists[1] = {{4, kMindfulTypeBit}, {5, kMindfulTypeBit}, {sim::kRemovedEntry, kMindfulTypeBit}};
    EXPECT_EQ(first_free_minds(clans, p), (std::vector<std::uint64_t>{3, 0, 4}));
}

TEST(Progress, NewMissionProgress) {
    sim::ProgressAreals areals;
    areals.outlines = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    areals.lists = {{7}};
    std::vector<MissionMessage> messages(3);
    messages[0].entry.message_index = 5;
    messages[1].entry.message_index = -1;
    messages[2].entry.message_index = 5;
    const std::vector<bool> exempt{false, true};
    const sim::MissionProgress p = new_mission_progress(areals, exempt, messages);
    EXPECT_EQ(p.areals.outlines, areals.outlines);
    EXPECT_EQ(p.areals.lists, (std::vector<std::vector<std::int32_t>>{{}}));
    ASSERT_EQ(p.objectives.size(), 2u);
    EXPECT_TRUE(p.objectives[1].exempt);
    EXPECT_EQ(p.objectives[1].state, 0);
    EXPECT_EQ(p.played, (std::map<std::int64_t, bool>{{-1, false}, {5, false}}));
    EXPECT_FALSE(p.outcome);
    EXPECT_TRUE(p.win_is_final);
    EXPECT_EQ(p.next_mission_ms, 0.0);
    EXPECT_EQ(p.seed, 1u);
    EXPECT_TRUE(p.units.empty() && p.buildings.empty() && p.lists.empty() && p.filed.empty());
}

}  // namespace
}  // namespace halvore::world

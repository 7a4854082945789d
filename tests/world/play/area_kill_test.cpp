#include "world/play/area_kill.hpp"

#include <bit>
#include <memory>

#include <gtest/gtest.h>

#include "sim/damage.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

struct Object {
    std::uint32_t kind;
    glm::vec3 centre;
    float radius;
    bool alive = true;
};

// A world of bare objects, each with one life of 100 so that destroying it gives events.
std::unique_ptr<Play> world_of(const std::vector<Object>& objects) {
    auto play = std::make_unique<Play>();
    for (const Object& o : objects) {
        Unit unit;
        unit.kind = o.kind;
        play->units.push_back(unit);
        sim::Target target;
        target.centre = o.centre;
        target.radius = o.radius;
        target.alive = o.alive;
        target.parts.resize(1);
        target.parts[0].life = sim::new_life({100.0f}, {std::nullopt}, {1}, 1.0f, 1.0f);
        play->battle.combat.targets.push_back(std::move(target));
    }
    return play;
}

std::vector<std::uint64_t> damaged_ids(const std::vector<sim::Event>& events) {
    std::vector<std::uint64_t> ids;
    for (const sim::Event& e : events)
        if (const auto* d = std::get_if<sim::event::Damaged>(&e)) ids.push_back(d->target);
    return ids;
}

TEST(AreaKill, OnlyLivePlacedSceneryWhoseSphereReachesThePoint) {
    // Around the origin with r = 4: a sphere of radius 1 five away just touches.
    const std::vector<Object> objects = {
        {2, {1, 0, 0}, 1},                      // 0: inside
        {3, {3, 4, 0}, 1},                      // 1: touches exactly
        {3, {6, 8, 0}, 1},                      // 2: outside
        {0, {0, 0, 0}, 5},                      // 3: a building, however close
        {1, {0, 0, 0}, 5},                      // 4: a robot
        {2, {0, 0, 1}, 1, false},               // 5: already dead
        {2, {0, 0, 8}, 4.5f},                   // 6: reaches in height only
        {2, {0, 0, 9}, 4.5f},                   // 7: short in height
    };
    auto play = world_of(objects);
    EXPECT_EQ(collect_objects_in_sphere(*play, {0, 0, 0}, 4.0f), (std::vector<std::uint64_t>{0, 1, 6}));
    // r = 0: the spheres that hold the point.
    EXPECT_EQ(collect_objects_in_sphere(*play, {0, 0, 0}, 0.0f), (std::vector<std::uint64_t>{0}));
    // A unit without a combat target is no candidate.
    play->units.push_back(Unit{});
    play->units.back().kind = 2;
    EXPECT_EQ(collect_objects_in_sphere(*play, {1, 0, 0}, 0.0f), (std::vector<std::uint64_t>{0}));
}

TEST(AreaKill, KillEventsComeInIdOrderAndOnlyOnce) {
    auto play = world_of({{2, {0, 0, 0}, 1}, {3, {1, 0, 0}, 1}, {2, {2, 0, 0}, 1}});
    const auto ids = collect_objects_in_sphere(*play, {1, 0, 0}, 1.0f);
    ASSERT_EQ(ids, (std::vector<std::uint64_t>{0, 1, 2}));
    const auto events = collect_kill_events(*play, ids);
    EXPECT_EQ(damaged_ids(events), ids);
    for (const sim::Target& t : play->battle.combat.targets) EXPECT_FALSE(t.alive);
    // A second kill at the same place finds nothing and makes no events.
    EXPECT_TRUE(collect_objects_in_sphere(*play, {1, 0, 0}, 1.0f).empty());
    EXPECT_TRUE(collect_kill_events(*play, ids).empty());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kKillAmount), 0x7E7FFFFFu);
}

}  // namespace
}  // namespace halvore::world

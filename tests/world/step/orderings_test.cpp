/*
 * Pins down how the world step's helpers order things: float keys, script candidates, ore sites,
 * design parts, file names and panel units. The tests build small inputs by hand, run a helper and
 * compare the whole result, so the places of tied elements are checked as well as the sorting
 * itself. Ids or tags follow the elements through a sort to show where ties ended up. One test
 * covers a lookup instead of a sort: the point that a script call names as the centre for its
 * sorting.
 */
#include "world/step/orderings.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace halvore::world {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// The bit patterns are spelled out because the sign bit matters here: it is clear in this NaN and
// set in the next, and total order puts the two at opposite ends.
const float kNaN = std::bit_cast<float>(0x7FC00000u);
const float kNegNaN = std::bit_cast<float>(0xFFC00000u);

// Results are compared by tag because a NaN key is unequal even to itself, so comparing the pairs
// would fail on a correct order.
std::vector<int> tags_of(const std::vector<std::pair<int, float>>& items) {
    std::vector<int> out;
    for (const auto& [tag, key] : items) out.push_back(tag);
    return out;
}

TEST(WorldOrderings, FloatKeysInTotalOrderStably) {
    std::vector<std::pair<int, float>> items{{0, kNaN}, {1, -0.0f}, {2, kInf}, {3, 1.0f}, {4, 0.0f},
                                             {5, -kInf}, {6, kNegNaN}, {7, 1.0f}, {8, kNaN}, {9, -2.5f}};
    stable_sort_by_float_key(items, [](const std::pair<int, float>& p) { return p.second; });
    // Negative NaN, -inf, -2.5, -0, +0, the two ones, +inf, then the positive NaNs. The ties 3 and
    // 7, and 0 and 8, keep their input order.
    EXPECT_EQ(tags_of(items), (std::vector<int>{6, 5, 9, 1, 4, 3, 7, 2, 0, 8}));

    std::vector<float> crossings{0.75f, 0.25f, 0.5f, 0.25f};
    sort_crossing_parameters(crossings);
    EXPECT_EQ(crossings, (std::vector<float>{0.25f, 0.25f, 0.5f, 0.75f}));
}

sim::ListedEntity entity(std::int32_t id, glm::vec2 position, float speed) {
    sim::ListedEntity e;
    e.id = id;
    e.position = position;
    e.speed = speed;
    return e;
}

std::vector<std::int32_t> ids_of(const std::vector<sim::ListedEntity>& list) {
    std::vector<std::int32_t> out;
    for (const auto& e : list) out.push_back(e.id);
    return out;
}

TEST(WorldOrderings, ScriptCandidatesByArrival) {
    // Units first, then buildings, as listed. Speeds 0, negative and NaN all weigh +inf and keep
    // their list order behind every moving candidate; one on the point with speed 2 weighs 0.
    std::vector<sim::ListedEntity> list{entity(1, {3, 4}, 0), entity(2, {3, 4}, -1), entity(3, {0, 0}, kNaN),
                                        entity(4, {10, 0}, 2), entity(5, {0, 0}, 2), entity(6, {3, 4}, 1),
                                        entity(7, {0, 0}, 0), entity(8, {6, 8}, 2)};
    // The key is distance over speed: entity 4 is 10 away at speed 2, which gives 5, and entity 6
    // is 5 away at speed 1, also 5. Entity 7 stands on the point, but its zero speed still sends
    // it to the back.
    sort_by_arrival(list, {0, 0});
    // Keys: 4 -> 5, 5 -> 0, 6 -> 5, 8 -> 5; 4, 6 and 8 tie and keep list order.
    EXPECT_EQ(ids_of(list), (std::vector<std::int32_t>{5, 4, 6, 8, 1, 2, 3, 7}));
}

TEST(WorldOrderings, ScriptCandidatesByDistance) {
    std::vector<sim::ListedEntity> list{entity(1, {0, 5}, 0), entity(2, {3, 4}, 0), entity(3, {1, 0}, 0),
                                        entity(4, {kNaN, 0}, 0)};
    sort_by_distance(list, {0, 0});
    // 1 and 2 both lie 5 away and keep list order; the NaN position gives a NaN distance, which
    // goes last.
    EXPECT_EQ(ids_of(list), (std::vector<std::int32_t>{3, 1, 2, 4}));

    // The distance is the hypot: squares that overflow single precision still order.
    std::vector<sim::ListedEntity> far{entity(1, {3e38f, 0}, 0), entity(2, {2e38f, 0}, 0)};
    sort_by_distance(far, {0, 0});
    EXPECT_EQ(ids_of(far), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(planar_hypot({3e38f, 0}, {0, 0}), 3e38f);
}

TEST(WorldOrderings, ScriptSortPoint) {
    sim::MissionProgress progress;
    sim::register_progress_unit(progress, 40, 1, 0x01008000u, {7.5f, -2.0f});
    sim::register_progress_unit(progress, 41, 1, 0x01008000u, {1, 1});
    // Unit 41 stays registered but dead, unlike 99, which was never registered; both must give no
    // point.
    sim::mark_listed_dead(progress, 41);

    struct Case {
        std::uint32_t function;
        std::vector<std::int32_t> args;
        std::optional<glm::vec2> point;
    };
    const std::vector<Case> cases{
        {13, {4, 514, 12, -3}, glm::vec2(12, -3)},
        {14, {4, 513, 40}, glm::vec2(7.5f, -2.0f)},
        {13, {4, 513, 41}, std::nullopt},  // not alive
        {13, {4, 513, 99}, std::nullopt},  // not listed
        {13, {3, 514, 12, -3}, std::nullopt},
        {13, {4, 515, 12, -3}, std::nullopt},
        {25, {2, 0, 514, 5, 6}, glm::vec2(5, 6)},
        {25, {2, 0, 513, 40}, glm::vec2(7.5f, -2.0f)},
        {25, {4, 514, 5, 6}, std::nullopt},
        {12, {4, 514, 5, 6}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<sim::Var> vars;
        std::vector<std::uint32_t> operands;
        // Operands are indices into vars, so argument i becomes operand i. The cast keeps the bits
        // of a negative number, and -3 must come back as -3 in the point.
        for (const std::int32_t a : c.args) {
            operands.push_back(static_cast<std::uint32_t>(vars.size()));
            vars.push_back({sim::VarType::Int, static_cast<std::uint32_t>(a)});
        }
        const sim::HostArgs args(operands, vars, {});
        EXPECT_EQ(script_sort_point(c.function, args, progress), c.point) << c.function << " " << c.args[0];
    }
}

sim::Target at(float x, float y) {
    sim::Target t;
    t.position = {x, y, 100};
    return t;
}

TEST(WorldOrderings, OreSitesNearestFirst) {
    sim::Combat combat;
    combat.targets = {at(0, 0), at(5, 0), at(0, 3), at(-3, 0), at(1, 1)};
    std::vector<std::uint64_t> sites{1, 7, 2, 3, 4};
    sort_ore_site_candidates(sites, 0, combat);
    // 3 and 2 both lie 3 away and keep their order; 7 has no entry and goes last.
    EXPECT_EQ(sites, (std::vector<std::uint64_t>{4, 2, 3, 1, 7}));

    std::vector<std::uint64_t> unsorted{1, 2, 3};
    sort_ore_site_candidates(unsorted, 9, combat);
    // Target 9 does not exist, so there is no place to measure from and the list stays as it was.
    // From target 0 the same sites would come out as 2, 3, 1.
    EXPECT_EQ(unsorted, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(WorldOrderings, DesignPartChildren) {
    std::vector<std::pair<std::int32_t, std::int32_t>> children{{4, 0}, {2, 5}, {1, -1}, {3, 5}};
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        return design_child_before(a.first, a.second, b.first, b.second);
    });
    // The pairs with 5 lead. After them -1 comes before 0, following the first numbers 1 and 4.
    EXPECT_EQ(children, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 5}, {3, 5}, {1, -1}, {4, 0}}));
}

TEST(WorldOrderings, NamesCaseFreeAndByBytes) {
    const std::vector<std::string> listing{"b.DAT",     "notes.txt", "A_B.dat", "AB.dat", "ALPHA.dat", "alpha.dat",
                                           "AZ.Dat",    "\xC0.dat",  "dat",     "x.dat.bak", ".dat"};
    // Names ending in .dat in any case are kept. Letters compare as capitals, which puts Z before
    // the underscore, so AZ precedes A_B. ALPHA and alpha tie and keep their listing order, and
    // byte 0xC0 compares as unsigned and goes last.
    EXPECT_EQ(dat_file_names_in_order(listing),
              (std::vector<std::string>{".dat", "AB.dat", "ALPHA.dat", "alpha.dat", "AZ.Dat", "A_B.dat", "b.DAT",
                                        "\xC0.dat"}));

    std::vector<std::string> names{"gun2", "a", "Z", "gun"};
    // The explicit return type hands out a view of the stored string; without it the lambda would
    // return a copy.
    stable_sort_byte_order(names, [](const std::string& s) -> std::string_view { return s; });
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "a", "gun", "gun2"}));
}

TEST(WorldOrderings, CockpitUnitNumbering) {
    const std::vector<std::uint64_t> robots{0, 2, 5};
    const std::vector<std::uint64_t> objects{30, 11, 20};
    // Robots index into objects: robot 2 gets 20 and robot 0 gets 30, while 5 is past the end and
    // gets all bits set. The hero has no robot index and sorts by his own number, 25.
    EXPECT_EQ(panel_unit_order(robots, objects, 25),
              (std::vector<PanelUnitKey>{{2, 20}, {std::nullopt, 25}, {0, 30}, {5, ~0ull}}));
    // A hero numbered with all bits set comes after the robot past the end (added before him).
    EXPECT_EQ(panel_unit_order(robots, objects, ~0ull),
              (std::vector<PanelUnitKey>{{2, 20}, {0, 30}, {5, ~0ull}, {std::nullopt, ~0ull}}));
}

}  // namespace
}  // namespace halvore::world

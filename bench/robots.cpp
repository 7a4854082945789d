// Robot clocks and aims: each world step advances every robot's clock with its machine steps,
// points its turret at its target and steps its turret rig and guns, as the world tick does for
// 300 robots of the small robot install (a turret gun and a gun on its own part each).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sim/ground.hpp"
#include "tests/support/robot_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/units/robot.hpp"

namespace {

using namespace halvore;

constexpr double kTickMs = 1000.0 / 60.0;
constexpr int kRobots = 300;

std::vector<world::Robot> robot_army() {
    test::TempDir dir;
    test::write_robot_install(dir);
    auto assembly = world::new_assembly(dir.path());
    std::vector<world::Robot> army;
    if (!assembly) return army;
    for (int i = 0; i < kRobots; ++i) {
        formats::MissionObject object;
        object.kind = world::kRobotKind;
        object.type_name = "UNITS/Walker.def";
        object.position = {static_cast<float>(i % 20) * 25, static_cast<float>(i / 20) * 25, 0};
        object.yaw = static_cast<float>(i) * 0.37f;
        auto robot = world::assemble_robot(*assembly, object, static_cast<std::uint64_t>(i));
        if (!robot || !*robot) return {};
        world::Robot r = std::move(**robot);
        sim::Gun turret_gun;
        turret_gun.barrels = {{.channel = 1}};
        turret_gun.target = 1;
        sim::Gun part_gun;
        part_gun.barrels = {{.channel = 0}};
        part_gun.falls = true;
        part_gun.round_speed = 60;
        part_gun.target = 1;
        r.guns = {turret_gun, part_gun};
        r.gun_parts = {std::nullopt, world::GunPart{.part = 2, .channels = {{.point = 0}},
                                                    .points = {{.a = {0, 1, 0}, .direction = {0, 1, 0}}}}};
        r.next_shot_ms = {0, 0};
        army.push_back(std::move(r));
    }
    return army;
}

void world_step(std::vector<world::Robot>& army, const sim::Ground& ground, double now_ms, bool aims = true) {
    for (std::size_t i = 0; i < army.size(); ++i) {
        world::Robot& robot = army[i];
        world::advance_robot_time(robot, kTickMs, ground);
        if (!aims) continue;
        // Targets circle the robots so that the turrets keep turning.
        const double a = now_ms / 1000.0 + static_cast<double>(i);
        const glm::vec3 target = robot.walker.body.position +
                                 glm::vec3(static_cast<float>(40 * std::cos(a)), static_cast<float>(40 * std::sin(a)), 5);
        robot.target_point = target;
        world::aim_turret_nodes(robot, target);
        benchmark::DoNotOptimize(world::update_gun_aims(robot, kTickMs));
    }
}

// One iteration is one world step of all 300 robots; items are single robots' steps. With the
// argument 0 only the clocks run, for the share of the aims.
void BM_RobotClocksAndAims(benchmark::State& state) {
    const bool aims = state.range(0) != 0;
    std::vector<world::Robot> army = robot_army();
    if (army.empty()) {
        state.SkipWithError("the robot install did not assemble");
        return;
    }
    sim::Ground ground;
    ground.bounds_min = glm::vec3(-1000.0f);
    ground.bounds_max = glm::vec3(2000.0f);
    double now = 0;
    for (int i = 0; i < 60; ++i) world_step(army, ground, now += kTickMs);
    for (auto _ : state) {
        world_step(army, ground, now += kTickMs, aims);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRobots);
}
BENCHMARK(BM_RobotClocksAndAims)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

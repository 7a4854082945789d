// The walkers of the synthetic install stand on the maps of its missions: built where the missions
// place them, every foot sole lies on the ground, and standing steps keep them there.
#include <cmath>

#include <gtest/gtest.h>

#include "formats/landmesh.hpp"
#include "formats/mission.hpp"
#include "formats/scr.hpp"
#include "formats/unitdef.hpp"
#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/script.hpp"
#include "sim/walker.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/synthetic_models.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::sim {
namespace {

struct Chassis {
    std::shared_ptr<const formats::Mesh> mesh;
    formats::Controller controller;
    std::vector<formats::ControlPoint> points;
};

Chassis load_chassis(const test::PartFixture& part) {
    Chassis c;
    for (const auto& m : test::part_members(part)) {
        if (m.name.ends_with(".msh")) c.mesh = std::make_shared<formats::Mesh>(formats::read_mesh(m.data, m.name).value());
        if (m.name.ends_with(".ctl")) c.controller = formats::read_controller(m.data, m.name).value();
        if (m.name.ends_with(".cpt")) c.points = formats::read_control_points(m.data, m.name).value();
    }
    return c;
}

TEST(SyntheticInstall, EveryWalkerStandsOnItsFeet) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    const auto& catalogue = test::synthetic_catalogue();
    int walkers = 0;
    for (const auto mission : test::synthetic_missions()) {
        const auto folder = game / std::string(mission);
        const auto data = formats::read_mission_file(test::read_file_bytes(folder / "data.tma"), "data.tma").value();
        const Ground ground = build_ground(formats::read_landscape(folder / "Land.msh").value());
        for (const auto& object : data.objects) {
            const auto* design = test::find_design(catalogue, object.type_name);
            if (!design || design->feet.empty()) continue;
            SCOPED_TRACE(std::string(mission) + " " + object.type_name);
            ++walkers;
            const Chassis chassis = load_chassis(*test::find_part(catalogue, design->chassis));
            Walker w = build_walker(chassis.controller, chassis.mesh, chassis.points, object.position, object.yaw);
            EXPECT_NEAR(w.base, 0.0f, 1e-5f);
            ASSERT_TRUE(w.feet);
            settle_walker(w, ground);
            EXPECT_NEAR(w.body.position.z, object.position.z, 0.05f);
            const float c = std::cos(object.yaw), s = std::sin(object.yaw);
            for (const auto& point : chassis.points) {
                const auto node = carrying_node(point, *chassis.mesh);
                ASSERT_TRUE(node) << point.name;
                const auto at = formats::apply_pose(formats::node_model_pose(*chassis.mesh, *node), glm::dvec3(point.position));
                const float x = c * static_cast<float>(at.x) - s * static_cast<float>(at.y) + w.body.position.x;
                const float y = s * static_cast<float>(at.x) + c * static_cast<float>(at.y) + w.body.position.y;
                const auto under = foot_height(ground, x, y);
                ASSERT_TRUE(under) << point.name;
                EXPECT_NEAR(static_cast<float>(at.z) + w.body.position.z, *under, 0.25f) << point.name;
            }
            for (int tick = 1; tick <= 30; ++tick) step_machine(w, tick * 1000.0 / 60, 1.0f / 60, ground);
            EXPECT_NEAR(w.body.position.z, object.position.z, 0.25f);
            EXPECT_EQ(w.footholds.size(), chassis.points.size());
            for (const auto& hold : w.footholds) {
                EXPECT_TRUE(hold);
            }
        }
    }
    // The hero and the three robots in each mission; the raiders' second scout, the neutral warbots
    // and the command robot in the first; the raiders' second scout in the others, and the builder,
    // the ore carrier, the raiders' builder and the command robot in the base mission.
    EXPECT_EQ(walkers, 3 * 4 + 4 + 2 + 4);
}

// Records the host calls a script makes and answers each with 7.
class RecordingHost final : public ScriptHost {
public:
    std::int32_t call_host(std::uint32_t function, HostArgs&) override {
        calls.push_back(function);
        return 7;
    }
    std::vector<std::uint32_t> calls;
};

TEST(SyntheticInstall, EveryClanScriptRuns) {
    test::TempDir dir;
    const auto game = test::make_synthetic_install(dir.path() / "game");
    for (const auto mission : test::synthetic_missions()) {
        const auto folder = game / std::string(mission);
        const auto declarations =
            formats::read_declarations(test::read_file_bytes(folder / "varset.var"), "varset.var").value();
        for (const char* clan : {"player", "raiders"}) {
            SCOPED_TRACE(std::string(mission) + " " + clan);
            const auto stem = folder / clan;
            auto script = formats::read_compiled_script(test::read_file_bytes(stem.string() + ".scr"), clan).value();
            const auto formulas = formats::read_formula_names(test::read_file_bytes(stem.string() + ".fml"), clan).value();
            auto in = new_interpreter(std::move(script), formulas, declarations);
            ASSERT_TRUE(in) << in.error().to_string();
            RecordingHost host;
            EXPECT_TRUE(run_handler_by_name(*in, "Init", host));
            EXPECT_EQ(get_script_var(*in, "nWave"), 1);
            EXPECT_EQ(var_as_float(in->vars[2]), 2.0f);  // fTimer = nWave + 1
            EXPECT_TRUE(run_handler_by_name(*in, "Takt", host));
            // The player's Init sets the carrier to work; the raiders' Takt asks whether the wave is
            // due.
            const bool player = std::string_view(clan) == "player";
            const std::vector<std::uint32_t> calls =
                player ? std::vector<std::uint32_t>{15, 0} : std::vector<std::uint32_t>{0, 60};
            EXPECT_EQ(host.calls, calls);
            EXPECT_EQ(get_script_var(*in, "dwFlags"), 7);
        }
    }
}

}  // namespace
}  // namespace halvore::sim

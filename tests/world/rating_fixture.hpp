#pragma once
// A small install for the design ratings, the designer's slots and the part information panel:
// a chassis "r_mk1" (engine, armour, sensor, battery; mesh labels with a turret mount), a turret
// "tur1" (shield generator and deflector; two gun mounts), two guns with their rounds, and the
// research tree that lists them. Every figure is chosen so the ratings can be worked by hand.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/script_writer.hpp"
#include "tests/world/design_fixture.hpp"
#include "world/units/designs.hpp"

namespace halvore::world::test_fixture {

inline CtlComponentFixture labelled(CtlComponentFixture c, std::string label) {
    if (!label.empty()) c.label_bytes = label + std::string(1, '\0');
    return c;
}

inline formats::Item tree_item(std::string name, std::uint8_t state, std::array<float, 4> values = {},
                               std::array<std::uint8_t, 6> tail = {}, std::string template_text = "") {
    formats::Item i;
    i.name = std::move(name);
    i.code = "X";
    i.category = state;
    i.values = values;
    i.tail = tail;
    i.template_name = std::move(template_text);
    return i;
}

struct RatingInstall {
    halvore::test::TempDir dir;

    RatingInstall() {
        using halvore::test::write_controller;
        using halvore::test::write_mesh;
        using halvore::test::write_ndp_table;
        // Chassis nodes weigh 2 x 3 and 1 x 4 with areas 1 and 0.5; lives 100 and 50.
        const MeshFixture chassis{.nodes = {mesh_node(kNone, 0), mesh_node(0, 1)},
                                  .keys = {figure_key(1, 3), figure_key(0.5f, 4)},
                                  .labels = {"hull", "E_TUR_main", "x"}};
        halvore::test::ControllerFixture chassis_ctl{
            .payload = 2000,
            .components = {labelled(part(5, 1, 1010, {0.5f}, 3), "i_eng_1"),
                           labelled(part(27, -1, 0, {4, 2}), "I_ARM_front"),
                           part(8, 0, 1, {0, 0, 0, 150}),
                           labelled(part(19, 0, 0, {100}), "i_brn_x")}};
        chassis_ctl.triples[2] = {0, 20, 0};
        // Turret: its node 1 weighs 3 x 1 with area 2 and life 20; its node 0 is not counted.
        const MeshFixture turret{.nodes = {mesh_node(kNone, 0), mesh_node(0, 1)},
                                 .keys = {figure_key(9, 9), figure_key(2, 1)},
                                 .labels = {"central_3r", "universal_2l", "other"}};
        const auto turret_ctl = write_controller(
            {.components = {part(1, 0, 5), labelled(part(9, 1, 1, {10}), "i_shg_1"),
                            labelled(part(21, 1, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}), "i_arm_top")}});
        auto gun = [](float count, float interval) {
            auto mount = labelled(part(2, 0, 3, {count, 0, 7, interval}), "i_amm_1");
            mount.member = "rnd";
            return write_controller({.components = {mount}});
        };
        write("parts.rlb",
              halvore::test::write_vtar(
                  {member("chassis.msh", write_mesh(chassis)), member("turret.msh", write_mesh(turret)),
                   member("chassis.ctl", write_controller(chassis_ctl)), member("turret.ctl", turret_ctl),
                   member("gun.ctl", gun(2, 250)), member("gun2.ctl", gun(3.5f, 0)), member("gun3.ctl", gun(2.5f, -4)),
                   member("round.ctl", write_controller({.bounds = {300, 0}})),
                   member("chassis.ndp", write_ndp_table({ndp(100, 2), ndp(50, 1)})),
                   member("turret.ndp", write_ndp_table({ndp(40, 9), ndp(20, 3)})),
                   member("round.ndp", write_ndp_table({ndp(10, 0)}))}));
        write("behpsp.res",
              halvore::test::write_vtar({member(
                  "chas_walk.var", halvore::test::write_var_file({{"ChassisType", 3, {std::bit_cast<std::uint32_t>(3.0f)}}}))}));
        write("objects.rlb",
              halvore::test::write_objects_library({
                  {"r_mk1", "EXTO",
                   {{"parts.rlb", "chassis.msh"}, {"parts.rlb", "chassis.ctl"}, {"parts.rlb", "chassis.ndp"},
                    {"other.res", "chas_walk.var"}}},
                  {"tur1", "EXTO", {{"parts.rlb", "turret.msh"}, {"parts.rlb", "turret.ctl"}, {"parts.rlb", "turret.ndp"}}},
                  {"e_gun_3c", "EXTO", {{"parts.rlb", "gun.ctl"}}},
                  {"e_gun_2l", "EXTO", {{"parts.rlb", "gun2.ctl"}}},
                  {"e_gun_4x", "EXTO", {{"parts.rlb", "gun3.ctl"}}},
                  {"rnd", "EXTO", {{"parts.rlb", "round.ctl"}, {"parts.rlb", "round.ndp"}}},
              }));
    }

    void write(std::string_view name, const std::vector<std::uint8_t>& bytes) const { dir.write(name, bytes); }

    Assembly assembly() const {
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
};

// The tree: the chassis (ore 200, power 100) and the turret (ore 70, power 50, a builder) may be
// built; the gun (ore 20, power 10) is researched but not buildable; default parts for the engine
// place and the gun's ammunition place; no available default for the armour place.
inline ResearchTree rating_tree(bool full = false) {
    formats::ResearchTable table;
    table.items = {
        tree_item("Chassis", 0x06, {0, 0, 100, 200}),
        tree_item("Turret", 0x06, {0, 0, 50, 70}, {4, 9, 33, 0, 0, 0}),
        tree_item("Gun", 0x02, {0, 0, 10, 20}, {}, "@G@Rate@B,Frate,x,1/s@"),
        tree_item("Default", 0x06),
        tree_item("Locked", 0x00),
    };
    table.part_ids = {"R_TK1", "r_lk2", "r_mk1", "r_bk9", "tur1", "e_gun_3c", "E_GUN_3L", "e_gun_2l", "e_gun_3x",
                      "i_eng_1_df", "i_arm_front_df", "i_amm_1_df", "e_gun_3l_locked"};
    table.part_items = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 4, 3, 4};
    return collect_tree_items(table, full);
}

// r_mk1 with tur1 on its turret mount and e_gun_3c on the turret's first gun mount.
inline DesignNode rated_design() {
    DesignNode gun{"e_gun_3c", {}, 0, 4};
    DesignNode turret{"tur1", {gun}, 1, 1};
    return DesignNode{"r_mk1", {turret}, -1, 0};
}

}  // namespace halvore::world::test_fixture

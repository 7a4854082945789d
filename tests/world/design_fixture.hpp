/*
 * Writes two libraries and one unit definition into a temporary folder and opens an assembly over
 * it, so tests can compare the results with figures small enough to work out by hand. The helper
 * functions turn plain numbers such as area, volume, life and density into the record fields that
 * carry them. The constructor packs meshes, controllers, node tables and explosions into
 * parts.rlb, objects.rlb names which of those members form each object, and the tank definition
 * names objects in turn. A change to a figure or a name therefore has to be followed through these
 * layers.
 */
#pragma once
// A small install for the design machine, the weight model and the power record: a chassis, a
// turret and two internal parts, a round with explosions, a building reached through references,
// and a powered robot.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/control_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world::test_fixture {

using halvore::test::CtlComponentFixture;
using halvore::test::MeshFixture;
using halvore::test::MeshKeyRecord;
using halvore::test::MeshNodeRecord;
using halvore::test::NodeRecordFixture;

// Marks a node without a parent, and in the round's last node one without a key pose.
inline constexpr std::uint16_t kNone = 0xFFFF;

// A key pose that carries a node's area (the time word) and volume (the word after it).
inline MeshKeyRecord figure_key(float area, float volume, std::array<float, 3> at = {0, 0, 0}) {
    // The volume keeps its exact float bits, split over the first two 16-bit rotation words with
    // the low half first. A volume of 3 is 0x40400000, so the words are 0 and 0x4040.
    const auto bits = std::bit_cast<std::uint32_t>(volume);
    return {.translation = at,
            .time = area,
            .rotation = {static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>(bits >> 16), 0, 0}};
}

inline MeshNodeRecord mesh_node(std::uint16_t parent, std::uint16_t key) {
    return {.parent = parent, .default_pose = key};
}

// Life goes in as a float, but the density travels as raw bits in an integer word, so converting
// it by value instead would give another number.
inline NodeRecordFixture ndp(float life, float density, std::uint32_t flags = 0, std::string library = "",
                             std::string member = "") {
    return {.first_word = flags, .node_value = life, .third_word = std::bit_cast<std::uint32_t>(density),
            .library = std::move(library), .member = std::move(member)};
}

// The arguments run type, node, mass, and all three are plain numbers, so a swapped pair still
// compiles. The node may be -1, as in the turret's last component.
inline CtlComponentFixture part(std::int32_t type, std::int32_t node, float mass, std::array<float, 16> values = {},
                                float power = 0, std::int32_t index = -1) {
    return {.type_id = type, .node = node, .index = index, .mass = mass, .power = power, .values = values};
}

inline halvore::test::VtarMember member(std::string name, std::vector<std::uint8_t> data) {
    return {std::move(name), 0, std::move(data)};
}

struct DesignInstall {
    halvore::test::TempDir dir;

    DesignInstall() {
        // Chassis: three nodes weighing 2 x 3, 1 x 4 and nothing, with areas 1, 0.5 and 0.
        const MeshFixture chassis{.nodes = {mesh_node(kNone, 0), mesh_node(0, 1), mesh_node(0, 2)},
                                  .keys = {figure_key(1, 3), figure_key(0.5f, 4), figure_key(0, 0)},
                                  .labels = {"hull", "tracks"}};
        // Volume times density gives 9 x 9 = 81 for the turret's root and 1 x 3 = 3 for node 1,
        // far enough apart for a total to show which of the two went into it.
        const MeshFixture turret{.nodes = {mesh_node(kNone, 0), mesh_node(0, 1)},
                                 .keys = {figure_key(9, 9), figure_key(2, 1)}};
        // The round: node 1 sits at (3, 4, 0) and is carried once more by its own pose.
        const MeshFixture round{.nodes = {mesh_node(kNone, 0), mesh_node(0, 1), mesh_node(0, kNone)},
                                .keys = {figure_key(0, 0), figure_key(0, 0, {3, 4, 0})}};
        halvore::test::ControllerFixture chassis_ctl{
            .payload = 1000,
            .components = {part(5, 1, 10, {50}, 3), part(19, 0, 5, {100}, 20), part(2, 2, 2)}};
        // Set after the initialiser because only the triple at index 2 differs from the fixture's
        // defaults; this is why the controller is not const like the others.
        chassis_ctl.triples[2] = {1, 12, 3};
        const auto turret_ctl = halvore::test::write_controller(
            {.components = {part(1, 0, 7), part(24, 1, 1), part(27, -1, 0.5f, {2})}});
        const auto shield_ctl = halvore::test::write_controller({.components = {part(9, 3, 4, {100, 5, 2})}});
        const auto bad_ctl = halvore::test::write_controller({.components = {part(19, 0, 8)}});
        const auto round_ctl = halvore::test::write_controller({.bounds = {300, 0}});
        const auto fort_ctl = halvore::test::write_controller({.components = {part(15, 0, 1)}});

        // The round's node table has four rows: damage 40 with radius 5, damage 60 with radius 8,
        // a row that names no explosion, and one naming missing.exp, which this library does not
        // hold.
        write("parts.rlb",
              halvore::test::write_vtar(
                  {member("chassis.msh", halvore::test::write_mesh(chassis)),
                   member("turret.msh", halvore::test::write_mesh(turret)),
                   member("round.msh", halvore::test::write_mesh(round)),
                   member("chassis.ctl", halvore::test::write_controller(chassis_ctl)),
                   member("turret.ctl", turret_ctl), member("shield.ctl", shield_ctl), member("bad.ctl", bad_ctl),
                   member("round.ctl", round_ctl), member("fort.ctl", fort_ctl),
                   member("chassis.ndp", halvore::test::write_ndp_table({ndp(100, 2, 0x20), ndp(50, 1), ndp(30, 0)})),
                   member("turret.ndp", halvore::test::write_ndp_table({ndp(40, 9), ndp(20, 3, 0x40)})),
                   member("round.ndp",
                          halvore::test::write_ndp_table({ndp(10, 0, 0, "parts.rlb", "boom.exp"),
                                                          ndp(2, 0, 0, "parts.rlb", "big.exp"), ndp(3, 0),
                                                          ndp(1, 0, 0, "parts.rlb", "missing.exp")})),
                   member("boom.exp", halvore::test::write_explosion({.damage = 40, .radius = 5})),
                   member("big.exp", halvore::test::write_explosion({.damage = 60, .radius = 8}))}));
        // FBASE reaches its controller in three steps, FBASE to FMID to FLOW to fort.ctl, the
        // first two by way of objects.rlb itself. BARE has a mesh but neither controller nor node
        // table.
        write("objects.rlb",
              halvore::test::write_objects_library({
                  {"CHS", "EXTO", {{"parts.rlb", "chassis.msh"}, {"parts.rlb", "chassis.ctl"}, {"parts.rlb", "chassis.ndp"}}},
                  {"TUR", "EXTO", {{"parts.rlb", "turret.msh"}, {"parts.rlb", "turret.ctl"}, {"parts.rlb", "turret.ndp"}}},
                  {"SHG", "INTO", {{"parts.rlb", "shield.ctl"}}},
                  {"BAD", "INTO", {{"parts.rlb", "bad.ctl"}}},
                  {"RND", "EXTO", {{"parts.rlb", "round.msh"}, {"parts.rlb", "round.ctl"}, {"parts.rlb", "round.ndp"}}},
                  {"BARE", "EXTO", {{"parts.rlb", "chassis.msh"}}},
                  {"FBASE", "FORT", {{"objects.rlb", "FMID"}}},
                  {"FMID", "EXTO", {{"objects.rlb", "FLOW"}}},
                  {"FLOW", "EXTO", {{"parts.rlb", "fort.ctl"}}},
              }));
        write("UNITS/Tank.def", tank());
    }

    // Chassis with the turret on node 1; under the turret an internal part in slot 5 (it has two
    // components), under the chassis the shield generator in slot 1 (the battery's place).
    static std::vector<std::uint8_t> tank() {
        // The tree is stored parent first, with each record's child count telling how many
        // subtrees follow. CHS takes TUR and SHG, and TUR takes BAD, so moving SHG ahead of BAD
        // would hang it under the turret instead.
        return halvore::test::write_unit_definition({
            {.name = "parts.rlb", .object = "CHS", .parent_node = 0, .class_ = 0, .children = 2},
            {.name = "parts.rlb", .object = "TUR", .parent_node = 1, .class_ = 1, .children = 1},
            {.name = "parts.rlb", .object = "BAD", .parent_node = 5, .class_ = 3},
            {.name = "parts.rlb", .object = "SHG", .parent_node = 1, .class_ = 3},
        });
    }

    void write(std::string_view name, const std::vector<std::uint8_t>& bytes) const { dir.write(name, bytes); }

    Assembly assembly() const {
        // The error is only asked for when the check fails, since the streamed part of a gtest
        // expectation is not evaluated on success.
        auto a = new_assembly(dir.path());
        EXPECT_TRUE(a) << a.error().report();
        return std::move(*a);
    }
};

}  // namespace halvore::world::test_fixture

/*
 * Takes the synthetic catalogue, gives five of its parts controllers with reference groups and one
 * of them control points as well. Parts are found by name and changed in place, and the result is
 * built once and shared, so the tests and the installed files draw on the same data.
 */
#include "tests/support/effects_install.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/synthetic_install.hpp"

namespace halvore::test {

namespace {

// Group references: no switch test, the kind, then four values.
CtlReferenceFixture reference(std::uint32_t kind, std::string member, std::int32_t p1 = 0, std::int32_t p2 = 0,
                              std::int32_t p3 = 0, std::int32_t p4 = 0) {
    // The cast keeps the bits, so -1 goes into the file as 0xFFFFFFFF.
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    // Braced initialisers run in order, so member.empty() is read before `member` is moved from;
    // an entry without a member gets no library either.
    return {.values = {0, 0, 0, kind, u(p1), u(p2), u(p3), u(p4), 0},
            .library = member.empty() ? "" : "effects.rlb",
            .member = std::move(member)};
}

// The controller with the given groups, slot 0 naming group 0.
std::vector<std::uint8_t> with_groups(ControllerFixture c, std::vector<std::vector<CtlReferenceFixture>> groups) {
    c.groups = std::move(groups);
    // Only slot 0 is set here; a caller that passes more groups must have pointed other slots at
    // them already.
    c.group_slots[0] = 0;
    return write_controller(c);
}

// The reference points into c.parts, so it holds only as long as that container is not resized. An
// unknown name throws instead of leaving a part silently without its effects.
PartFixture& part(SyntheticCatalogue& c, std::string_view name) {
    for (PartFixture& p : c.parts)
        if (p.name == name) return p;
    throw std::logic_error("no such part");
}

SyntheticCatalogue make_effects_catalogue() {
    SyntheticCatalogue c = synthetic_catalogue();
    // For kind 4 the first three parameters are mount points and the last is the effect's number.
    // The kind 14 entry places nothing: it refers back to the silent effect by number.
    part(c, "hero_torso").controller = with_groups(
        turret_controller_fixture(1, 2, 3, 0, 1),
        {{reference(4, "fx_engine", 2, 3, 0, kTurretSilentEffect), reference(4, "fx_smoke", 2, 3, 9, kTurretOffPointEffect),
          reference(4, "", 0, 1, 2, 9), reference(14, "", kTurretSilentEffect, 5),
          reference(4, "fx_missing", 0, 1, 2, kTurretMissingEffect)}});
    // The first parameter of kind 3 is a node, and -1 stands for none.
    part(c, "hero_legs").controller = with_groups(
        walker_controller_fixture(2, 6),
        {{reference(3, "fx_smoke", 2, 0, 0, kChassisEffect), reference(3, "fx_engine", -1, 0, 0, 9)}});

    PartFixture& pillar = part(c, "fort_tower");
    // Three points give the indices 0 to 2, which leaves index 7, used by the fx_muzzle entry
    // below, without a point.
    pillar.points = {{.name = "east", .a = {0, 0, 0}, .position = {2, 0, 4}, .direction = {1, 0, 0}},
                     {.name = "north", .a = {0, 0, 0}, .position = {0, 2, 4}, .direction = {0, 1, 0}},
                     {.name = "top", .a = {0, 1, 1}, .position = {0, 0, 1}, .direction = {0, 0, 1}}};
    ControllerFixture still = still_controller_fixture();
    // Slots 6 and 7 name the second and third group of the list below; a change in the order of
    // the groups must be followed here.
    still.group_slots[6] = 1;
    still.group_slots[7] = 2;
    pillar.controller = with_groups(
        still, {{reference(3, "fx_smoke", 1, 0, 0, kPillarNodeEffect), reference(4, "fx_engine", 0, 1, 2, kPillarPointsEffect),
                 reference(4, "fx_muzzle", 0, 1, 7, kPillarOffPointEffect), reference(10, "", kPillarNodeEffect, 7),
                 reference(10, "", kPillarPointsEffect, -2), reference(14, "", kPillarNodeEffect, 3)},
                {reference(19, "", kPillarNodeEffect)},
                {reference(18, "", kPillarNodeEffect)}});

    part(c, "e_tur_light").controller = with_groups(turret_controller_fixture(1, 2, 3, 0, 1),
                                                  {{reference(3, "fx_muzzle", 3, 0, 0, kTurretPartEffect)}});
    part(c, "e_gun_1l_laser").controller = with_groups(gun_controller_fixture(2, "round_laser", 40, 300),
                                                  {{reference(3, "fx_smoke", 2, 0, 0, 1)}});
    return c;
}

}  // namespace

const SyntheticCatalogue& effects_catalogue() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const SyntheticCatalogue catalogue = make_effects_catalogue();
    return catalogue;
}

std::filesystem::path make_effects_install(const std::filesystem::path& path) {
    return make_synthetic_install(path, effects_catalogue());
}

}  // namespace halvore::test

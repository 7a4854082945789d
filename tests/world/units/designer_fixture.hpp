#pragma once
// The rating install with a turret the designer's lists offer ("e_tur_main1", on the chassis'
// E_TUR_main mount) and a world whose player clan (1) has the rating tree: enough to open the
// designer, put a robot together, save it and load it back.
#include <string>
#include <vector>

#include "tests/support/objects_writer.hpp"
#include "tests/world/rating_fixture.hpp"
#include "world/bases/research.hpp"
#include "world/play/play.hpp"
#include "world/units/designer.hpp"

namespace halvore::world::test_fixture {

struct DesignerInstall {
    RatingInstall install;

    DesignerInstall() {
        const std::vector<std::pair<std::string, std::string>> turret{
            {"parts.rlb", "turret.msh"}, {"parts.rlb", "turret.ctl"}, {"parts.rlb", "turret.ndp"}};
        install.write("objects.rlb",
                      halvore::test::write_objects_library({
                          {"r_mk1", "EXTO",
                           {{"parts.rlb", "chassis.msh"}, {"parts.rlb", "chassis.ctl"}, {"parts.rlb", "chassis.ndp"},
                            {"other.res", "chas_walk.var"}}},
                          {"tur1", "EXTO", turret},
                          {"e_tur_main1", "EXTO", turret},
                          {"e_gun_3c", "EXTO", {{"parts.rlb", "gun.ctl"}}},
                          {"E_GUN_3L", "EXTO", {{"parts.rlb", "gun2.ctl"}}},
                          {"e_gun_2l", "EXTO", {{"parts.rlb", "gun2.ctl"}}},
                          {"e_gun_4x", "EXTO", {{"parts.rlb", "gun3.ctl"}}},
                          {"rnd", "EXTO", {{"parts.rlb", "round.ctl"}, {"parts.rlb", "round.ndp"}}},
                      }));
    }

    // The rating tree as a clan's record keeps it, the designer's turret beside tur1.
    static ClanTree clan_tree() {
        const ResearchTree view = rating_tree();
        ClanTree tree;
        tree.tree = view.items;
        for (std::size_t i = 0; i < view.part_ids.size(); ++i)
            tree.tree[view.part_items[i]].parts.push_back(view.part_ids[i]);
        tree.tree[1].parts.push_back("e_tur_main1");
        for (const formats::Item& item : tree.tree) tree.state.states.push_back(item.category);
        return tree;
    }

    Play play() const {
        Play p;
        p.assembly = install.assembly();
        p.research.trees = {std::nullopt, clan_tree()};
        p.player_clan = 1;
        return p;
    }
};

}  // namespace halvore::world::test_fixture

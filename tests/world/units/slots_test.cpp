#include "world/units/slots.hpp"

#include <gtest/gtest.h>

#include "tests/world/rating_fixture.hpp"

namespace halvore::world {
namespace {

using test_fixture::rated_design;
using test_fixture::RatingInstall;
using test_fixture::rating_tree;

struct Designer {
    RatingInstall install;
    Assembly assembly = install.assembly();
    DesignRater rater;
    Designer(bool full = false) { rater.tree = rating_tree(full); }
    std::vector<DesignSlot> slots(const std::optional<DesignNode>& root, std::uint8_t kind) {
        return slot_candidates(rater, assembly, root ? &*root : nullptr, kind);
    }
};

std::string describe(const DesignSlot& s) {
    return s.label + "|" + s.part.value_or("-") + "|" + std::to_string(s.host) + "|" + std::to_string(s.gun) + "|" +
           std::to_string(s.index) + "|" + std::to_string(s.kind);
}

std::vector<std::string> describe(const std::vector<DesignSlot>& slots) {
    std::vector<std::string> out;
    for (const DesignSlot& s : slots) out.push_back(describe(s));
    return out;
}

TEST(DesignerSlots, LabelsAndGunPrefixes) {
    EXPECT_TRUE(is_turret_mount_label("e_tur_"));
    EXPECT_FALSE(is_turret_mount_label("e_tur"));
    EXPECT_TRUE(is_gun_mount_label("central_"));
    EXPECT_TRUE(is_gun_mount_label("universal_2l"));
    EXPECT_FALSE(is_gun_mount_label("universal"));
    EXPECT_TRUE(is_armour_label("i_arm_x"));
    EXPECT_FALSE(is_internal_label("i_arm_"));
    EXPECT_TRUE(is_internal_label("i_ar"));

    using V = std::vector<std::string>;
    EXPECT_EQ(gun_slot_prefixes("central_3r"), (V{"e_gun_3c", "e_gun_3l"}));
    EXPECT_EQ(gun_slot_prefixes("universal_2l"), (V{"e_gun_2l"}));
    EXPECT_EQ(gun_slot_prefixes("r"), V{});
    EXPECT_EQ(gun_slot_prefixes(""), V{});
    EXPECT_EQ(gun_slot_prefixes("xr"), (V{"e_gun_xc", "e_gun_xl"}));
}

TEST(DesignerSlots, CandidatesOfEveryKind) {
    Designer d;
    using V = std::vector<std::string>;
    EXPECT_EQ(describe(d.slots(std::nullopt, kChassisSlot)), V{"|-|0|0|-1|0"});
    EXPECT_TRUE(d.slots(std::nullopt, kTurretSlot).empty());

    const std::optional<DesignNode> root = rated_design();
    EXPECT_EQ(describe(d.slots(root, kChassisSlot)), V{"|r_mk1|0|0|-1|0"});
    EXPECT_EQ(describe(d.slots(root, kTurretSlot)), V{"e_tur_main|tur1|0|0|1|1"});
    EXPECT_EQ(describe(d.slots(root, kGunSlot)), (V{"central_3r|e_gun_3c|1|0|0|2", "universal_2l|-|1|0|1|2"}));
    // The sensor's empty label and the battery's "i_brn_" label offer no place.
    EXPECT_EQ(describe(d.slots(root, kArmourSlot)), V{"i_arm_front|-|0|0|1|3"});
    EXPECT_EQ(describe(d.slots(root, kInternalSlot)), (V{"i_eng_1|-|0|0|0|4", "i_shg_1|-|1|0|1|4"}));
    EXPECT_EQ(describe(d.slots(root, kGunInternalSlot)), V{"i_amm_1|-|2|0|0|5"});
    EXPECT_EQ(describe(d.slots(root, 9)), V{"|r_mk1|0|0|-1|9"});

    std::optional<DesignNode> bare = DesignNode{"r_mk1", {{"tur9", {}, 4, 3}}, -1, 0};
    EXPECT_EQ(describe(d.slots(bare, kTurretSlot)), V{"e_tur_main|-|0|0|1|1"});
    EXPECT_TRUE(d.slots(bare, kGunSlot).empty());
    EXPECT_TRUE(d.slots(bare, kGunInternalSlot).empty());
}

TEST(DesignerSlots, PartIdsForASlot) {
    Designer d;
    using V = std::vector<std::string>;
    const DesignSlot chassis{"", std::nullopt, 0, 0, -1, kChassisSlot};
    d.rater.chassis_sizes = 2;
    EXPECT_EQ(slot_part_ids(d.rater, chassis), (V{"R_TK1", "r_lk2"}));
    d.rater.chassis_sizes = 7;
    EXPECT_EQ(slot_part_ids(d.rater, chassis), (V{"R_TK1", "r_lk2", "r_mk1", "r_bk9"}));
    d.rater.chassis_sizes = 0;
    EXPECT_EQ(slot_part_ids(d.rater, chassis), V{});

    // e_gun_3c is not buildable and e_gun_3l_locked not researched; the ids come as listed.
    const DesignSlot mount{"central_3r", std::nullopt, 1, 0, 0, kGunSlot};
    EXPECT_EQ(slot_part_ids(d.rater, mount), V{"E_GUN_3L"});
    EXPECT_EQ(slot_part_ids(Designer(true).rater, mount), (V{"e_gun_3c", "E_GUN_3L", "e_gun_3l_locked"}));
    EXPECT_EQ(slot_part_ids(d.rater, DesignSlot{"universal_2l", {}, 1, 0, 1, kGunSlot}), V{"e_gun_2l"});
    EXPECT_EQ(slot_part_ids(d.rater, DesignSlot{"x", {}, 1, 0, 1, kGunSlot}), V{});
    EXPECT_EQ(slot_part_ids(d.rater, DesignSlot{"i_eng_1", {}, 0, 0, 0, kInternalSlot}), V{"i_eng_1_df"});

    formats::ResearchTable many;
    many.items = {test_fixture::tree_item("any", 0)};
    for (int i = 0; i < 70; ++i) {
        many.part_ids.push_back("r_t" + std::to_string(i));
        many.part_items.push_back(0);
    }
    DesignRater big;
    big.tree = collect_tree_items(many, true);
    const auto ids = slot_part_ids(big, chassis);
    ASSERT_EQ(ids.size(), kMaxSlotParts);
    EXPECT_EQ(ids.back(), "r_t63");
}

TEST(DesignerSlots, MountListsFromComponentNames) {
    using V = std::vector<std::string>;
    const V chassis_parts{"E_TUR_Main", "e_tur", "i_eng_1", "e_tur_2"};
    const DesignNode fitted{"r_mk1", {{"x", {}, 0, kInternalNode}, {"Tur1", {}, 0, kTurretNode}, {"tur2", {}, 3, kTurretNode}}, -1, 0};
    const DesignNode bare{"r_mk1", {{"x", {}, 0, kInternalNode}}, -1, 0};
    // The turret's gun of slot 2, an internal part in slot 0 and a gun of slot 5 that no mount has.
    const DesignNode turret{"tur1", {{"x", {}, 0, kInternalNode}, {"g2", {}, 2, kGunNode}, {"g5", {}, 5, kGunNode}}, 1, 1};
    const V turret_parts{"Central_3r", "other", "UNIVERSAL_2l", "central", "universal_"};
    struct Case {
        const char* name;
        std::vector<DesignSlot> rows;
        V want;
    };
    const std::vector<Case> cases{
        {"turret mounts show the first turret", collect_turret_mounts(fitted, chassis_parts),
         V{"e_tur_main|Tur1|0|0|0|1", "e_tur_2|Tur1|0|0|3|1"}},
        {"turret mounts of a chassis without one", collect_turret_mounts(bare, chassis_parts),
         V{"e_tur_main|-|0|0|0|1", "e_tur_2|-|0|0|3|1"}},
        {"gun mounts show the gun of their index", collect_gun_mounts(turret, turret_parts),
         V{"central_3r|-|1|0|0|2", "universal_2l|g2|1|0|2|2", "universal_|-|1|0|4|2"}},
        {"no components", collect_gun_mounts(turret, {}), V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.rows), c.want);
    }
}

TEST(DesignerSlots, SlotPartNamesByPrefixResearchAndLimit) {
    using V = std::vector<std::string>;
    formats::ResearchTable table;
    table.items = {test_fixture::tree_item("open", 0x06), test_fixture::tree_item("researched", 0x02),
                   test_fixture::tree_item("buildable", 0x04), test_fixture::tree_item("all", 0xFF)};
    table.part_ids = {"R_T1", "r_t2", "r_t3", "r_l1", "e_gun_1c", "R_T4", "r_t5"};
    table.part_items = {0, 1, 2, 0, 3, 3, 9};  // r_t5 names no item
    const ResearchTree clan = collect_tree_items(table, false), full = collect_tree_items(table, true);
    struct Case {
        const char* name;
        const ResearchTree* tree;
        V prefixes;
        std::size_t limit;
        V want;
    };
    const std::vector<Case> cases{
        {"both state bits, any case", &clan, {"R_t"}, 64, V{"R_T1", "R_T4"}},
        {"the full tree takes every item", &full, {"r_t"}, 64, V{"R_T1", "r_t2", "r_t3", "R_T4"}},
        {"two prefixes keep the list's order", &clan, {"e_gun_", "r_l"}, 64, V{"r_l1", "e_gun_1c"}},
        {"an empty prefix takes every name", &clan, {""}, 64, V{"R_T1", "r_l1", "e_gun_1c", "R_T4"}},
        {"the limit", &full, {""}, 2, V{"R_T1", "r_t2"}},
        {"no prefixes", &full, {}, 64, V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_slot_part_names(c.tree->part_ids, c.prefixes, *c.tree, c.limit), c.want);
    }
}

TEST(DesignerSlots, FittingAndEmptyingParts) {
    Designer d;
    std::optional<DesignNode> root;
    EXPECT_FALSE(apply_design_slot(d.rater, d.assembly, root, {"e_tur_main", {}, 0, 0, 1, kTurretSlot}, "tur1"));
    EXPECT_FALSE(remove_slot_parts(root, {"", {}, 0, 0, -1, kChassisSlot}));

    // A new chassis comes with the available default of its engine place, not of its armour place.
    ASSERT_TRUE(apply_design_slot(d.rater, d.assembly, root, {"", {}, 0, 0, -1, kChassisSlot}, "r_mk1"));
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0].name, "i_eng_1_df");
    EXPECT_EQ(root->children[0].slot, 0);
    EXPECT_EQ(root->children[0].kind, kInternalNode);

    EXPECT_FALSE(set_gun(d.rater, d.assembly, *root, "e_gun_3c", 0));  // no turret yet
    EXPECT_TRUE(apply_design_slot(d.rater, d.assembly, root, {"e_tur_main", {}, 0, 0, 1, kTurretSlot}, "tur1"));
    EXPECT_FALSE(set_turret(d.rater, d.assembly, *root, "tur2"));  // the chassis has one
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[1].slot, 1);  // the mount label's position

    const DesignSlot mount{"central_3r", {}, 1, 0, 0, kGunSlot};
    EXPECT_TRUE(apply_design_slot(d.rater, d.assembly, root, mount, "e_gun_3c"));
    EXPECT_FALSE(apply_design_slot(d.rater, d.assembly, root, mount, "e_gun_3l"));
    const DesignNode& gun = root->children[1].children.at(0);
    ASSERT_EQ(gun.children.size(), 1u);  // its ammunition place's default, as a gun's internal part
    EXPECT_EQ(gun.children[0].name, "i_amm_1_df");
    EXPECT_EQ(gun.children[0].kind, kGunInternalNode);

    // Armour in place 0 replaces the engine default; a turret with slot 0 would stay.
    root->children[1].slot = 0;
    EXPECT_TRUE(apply_design_slot(d.rater, d.assembly, root, {"i_arm_front", {}, 0, 0, 0, kArmourSlot}, "plate"));
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0].name, "tur1");
    EXPECT_EQ(root->children[1].name, "plate");
    EXPECT_EQ(root->children[1].kind, kArmourNode);
    EXPECT_TRUE(apply_design_slot(d.rater, d.assembly, root, {"i_amm_1", {}, 2, 0, 0, kGunInternalSlot}, "ammo"));
    EXPECT_EQ(root->children[0].children[0].children.at(0).name, "ammo");
    EXPECT_FALSE(apply_design_slot(d.rater, d.assembly, root, {"i_amm_1", {}, 2, 5, 0, kGunInternalSlot}, "ammo"));

    EXPECT_TRUE(remove_slot_parts(root, mount));
    EXPECT_FALSE(remove_slot_parts(root, mount));
    EXPECT_FALSE(remove_slot_parts(root, {"i_arm_front", {}, 0, 0, 0, kArmourSlot}));
    EXPECT_TRUE(remove_slot_parts(root, {"e_tur_main", {}, 0, 0, 1, kTurretSlot}));
    EXPECT_EQ(root->children.size(), 1u);

    // A new chassis drops everything of the old design.
    ASSERT_TRUE(apply_design_slot(d.rater, d.assembly, root, {"", {}, 0, 0, -1, kChassisSlot}, "tur1"));
    EXPECT_TRUE(root->children.empty());  // the turret's places have no available defaults
    EXPECT_TRUE(remove_slot_parts(root, {"", {}, 0, 0, -1, kChassisSlot}));
    EXPECT_FALSE(root);
}

}  // namespace
}  // namespace halvore::world

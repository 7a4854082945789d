#pragma once
// The robot designer's model of where parts go: the slots of one kind that a design offers, the
// part names a clan may put into a slot, putting a part into a slot (with the default internal
// parts it comes with) and emptying one. Mount places come from the mesh labels of the chassis
// and the turret, internal places from the labels of a part's controller components; every name
// is compared lower-cased. Nothing fails: what is missing gives an empty list or false.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

// Slot kinds.
inline constexpr std::uint8_t kChassisSlot = 0;
inline constexpr std::uint8_t kTurretSlot = 1;
inline constexpr std::uint8_t kGunSlot = 2;
inline constexpr std::uint8_t kArmourSlot = 3;
inline constexpr std::uint8_t kInternalSlot = 4;
inline constexpr std::uint8_t kGunInternalSlot = 5;

// Node kinds of a design tree.
inline constexpr std::int32_t kChassisNode = 0;
inline constexpr std::int32_t kTurretNode = 1;
inline constexpr std::int32_t kArmourNode = 2;
inline constexpr std::int32_t kInternalNode = 3;
inline constexpr std::int32_t kGunNode = 4;
inline constexpr std::int32_t kGunInternalNode = 5;

// The most part names one slot lists.
inline constexpr std::size_t kMaxSlotParts = 64;

struct DesignSlot {
    std::string label;                // lower-cased; empty for chassis slots
    std::optional<std::string> part;  // the part now in the slot
    std::int32_t host = 0;            // 0 the chassis, 1 the turret, 2 a gun
    std::uint32_t gun = 0;            // with host 2: the gun's slot on the turret
    std::int32_t index = -1;          // the label or component index
    std::uint8_t kind = 0;
};

bool is_turret_mount_label(std::string_view label);
bool is_gun_mount_label(std::string_view label);
bool is_armour_label(std::string_view label);
bool is_internal_label(std::string_view label);
std::vector<std::string> gun_slot_prefixes(std::string_view label);

// The slot lists of kinds 1, 2 and 5. Turret mounts: the components (the chassis's mesh labels) that
// begin "e_tur_", each showing the chassis's first turret. Gun mounts: the turret's components that
// begin "central_" or "universal_", each showing the gun whose slot is that component's index.
// Child part rows: the places of each gun on the chassis's first turret, in child order. Labels are
// compared and kept lower-cased.
std::vector<DesignSlot> collect_turret_mounts(const DesignNode& chassis, std::span<const std::string> components);
std::vector<DesignSlot> collect_gun_mounts(const DesignNode& turret, std::span<const std::string> components);
std::vector<DesignSlot> collect_child_part_rows(DesignRater& rater, Assembly& assembly, const DesignNode& chassis);

std::vector<DesignSlot> slot_candidates(DesignRater& rater, Assembly& assembly, const DesignNode* root,
                                        std::uint8_t kind);
std::vector<std::string> slot_part_ids(const DesignRater& rater, const DesignSlot& slot);
// The names, unchanged and in order, that begin with one of the prefixes (ASCII case ignored; an
// empty prefix takes every name) and whose research item the clan may build (any item with the
// full tree); at most `limit` of them.
std::vector<std::string> collect_slot_part_names(std::span<const std::string> names,
                                                 std::span<const std::string> prefixes, const ResearchTree& tree,
                                                 std::size_t limit);
bool apply_design_slot(DesignRater& rater, Assembly& assembly, std::optional<DesignNode>& root, const DesignSlot& slot,
                       std::string_view part);
bool remove_slot_parts(std::optional<DesignNode>& root, const DesignSlot& slot);
std::vector<DesignNode> default_subparts(DesignRater& rater, Assembly& assembly, std::string_view part);
bool set_turret(DesignRater& rater, Assembly& assembly, DesignNode& root, std::string_view turret);
bool set_gun(DesignRater& rater, Assembly& assembly, DesignNode& root, std::string_view gun, std::int32_t mount);

}  // namespace halvore::world

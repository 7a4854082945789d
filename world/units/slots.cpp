/*
 * Derives the places of a robot design from the labels of its parts, finds the parts that fit a
 * place and edits the design tree. The tree has the chassis as root, a turret below it and guns
 * below the turret, with armour and internal parts hanging from their hosts. slot_candidates
 * produces DesignSlot rows, slot_part_ids names the parts for one row, and apply_design_slot or
 * remove_slot_parts carries the row back into the tree. The link between them is the slot number,
 * a label's position in its part's full label list, so skipping a label must not renumber the
 * others.
 */
#include "world/units/slots.hpp"

#include <algorithm>
#include <array>

#include "platform/text.hpp"

namespace halvore::world {
namespace {

// The index is the position among all the components, not among the labels kept: from "",
// "i_brn_a", "i_arm_f" comes a single label with index 2.
struct Label {
    std::int32_t index = 0;
    std::string text;  // lower-cased
};

// The part's controller components that mark places: empty labels and "i_brn_" ones never do,
// though they keep their place in the count.
std::vector<Label> component_labels(DesignRater& rater, Assembly& assembly, std::string_view part) {
    std::vector<Label> out;
    const PartEntry& entry = part_entry(rater, assembly, part);
    // A part without a controller has no inner places at all.
    if (!entry.controller) return out;
    const auto& components = entry.controller->components;
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string label = platform::ascii_lower(components[i].label);
        if (label.empty() || label.starts_with("i_brn_")) continue;
        out.push_back({static_cast<std::int32_t>(i), std::move(label)});
    }
    return out;
}

// Empty labels stay in, because set_turret stores a position in this list as the slot number.
std::vector<std::string> mesh_labels(DesignRater& rater, Assembly& assembly, std::string_view part) {
    std::vector<std::string> out;
    for (const std::string& label : part_entry(rater, assembly, part).labels) out.push_back(platform::ascii_lower(label));
    return out;
}

// Mounts are numbered by the mesh labels and inner parts by the controller components, so a turret
// and an internal part of one chassis can both have slot 2. The kind is what tells them apart.
bool is_mount_kind(std::int32_t kind) { return kind == kTurretNode || kind == kGunNode; }

// A template so that the same search gives a const pointer to the listing code and a mutable one
// to the editing code.
template <class Node>
Node* first_child(Node& node, std::int32_t kind) {
    for (auto& child : node.children)
        if (child.kind == kind) return &child;
    return nullptr;
}

const DesignNode* gun_at(const DesignNode& turret, std::int64_t slot) {
    for (const DesignNode& child : turret.children)
        if (child.kind == kGunNode && child.slot == slot) return &child;
    return nullptr;
}

// The internal part in the host's place `index`.
std::optional<std::string> internal_part(const DesignNode& host, std::int32_t index) {
    for (const DesignNode& child : host.children)
        if (child.slot == index && !is_mount_kind(child.kind)) return child.name;
    return std::nullopt;
}

// Appends one row per label of the host, filled with the part already there, if any. A null `fits`
// lets all labels through.
void internal_slots(DesignRater& rater, Assembly& assembly, const DesignNode& host, std::int32_t host_code,
                    std::uint32_t gun, std::uint8_t kind, bool (*fits)(std::string_view), std::vector<DesignSlot>& out) {
    for (Label& label : component_labels(rater, assembly, host.name)) {
        if (fits && !fits(label.text)) continue;
        out.push_back({std::move(label.text), internal_part(host, label.index), host_code, gun, label.index, kind});
    }
}

}  // namespace

// These tests expect lower-cased text, which their callers supply.
bool is_turret_mount_label(std::string_view label) { return label.starts_with("e_tur_"); }
bool is_gun_mount_label(std::string_view label) {
    return label.starts_with("central_") || label.starts_with("universal_");
}
bool is_armour_label(std::string_view label) { return label.starts_with("i_arm_"); }
// Whatever is not armour counts as internal, which works because component_labels has already
// dropped the labels that mark no place.
bool is_internal_label(std::string_view label) { return !is_armour_label(label); }

// The last two letters of a mount's label choose the guns. A label ending in "hc" gives
// "e_gun_hc", while one ending in "hr" gives "e_gun_hc" and "e_gun_hl", so an 'r' mount takes guns
// of both endings. A label shorter than two bytes gives no prefix, and then no part fits.
std::vector<std::string> gun_slot_prefixes(std::string_view label) {
    const std::size_t n = label.size();
    if (n < 2) return {};
    if (label[n - 1] == 'r') {
        const std::string stem = std::string("e_gun_") + label[n - 2];
        return {stem + 'c', stem + 'l'};
    }
    return {std::string("e_gun_") + std::string(label.substr(n - 2))};
}

std::vector<DesignSlot> collect_turret_mounts(const DesignNode& chassis, std::span<const std::string> components) {
    std::vector<DesignSlot> out;
    const DesignNode* turret = first_child(chassis, kTurretNode);
    // The design holds one turret, so its name is shown on each turret mount, whichever slot
    // number the node has.
    const std::optional<std::string> part = turret ? std::optional(turret->name) : std::nullopt;
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string label = platform::ascii_lower(components[i]);
        if (is_turret_mount_label(label))
            out.push_back({std::move(label), part, 0, 0, static_cast<std::int32_t>(i), kTurretSlot});
    }
    return out;
}

std::vector<DesignSlot> collect_gun_mounts(const DesignNode& turret, std::span<const std::string> components) {
    std::vector<DesignSlot> out;
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string label = platform::ascii_lower(components[i]);
        if (!is_gun_mount_label(label)) continue;
        // Unlike the turret, a gun is shown only on the mount whose position equals its slot.
        const DesignNode* gun = gun_at(turret, static_cast<std::int64_t>(i));
        out.push_back({std::move(label), gun ? std::optional(gun->name) : std::nullopt, 1, 0,
                       static_cast<std::int32_t>(i), kGunSlot});
    }
    return out;
}

std::vector<DesignSlot> collect_child_part_rows(DesignRater& rater, Assembly& assembly, const DesignNode& chassis) {
    std::vector<DesignSlot> out;
    const DesignNode* turret = first_child(chassis, kTurretNode);
    if (!turret) return out;
    // Each row carries host code 2 and the gun's mount number, which apply_design_slot needs to
    // find the same gun again. The filter is null, so armour labels on a gun are listed too.
    for (const DesignNode& gun : turret->children)
        if (gun.kind == kGunNode)
            internal_slots(rater, assembly, gun, 2, static_cast<std::uint32_t>(gun.slot), kGunInternalSlot, nullptr, out);
    return out;
}

std::vector<DesignSlot> slot_candidates(DesignRater& rater, Assembly& assembly, const DesignNode* root,
                                        std::uint8_t kind) {
    std::vector<DesignSlot> out;
    // Without a chassis the only thing to offer is the chassis row itself; its index of -1 says
    // that it sits in no host.
    if (!root) {
        if (kind == kChassisSlot) out.push_back({"", std::nullopt, 0, 0, -1, kChassisSlot});
        return out;
    }
    const DesignNode* turret = first_child(*root, kTurretNode);
    switch (kind) {
    case kTurretSlot: return collect_turret_mounts(*root, part_entry(rater, assembly, root->name).labels);
    case kGunSlot:
        if (!turret) return out;
        return collect_gun_mounts(*turret, part_entry(rater, assembly, turret->name).labels);
    case kArmourSlot: internal_slots(rater, assembly, *root, 0, 0, kind, is_armour_label, out); return out;
    case kInternalSlot:
        // Chassis rows come first with host code 0, then the turret's with 1. The two parts number
        // their labels separately, so the host code is needed beside the index.
        internal_slots(rater, assembly, *root, 0, 0, kind, is_internal_label, out);
        if (turret) internal_slots(rater, assembly, *turret, 1, 0, kind, is_internal_label, out);
        return out;
    case kGunInternalSlot: return collect_child_part_rows(rater, assembly, *root);
    default: out.push_back({"", root->name, 0, 0, -1, kind}); return out;
    }
}

std::vector<std::string> slot_part_ids(const DesignRater& rater, const DesignSlot& slot) {
    std::vector<std::string> prefixes;
    if (slot.kind == kChassisSlot) {
        constexpr std::array<std::string_view, 4> sizes{"r_t", "r_l", "r_m", "r_b"};
        // The rating is clamped to the table: 3 gives "r_t", "r_l" and "r_m", and anything above 4
        // gives the four prefixes.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(rater.chassis_sizes, sizes.size()));
        for (std::size_t i = 0; i < n; ++i) prefixes.emplace_back(sizes[i]);
    } else if (slot.kind == kGunSlot) {
        prefixes = gun_slot_prefixes(slot.label);
    } else {
        // The label itself is the prefix here. An empty one would match every name, so rows of
        // these kinds must come with a label, as the collectors ensure.
        prefixes.push_back(slot.label);
    }
    return collect_slot_part_names(rater.tree.part_ids, prefixes, rater.tree, kMaxSlotParts);
}

std::vector<std::string> collect_slot_part_names(std::span<const std::string> names,
                                                 std::span<const std::string> prefixes, const ResearchTree& tree,
                                                 std::size_t limit) {
    std::vector<std::string> lowered;
    lowered.reserve(prefixes.size());
    for (const std::string& p : prefixes) lowered.push_back(platform::ascii_lower(p));
    std::vector<std::string> out;
    for (const std::string& name : names) {
        // Tested before each name, so the limit counts accepted parts and not names looked at; a
        // limit of 0 gives an empty list.
        if (out.size() >= limit) break;
        const std::string lower = platform::ascii_lower(name);
        const bool named = std::any_of(lowered.begin(), lowered.end(),
                                       [&](const std::string& p) { return lower.starts_with(p); });
        if (!named) continue;
        // A fitting name is not enough: it must also be an item of the research tree and be
        // available there. The name is returned in its original spelling.
        const formats::Item* item = find_tree_item(tree, name);
        if (item && item_available(tree, *item)) out.push_back(name);
    }
    return out;
}

std::vector<DesignNode> default_subparts(DesignRater& rater, Assembly& assembly, std::string_view part) {
    std::vector<DesignNode> out;
    const bool under_gun = platform::ascii_lower(part).starts_with("e_gun_");
    for (const Label& label : component_labels(rater, assembly, part)) {
        // A label without a default variant is passed over, which leaves its place empty.
        auto name = df_variant(rater.tree, label.text);
        if (!name) continue;
        // The armour test comes first, so an armour label gives an armour node even under a gun.
        const std::int32_t kind = is_armour_label(label.text) ? kArmourNode : under_gun ? kGunInternalNode : kInternalNode;
        out.push_back({std::move(*name), {}, label.index, kind});
    }
    return out;
}

bool set_turret(DesignRater& rater, Assembly& assembly, DesignNode& root, std::string_view turret) {
    const std::vector<std::string> labels = mesh_labels(rater, assembly, root.name);
    const auto mount = std::find_if(labels.begin(), labels.end(), [](const std::string& l) { return is_turret_mount_label(l); });
    // A second turret is refused, not swapped in, so the old one has to be removed first.
    if (mount == labels.end() || first_child(root, kTurretNode)) return false;
    // The turret goes on the first turret mount whatever row was chosen: with labels "body",
    // "e_tur_a", "e_tur_b" its slot is 1.
    root.children.push_back({std::string(turret), default_subparts(rater, assembly, turret),
                             static_cast<std::int32_t>(mount - labels.begin()), kTurretNode});
    return true;
}

bool set_gun(DesignRater& rater, Assembly& assembly, DesignNode& root, std::string_view gun, std::int32_t mount) {
    DesignNode* turret = first_child(root, kTurretNode);
    // An occupied mount is refused as well; changing a gun means calling remove_slot_parts before
    // this.
    if (!turret || gun_at(*turret, mount)) return false;
    turret->children.push_back({std::string(gun), default_subparts(rater, assembly, gun), mount, kGunNode});
    return true;
}

bool apply_design_slot(DesignRater& rater, Assembly& assembly, std::optional<DesignNode>& root, const DesignSlot& slot,
                       std::string_view part) {
    if (slot.kind == kChassisSlot) {
        // A new chassis replaces the whole tree, so the turret, the guns and their parts go with
        // the old one.
        root = DesignNode{std::string(part), default_subparts(rater, assembly, part), -1, kChassisNode};
        return true;
    }
    if (!root) return false;
    if (slot.kind == kTurretSlot) return set_turret(rater, assembly, *root, part);
    if (slot.kind == kGunSlot) return set_gun(rater, assembly, *root, part, slot.index);

    DesignNode* host = nullptr;
    // Host 0 is the chassis, 1 the turret, and any other code the gun on mount slot.gun. If that
    // host is not in the tree, nothing is changed.
    if (slot.host == 0) host = &*root;
    else if (DesignNode* turret = first_child(*root, kTurretNode); turret && slot.host == 1) host = turret;
    else if (turret)
        for (DesignNode& child : turret->children)
            if (child.kind == kGunNode && static_cast<std::uint32_t>(child.slot) == slot.gun) {
                host = &child;
                break;
            }
    if (!host) return false;
    // Inner parts, unlike turrets and guns, are replaced in place. Mount kinds are spared because
    // their numbers come from another list: putting an internal part in place 2 must not delete a
    // turret whose slot is 2.
    std::erase_if(host->children, [&](const DesignNode& n) { return n.slot == slot.index && !is_mount_kind(n.kind); });
    const std::int32_t kind = slot.kind == kArmourSlot ? kArmourNode : slot.kind == kGunInternalSlot ? kGunInternalNode : kInternalNode;
    host->children.push_back({std::string(part), {}, slot.index, kind});
    return true;
}

bool remove_slot_parts(std::optional<DesignNode>& root, const DesignSlot& slot) {
    if (!root) return false;
    switch (slot.kind) {
    case kChassisSlot: root.reset(); return true;
    // The guns are children of the turret node, so they leave with it. The result tells whether
    // there was a turret to remove.
    case kTurretSlot: return std::erase_if(root->children, [](const DesignNode& n) { return n.kind == kTurretNode; }) > 0;
    case kGunSlot: {
        DesignNode* turret = first_child(*root, kTurretNode);
        if (!turret) return false;
        return std::erase_if(turret->children,
                             [&](const DesignNode& n) { return n.kind == kGunNode && n.slot == slot.index; }) > 0;
    }
    // Armour and internal parts are not removed here; apply_design_slot can only put another part
    // in their place.
    default: return false;
    }
}

}  // namespace halvore::world

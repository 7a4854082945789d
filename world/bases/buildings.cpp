/*
 * Turns mission objects and part definitions into the records that play works on: a building's
 * doors, pod and self-running devices, and the effects of its parts. Both builders read a part's
 * controller through building_part_controller and sort its components or references by kind. The
 * remaining functions answer questions about those records, such as where buildings stand and
 * which nodes an open door uncovers, or draw the next jitter value. Effects are known by a key
 * that joins part and number, and starts and timers must use the same key to meet their effect.
 */
#include "world/bases/buildings.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/math.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

namespace {

sim::Item make_device(const formats::Controller& c, std::size_t index) {
    return sim::new_device_state(index, c.components[index], c.channels);
}

// The devices that run by themselves: every component with channels but the doors and the first
// pod component; running components start at once.
std::vector<std::pair<std::size_t, sim::Item>> running_devices(const formats::Controller& c) {
    std::vector<std::pair<std::size_t, sim::Item>> out;
    // The first pod is passed over by the same rule that build_parts_from_design uses to pick the
    // building's pod, so the two must change together or a component would be held twice or lost.
    // Later pod components count as ordinary devices.
    bool pod_seen = false;
    for (std::size_t i = 0; i < c.components.size(); ++i) {
        const formats::Component& component = c.components[i];
        if (component.type_id == kDoorComponent) continue;
        if (component.type_id == kPodComponent && !pod_seen) {
            pod_seen = true;
            continue;
        }
        if (component.entries.empty()) continue;
        sim::Item item = make_device(c, i);
        if (component.type_id == kRunningComponent) item.state = 1;
        out.emplace_back(i, std::move(item));
    }
    return out;
}

// Reference kinds of group slot 0 that make a part's effect record.
constexpr std::uint32_t kNodeEffect = 3;
constexpr std::uint32_t kPointsEffect = 4;
// These two make no effect themselves: a start is added to the list of starts, and a timer is tied
// to an effect of the same group.
constexpr std::uint32_t kEffectStart = 10;
constexpr std::uint32_t kEffectTimer = 14;

// The reference's four values after its kind.
std::int32_t reference_value(const formats::Reference& r, std::size_t k) {
    // The kind sits in values[3], so k runs from 0 to 3.
    return static_cast<std::int32_t>(r.values[4 + k]);
}

// The number of effect x on part p, in the bits the owners of its running effects carry.
std::int32_t part_key(std::uint64_t p, std::int32_t x) {
    // Part 2 with effect 5 gives 0x00020005, or 131077. Keys stay distinct while both numbers lie
    // in 0 to 65535; an x of -1 sets every bit and gives -1 on any part.
    return std::bit_cast<std::int32_t>((static_cast<std::uint32_t>(p) << 16) | std::bit_cast<std::uint32_t>(x));
}

bool has_component(const formats::Controller& c, std::int32_t type_id) {
    return std::any_of(c.components.begin(), c.components.end(),
                       [&](const formats::Component& k) { return k.type_id == type_id; });
}

bool has_camera_or_gun(const formats::Controller& c) { return has_component(c, 1) || has_component(c, 2); }

}  // namespace

std::shared_ptr<const formats::Controller> building_part_controller(Assembly& assembly, std::string_view part) {
    auto controller = part_controller(assembly, part);
    return controller ? *controller : nullptr;
}

// Only one part becomes the building: the first row whose controller has a door, a pod or a
// running device. Rows before it are passed over, and none is returned when no row qualifies or
// the object is not a building.
std::optional<Building> build_parts_from_design(Assembly& assembly, const formats::MissionData& mission,
                                                std::size_t object, std::uint64_t target) {
    if (object >= mission.objects.size() || mission.objects[object].kind != kBuildingKind) return std::nullopt;
    const formats::MissionObject& o = mission.objects[object];
    const auto shared_rows = shared_parts(assembly, kBuildingKind, o.type_name);
    const std::vector<PartRow>& rows = *shared_rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto controller = building_part_controller(assembly, rows[i].name);
        if (!controller) continue;
        const formats::Controller& c = *controller;
        Building b;
        bool pod_seen = false;
        for (std::size_t k = 0; k < c.components.size(); ++k) {
            const formats::Component& component = c.components[k];
            if (component.type_id == kDoorComponent) {
                Door door;
                door.item = make_device(c, k);
                // Doors and the pod start at state 0, whatever make_device gave them.
                door.item.state = 0;
                std::vector<std::int32_t> channel_nodes;
                for (const auto& channel : door.item.channels) channel_nodes.push_back(channel.node);
                // These nodes are what building_node_open compares against later.
                for (const std::size_t node : collect_valid_indices(channel_nodes))
                    door.nodes.push_back(static_cast<std::uint32_t>(node));
                b.doors.push_back(std::move(door));
            } else if (component.type_id == kPodComponent && !pod_seen) {
                pod_seen = true;
                Pod pod;
                pod.item = make_device(c, k);
                pod.item.state = 0;
                const auto node = std::find_if(pod.item.channels.begin(), pod.item.channels.end(),
                                               [](const formats::Channel& ch) { return ch.node >= 0; });
                // The first channel with a real node decides. Channel nodes -1, 4, 7 give 4; if
                // all are negative the component's own node is used, and a negative one becomes 0.
                pod.node = node != pod.item.channels.end() ? static_cast<std::uint32_t>(node->node)
                                                           : static_cast<std::uint32_t>(std::max(component.node, 0));
                b.pod = std::move(pod);
            }
        }
        for (auto& [index, item] : running_devices(c)) b.running.push_back(std::move(item));
        if (b.doors.empty() && !b.pod && b.running.empty()) continue;

        b.target = target;
        b.part = i;
        b.controller = controller;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Direct children of the chosen part only. The sign is tested first because a parent
            // of -1 would turn into a huge index in the cast.
            if (rows[k].parent < 0 || static_cast<std::size_t>(rows[k].parent) != i) continue;
            const auto child = building_part_controller(assembly, rows[k].name);
            // Children with a component of type 1 or 2 are left out here, as are the doors and
            // first pod of those that remain, since running_devices skips them.
            if (!child || has_camera_or_gun(*child)) continue;
            Fitted fitted{{}, k};
            for (auto& [index, item] : running_devices(*child)) {
                // A negative node means that the device is tied to no node, which is kept as none
                // rather than as node 0.
                const std::int32_t node = child->components[index].node;
                fitted.devices.push_back({std::move(item), node >= 0 ? std::optional(node) : std::nullopt});
            }
            if (!fitted.devices.empty()) b.fitted.push_back(std::move(fitted));
        }
        // A turn about the z axis, with the yaw in radians. A quaternion holds half the angle: a
        // yaw of pi/2 gives about 0.7071 for both the first and the last value.
        const double half = static_cast<double>(o.yaw) / 2.0;
        b.place = formats::Pose{glm::dvec3(o.position), formats::Quat{platform::math::cos(half), 0.0, 0.0, platform::math::sin(half)}};
        b.mount = rows[i].pose;
        b.scale = formats::object_scale(o);
        return b;
    }
    return std::nullopt;
}

std::optional<BuildingEffects> part_building_effects(Assembly& assembly, std::uint64_t target, std::uint64_t part,
                                                     const PartRow& row) {
    const auto controller = building_part_controller(assembly, row.name);
    if (!controller) return std::nullopt;
    const formats::Controller& c = *controller;
    // A child part with a type 2 component and no type 1 gets no effects here; a root part, or one
    // with both, goes on.
    if (row.parent >= 0 && has_component(c, 2) && !has_component(c, 1)) return std::nullopt;

    BuildingEffects out;
    out.target = target;
    out.part = part;
    const auto group = formats::active_references(formats::controller_slot_references(c, 0), formats::Switches{});
    const auto clamped = [](std::int32_t v) { return static_cast<std::uint64_t>(std::max(v, 0)); };
    for (const formats::Reference& r : group) {
        const std::uint32_t kind = r.values[3];
        // The fourth value is the effect's own number; starts and timers name the effect by it in
        // their first value.
        const std::int32_t number = part_key(part, reference_value(r, 3));
        if (kind == kPointsEffect && !r.resource.member.empty()) {
            // A negative point index reads as point 0, whereas an effect on a negative node is
            // dropped below.
            const GunEffect::Points on{{clamped(reference_value(r, 0)), clamped(reference_value(r, 1)),
                                        clamped(reference_value(r, 2))}};
            out.effects.push_back({r.resource.member, on, number, std::nullopt});
        } else if (kind == kNodeEffect && !r.resource.member.empty() && reference_value(r, 0) >= 0) {
            out.effects.push_back({r.resource.member, GunEffect::Node{clamped(reference_value(r, 0))}, number, std::nullopt});
        } else if (kind == kEffectStart) {
            out.starts.emplace_back(part_key(part, reference_value(r, 0)),
                                    static_cast<std::uint32_t>(std::max(reference_value(r, 1), 0)));
        }
    }
    // Starts alone are not enough: a part without any effect gives none.
    if (out.effects.empty()) return std::nullopt;
    // A second pass, because a timer may stand before its effect in the group. On part 1 a timer
    // with values 2 and 7 looks for key 65538 and sets timed_by to 7. A negative timer clears it,
    // and the last timer for an effect wins.
    for (const formats::Reference& r : group) {
        if (r.values[3] != kEffectTimer) continue;
        const std::int32_t wanted = part_key(part, reference_value(r, 0));
        const auto it = std::find_if(out.effects.begin(), out.effects.end(), [&](const Placed& e) { return e.id == wanted; });
        if (it == out.effects.end()) continue;
        const std::int32_t timer = reference_value(r, 1);
        it->timed_by = timer >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(timer)) : std::nullopt;
    }
    // Points that do not read leave the effects on nodes working; those on points then find none.
    if (auto points = own_control_points(assembly, row.name)) out.points = std::move(*points);
    // Slots 6 and 7 are kept as they stand, without the filter for active references that slot 0
    // went through.
    out.critical = formats::controller_slot_references(c, 6);
    out.recovered = formats::controller_slot_references(c, 7);
    return out;
}

std::map<std::size_t, std::pair<glm::vec3, float>> building_spots_by_order(const formats::MissionData& mission,
                                                                           std::span<const std::size_t> objects) {
    // The key is the place in `objects`, not the mission index: for objects {9, 4} where only 4 is
    // a building, the single entry has key 1. Indices past the mission's end are skipped.
    std::map<std::size_t, std::pair<glm::vec3, float>> spots;
    for (std::size_t p = 0; p < objects.size(); ++p) {
        const std::size_t m = objects[p];
        if (m < mission.objects.size() && mission.objects[m].kind == kBuildingKind)
            spots.emplace(p, std::pair{mission.objects[m].position, mission.objects[m].yaw});
    }
    return spots;
}

bool building_node_open(const Building& building, std::size_t part, std::size_t node) {
    if (part != building.part) return false;
    return std::any_of(building.doors.begin(), building.doors.end(), [&](const Door& d) {
        // Only a door in the open phase counts, so the nodes of a door in any other phase remain
        // closed.
        return d.phase == kOpen && std::find(d.nodes.begin(), d.nodes.end(), node) != d.nodes.end();
    });
}

void mark_open_door_nodes(sim::Solid& solid, std::span<const Building> buildings, std::uint64_t target) {
    const auto b = std::find_if(buildings.begin(), buildings.end(), [&](const Building& x) { return x.target == target; });
    // Each node is written on every call, so a door that has closed clears its nodes again. A
    // target without a building gets all its nodes closed.
    for (auto& node : solid.nodes) node.open = b != buildings.end() && building_node_open(*b, node.part, node.node);
}

// Returns a value from 0 up to but not including 1. The order matters, since the new b is made
// from the new a: {0xF491, 0x2545} becomes {0xCC67, 0xDEC5} and gives about 0.870. A pair of zeros
// would stay zero.
double draw_jitter(Stride& jitter) {
    jitter.a = static_cast<std::uint16_t>((jitter.a * 2u) ^ jitter.b);
    jitter.b = static_cast<std::uint16_t>((jitter.b / 2u) ^ jitter.a);
    return static_cast<double>(jitter.b) / 65536.0;
}

}  // namespace halvore::world

/*
 * Poses a building's parts in the world, the root from its mechanism channels and the hung parts
 * from their fitted devices. One routine serves all three entry points: it poses the root first
 * and then goes through the parts by rising index, because a part is placed on a node of a host
 * with a lower index. With an emplacement given, the parts its turret moves are skipped and keep
 * their present poses.
 */
#include "world/bases/part_poses.hpp"

#include <optional>
#include <vector>

#include "formats/mesh.hpp"
#include "world/bases/mechanisms.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

namespace {

// Whether the chain of hosts from part `from` reaches `root`, each step to an earlier part.
bool hangs_on_root(std::span<const sim::Part> parts, std::size_t from, std::size_t root) {
    std::size_t at = from;
    // Each hop must lead to a lower index, so the walk cannot circle; a part without a host ends
    // it with no root found.
    for (std::size_t steps = 0; steps <= parts.size(); ++steps) {
        if (at == root) return true;
        const auto& host = parts[at].host;
        if (!host || host->first >= at) return false;
        at = static_cast<std::size_t>(host->first);
    }
    return false;
}

// Whether the emplacement's chain of parents from `part` reaches its turret part.
bool moved_by_emplacement(const Robot& robot, std::size_t part) {
    const auto& table = robot.parts;
    std::size_t at = part;
    // Parents here need not have lower indices, so the step count is what ends a loop of several
    // parts.
    for (std::size_t steps = 0; steps < table.size(); ++steps) {
        if (at >= table.size()) return false;
        if (at == robot.turret_part) return true;
        const std::int32_t parent = table[at].host;
        if (parent < 0 || static_cast<std::size_t>(parent) == at) return false;
        at = static_cast<std::size_t>(parent);
    }
    return false;
}

void pose_root(const Building& building, sim::Part& root) {
    if (!root.mesh) return;
    const formats::Mesh& mesh = *root.mesh;
    const std::size_t n = std::min(mesh.nodes.size(), root.nodes.size());
    for (std::size_t i = 0; i < n; ++i) {
        const formats::Pose p = node_pose_walk_timed(mesh, i, [&](std::size_t node) -> std::optional<double> {
            const auto out = building_channel_output(building, static_cast<std::int32_t>(node));
            return out ? std::optional<double>(*out) : std::nullopt;
        });
        formats::Pose q = formats::compose_poses(building.mount, p);
        // Scaling after the mount is applied also scales the mount's offset, but not the position
        // of `place`. With scale 2, a combined translation of 3 becomes 6 before the building is
        // put in the world.
        q.translation *= static_cast<double>(building.scale);
        root.nodes[i] = formats::compose_poses(building.place, q);
    }
}

std::vector<ChannelGroup> fitted_groups(const Building& building, std::size_t part) {
    std::vector<ChannelGroup> groups;
    for (const Fitted& fitted : building.fitted) {
        if (fitted.part != part) continue;
        for (const FittedDevice& device : fitted.devices) groups.push_back({device.item.channels, device.item.now});
        break;
    }
    return groups;
}

void pose_hung_part(const Building& building, std::span<sim::Part> parts, std::size_t j) {
    sim::Part& part = parts[j];
    const sim::NodeRef host = *part.host;
    const sim::Part& on = parts[static_cast<std::size_t>(host.first)];
    if (host.second >= on.nodes.size() || !part.mesh) return;
    const formats::Pose h = on.nodes[static_cast<std::size_t>(host.second)];
    const formats::Mesh& mesh = *part.mesh;
    // The inverse of the mesh's own root pose makes the node poses relative to that root, so the
    // part sits on the host node without the offset stored in its mesh.
    const formats::Pose b = formats::invert_pose(formats::root_node_pose(mesh));
    const std::vector<ChannelGroup> groups = fitted_groups(building, j);
    const std::size_t n = std::min(mesh.nodes.size(), part.nodes.size());
    for (std::size_t k = 0; k < n; ++k) {
        formats::Pose m = formats::compose_poses(b, node_pose_walk(mesh, k, groups));
        m.translation *= static_cast<double>(part.scale);
        part.nodes[k] = formats::compose_poses(h, m);
    }
}

void pose_building(const Building& building, std::span<sim::Part> parts, const Robot* emplacement) {
    const std::size_t root = static_cast<std::size_t>(building.part);
    if (building.part >= parts.size()) return;
    pose_root(building, parts[root]);
    for (std::size_t j = 0; j < parts.size(); ++j) {
        // A part hosted by itself or by a later part is left alone, as its host would not have
        // been posed yet.
        if (j == root || !parts[j].host || parts[j].host->first >= j) continue;
        if (!hangs_on_root(parts, j, root)) continue;
        if (emplacement && moved_by_emplacement(*emplacement, j)) continue;
        pose_hung_part(building, parts, j);
    }
}

}  // namespace

void place_building_meshes(const Building& building, std::span<sim::Part> parts) {
    pose_building(building, parts, nullptr);
}

void place_new_building(Building& building, std::span<sim::Part> parts) {
    // The zone has to be read before posing, since `update_pod_zone` uses the root's node poses,
    // which the next call overwrites.
    if (building.part < parts.size()) update_pod_zone(building, parts[building.part]);
    place_building_meshes(building, parts);
}

void update_building_meshes(const Building& building, std::span<sim::Part> parts, const Robot* emplacement) {
    pose_building(building, parts, emplacement);
}

}  // namespace halvore::world

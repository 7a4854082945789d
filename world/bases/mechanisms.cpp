/*
 * Moves a building's doors, pod and other devices over time and answers questions about where they
 * stand. A step copies the channel phases, runs the devices and compares the copies to report
 * movement. Doors and the pod pass through shut, opening, open and closing: a start sets the
 * item's `state` to 1 or 2, and the move has ended once it reads 0 again. Probes first mark doors
 * as held, then the doors move, and then the pod, which may yield a capture. The lookups read the
 * same items, so they give the phases left by the latest step.
 */
#include "world/bases/mechanisms.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/geometric.hpp>

#include "formats/control.hpp"
#include "formats/mesh.hpp"
#include "world/bases/building_machines.hpp"

namespace halvore::world {

namespace {

using Snapshot = std::vector<float>;

void snapshot_item(const sim::Item& item, Snapshot& out) { out.insert(out.end(), item.now.begin(), item.now.end()); }

Snapshot doors_snapshot(const Building& b) {
    Snapshot out;
    for (const Door& d : b.doors) snapshot_item(d.item, out);
    if (b.pod) snapshot_item(b.pod->item, out);
    return out;
}

Snapshot running_snapshot(const Building& b) {
    Snapshot out;
    for (const sim::Item& item : b.running) snapshot_item(item, out);
    return out;
}

// Another count, or any value not equal (not-a-number included).
bool differs(const Snapshot& a, const Snapshot& b) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return true;
    return false;
}

void run_device(sim::Item& item, double now_ms, bool alive) { (void)sim::update_device(item, now_ms, {}, alive); }

// The point is scaled before the pose is applied, because the poses built for a building's parts
// carry the scale in their translation only.
glm::vec3 posed(const sim::Part& part, std::size_t node, glm::vec3 point) {
    return glm::vec3(formats::apply_pose(part.nodes[node], glm::dvec3(point * part.scale)));
}

const formats::MeshPart* rest_record(const sim::Part& part, std::size_t index) {
    if (!part.mesh || index >= part.mesh->parts.size()) return nullptr;
    return &part.mesh->parts[index];
}

const formats::MeshPart* default_rest_record(const sim::Part& part, std::size_t node) {
    if (!part.mesh || node >= part.mesh->nodes.size()) return nullptr;
    const auto slot = formats::node_lod_slot(part.mesh->nodes[node], 0, 0);
    return slot ? rest_record(part, *slot) : nullptr;
}

// A probe is near a node when it reaches the segment along the long axis of the node's box.
bool probe_near_node(const sim::Part& root, std::uint32_t n, const OccupantProbe& probe) {
    const auto r = sim::part_stage_node(root, n);
    if (!r || n >= root.nodes.size()) return false;
    const formats::MeshPart* rest = rest_record(root, *r);
    if (!rest) return false;
    const glm::vec3 lo = rest->box_min, hi = rest->box_max;
    constexpr std::array<std::array<std::uint8_t, 3>, 8> kOrder{
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}};
    // Corners 0 and 7 are the ends of the box's diagonal. The order makes each pair averaged below
    // the diagonal of one face, so its midpoint is that face's centre: 5 and 7 are (0,0,1) and
    // (1,1,1), on the upper z face, and 0 and 2 lie on the lower.
    std::array<glm::vec3, 8> c{};
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = box_corner(lo, hi, root, n, kOrder[k]);
    const glm::vec3 e = c[7] - c[0];
    glm::vec3 a, b;
    // The largest component of the diagonal picks the axis, ties going to z first and then x. `a`
    // becomes the centre of the face with corner 7, `b` that of the opposite face.
    if (e.z >= e.x && e.z >= e.y) {
        a = (c[5] + c[7]) * 0.5f;
        b = (c[0] + c[2]) * 0.5f;
    } else if (e.x >= e.y) {
        a = (c[1] + c[7]) * 0.5f;
        b = (c[0] + c[4]) * 0.5f;
    } else {
        a = (c[3] + c[7]) * 0.5f;
        b = (c[0] + c[6]) * 0.5f;
    }
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Finds the segment's nearest point to the probe. A segment of no length uses `a`, which
    // avoids a division by zero.
    const float u = len2 == 0.0f ? 0.0f : std::clamp(glm::dot(probe.centre - a, ab) / len2, 0.0f, 1.0f);
    // The reach is half the end face's diagonal plus the probe's radius. An unrotated box of 2 by
    // 2 by 6 at scale 1 has a half diagonal of about 1.41, so a probe of radius 0.5 is near up to
    // about 1.91 from the segment.
    return glm::length(probe.centre - (a + u * ab)) <= glm::length(a - c[7]) + probe.radius;
}

void mark_doors_held(Building& b, const sim::Part& root, std::span<const OccupantProbe> probes) {
    for (Door& door : b.doors) {
        const bool near = std::any_of(probes.begin(), probes.end(), [&](const OccupantProbe& p) {
            return std::any_of(door.nodes.begin(), door.nodes.end(),
                               [&](std::uint32_t n) { return probe_near_node(root, n, p); });
        });
        // Refreshed on every call, and read by `step_doors`, so the marking has to come before the
        // doors are stepped.
        door.held = near;
        // A closing door is turned round at once, while one already opening or open is left alone,
        // so someone standing near does not restart its `opened_ms`.
        if (near && door.phase != kOpening && door.phase != kOpen) {
            door.item.state = 1;
            door.phase = kOpening;
        }
    }
}

void step_doors(Building& b, double now_ms) {
    for (Door& door : b.doors) {
        run_device(door.item, now_ms, true);
        switch (door.phase) {
            case kOpening:
                if (door.item.state == 0) {
                    door.phase = kOpen;
                    door.opened_ms = now_ms;
                }
                break;
            case kOpen:
                // The wait counts from the end of the opening, not from the moment the last
                // visitor left. Opened at 12000 ms and held until 14000, the door may close from
                // 17000; held until 20000, it closes at the first step that finds it not held.
                if (!door.held && now_ms - door.opened_ms >= kDoorHoldMs) {
                    door.item.state = 2;
                    door.phase = kClosing;
                }
                break;
            case kClosing:
                if (door.item.state == 0) door.phase = kShut;
                break;
            default: break;
        }
    }
}

// Needs `b.pod` to be set. A capture can come only from the step in which the opening ends; the
// open phase merely waits for the occupant to go.
std::optional<Capture> step_pod(Building& b, double now_ms, const std::vector<PodOccupant>& candidates) {
    Pod& pod = *b.pod;
    run_device(pod.item, now_ms, true);
    const auto inside = [&](const PodOccupant& who) {
        return std::find(candidates.begin(), candidates.end(), who) != candidates.end();
    };
    switch (pod.phase) {
        case kShut:
            if (now_ms - pod.closed_ms >= kDoorHoldMs && !candidates.empty()) {
                // The occupant is fixed here for the whole cycle: others who enter later neither
                // take its place nor keep the pod open.
                pod.occupant = candidates.front();
                pod.fired = false;
                pod.phase = kOpening;
                pod.item.state = 1;
            }
            break;
        case kOpening:
            if (pod.item.state == 0) {
                pod.phase = kOpen;
                if (pod.occupant && inside(*pod.occupant)) {
                    pod.fired = true;
                    return Capture{*pod.occupant, b.target};
                }
            }
            break;
        case kOpen:
            if (!pod.occupant || candidates.empty() || !inside(*pod.occupant)) {
                pod.item.state = 2;
                pod.phase = kClosing;
            }
            break;
        case kClosing:
            if (pod.item.state == 0) {
                pod.phase = kShut;
                pod.occupant.reset();
                pod.closed_ms = now_ms;
            }
            break;
        default: break;
    }
    return std::nullopt;
}

// The first channel of the items that drives the node, with its phase.
template <class Items>
std::optional<std::pair<const formats::Channel*, float>> channel_in(const Items& items, std::int32_t node) {
    // The first match wins, in item order and then channel order. The returned pointer refers into
    // the item, so it lasts only as long as the item's channels stay in place.
    for (const sim::Item& item : items)
        for (std::size_t i = 0; i < item.channels.size() && i < item.now.size(); ++i)
            if (item.channels[i].node == node) return std::pair{&item.channels[i], item.now[i]};
    return std::nullopt;
}

std::optional<std::pair<const formats::Channel*, float>> root_channel(const Building& b, std::int32_t node) {
    for (const Door& d : b.doors)
        if (auto c = channel_in(std::span(&d.item, 1), node)) return c;
    if (b.pod)
        if (auto c = channel_in(std::span(&b.pod->item, 1), node)) return c;
    return channel_in(b.running, node);
}

}  // namespace

DoorStep step_building_doors(Building& building, double now_ms, const sim::Part& root,
                             std::span<const OccupantProbe> probes) {
    const Snapshot doors_before = doors_snapshot(building);
    const Snapshot running_before = running_snapshot(building);
    for (sim::Item& item : building.running) run_device(item, now_ms, true);
    mark_doors_held(building, root, probes);
    step_doors(building, now_ms);

    DoorStep out;
    if (building.pod) {
        std::vector<PodOccupant> candidates;
        // Candidates keep the order of `probes`, and a rested pod takes the first, so the caller's
        // order decides who gets it.
        for (const OccupantProbe& p : probes)
            if (in_pod_area(building, root, p.centre)) candidates.push_back(p.who);
        out.capture = step_pod(building, now_ms, candidates);
    }
    out.doors_changed = differs(doors_before, doors_snapshot(building));
    out.running_changed = differs(running_before, running_snapshot(building));
    return out;
}

bool step_building_devices(Building& building, double now_ms, std::span<const sim::Part> target_parts) {
    bool changed = false;
    for (Fitted& fitted : building.fitted) {
        const sim::Part* part = fitted.part < target_parts.size() ? &target_parts[fitted.part] : nullptr;
        for (FittedDevice& device : fitted.devices) {
            // Alive is the default when the device has no node, the part index is out of range, or
            // the part's life data is absent or too short.
            bool alive = true;
            if (device.node && *device.node >= 0 && part && part->life) {
                const auto n = static_cast<std::size_t>(*device.node);
                if (n < part->life->nodes.size()) alive = !part->life->nodes[n].destroyed;
            }
            Snapshot before;
            snapshot_item(device.item, before);
            run_device(device.item, now_ms, alive);
            Snapshot after;
            snapshot_item(device.item, after);
            changed = differs(before, after) || changed;
        }
    }
    return changed;
}

std::vector<std::uint64_t> open_struck_doors(std::span<Building> buildings, std::span<const sim::Target> targets,
                                             const StruckNode& struck, glm::vec3 point, bool blast,
                                             float blast_radius) {
    std::vector<std::uint64_t> out;
    for (Building& b : buildings) {
        if (b.target == struck.target) {
            if (b.part != struck.part) continue;
        } else {
            if (!blast || b.target >= targets.size()) continue;
            const sim::Target& t = targets[b.target];
            // A blast radius of 4 and a target radius of 10 reach a target whose centre is less
            // than 14 from the point. The negated comparison also rules out a not-a-number
            // distance.
            if (!t.alive || !(glm::length(t.centre - point) < t.radius + blast_radius)) continue;
        }
        if (!b.controller) continue;
        const auto& components = b.controller->components;
        // Searches from the last door and stops at the first whose component sits on the struck
        // node, so at most one door per building starts. A match already opening or open still
        // ends the search but adds no id.
        for (auto door = b.doors.rbegin(); door != b.doors.rend(); ++door) {
            const std::uint64_t c = door->item.component;
            if (c >= components.size() || components[c].node < 0 ||
                static_cast<std::uint64_t>(components[c].node) != struck.node)
                continue;
            if (door->phase != kOpening && door->phase != kOpen) {
                door->item.state = 1;
                door->phase = kOpening;
                out.push_back(b.target);
            }
            break;
        }
    }
    return out;
}

bool door_node_open(const Building& building, std::uint32_t node) {
    return std::any_of(building.doors.begin(), building.doors.end(), [&](const Door& d) {
        return d.phase == kOpen && std::find(d.nodes.begin(), d.nodes.end(), node) != d.nodes.end();
    });
}

std::optional<float> building_channel_value(const Building& building, std::uint64_t part, std::int32_t node) {
    if (part == building.part) {
        const auto c = root_channel(building, node);
        return c ? std::optional(c->second) : std::nullopt;
    }
    // Only the first entry for the part is searched, which matches how `fitted_groups` picks the
    // devices that pose it.
    for (const Fitted& fitted : building.fitted) {
        if (fitted.part != part) continue;
        for (const FittedDevice& device : fitted.devices)
            if (const auto c = channel_in(std::span(&device.item, 1), node)) return c->second;
        break;
    }
    return std::nullopt;
}

std::optional<float> building_channel_output(const Building& building, std::int32_t node) {
    const auto c = root_channel(building, node);
    if (!c) return std::nullopt;
    return formats::channel_value(*c->first, c->second);
}

bool update_pod_zone(Building& building, const sim::Part& root) {
    // Cleared first, so a missing pod, record or pose leaves no zone instead of the previous one.
    building.zone.reset();
    if (!building.pod) return false;
    const std::uint32_t n = building.pod->node;
    const formats::MeshPart* rest = default_rest_record(root, n);
    if (!rest || n >= root.nodes.size()) return false;
    building.zone = BuildingZone{posed(root, n, rest->centre), rest->radius * root.scale};
    return true;
}

std::optional<std::pair<float, float>> part_floor_range(const Building& building, const sim::Part& root) {
    if (!building.pod || !root.mesh) return std::nullopt;
    const auto& nodes = root.mesh->nodes;
    const std::uint32_t n = building.pod->node;
    if (n >= nodes.size()) return std::nullopt;
    // The heights come from the box of the pod node's parent, not from the pod's own.
    const std::size_t p = nodes[n].parent;
    if (p >= nodes.size() || p >= root.nodes.size()) return std::nullopt;
    const auto stage = sim::part_stage_node(root, p);
    const formats::MeshPart* rest = stage ? rest_record(root, *stage) : default_rest_record(root, p);
    if (!rest) return std::nullopt;
    // A rotated part can bring the box's minimum corner out on top, so the heights are sorted: 3
    // and 1 become (1, 3).
    const float a = box_corner(rest->box_min, rest->box_max, root, p, {0, 0, 0}).z;
    const float b = box_corner(rest->box_min, rest->box_max, root, p, {1, 1, 1}).z;
    return std::pair{std::min(a, b), std::max(a, b)};
}

bool in_pod_area(const Building& building, const sim::Part& root, glm::vec3 point) {
    if (!building.pod) return false;
    const std::uint32_t n = building.pod->node;
    const formats::MeshPart* rest = default_rest_record(root, n);
    if (!rest || n >= root.nodes.size()) return false;
    const auto heights = part_floor_range(building, root);
    if (!heights) return false;
    const glm::vec3 centre = posed(root, n, rest->centre);
    const float radius = rest->radius * root.scale;
    const float dx = point.x - centre.x, dy = point.y - centre.y;
    // The area is an upright cylinder, 0.8 of the pod's scaled radius wide and as high as the
    // floor part's box, limits included. A radius of 5 at scale 1 admits points up to 4 from the
    // centre, measured in x and y.
    return std::sqrt(dx * dx + dy * dy) <= 0.8f * radius && heights->first <= point.z && point.z <= heights->second;
}

}  // namespace halvore::world

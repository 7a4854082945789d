#include "tests/support/synthetic_models.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "tests/support/arealmap_writer.hpp"
#include "tests/support/control_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/ndp_writer.hpp"

namespace halvore::test {

namespace {

using Vec = std::array<float, 3>;

Vec add(Vec a, Vec b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

std::array<std::int8_t, 3> packed_normal(Vec d) {
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(n > 0)) return {0, 0, 127};
    return {static_cast<std::int8_t>(std::lround(d[0] / n * 127)), static_cast<std::int8_t>(std::lround(d[1] / n * 127)),
            static_cast<std::int8_t>(std::lround(d[2] / n * 127))};
}

std::uint16_t uv(float v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0f, 63.0f) * 1024); }

// Appends the shape's vertices and triangles; gives the number of triangles.
std::size_t add_shape(MeshFixture& m, const ModelShape& s) {
    const auto first = static_cast<std::uint16_t>(m.positions.size());
    const auto vertex = [&](Vec p, Vec normal, float u, float v) {
        m.positions.push_back(p);
        m.normals.push_back(packed_normal(normal));
        m.uv1.push_back({uv(u), uv(v)});
    };
    const auto tri = [&](int a, int b, int c) {
        m.triangles.push_back({static_cast<std::uint16_t>(first + a), static_cast<std::uint16_t>(first + b),
                               static_cast<std::uint16_t>(first + c)});
    };
    const Vec c = s.centre, h = s.half;
    if (s.kind == ModelShape::Kind::Box) {
        for (int i = 0; i < 8; ++i) {
            const Vec d{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
            vertex({c[0] + d[0] * h[0], c[1] + d[1] * h[1], c[2] + d[2] * h[2]}, d, (i & 1) ? 1.0f : 0.0f,
                   (i & 2) ? 1.0f : 0.0f);
        }
        constexpr int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            tri(f[0], f[1], f[2]);
            tri(f[0], f[2], f[3]);
        }
        return 12;
    }
    if (s.kind == ModelShape::Kind::Cylinder) {
        constexpr int sides = 8;
        for (int ring = 0; ring < 2; ++ring)
            for (int i = 0; i < sides; ++i) {
                const double a = 2 * std::numbers::pi * i / sides;
                const Vec d{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), ring ? 0.5f : -0.5f};
                vertex({c[0] + d[0] * h[0], c[1] + d[1] * h[0], c[2] + (ring ? h[2] : -h[2])}, d,
                       static_cast<float>(i) / sides, static_cast<float>(ring));
            }
        vertex({c[0], c[1], c[2] - h[2]}, {0, 0, -1}, 0.5f, 0.0f);
        vertex({c[0], c[1], c[2] + h[2]}, {0, 0, 1}, 0.5f, 1.0f);
        for (int i = 0; i < sides; ++i) {
            const int j = (i + 1) % sides;
            tri(i, j, sides + j);
            tri(i, sides + j, sides + i);
            tri(2 * sides, j, i);
            tri(2 * sides + 1, sides + i, sides + j);
        }
        return 4 * sides;
    }
    return 0;
}

}  // namespace

ModelShape box(std::array<float, 3> centre, std::array<float, 3> half) {
    return {ModelShape::Kind::Box, centre, half};
}

ModelShape cylinder(std::array<float, 3> centre, float radius, float half_height) {
    return {ModelShape::Kind::Cylinder, centre, {radius, radius, half_height}};
}

std::array<float, 3> model_node_position(const ModelSpec& spec, std::size_t node) {
    Vec p{};
    for (int n = static_cast<int>(node), guard = 0; n >= 0 && n < static_cast<int>(spec.nodes.size()) && guard < 64;
         n = spec.nodes[static_cast<std::size_t>(n)].parent, ++guard)
        p = add(p, spec.nodes[static_cast<std::size_t>(n)].offset);
    return p;
}

int model_node_index(const ModelSpec& spec, std::string_view name) {
    for (std::size_t i = 0; i < spec.nodes.size(); ++i)
        if (spec.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// Keys every two frames from the turn's first angle to its last, and the node's animation slot
// over frames 0 to 8; keys are stored as the conjugate rotation, as the reader takes them.
std::uint16_t add_turn_keys(MeshFixture& m, const ModelNode& node) {
    constexpr int kKeys = 5;
    const auto first = static_cast<std::uint16_t>(m.keys.size());
    for (int k = 0; k < kKeys; ++k) {
        const float angle = node.turn->from + (node.turn->to - node.turn->from) * static_cast<float>(k) / (kKeys - 1);
        std::array<std::int16_t, 4> q{static_cast<std::int16_t>(std::lround(std::cos(angle / 2) * 32767)), 0, 0, 0};
        q[static_cast<std::size_t>(node.turn->axis) + 1] = static_cast<std::int16_t>(std::lround(-std::sin(angle / 2) * 32767));
        m.keys.push_back({.translation = node.offset, .time = static_cast<float>(2 * k), .rotation = q});
    }
    const auto slot = static_cast<std::uint16_t>(m.animation_map.size());
    for (int f = 0; f <= static_cast<int>(kWalkFrames); ++f)
        m.animation_map.push_back(static_cast<std::uint16_t>(first + std::min(f / 2, kKeys - 1)));
    m.frame_count = std::max(m.frame_count, static_cast<std::uint32_t>(kWalkFrames) + 1);
    return slot;
}

}  // namespace

MeshFixture build_model(const ModelSpec& spec) {
    MeshFixture m;
    // With a stride, keys 0 and 1 are node 0's walk; the keys of turning nodes come next, and the
    // rest keys follow them all.
    if (spec.stride > 0) {
        const Vec o = spec.nodes.empty() ? Vec{} : spec.nodes[0].offset;
        m.keys.push_back({.translation = o, .time = 0});
        m.keys.push_back({.translation = {o[0], o[1] + spec.stride, o[2]}, .time = kWalkFrames});
        m.animation_map.assign(static_cast<std::size_t>(kWalkFrames) + 1, 0);
        m.animation_map.back() = 1;
        m.frame_count = static_cast<std::uint32_t>(kWalkFrames) + 1;
    }
    std::vector<std::uint16_t> turn_slots(spec.nodes.size(), 0xFFFF);
    for (std::size_t i = 0; i < spec.nodes.size(); ++i)
        if (spec.nodes[i].turn) turn_slots[i] = add_turn_keys(m, spec.nodes[i]);
    const auto rest = static_cast<std::uint16_t>(m.keys.size());
    Vec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
        const ModelNode& n = spec.nodes[i];
        MeshNodeRecord record{.name = n.name,
                              .parent = n.parent < 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(n.parent),
                              .default_pose = static_cast<std::uint16_t>(rest + i)};
        if (i == 0 && spec.stride > 0) record.animation_slot = 0;
        if (n.turn) record.animation_slot = turn_slots[i];
        m.keys.push_back({.translation = n.offset});
        const auto first_vertex = m.positions.size();
        const auto first_triangle = static_cast<std::uint16_t>(m.triangles.size());
        const auto count = add_shape(m, n.shape);
        if (count > 0) {
            const auto part = static_cast<std::uint16_t>(m.parts.size());
            // Kind 0 is what the world draws; kind 1 marks the node as shown in a targeter's view.
            record.part_slots[0] = part;
            record.part_slots[1] = part;
            const Vec c = n.shape.centre, h = n.shape.half;
            const Vec half = n.shape.kind == ModelShape::Kind::Box ? h : Vec{h[0], h[0], h[2]};
            m.parts.push_back({.first_triangle = first_triangle, .triangle_count = static_cast<std::uint16_t>(count),
                               .first_batch = part, .batch_count = 1,
                               .box_min = {c[0] - half[0], c[1] - half[1], c[2] - half[2]},
                               .box_max = {c[0] + half[0], c[1] + half[1], c[2] + half[2]}, .centre = c,
                               .radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2])});
            m.batches.push_back({.flags = 0, .material = 0,
                                 .lightmap = static_cast<std::uint16_t>(spec.lightmapped ? 0 : 255),
                                 .index_count = static_cast<std::uint16_t>(3 * count),
                                 .first_index = static_cast<std::uint16_t>(3 * first_triangle)});
            const Vec at = model_node_position(spec, i);
            for (std::size_t v = first_vertex; v < m.positions.size(); ++v)
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], m.positions[v][k] + at[k]);
                    hi[k] = std::max(hi[k], m.positions[v][k] + at[k]);
                }
        }
        m.nodes.push_back(record);
    }
    // Each triangle's record carries its own outward normal (the shapes wind outward), which the
    // hit tests of rays read.
    for (const auto& t : m.triangles) {
        const Vec a = m.positions[t[0]], b = m.positions[t[1]], c = m.positions[t[2]];
        const Vec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Vec n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        MeshTriRecord record;
        if (len > 0)
            for (int k = 0; k < 3; ++k) record.normal[k] = static_cast<std::int16_t>(std::lround(n[k] / len * 32767));
        m.records.push_back(record);
    }
    if (!m.parts.empty()) {
        const Vec centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        const Vec h{(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
        m.bounds = std::array<float, 4>{centre[0], centre[1], centre[2], std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2])};
    }
    if (spec.lightmapped) m.uv2 = m.uv1;
    // The first label is the batches' material; a mesh with mounts lists one label for each node
    // after it, so that a mount label's place is the node's index.
    m.labels = {spec.material};
    if (std::any_of(spec.nodes.begin(), spec.nodes.end(), [](const ModelNode& n) { return !n.label.empty(); }))
        for (std::size_t i = 1; i < spec.nodes.size(); ++i)
            m.labels.push_back(spec.nodes[i].label.empty() ? spec.nodes[i].name : spec.nodes[i].label);
    return m;
}

namespace {

// ---- Controllers

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kChoosable = 0x1, kStill = 0x100000, kOnFeet = 0x4, kVelocityTravel = 0x10000;

}  // namespace

ControllerFixture walker_controller_fixture(std::size_t feet, float top_speed) {
    std::vector<CtlContactFixture> contacts;
    for (std::size_t i = 0; i < feet; ++i) contacts.push_back({.point = static_cast<std::int32_t>(i)});
    // Standing, walking and turning may follow each other: the stand's step carries no stride but
    // lets the body speed up, so that a throttle makes the walk apply; walking carries the body by
    // its velocity, and turning on the spot applies only while hardly moving forward.
    const CtlStateFixture stand{.flags = 0x77, .mode = kChoosable | kOnFeet, .length = 400,
                                .velocity = {-0.05f, -0.05f, -1, 0.05f, 0.05f, 1}, .spin = {-1, -1, -0.05f, 1, 1, 0.05f},
                                .uses = -1, .contacts = contacts};
    const CtlStateFixture walk{.flags = 0x2, .mode = kChoosable | kOnFeet | kVelocityTravel, .pair_a = {0, kWalkFrames},
                               .pair_b = {0, kWalkFrames}, .blend = 1, .length = 800,
                               .velocity = {-top_speed, 0.05f, -1, top_speed, top_speed, 1}, .spin = {-4, -4, -4, 4, 4, 4},
                               .engine = 1, .uses = -1, .contacts = contacts};
    const CtlStateFixture turn{.flags = 0x42, .mode = kChoosable | kOnFeet, .length = 600, .velocity = {-1, -0.05f, -1, 1, 0.05f, 1},
                               .spin = {-4, -4, -4, 4, 4, 4}, .engine = 0.5f, .uses = -1, .contacts = contacts};
    // Walking back.
    const CtlStateFixture back{.flags = 0x2, .mode = kChoosable | kOnFeet | kVelocityTravel, .pair_a = {0, kWalkFrames},
                               .pair_b = {0, kWalkFrames}, .blend = 1, .length = 800,
                               .velocity = {-top_speed, -top_speed, -1, top_speed, -0.05f, 1},
                               .spin = {-4, -4, -4, 4, 4, 4}, .engine = 1, .uses = -1, .contacts = contacts};
    ControllerFixture c{.states = {stand, walk, turn, back}};
    // The engine that gives the speeds; its place takes the chassis' sensor in a design.
    c.components = {{.type_id = 5, .node = 0, .mass = 10, .values = {40}, .label_bytes = std::string("i_rad\0", 6)}};
    c.costs = {0, 1, 1, 1, 1, 0, 2, 2, 1, 2, 0, 2, 1, 2, 2, 0};
    c.triples[0] = {top_speed, top_speed, top_speed};  // acceleration on every axis
    c.triples[2] = {0, top_speed, 0};
    c.triples[3] = {0.08f, 0.08f, 0.08f};  // turn rates: 1.6 radians a second with the engine's power
    c.pair = {1, 1};
    c.group_slots.fill(-1);
    return c;
}

ControllerFixture turret_controller_fixture(int yaw, int pitch, int camera, std::int32_t origin, std::int32_t point) {
    ControllerFixture c;
    // The channels run the turning nodes' animation frames 0 to 8 (a turn of -pi to pi, and a
    // pitch of -0.4 to 0.8); each span is the angle its phase covers, in radians.
    c.channels = {{.node = yaw, .first = 0, .last = kWalkFrames, .initial = 0.5f, .rate = 0.5f, .span = 2 * kPi, .flags = 0x1},
                  // The barrel's ray is the pitch channel's point: the aim point, straight ahead.
                  {.node = pitch, .first = 0, .last = kWalkFrames, .initial = 0.33f, .origin = origin, .point = point,
                   .rate = 0.4f, .span = 1.2f},
                  {.node = camera, .initial = 0.5f, .origin = origin, .point = point, .flags = 0x4}};
    CtlComponentFixture drive{.type_id = 1, .node = yaw, .entries = {0, 1}, .label_bytes = std::string("drive\0", 6)};
    CtlComponentFixture look{.type_id = 4, .node = camera, .entries = {2}, .label_bytes = std::string("camera\0", 7)};
    look.values[0] = 0.5f;   // near plane, metres
    look.values[1] = 700.0f; // far plane, metres
    look.values[2] = 1.2f;   // field of view, radians
    c.components = {drive, look};
    c.group_slots.fill(-1);
    return c;
}

ControllerFixture gun_controller_fixture(int muzzle, std::string round, float magazine, float interval_ms) {
    ControllerFixture c;
    // One barrel: the channel its recoil runs on.
    c.channels = {{.node = muzzle - 1, .first = 0, .last = 1, .rate = 10, .span = 1}};
    CtlComponentFixture gun{.type_id = 2, .node = muzzle, .mass = 50, .power = 5, .library = "weapon.rlb",
                            .member = std::move(round), .entries = {0}, .label_bytes = std::string("i_cool\0", 7)};
    gun.values[0] = magazine;
    gun.values[1] = 100;
    gun.values[2] = 10;
    gun.values[3] = interval_ms;
    c.components = {gun};
    c.group_slots.fill(-1);
    return c;
}

namespace {

std::vector<std::uint8_t> radar_controller() {
    ControllerFixture c;
    CtlComponentFixture radar{.type_id = 8, .node = -1, .label_bytes = std::string("radar\0", 6)};
    radar.values = {1, 1, 1, 400, 750};
    c.components = {radar};
    c.group_slots.fill(-1);
    return write_controller(c);
}

// A reference of the effects library: no switch test, the kind, then four values.
CtlReferenceFixture effect_reference(std::uint32_t kind, std::string member, std::int32_t p1, std::int32_t p2,
                                     std::int32_t p3, std::int32_t p4) {
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    return {.values = {0, 0, 0, kind, u(p1), u(p2), u(p3), u(p4), 0}, .library = "effects.rlb", .member = std::move(member)};
}

// A round that carries the named effect, when one is named, on its origin. A round with a sight
// lets its gun take the chosen target and aim at it without a wait for a lock: the sight reaches as
// far as the round flies, over a cone of half a radian; with no turn rate the round never steers.
std::vector<std::uint8_t> round_controller(float range, float speed, std::string trail, bool sighted) {
    ControllerFixture c{.mode = 3, .bounds = {range, 0}, .payload = 20};
    c.triples[2] = {0, speed, 0};
    if (sighted) {
        CtlComponentFixture sight{.type_id = 17, .node = -1, .group = -1};
        sight.values[0] = 0.5f;
        sight.values[1] = range;
        sight.values[2] = 0;
        c.components = {sight};
    }
    c.group_slots.fill(-1);
    // A round with groups is one whose gun allows for its fall; without a trail its one group is empty.
    c.groups = {{}};
    if (!trail.empty()) {
        c.groups = {{effect_reference(4, std::move(trail), 0, 0, 0, 0)}};
        c.group_slots[0] = 0;
    }
    return write_controller(c);
}

}  // namespace

ControllerFixture still_controller_fixture() {
    ControllerFixture c{.states = {{.mode = kStill, .length = 1000, .uses = -1}}};
    c.group_slots.fill(-1);
    return c;
}

namespace {

ControlPointFixture node_point(const ModelSpec& spec, std::string name, std::string_view node, Vec position, Vec direction) {
    const auto n = static_cast<std::uint32_t>(model_node_index(spec, node));
    return {.name = std::move(name), .a = {0, n, n}, .position = position, .direction = direction};
}

// ---- Parts

// A walking chassis of `legs` legs (2 or 4) at scale s: the body high on the legs, feet whose soles
// are the lowest points of the mesh at z = 0, and the node the turret hangs on. `payload` is the
// mass in kg its engine carries beyond itself: a designer accepts only a design that weighs less.
PartFixture walker_chassis(std::string name, float s, int legs, float top_speed, std::string turret_label = "e_tur_",
                           float payload = 0) {
    const float hip = 2.0f * s;
    ModelSpec m{.material = "METAL", .stride = 2.5f * s};
    m.nodes.push_back({"body", -1, {0, 0, hip}, box({0, 0, 0.5f * s}, {1.2f * s, 1.5f * s, 0.6f * s})});
    const float side = legs == 4 ? 1.5f * s : 0.0f;
    for (int i = 0; i < legs; ++i) {
        const char* names[][2] = {{"leg_l", "foot_l"}, {"leg_r", "foot_r"}, {"leg_lb", "foot_lb"}, {"leg_rb", "foot_rb"}};
        const float x = (i % 2 == 0 ? -1.0f : 1.0f) * 1.1f * s;
        const float y = legs == 4 ? (i < 2 ? side : -side) * 0.8f : 0.0f;
        const int leg = static_cast<int>(m.nodes.size());
        m.nodes.push_back({names[i][0], 0, {x, y, 0}, box({0, 0, -hip / 2}, {0.3f * s, 0.3f * s, hip / 2})});
        m.nodes.push_back({names[i][1], leg, {0, 0, -hip}, box({0, 0.2f * s, 0.15f * s}, {0.45f * s, 0.6f * s, 0.15f * s})});
    }
    m.nodes.push_back({"turret_mount", 0, {0, 0, 1.1f * s}, {}, {}, std::move(turret_label)});
    PartFixture p{.name = name, .library = "parts.rlb", .model = m, .node_records = true, .object_type = "EXTO"};
    for (const auto& n : m.nodes)
        if (n.name.starts_with("foot")) p.points.push_back(node_point(m, n.name, n.name, {0, 0, 0}, {0, 0, 1}));
    ControllerFixture c = walker_controller_fixture(p.points.size(), top_speed);
    c.payload = payload;
    if (payload > 0) {
        // A robot's armour place: bare, it weighs nothing and lets every hit through whole.
        CtlComponentFixture armour{.type_id = 27, .node = 0, .label_bytes = std::string("i_arm_\0", 7)};
        armour.values[1] = 1;
        c.components.push_back(armour);
    }
    p.controller = write_controller(c);
    p.extra_refs = {{"behpsp.res", "chas_walk.var"}};
    return p;
}

PartFixture turret(std::string name, std::string library, float s, std::uint32_t drive_flags = 0) {
    ModelSpec m{.material = "METAL"};
    m.nodes = {{"base", -1, {0, 0, 0}, cylinder({0, 0, 0.3f * s}, 1.0f * s, 0.3f * s)},
               {"yaw", 0, {0, 0, 0.6f * s}, box({0, 0, 0.4f * s}, {0.8f * s, 1.0f * s, 0.4f * s}),
                ModelTurn{.axis = 2, .from = kPi, .to = -kPi}},
               {"pitch", 1, {0, 0.3f * s, 0.5f * s}, cylinder({0, 0, 0}, 0.3f * s, 0.5f * s),
                ModelTurn{.axis = 0, .from = -0.4f, .to = 0.8f}},
               {"camera", 2, {0, 0.9f * s, 0.2f * s}, {}},
               {"gun_mount_l", 2, {-0.9f * s, 0.5f * s, 0}, {}, {}, "central_1r"},
               {"gun_mount_r", 2, {0.9f * s, 0.5f * s, 0}, {}, {}, "central_1r"}};
    PartFixture p{.name = std::move(name), .library = std::move(library), .model = m, .node_records = true, .object_type = "EXTO"};
    // The eye point's direction is the camera's up.
    p.points = {node_point(m, "cam_origin", "camera", {0, 0, 0}, {0, 0, 1}),
                node_point(m, "cam_point", "camera", {0, 10, 0}, {0, 1, 0}),
                node_point(m, "mount_l", "gun_mount_l", {0, 0, 0}, {0, 1, 0}),
                node_point(m, "mount_r", "gun_mount_r", {0, 0, 0}, {0, 1, 0})};
    ControllerFixture c = turret_controller_fixture(1, 2, 3, 0, 1);
    c.components[0].flags |= drive_flags;
    p.controller = write_controller(c);
    return p;
}

// `flash`, when named, is created on the muzzle at every shot (the gun component's group 0).
PartFixture gun(std::string name, float length, std::string round, float magazine, float interval_ms,
                std::string flash = {}) {
    ModelSpec m{.material = "METAL"};
    m.nodes = {{"mount", -1, {0, 0, 0}, box({0, 0, 0}, {0.25f, 0.3f, 0.25f})},
               {"barrel", 0, {0, 0.3f, 0}, box({0, length / 2, 0}, {0.12f, length / 2, 0.12f})},
               {"muzzle", 1, {0, length, 0}, {}}};
    PartFixture p{.name = std::move(name), .library = "guns.rlb", .model = m, .node_records = true, .object_type = "EXTO"};
    p.points = {node_point(m, "muzzle", "muzzle", {0, 0, 0}, {0, 1, 0})};
    ControllerFixture c = gun_controller_fixture(2, std::move(round), magazine, interval_ms);
    if (!flash.empty()) c.groups = {{effect_reference(3, std::move(flash), 2, 0, 0, kGunFlashEffect)}};
    p.controller = write_controller(c);
    return p;
}

// A building: a hall on the ground with a roof, an entry ramp and a hallway from the door inside to
// the capture point at its centre.
// `door` adds place bits to the hallway's vertex before the door (a service place there). With
// `pod`, a capture pod lies on the roof: whoever steps onto it takes the building.
PartFixture building(std::string name, float w, float d, float h, std::string profile, std::uint32_t door = 0,
                     bool pod = false) {
    ModelSpec m{.material = "CONCRETE"};
    m.nodes = {{"hall", -1, {0, 0, 0}, box({0, 0, h / 2}, {w / 2, d / 2, h / 2})},
               {"roof", 0, {0, 0, h}, box({0, 0, 0.5f}, {w / 2 + 0.5f, d / 2 + 0.5f, 0.5f})},
               {"door", 0, {0, -d / 2, 0}, box({0, -0.5f, 1.5f}, {1.5f, 0.5f, 1.5f})}};
    if (pod) m.nodes.push_back({"pod", 1, {0, 0, 1}, cylinder({0, 0, 0.1f}, 2.5f, 0.1f)});
    PartFixture p{.name = std::move(name), .library = "bases.rlb", .model = m, .node_records = true};
    p.extra_members = {hallway_member({{.position = {0, -d / 2 - 4, 0}, .flags = 0x1u | door},
                                       {.position = {0, -d / 2 + 1, 0}, .flags = 0x2, .joint = 2},
                                       {.position = {0, 0, 0}, .flags = 0x80 | 0x40}},
                                      {{0, 1, {-1, -1, 0, 0, -1, -1, 0, 0}}, {1, 2, {-1, -1, 0, 0, -1, -1, 0, 0}}})};
    p.extra_refs = {{"bases.rlb", p.name + ".bas"}, {"behpsp.res", profile}};
    p.lightmaps = {"lm_building"};
    p.node_explosion = "boom_rubble.exp";  // as boom_small.exp, with rubble
    // A building's places need a controller of its own, though it moves nothing.
    if (door != 0) p.controller = write_controller(still_controller_fixture());
    if (pod) {
        ControllerFixture c = still_controller_fixture();
        const int node = model_node_index(m, "pod");
        c.channels = {{.node = node, .first = 0, .last = 1, .rate = 1, .span = 1}};
        c.components = {{.type_id = 13, .node = node, .entries = {0}, .label_bytes = std::string("pod\0", 4)}};
        p.controller = write_controller(c);
    }
    return p;
}

PartFixture scenery(std::string name, ModelSpec model) {
    return {.name = std::move(name), .library = "static.rlb", .model = std::move(model)};
}

PartFixture round_part(std::string name, float range, float speed, std::string trail, bool sighted) {
    ModelSpec m{.material = "GLOW"};
    m.nodes = {{"shell", -1, {0, 0, 0}, box({0, 0, 0}, {0.1f, 0.4f, 0.1f})}};
    PartFixture p{.name = std::move(name), .library = "weapon.rlb", .model = m};
    p.controller = round_controller(range, speed, std::move(trail), sighted);
    p.extra_refs = {{"weapon.rlb", "boom_small.exp"}};
    // The round's record: no hit points of its own, and a hit that takes life off the node struck.
    p.node_records = true;
    p.node_explosion = "hit_round.exp";
    p.first_node_value = 0.0f;
    return p;
}

UnitComponentFixture component(const PartFixture& part, std::uint32_t kind, std::int32_t slot, std::int32_t children) {
    return {.name = part.library, .object = part.name, .value_a = 1, .parent_node = slot, .second_name = part.name,
            .class_ = kind, .children = children};
}

std::int32_t node_of(const PartFixture& part, std::string_view node) { return model_node_index(part.model, node); }

SyntheticCatalogue make_catalogue() {
    SyntheticCatalogue c;
    auto hero_legs = walker_chassis("hero_legs", 0.6f, 2, 6);
    hero_legs.extra_refs.push_back({"-", "hero.tbl"});
    auto hero_torso = turret("hero_torso", "parts.rlb", 0.5f);
    auto hero_gun = gun("hero_gun", 0.8f, "round_laser", 30, 250);
    // A robot's payload holds its turret and two guns (50 kg each) beside the engine (10 kg).
    auto scout = walker_chassis("r_t_scout", 1.0f, 2, 12, "e_tur_l", 150);
    scout.extra_refs.push_back({"-", "m1.tbl"});
    auto strider = walker_chassis("r_b_strider", 1.6f, 2, 9, "e_tur_m", 250);
    strider.extra_refs.push_back({"-", "m1.tbl"});
    auto goliath = walker_chassis("r_b_goliath", 2.4f, 4, 6, "e_tur_h", 400);
    goliath.extra_refs.push_back({"-", "m2.tbl"});
    auto light = turret("e_tur_light", "turrets.rlb", 1.0f);
    auto medium = turret("e_tur_medium", "turrets.rlb", 1.5f);
    auto heavy = turret("e_tur_heavy", "turrets.rlb", 2.2f);
    // The command robot's turret: its drive's HQ bit makes the robot a headquarters to command from.
    auto command = turret("e_tur_hq", "turrets.rlb", 2.2f, 0x8000000u);
    auto laser = gun("e_gun_1l_laser", 2.0f, "round_laser", 40, 300, "fx_flash");
    auto cannon = gun("e_gun_1c_cannon", 3.0f, "round_shell", 12, 1200);
    PartFixture radar{.name = "i_rad_radar", .library = "intsys.rlb", .controller = radar_controller()};
    // Fittings that take the place of a component: armour plates in a chassis' armour place (a hit
    // loses a fifth), and a turret's quicker drive and wider camera.
    const auto fitting = [](std::string name, CtlComponentFixture component) {
        ControllerFixture f;
        f.components = {std::move(component)};
        f.group_slots.fill(-1);
        return PartFixture{.name = std::move(name), .library = "intsys.rlb", .controller = write_controller(f),
                           .object_type = "INTO"};
    };
    CtlComponentFixture plate{.type_id = 27, .node = 0, .mass = 20};
    plate.values[1] = 0.8f;
    auto armour = fitting("i_arm_plate", plate);
    ControllerFixture light_turret = turret_controller_fixture(1, 2, 3, 0, 1);
    CtlComponentFixture quick_drive = light_turret.components[0];
    quick_drive.mass = 5;
    auto drive = fitting("drive_quick", quick_drive);
    CtlComponentFixture wide_camera = light_turret.components[1];
    wide_camera.values[2] = 1.6f;
    auto camera = fitting("camera_wide", wide_camera);
    // A fitting for a gun's cooler place, which only the designer puts in.
    ModelSpec fan_model{.material = "METAL"};
    fan_model.nodes = {{"fan", -1, {0, 0, 0}, cylinder({0, 0, 0}, 0.3f, 0.1f)}};
    PartFixture fan{.name = "i_cool_fan", .library = "intsys.rlb", .model = fan_model};

    ModelSpec tower_model{.material = "CONCRETE"};
    tower_model.nodes = {{"pillar", -1, {0, 0, 0}, cylinder({0, 0, 3}, 2.0f, 3)}, {"turret_mount", 0, {0, 0, 6}, {}}};
    PartFixture tower{.name = "fort_tower", .library = "fortif.rlb", .model = tower_model, .controller = write_controller(still_controller_fixture()),
                      .node_records = true};
    tower.extra_refs = {{"-", "tower.tbl"}};  // the keys and the mouse of a manned tower

    auto hq = building("bld_hq", 24, 20, 10, "prof_bld.var");
    // Before the factory's door its own clan's robots are repaired, rearmed and recharged (a
    // wide service place: 10 around). The fourth letter of its name makes it a large factory,
    // one that builds every chassis size.
    auto factory = building("bldb_factory", 30, 24, 12, "prof_plant.var", 0x620u | 0x10000000u);
    auto mine = building("bld_mine", 16, 16, 8, "prof_mine.var");
    auto lab = building("bld_lab", 18, 14, 9, "prof_institute.var");
    // The base's working buildings keep power of their own in a battery (the missions have no
    // generator): the mine to hand its ore on, the factory and the research centre to work.
    const auto battery = [] {
        CtlComponentFixture b{.type_id = 19, .node = 0, .power = 20, .label_bytes = std::string("battery\0", 8)};
        b.values[0] = 1000;
        return b;
    };
    for (PartFixture* p : {&mine, &lab}) {
        ControllerFixture c = still_controller_fixture();
        c.components = {battery()};
        p->controller = write_controller(c);
    }
    // The factory takes an occupant in by a pod around its capture point, a pod that moves nothing.
    factory.model.nodes.push_back({"pod", 0, {0, 0, 0}, box({0, 0, 1.5f}, {2, 2, 1.5f})});
    ControllerFixture factory_controller = still_controller_fixture();
    factory_controller.channels = {{.node = -1, .rate = 1}};
    factory_controller.components = {{.type_id = 13, .node = node_of(factory, "pod"), .weights = {1, 0}, .entries = {0}},
                                     battery()};
    factory.controller = write_controller(factory_controller);
    // An ore mine with a capture pod, for the neutral mine the hero's side may take.
    auto ore_mine = building("bld_oremine", 16, 16, 8, "prof_mine.var", 0, true);
    // The base's ore storage, with a battery that keeps the power it is given.
    auto storage = building("bld_storage", 20, 16, 7, "prof_storage.var");
    {
        ControllerFixture c = still_controller_fixture();
        CtlComponentFixture battery{.type_id = 19, .node = 0, .power = 5, .label_bytes = std::string("battery\0", 8)};
        battery.values[0] = 200;
        c.components = {battery};
        storage.controller = write_controller(c);
    }

    const auto design = [&](std::string path, std::uint32_t kind, const PartFixture& chassis,
                            std::vector<UnitComponentFixture> components) {
        std::vector<std::string> feet;
        for (const auto& n : chassis.model.nodes)
            if (n.name.starts_with("foot")) feet.push_back(n.name);
        c.designs.push_back({std::move(path), std::move(components), kind, chassis.name, std::move(feet)});
    };
    const auto mount = node_of(scout, "turret_mount");
    design("UNITS\\HERO\\hero.dat", 1, hero_legs,
           {component(hero_legs, 0, -1, 1), component(hero_torso, 1, node_of(hero_legs, "turret_mount"), 2),
            component(hero_gun, 4, node_of(hero_torso, "gun_mount_r"), 0), component(radar, 3, 0, 0)});
    design("UNITS\\UNITS\\AI\\scout.dat", 1, scout,
           {component(scout, 0, -1, 1), component(light, 1, mount, 2), component(laser, 4, node_of(light, "gun_mount_l"), 0),
            component(radar, 3, 0, 0)});
    design("UNITS\\UNITS\\AI\\strider.dat", 1, strider,
           {component(strider, 0, -1, 1), component(medium, 1, node_of(strider, "turret_mount"), 3),
            component(laser, 4, node_of(medium, "gun_mount_l"), 0), component(cannon, 4, node_of(medium, "gun_mount_r"), 0),
            component(radar, 3, 0, 0)});
    design("UNITS\\UNITS\\AI\\goliath.dat", 1, goliath,
           {component(goliath, 0, -1, 1), component(heavy, 1, node_of(goliath, "turret_mount"), 3),
            component(cannon, 4, node_of(heavy, "gun_mount_l"), 0), component(cannon, 4, node_of(heavy, "gun_mount_r"), 0),
            component(radar, 3, 0, 0)});
    design("UNITS\\UNITS\\AI\\command.dat", 1, goliath,
           {component(goliath, 0, -1, 1), component(command, 1, node_of(goliath, "turret_mount"), 1),
            component(cannon, 4, node_of(command, "gun_mount_l"), 0)});
    // The base's builder: a scout's walker and turret, unarmed.
    design("UNITS\\UNITS\\builder.dat", 1, scout, {component(scout, 0, -1, 1), component(light, 1, mount, 0)});
    design("UNITS\\FORTIF\\tower.dat", 0, tower,
           {component(tower, 0, -1, 1), component(light, 1, node_of(tower, "turret_mount"), 2),
            component(laser, 4, node_of(light, "gun_mount_l"), 0), component(radar, 3, 0, 0)});
    for (const auto* b : {&hq, &factory, &mine, &lab, &ore_mine, &storage})
        design("UNITS\\BUILDINGS\\" + b->name.substr(b->name.find('_') + 1) + ".dat", 0, *b, {component(*b, 0, -1, 0)});

    c.parts = {hero_legs, hero_torso, hero_gun, scout, strider, goliath, light, medium, heavy, laser, cannon, radar,
               tower, hq, factory, mine, lab, command, ore_mine, storage, fan, armour, drive, camera};

    ModelSpec pine{.material = "BARK"};
    pine.nodes = {{"trunk", -1, {0, 0, 0}, cylinder({0, 0, 3}, 0.4f, 3)}, {"crown", 0, {0, 0, 6}, cylinder({0, 0, 2}, 2.0f, 2)}};
    ModelSpec rock{.material = "STONE", .lightmapped = true};
    rock.nodes = {{"rock", -1, {0, 0, 0}, box({0, 0, 1.2f}, {2.5f, 1.8f, 1.2f})}};
    ModelSpec crate{.material = "METAL"};
    crate.nodes = {{"crate", -1, {0, 0, 0}, box({0, 0, 0.75f}, {0.75f, 0.75f, 0.75f})}};
    c.scenery = {scenery("tree_pine", pine), scenery("rock_big", rock), scenery("crate", crate)};
    c.scenery[1].lightmaps = {"lm_rock"};
    // Fast enough that a robot fires from where its attack keeps it, 50 to 130 from its target.
    // The laser fires where it points; the cannon's shells, which fall, are aimed at the target.
    c.rounds = {round_part("round_laser", 250, 320, "fx_trail", false), round_part("round_shell", 400, 260, {}, true)};
    return c;
}

}  // namespace

const SyntheticCatalogue& synthetic_catalogue() {
    static const SyntheticCatalogue catalogue = make_catalogue();
    return catalogue;
}

const PartFixture* find_part(const SyntheticCatalogue& catalogue, std::string_view name) {
    for (const auto* list : {&catalogue.parts, &catalogue.scenery, &catalogue.rounds})
        for (const auto& p : *list)
            if (p.name == name) return &p;
    return nullptr;
}

const DesignFixture* find_design(const SyntheticCatalogue& catalogue, std::string_view path) {
    for (const auto& d : catalogue.designs)
        if (d.path == path) return &d;
    return nullptr;
}

std::vector<VtarMember> part_members(const PartFixture& part) {
    std::vector<VtarMember> out;
    if (!part.model.nodes.empty()) {
        auto members = mesh_members(build_model(part.model));
        members.insert(members.end(), part.extra_members.begin(), part.extra_members.end());
        out.push_back({part.name + ".msh", vtar_code("MSH0"), write_vtar(members)});
    }
    if (!part.lightmaps.empty())
        out.push_back({part.name + ".wea", vtar_code("WEA0"), bytes_of(write_wea({part.model.material}, part.lightmaps))});
    if (!part.controller.empty()) out.push_back({part.name + ".ctl", vtar_code("CTL0"), part.controller});
    if (!part.points.empty()) out.push_back({part.name + ".cpt", vtar_code("CPT0"), write_control_points(part.points)});
    if (part.node_records) {
        std::vector<NodeRecordFixture> records;
        for (std::size_t i = 0; i < part.model.nodes.size(); ++i)
            records.push_back({.node_value = i == 0 ? part.first_node_value : 150.0f, .third_word = 1,
                               .library = "weapon.rlb", .member = part.node_explosion});
        out.push_back({part.name + ".ndp", vtar_code("NDP0"), write_ndp_table(records)});
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> part_refs(const PartFixture& part) {
    std::vector<std::pair<std::string, std::string>> refs;
    // The mesh's .wea is found beside the mesh by its name, not through the object.
    for (const auto& m : part_members(part))
        if (!m.name.ends_with(".wea")) refs.push_back({part.library, m.name});
    refs.insert(refs.end(), part.extra_refs.begin(), part.extra_refs.end());
    return refs;
}

}  // namespace halvore::test

/*
 * Builds the hero's combat target from his mission object and robot body, keeps it in step with
 * the body, and sets up his controls, god mode and the weather. The target's parts keep the
 * indices of the body's parts, and devices and gear are attached to them by mapping definition
 * rows onto those indices. Building and refreshing settle the pose through the same call, so the
 * refresh only has to pose the parts again and decide whether the hero counts as alive.
 */
#include "world/play/play_hero.hpp"

#include <utility>

#include <glm/geometric.hpp>

#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "formats/sky.hpp"
#include "formats/wea.hpp"
#include "world/units/battle.hpp"
#include "world/keys/machine_keys.hpp"
#include "world/play/play_setup.hpp"
#include "world/play/robot_fire.hpp"

namespace halvore::world {

namespace {

constexpr float kGodStrideScale = 2.5f;
constexpr float kGodLifeFactor = 10.0f;

// A name that does not resolve and a file that cannot be read both give none, so callers treat
// them alike. The size limit goes to the reader.
std::optional<std::vector<std::uint8_t>> mission_file(const std::filesystem::path& folder, std::string_view name) {
    const auto path = formats::resolve_game_path(folder, name);
    if (!path) return std::nullopt;
    auto bytes = formats::read_whole_file(*path, formats::kMaxSmallFileBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

sim::Target make_hero_target(Assembly& assembly, const formats::MissionObject& hero_object, const Robot& body) {
    const std::uint32_t kind = hero_object.kind;
    const std::string& name = hero_object.type_name;
    sim::Target target;
    target.parts.reserve(body.parts.size());
    for (std::size_t j = 0; j < body.parts.size(); ++j) {
        const RobotPart& from = body.parts[j];
        sim::Part part;
        part.mesh = shared_mesh(from.mesh);
        if (part.mesh) part.portals = mesh_portal_flags(*part.mesh);
        // A host is kept only when it is an earlier part, so links point backwards and cannot form
        // a loop: part 2 may hang from 0 or 1, not from 2 or 3.
        if (from.host >= 0 && from.node >= 0 && static_cast<std::size_t>(from.host) < j)
            part.host = sim::NodeRef{static_cast<std::uint64_t>(from.host), static_cast<std::uint64_t>(from.node)};
        target.parts.push_back(std::move(part));
    }

    // The body's parts are the definition's rows whose mesh loads, in row order.
    const std::vector<PartRow> rows = assemble_parts(assembly, kind, name);
    // A row whose mesh does not load takes no part number: with rows that load, fail and load, the
    // parts are 0, none and 1.
    std::vector<std::optional<std::size_t>> part_of_row(rows.size());
    std::size_t parts = 0;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (assembly_mesh(assembly, rows[r].mesh)) part_of_row[r] = parts++;
    const auto part_of = [&](std::uint64_t row) -> std::optional<std::size_t> {
        // The last test matters when the body has fewer parts than the definition has loading
        // rows; what belongs to such a row is dropped.
        if (row >= part_of_row.size() || !part_of_row[row] || *part_of_row[row] >= target.parts.size()) return std::nullopt;
        return part_of_row[row];
    };

    target.shield = unit_shield(assembly, kind, name, 1.0f);
    for (const ControllerComponent& c : controller_components(assembly, kind, name)) {
        const auto k = part_of(c.part);
        if (!k) continue;
        const auto& host = target.parts[*k].host;
        // A component on node 0 of a hosted part is recorded at the host's node instead of at the
        // part itself.
        target.devices.push_back({c.type_id, c.node == 0 && host ? *host : sim::NodeRef{*k, c.node}});
    }
    for (const auto& [row, record] : read_unit_ndp(assembly, kind, name))
        if (const auto k = part_of(row)) target.gear.emplace_back(*k, record);

    target.alive = true;
    target.radius = 0;
    // The box comes from the nodes' spheres, so the pose has to be settled first. A box of 2 by 3
    // by 6 has a diagonal of 7 and gives a radius of 3.5.
    settle_hero_pose(body, target);
    if (const auto box = target_sphere_box(target)) target.radius = glm::length(box->hi - box->lo) * 0.5f;
    return target;
}

void centre_hero_controls(Robot& body) {
    sim::Rig& rig = body.rig;
    // Read before the aim is reset below. With x at 0.7 the lead changes by 0.5 - 0.7, that is
    // -0.2 of a turn, and is then wrapped.
    const float x = rig.traced_x.value_or(rig.aim[0]);
    body.walker.body.lead = sim::frac_turn(body.walker.body.lead + 0.5f - x);
    rig.aim = {0.5f, 0.5f, 0.0f};
    rig.traced_x.reset();
    rig.wanted = std::pair{0.0f, 0.0f};
}

void update_hero_target(Play& play) {
    if (!play.battle.combat.hero) return;
    sim::Target& target = *play.battle.combat.hero;
    const Robot& body = play.hero.robot;
    settle_hero_pose(body, target);
    const auto& lives = play.hero.lives;
    // A chassis index out of range or an empty life slot does not count as dead.
    const bool chassis_dead = body.chassis_part < lives.size() && lives[body.chassis_part] && lives[body.chassis_part]->dead;
    const auto& modes = play.modes;
    const bool driving = modes.size() >= 2 && modes[0].tag == ModeTag::OnFoot && modes[1].tag == ModeTag::Driving;
    target.alive = !chassis_dead && !driving;
}

platform::Status install_hero_controls(Play& play, keys::KeyBindings bindings) {
    Assembly& assembly = play.assembly;
    assembly.key_maps = std::move(bindings);
    const Robot& body = play.hero.robot;
    const std::string chassis = body.chassis_part < body.parts.size() ? body.parts[body.chassis_part].record : "";
    // The table is built from the bindings just moved into the assembly, so they have to be stored
    // first.
    HV_TRY_ASSIGN(auto table, keys::load_input_table(assembly.folder, assembly.objects.get(), chassis, assembly.key_maps));
    play.hero.pilot = sim::new_machine_controls(std::move(table.actions), table.mouse_sensitivity);
    return {};
}

void enable_god_mode(Play& play) {
    // Without this guard a second call would multiply again and give a hundred times the life.
    if (play.god) return;
    play.god = true;
    play.hero.robot.walker.stride_scale = kGodStrideScale;
    for (std::optional<sim::Life>& life : play.hero.lives) {
        if (!life) continue;
        sim::stir_life(*life);
        for (sim::NodeLife& node : life->nodes) {
            // Life and maximum grow together, so the damaged share stays: 30 of 40 becomes 300 of
            // 400.
            node.life *= kGodLifeFactor;
            node.max *= kGodLifeFactor;
        }
    }
}

std::optional<sim::Weather> load_sky_weather(const std::filesystem::path& mission_folder) {
    const auto sky = mission_file(mission_folder, "sky.ske");
    if (!sky) return std::nullopt;
    auto atmosphere = formats::read_atmosphere(*sky, "sky.ske");
    if (!atmosphere) return std::nullopt;
    if (const auto words = mission_file(mission_folder, "sky.wea"))
        atmosphere->strings = formats::read_wea(*words).names;
    sim::Weather weather;
    weather.atmosphere = std::move(*atmosphere);
    return weather;
}

void install_weather(Play& play, const std::filesystem::path& mission_folder) {
    play.weather = load_sky_weather(mission_folder);
    if (!play.weather) return;
    // The result is dropped on purpose: the lookup fills the store's template cache, misses
    // included.
    for (const std::string& name : collect_named_entries(play.weather->atmosphere)) find_effect_template(play.fx, name);
}

}  // namespace halvore::world

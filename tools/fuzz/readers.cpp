// The read step of every harness target: the reader, then the lookups its users make with the
// indices and counts it hands on, so that an index the reader lets through is followed too.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/arealmap.hpp"
#include "formats/basement.hpp"
#include "formats/briefing.hpp"
#include "formats/cfg.hpp"
#include "formats/control.hpp"
#include "formats/control_names.hpp"
#include "formats/cpt.hpp"
#include "formats/exp.hpp"
#include "formats/fxid.hpp"
#include "formats/hallway.hpp"
#include "formats/landmesh.hpp"
#include "formats/lines.hpp"
#include "formats/materials.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/ndp.hpp"
#include "formats/objects.hpp"
#include "formats/pe.hpp"
#include "formats/pose.hpp"
#include "formats/research.hpp"
#include "formats/rsli.hpp"
#include "formats/scr.hpp"
#include "formats/sky.hpp"
#include "formats/texm.hpp"
#include "formats/texttable.hpp"
#include "formats/tfnt.hpp"
#include "formats/unitdef.hpp"
#include "formats/var.hpp"
#include "formats/vtar.hpp"
#include "formats/wea.hpp"
#include "tools/fuzz/readers.hpp"

namespace halvore::fuzz {

using namespace halvore::formats;

namespace {

// Readers that only open paths get the input as a file of their own process.
std::filesystem::path input_file(Input input) {
    // The process id keeps fuzz processes that run side by side from overwriting each other's
    // input. Within one process the path is the same on every call, so a caller must be done with
    // the file before the next call.
    const auto path = std::filesystem::temp_directory_path() / ("halvore-fuzz-" + std::to_string(::getpid()));
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before a reader opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                 static_cast<std::streamsize>(input.size()));
    return path;
}

}  // namespace

bool read_vtar(Input input) {
    auto archive = read_vtar_archive({input.begin(), input.end()}, "x.vtar");
    if (!archive) return false;
    // Fetching the data of each entry follows what the directory says about it, which opening the
    // archive need not do.
    for (const auto& e : archive->entries) (void)vtar_entry_data(*archive, e);
    (void)vtar_member_by_name(*archive, "a");
    return true;
}

bool read_mission(Input input) {
    auto data = read_mission_file(input, "data.tma");
    if (!data) return false;
    (void)mission_name(*data);
    (void)clan_relation_matrix(data->clans);
    for (const auto& o : data->objects) {
        (void)object_scale(o);
        (void)object_clan_id(o);
        (void)find_object_param(o, "Clan");
    }
    return true;
}

bool read_lines(Input input) {
    // The three readers get the same bytes independently, and a refusal by one does not stop the
    // others.
    const bool schemes = bool(read_build_schemes(input, "BuildDat.lst"));
    const bool keys = bool(read_key_map_lines(input, "ui.man"));
    auto actions = parse_action_table(input, "m.tbl");
    if (actions)
        for (const auto& a : *actions) {
            (void)control_state_flags(a);
            (void)machine_command_index(a);
            (void)controller_class_index(a);
            (void)building_kind_flag(a.target);
        }
    // The results were stored first because || stops at the first true value; with the calls
    // written here, a good scheme list would keep the later readers from running.
    return schemes || keys || actions;
}

bool read_wea_lists(Input input) {
    const auto lists = read_wea(input);
    return !lists.names.empty() || !lists.lightmaps.empty();
}

bool read_landmesh(Input input) {
    // Two stages must succeed: the bytes have to open as an archive, and that archive has to hold
    // a landscape. A failure at either gives false.
    auto archive = read_vtar_archive({input.begin(), input.end()}, "Land.msh");
    if (!archive) return false;
    auto land = read_landscape_archive(*archive);
    if (!land) return false;
    (void)land_triangle_range(*land, false);
    (void)land_triangle_range(*land, true);
    (void)land_cell_size(*land);
    return true;
}

bool read_mesh_archive(Input input) {
    const bool labels = bool(read_mesh_labels(input, "x.msh"));
    auto mesh = read_mesh(input, "x.msh");
    // Labels are read apart from the mesh, so an input with readable labels and no readable mesh
    // still counts as a record.
    if (!mesh) return labels;
    (void)vertex_node_map(*mesh);
    (void)posed_mesh_vertices(*mesh);
    (void)lowest_posed_height(*mesh);
    (void)root_node_pose(*mesh);
    // The bound is inclusive on purpose of the calls below: with 2 nodes, n takes 0, 1 and 2, so
    // the pose functions are also asked for an index one past the last.
    for (std::size_t n = 0; n <= mesh->nodes.size(); ++n) {
        (void)node_model_pose(*mesh, n);
        (void)animated_node_pose(*mesh, n, 0.5, 3.25, 0.5);
        // node_lod_slot takes the node itself, not an index, so the extra round must not reach
        // nodes[n].
        if (n < mesh->nodes.size())
            for (unsigned kind = 0; kind < 3; ++kind)
                for (unsigned level = 0; level < 5; ++level) (void)node_lod_slot(mesh->nodes[n], kind, level);
    }
    return true;
}

bool read_pose_keys(Input input) {
    // Stored keys: four i16 of rotation each, composed and blended as the animation does.
    Pose previous{};
    // A key takes 8 bytes and at most 64 keys are used, which bounds the time for a long input. A
    // short tail is left out: 20 bytes give keys at 0 and 8, and the next would need 24.
    for (std::size_t i = 0; i + 8 <= input.size() && i < 8 * 64; i += 8) {
        // Joins two bytes with the low one first, then makes the result signed: 0x34 0x12 gives
        // 0x1234, and 0xFF 0xFF gives -1.
        auto word = [&](std::size_t k) { return static_cast<std::int16_t>(input[i + k] | (input[i + k + 1] << 8)); };
        // The first three words serve twice, as the pose's first member and, with the fourth, as
        // the stored rotation.
        const Pose pose{{word(0), word(2), word(4)}, decode_key_rotation(word(0), word(2), word(4), word(6))};
        (void)apply_pose(invert_pose(pose), {1.0, 2.0, 3.0});
        // The result is carried into the next key, so extreme values can build up over the
        // sequence instead of being tried one by one.
        previous = blend_poses(compose_poses(previous, pose), pose, 0.25);
    }
    // Eight bytes are what the loop needs for its first key, so this is true exactly when at least
    // one key was composed.
    return input.size() >= 8;
}

bool read_cfg(Input input) {
    // There is no failure to test here, so the queries below also run on a cfg with no objects;
    // only the return value looks at that.
    const auto cfg = read_cfg_text(input);
    (void)read_briefing_entries(cfg);
    (void)objective_entries(cfg);
    (void)cfg_message_entries(cfg);
    const auto resources = cfg_resources(cfg);
    (void)find_resource_value(resources, "name");
    // Every value is tried as a number, a flag and a whole number without regard to its key, so
    // the converters see text of the wrong kind too.
    for (const auto& object : cfg.objects)
        for (const auto& [key, value] : object.values) {
            (void)cfg_number(value);
            (void)cfg_flag(value);
            (void)cfg_whole_number(value);
        }
    for (const auto& entry : resources) {
        const auto table = make_text_table(entry, {{1, "one"}});
        (void)lookup_text(table, "a");
    }
    return !cfg.objects.empty();
}

bool read_pe(Input input) {
    (void)read_pe_image(input, "x.dll", 0x409);
    // The image is read twice, with and without the third argument, and only this second read
    // decides the answer.
    return bool(read_pe_image(input, "x.dll"));
}

bool read_var(Input input) { return bool(read_var_file(input, "x.var")); }

bool read_scr(Input input) {
    const bool compiled = bool(read_compiled_script(input, "x.scr"));
    const bool declarations = bool(read_declarations(input, "x.scr"));
    // The other two readers have already run above, and this one stands first in the expression,
    // so || cannot skip any of the three.
    return bool(read_formula_names(input, "x.scr")) || compiled || declarations;
}

bool read_bas(Input input) { return bool(read_basement(input, "x.bas")); }

bool read_sky(Input input) { return bool(read_atmosphere(input, "sky.ske")); }

bool read_research(Input input) {
    auto table = read_research_tables(input, "x.res");
    if (table) (void)item_for_part(*table, "p");
    return bool(table);
}

bool read_hall(Input input) {
    auto hall = read_hallway(input, "x.msh");
    if (!hall) return false;
    for (const auto& link : hall->links) (void)hallway_link_ends(link);
    (void)find_hallway_vertex(*hall, 1);
    return true;
}

bool read_areal(Input input) {
    auto map = read_areal_map(input, "Land.map");
    if (!map) return false;
    const auto bounds = areal_bounds(*map);
    // Samples four points on the diagonal of the bounds, both ends included. Bounds of 0, 0, 100,
    // 40 give (0, 0), (25, 10), (50, 20) and (100, 40), so the lookups are tried on the edges as
    // well as inside.
    for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const float x = bounds[0] + (bounds[2] - bounds[0]) * t, y = bounds[1] + (bounds[3] - bounds[1]) * t;
        (void)areal_cell_at(*map, bounds, x, y);
        (void)areal_at(*map, bounds, x, y);
    }
    return true;
}

bool read_texm_image(Input input) {
    // Static, so the palette is filled on the first call and reused for later inputs.
    static const std::vector<std::uint8_t> palette(1024, 0x40);
    (void)read_texm(input, "x.tex", Bytes(palette));
    return bool(read_texm(input, "x.tex"));
}

bool read_rsli(Input input) {
    auto archive = read_rsli_archive({input.begin(), input.end()}, "x.rlb");
    if (!archive) return false;
    for (const auto& e : archive->entries) (void)read_rsli_member(*archive, e);
    (void)rsli_member_by_name(*archive, "a");
    return true;
}

bool read_tfnt_font(Input input) {
    const bool ipol = bool(read_ipol_palette(input, "x.pal"));
    auto font = read_tfnt(input, "x.fnt");
    if (!font) return ipol;
    // A fixed palette is used because the one read above is kept only as a bool; the texture is
    // thus decoded even when the input is no palette, which is the usual case for a font.
    IpolPalette palette{std::vector<std::uint8_t>(1024, 0x20), std::vector<std::uint8_t>(65536, 1)};
    (void)decode_tfnt_texture(*font, "x.fnt", palette);
    return true;
}

bool read_cpt(Input input) { return bool(read_control_points(input, "x.cpt")); }
bool read_exp(Input input) { return bool(read_explosion(input, "x.exp")); }
bool read_ndp(Input input) { return bool(read_ndp_table(input, "x.ndp")); }
bool read_fxid(Input input) { return bool(read_fxid_effects(input, "x.fx")); }

bool read_unitdef(Input input) {
    auto def = parse_unit_definition(input, "x.def");
    // The parents are worked out only from a definition that parsed, since there is nothing to
    // dereference otherwise.
    if (def) (void)component_parents(*def);
    return bool(def);
}

bool read_control(Input input) {
    auto ctl = read_controller(input, "x.ctl");
    if (!ctl) return false;
    const auto costs = state_transition_costs(*ctl);
    // The state count is also the first index out of range. The first path runs from state 0 to
    // the last one, or to -1 when there are no states; the second has both ends outside the list.
    const auto n = static_cast<std::int32_t>(ctl->states.size());
    (void)state_path(*ctl, costs, 0, n - 1);
    (void)state_path(*ctl, costs, n, -1);
    for (const auto& c : ctl->channels) (void)channel_value(c, 0.5f);
    // The slot range is fixed and begins below zero, so slots are asked for whether or not the
    // controller has them.
    for (std::int32_t slot = -1; slot <= 21; ++slot) {
        const auto refs = controller_slot_references(*ctl, slot);
        (void)active_references(refs, Switches{});
        (void)group_references(*ctl, slot);
    }
    return true;
}

bool read_objects(Input input) {
    // The references come straight from the bytes, while the library reader takes only a path and
    // needs the temporary file.
    const bool references = !read_object_references(input).empty();
    const auto path = input_file(input);
    auto library = read_objects_library(path);
    // Removed before the result is tested, so neither return below leaves the file behind.
    std::filesystem::remove(path);
    if (!library) return references;
    for (const auto& [name, entry] : library->objects) {
        (void)object_mesh_ref(entry);
        (void)find_object_mesh(*library, &entry);
        (void)find_object_resource(*library, &entry, "ctl");
    }
    return true;
}

bool read_materials(Input input) {
    // Tried on the raw bytes as a single material, so an input that fails as a library can still
    // count as a record.
    const bool member = bool(parse_material("m", input, 0));
    const auto path = input_file(input);
    auto library = read_material_library(path);
    std::filesystem::remove(path);
    if (!library) return member;
    for (const auto& m : library->materials) {
        (void)material_texture_names(m);
        (void)material_first_layer(m);
    }
    (void)find_material(*library, "a");
    return true;
}

}  // namespace halvore::fuzz

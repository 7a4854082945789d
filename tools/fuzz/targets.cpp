// The harness targets and their seeds: small sound files from the fixture writers, so that the
// fuzzer starts from inputs every reader accepts and mutates its way into the damaged ones.
#include "tests/support/arealmap_writer.hpp"
#include "tests/support/cfg_writer.hpp"
#include "tests/support/control_writer.hpp"
#include "tests/support/cpt_writer.hpp"
#include "tests/support/exp_writer.hpp"
#include "tests/support/fxid_writer.hpp"
#include "tests/support/landmesh_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/materials_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/mission_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/pe_writer.hpp"
#include "tests/support/research_writer.hpp"
#include "tests/support/rsli_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/sky_writer.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/tfnt_writer.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "tools/fuzz/readers.hpp"

namespace halvore::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters one for one, with no terminating zero, so a text seed ends exactly where
// its string does.
Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

// One archive holds a member tagged from a four-letter code and one with a plain number and an
// empty payload. The other has no members and differs in its version field.
Seeds vtar_seeds() {
    return {test::write_vtar({{"a", test::vtar_code("MAT0"), test::bytes_of("abc")}, {"b", 3, {}, 1, 2, 3}}),
            test::write_vtar({}, {.version = 2})};
}

// The sample mission gives the fuzzer filled records to mutate, and the default-built one gives
// the shortest form the writer makes.
Seeds mission_seeds() {
    auto empty = test::TmaMission{};
    return {test::write_mission(test::sample_mission()), test::write_mission(empty)};
}

// Three text tables share one target. The action table starts with a row left at its defaults, so
// blank fields are in the seeds beside filled ones.
Seeds lines_seeds() {
    return {text(test::write_build_dat({{"A", {"a", "b"}}, {"B", {"c"}}})),
            text(test::write_action_table({{}, {.device = "MOUSE", .note = "n"}})),
            text(test::write_key_map({{"GO", "SCAN_NULL", "SCAN_G"}}))};
}

Seeds wea_seeds() { return {text(test::write_wea({"grass", "rock"}, {"lm1"}))}; }

Seeds landmesh_seeds() { return {test::write_landmesh(test::flat_land(2, 2))}; }

Seeds mesh_seeds() {
    auto mesh = test::strip_mesh(4);
    // Keys, map and frame count are filled together so that the animation tables are present. The
    // one-segment strip in the second seed leaves them at their defaults.
    mesh.keys = {{{1, 2, 3}, 0, {32767, 0, 0, 0}}, {{1, 2, 4}, 2, {0, 32767, 0, 0}}};
    mesh.animation_map = {0, 1};
    mesh.frame_count = 2;
    mesh.labels = {"gun"};
    return {test::write_mesh(mesh), test::write_mesh(test::strip_mesh(1))};
}

// Eight 16-bit values make 16 bytes. They include both ends of the signed range, 32767 and -32768,
// where scaling and negation have their edge cases.
Seeds pose_seeds() {
    test::ByteWriter w;
    w.i16(32767).i16(0).i16(0).i16(0).i16(100).i16(-200).i16(300).i16(-32768);
    return {w.take()};
}

// Quoted values carry their quote marks inside the string, so the written text holds both forms:
// 1.5 bare and "line" in quotes.
Seeds cfg_seeds() {
    return {text(test::write_cfg_text({{"step1", {{"CameraX", "1.5"}, {"EdgeType", "\"line\""}}},
                                       {"texts", {{"desc", "resource"}, {"name", "\"strings.dll\""}}},
                                       {"objective", {{"text", "\"go\""}, {"bonus", "1"}}}}))};
}

Seeds pe_seeds() {
    test::PeFixture pe;
    // The same block number appears under two language ids, US English (0x409) and German (0x407),
    // so a lookup has to choose between them. The empty middle string leaves a gap between two
    // filled ones.
    pe.blocks = {{1, 0x409, {u"one", u"", u"three"}, {}}, {1, 0x407, {u"eins"}, {}}};
    // Copied after the blocks are filled, so the two images hold the same strings and differ in
    // the PE32+ header form alone.
    test::PeFixture wide = pe;
    wide.pe32_plus = true;
    return {test::write_pe_image(pe), test::write_pe_image(wide)};
}

Seeds var_seeds() { return {test::write_var_file({{"a", 3, {1, 2, 3, 4}}, {"bb", 5, {}}})}; }

// One target takes three kinds of input: a compiled script with a filled and an empty handler,
// declarations, and formula definitions. The last text mixes both line endings, has a comma inside
// nested parentheses and ends without a semicolon.
Seeds scr_seeds() {
    return {test::write_compiled_script({{"Init", {{{1, 2, 3, 4}, 2, {5, 6}, 7}}}, {"Tick", {}}}),
            text("// vars\r\nVAR(int, a, 1);\r\nSTRING(s, b);\r\n"), text("FUNCTION(0, Alarm, x > 1);\r\nFUNCTION(1, Pair, (a, b))\n")};
}

// A single ring of three points is enough for the reader, though load_base_outline in
// world/bases/basement.cpp asks for two rings.
Seeds bas_seeds() { return {test::write_basement({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2}, {3, 4}, {5, 6}}}})}; }

// Two keyframes of different kinds sit in one section, one carrying six strings and the other an
// effect list, so both shapes of record are seeded.
Seeds sky_seeds() {
    test::SkyFixtureKeyframe k1, k3;
    k1.kind = 1;
    k1.strings = {"a", "b", "", "", "", "f"};
    k3.kind = 3;
    k3.effects = {"rain"};
    test::SkyFixture sky;
    sky.sections = {{1, 6, 0, {}, {k1, k3}}};
    return {test::write_sky(sky)};
}

Seeds research_seeds() {
    std::vector<test::ResearchFixtureItem> items(2);
    items[0].name = "a";
    items[0].requirements = {1};
    items[0].parts = {"p"};
    // The repeated 0 puts a duplicate reference into the seed.
    items[1].unlocks = {0, 0};
    return {test::write_research(items)};
}

Seeds hallway_seeds() {
    return {test::write_vtar({test::hallway_member({{{1, 2, 3}, 4, 5}, {{0, 0, 0}, 1, 0}},
                                                   {{0, 1, {1, 2, 3, 4, 5, 6, 7, 8}}})})};
}

// Two triangles share the edge from (4, 0) to (0, 4) and together cover a 4 by 4 square. The
// second cell lists both areals, and not in ascending order.
Seeds arealmap_seeds() {
    test::ArealMapFixture land;
    land.areals.resize(2);
    land.areals[0].vertices = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    land.areals[0].links = {{1, 2}, {-1, -1}, {-1, -1}};
    land.areals[0].blocks = {1};
    land.areals[1].vertices = {{4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    land.columns = 2;
    land.cells = {{0}, {1, 0}};
    return {test::write_land_map(land)};
}

Seeds texm_seeds() {
    Seeds seeds;
    for (const std::uint32_t format : {8888u, 565u, 4444u, 0u}) {
        test::TexmFixture spec{.width = 4, .height = 2, .mip_count = 2, .format = format};
        // Bytes per pixel follow from the format: 8888 gives 4, format 0 gives 1, and 565 and 4444
        // give 2. The level data must match this, or the seed would have the wrong length.
        const std::size_t bpp = format == 8888 ? 4 : format == 0 ? 1 : 2;
        // The second level halves both sides of the first, from 4 by 2 to 2 by 1. Different fill
        // bytes keep the levels apart.
        spec.levels = {test::texm_level(4, 2, Bytes(bpp, 7)), test::texm_level(2, 1, Bytes(bpp, 9))};
        if (format == 0) spec.palette = Bytes(16, 3);
        spec.pages = std::vector<std::array<std::uint16_t, 4>>{{0, 0, 2, 2}};
        seeds.push_back(test::write_texm(spec));
    }
    return seeds;
}

Seeds rsli_seeds() {
    const Bytes data = text("hello hello hello hello world");
    // All three members hold the same repetitive text and differ in name and in the second field,
    // so the seed reaches three values of that field with equal content.
    return {test::write_rsli({.members = {{"a.txt", 0, data}, {"b.txt", 0x40, data}, {"c.txt", 0x100, data}}})};
}

Seeds tfnt_seeds() {
    test::TexmFixture texm{.width = 2, .height = 2, .format = 0};
    texm.levels = {test::texm_level(2, 2, {1})};
    test::TfntFixture font{.words = {1, 2, 3, 4}};
    font.glyphs[65] = {0, 0, 2, 0x40000000};
    // The font embeds a whole texture file as bytes, so the texture has to be written before the
    // font.
    font.texm = test::write_texm(texm);
    return {test::write_tfnt(font), test::write_ipol_palette(Bytes(64, 5))};
}

Seeds cpt_seeds() {
    return {test::write_control_points({{"gun", {1, 2, 3}, {1, 2, 3}, {0, 0, 1}}, {"exit", {}, {}, {}}})};
}

Seeds exp_seeds() {
    test::ExplosionFixture spec{.kind = 1, .damage = 10, .radius = 5};
    // One slot is filled and the others stay at their defaults, which seeds used and unused slots
    // side by side.
    spec.slots[0] = {"fx.rlb", "boom"};
    return {test::write_explosion(spec)};
}

Seeds ndp_seeds() { return {test::write_ndp_table({{1, 2.0f, 3, "a.rlb", "b"}, {}})}; }

Seeds fxid_seeds() {
    test::FxidFixture spec;
    // Both ends are included: one effect carries ten emitters, one of each kind from 1 to 10.
    for (std::uint32_t kind = 1; kind <= 10; ++kind) spec.emitters.push_back({.kind = kind, .name = "t", .second_name = "u"});
    return {test::write_fxid(spec)};
}

Seeds unitdef_seeds() {
    return {test::write_unit_definition({{"body", "obj", 0, -1, "", 0, 1}, {"gun", "obj2", 0, 0, "x", 1, 0}})};
}

Seeds control_seeds() {
    test::ControllerFixture spec;
    spec.states = {{.contacts = {{1, 2, 0}}}, {.request = 0, .contacts = {{0, 0, 1}}}};
    spec.channels = {{.node = 1, .first = 0, .last = 1, .rate = 1}};
    spec.components = {{.library = "a.rlb", .member = "m", .entries = {1, 2}, .label_bytes = "lab"}};
    spec.group_slots[0] = 1;
    spec.groups = {{{.library = "b.rlb", .member = "n"}}};
    return {test::write_controller(spec), test::write_bare_controller()};
}

// The tank's second resource names "chassis", which is also the second object, so a search that
// goes from one object to another finds its target inside this library.
Seeds objects_seeds() {
    return {test::write_objects_library({{"tank", "OBJ0", {{"meshes.rlb", "tank.msh"}, {"", "chassis"}}},
                                         {"chassis", "OBJ0", {{"c.rlb", "c.ctl"}}, 3}})};
}

Seeds materials_seeds() {
    test::MaterialFixture m{.name = "steel", .surface_kind = 1, .surface_value = 0.5f};
    m.layers = {{.texture = "steel.tex"}, {.layer_a = 1, .texture = "rust"}};
    m.sequences = {{1, {{0, 10}, {1, 20}}}};
    // The library and the single material are separate layouts for the same reader. The plain
    // material sets nothing but its name, so it has no layers or sequences of its own.
    return {test::write_material_library({m, {.name = "plain"}}), test::write_material(m)};
}

}  // namespace

// Each row ties a name to a reader and to the function that makes its seeds. Names are unique
// here, and a new target needs its own row.
const std::vector<Target>& targets() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Target> all = {
        {"vtar", read_vtar, vtar_seeds},
        {"mission", read_mission, mission_seeds},
        {"lines", read_lines, lines_seeds},
        {"wea", read_wea_lists, wea_seeds},
        {"landmesh", read_landmesh, landmesh_seeds},
        {"mesh", read_mesh_archive, mesh_seeds},
        {"pose", read_pose_keys, pose_seeds},
        {"cfg", read_cfg, cfg_seeds},
        {"pe", read_pe, pe_seeds},
        {"var", read_var, var_seeds},
        {"scr", read_scr, scr_seeds},
        {"basement", read_bas, bas_seeds},
        {"sky", read_sky, sky_seeds},
        {"research", read_research, research_seeds},
        {"hallway", read_hall, hallway_seeds},
        {"arealmap", read_areal, arealmap_seeds},
        {"texm", read_texm_image, texm_seeds},
        {"rsli", read_rsli, rsli_seeds},
        {"tfnt", read_tfnt_font, tfnt_seeds},
        {"cpt", read_cpt, cpt_seeds},
        {"exp", read_exp, exp_seeds},
        {"ndp", read_ndp, ndp_seeds},
        {"fxid", read_fxid, fxid_seeds},
        {"unitdef", read_unitdef, unitdef_seeds},
        {"control", read_control, control_seeds},
        {"objects", read_objects, objects_seeds},
        {"materials", read_materials, materials_seeds},
        {"save", read_save, save_seeds},
        {"script", read_script, script_seeds},
        {"ini", read_ini, ini_seeds},
        {"keys_man", read_keys_man, keys_man_seeds},
        {"dsc", read_dsc, dsc_seeds},
    };
    return all;
}

}  // namespace halvore::fuzz

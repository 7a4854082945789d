// The synthetic install read back: every file through its reader, the install check, the models'
// inner consistency, and the same bytes on every run.
#include "tests/support/synthetic_install.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "formats/arealmap.hpp"
#include "formats/basement.hpp"
#include "formats/briefing.hpp"
#include "formats/cfg.hpp"
#include "formats/control.hpp"
#include "formats/cpt.hpp"
#include "formats/exp.hpp"
#include "formats/fxid.hpp"
#include "formats/gamefolder.hpp"
#include "formats/hallway.hpp"
#include "formats/landmesh.hpp"
#include "formats/lines.hpp"
#include "formats/materials.hpp"
#include "formats/mesh.hpp"
#include "formats/mission.hpp"
#include "formats/ndp.hpp"
#include "formats/objects.hpp"
#include "formats/pe.hpp"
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
#include "platform/text.hpp"
#include "tests/support/synthetic_models.hpp"
#include "tests/support/sound_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

namespace fs = std::filesystem;

// Game names come in mixed case, so they are folded before they are compared or used as keys.
std::string lower(std::string_view text) { return platform::ascii_lower(text); }

// Takes what follows the last dot, in lower case and without the dot: "Land.MSH" gives "msh". A
// name with no dot, such as "descr", gives "" and has to be matched by its full name.
std::string extension(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot + 1));
}

template <class T>
std::string fault(const FormatResult<T>& r) {
    // The walk's convention: an empty string means the file read, anything else is the reason it
    // did not. The value itself is dropped.
    return r ? std::string() : r.error().to_string();
}

// The reader of one archive member, chosen by the member's extension or type code; the text of
// its error, or "" when it read. Members of a kind no reader takes fail the walk.
std::string read_member(const VtarArchive& archive, const VtarEntry& entry, std::string_view file) {
    const auto data = vtar_entry_data(archive, entry);
    if (!data) return data.error().to_string();
    // Errors name the member as archive:member, since the same member name may occur in more than
    // one archive.
    const std::string name = std::string(file) + ":" + entry.name;
    const std::string ext = extension(entry.name);
    const std::string type = vtar_entry_type(entry);
    // A mesh member is read three times, as mesh, as labels and as hallway. The first reader that
    // fails gives the text.
    if (ext == "msh") {
        if (auto mesh = read_mesh(*data, name); !mesh) return mesh.error().to_string();
        if (auto labels = read_mesh_labels(*data, name); !labels) return labels.error().to_string();
        return fault(read_hallway(*data, name));
    }
    // read_wea hands back its lists with no error to ask for, so an empty list counts as the
    // failure. Members are judged by their lightmaps, while loose .wea files in read_game_file are
    // judged by their names.
    if (ext == "wea") return read_wea(*data).lightmaps.empty() ? "no lightmaps" : "";
    if (ext == "ctl") return fault(read_controller(*data, name));
    if (ext == "cpt") return fault(read_control_points(*data, name));
    if (ext == "ndp") return fault(read_ndp_table(*data, name));
    if (ext == "exp") return fault(read_explosion(*data, name));
    if (ext == "var") return fault(read_var_file(*data, name));
    if (ext == "bas") return fault(read_basement(*data, name));
    if (ext == "tft") return fault(read_tfnt(*data, name));
    if (ext == "pal") return fault(read_ipol_palette(*data, name));
    // Only the RIFF tag and a length beyond the usual 44-byte header are checked here;
    // SoundsAndMusicDecode does the decoding. The size test comes first so that four bytes are
    // there to compare.
    if (ext == "wav") return data->size() > 44 && std::equal(data->begin(), data->begin() + 4, "RIFF") ? "" : "not a WAV";
    // The type code is asked only after the extensions, so a member with a known extension goes by
    // that, whatever its type.
    if (type == "FXID") return fault(read_fxid_effects(*data, name));
    if (type == "TEXM" || type == "Texm") return fault(read_texm(*data, name));
    if (type == "MAT0") return "";  // read with the whole library
    // A member kind added to the install needs a branch above, or the walk fails here.
    return "no reader for " + name;
}

// Four file names have readers that take the whole file, so they are tested before the generic
// archive is opened. Any other archive is walked member by member and stops at the first problem;
// one without entries passes.
std::string read_archive(const fs::path& path, std::string_view relative) {
    const std::string base = lower(path.filename().string());
    if (base == "land.msh") return fault(read_landscape(path));
    if (base == "land.map") return fault(open_areal_map(path));
    if (base == "objects.rlb") return fault(read_objects_library(path));
    if (base == "material.lib") return fault(read_material_library(path));
    auto archive = open_vtar_archive(path);
    if (!archive) return archive.error().to_string();
    // The match is case-sensitive and expects forward slashes, which the caller provides through
    // generic_string. Research tables are read from the archive as a whole, not by member.
    if (relative.starts_with("DATA/RESEARCH/")) return fault(read_research_tables(archive->view(), relative));
    for (const auto& entry : archive->entries)
        if (auto problem = read_member(*archive, entry, relative); !problem.empty()) return problem;
    return "";
}

// Takes the font and its palette out of the RsLi archive and decodes the texture with both.
// Reading each member alone would not show that the two fit together.
std::string read_game_font(const fs::path& path) {
    auto font = open_rsli_archive(path);
    if (!font) return font.error().to_string();
    auto tft = rsli_member_by_name(*font, "ARIALTEX.TFT");
    auto pal = rsli_member_by_name(*font, "PAL.PAL");
    if (!tft || !pal) return "gamefont.rlb lacks a member";
    auto tfnt = read_tfnt(*tft, "ARIALTEX.TFT");
    auto palette = read_ipol_palette(*pal, "PAL.PAL");
    if (!tfnt || !palette) return "gamefont.rlb does not read";
    return fault(decode_tfnt_texture(*tfnt, "ARIALTEX.TFT", *palette));
}

// Every file of the folder with the reader its name calls for.
std::string read_game_file(const fs::path& path, const std::string& relative) {
    // Most readers below take these bytes; those for archives, the game font and action tables
    // open the path again for themselves.
    const auto bytes = test::read_file_bytes(path);
    const std::string name = lower(path.filename().string());
    const std::string ext = extension(name);
    static const std::set<std::string> archives = {"lib", "rlb", "res", "msh", "map"};
    // Must stand before the extension lookup: "rlb" is in the set, and read_archive would try this
    // RsLi file as a VTAR archive.
    if (name == "gamefont.rlb") return read_game_font(path);
    if (archives.contains(ext)) return read_archive(path, relative);
    if (ext == "tma") return fault(read_mission_file(bytes, relative));
    if (ext == "wea") return read_wea(bytes).names.empty() ? "an empty list" : "";
    if (ext == "ske") return fault(read_atmosphere(bytes, relative));
    if (ext == "scr") return fault(read_compiled_script(bytes, relative));
    if (ext == "fml") return fault(read_formula_names(bytes, relative));
    if (name == "varset.var") return fault(read_declarations(bytes, relative));
    if (ext == "dat") {
        // A definition can parse and still have components whose parents do not resolve, so
        // component_parents is run as a second check.
        const auto definition = parse_unit_definition(bytes, relative);
        return definition ? fault(component_parents(*definition)) : definition.error().to_string();
    }
    if (ext == "tbl") return fault(read_action_table(path));
    if (ext == "man") return fault(read_key_map_lines(bytes, relative));
    if (ext == "lst") return fault(read_build_schemes(bytes, relative));
    if (ext == "dll") return fault(read_pe_image(bytes, relative));
    if (ext == "cfg") return read_cfg_text(bytes).objects.empty() ? "no objects" : "";
    // A name table is expected not to look like a cfg: it passes when no cfg objects are found and
    // the text has at least one space.
    if (ext == "dsc") return read_cfg_text(bytes).objects.empty() && latin1_text(bytes).find(' ') != std::string::npos ? "" : "not a name table";
    // The tips' tag reader is the cockpit's; here it is enough that the rows are tagged.
    if (name == "mistips.mis") return latin1_text(bytes).find("<<br>>") == std::string::npos ? "no tip rows" : "";
    if (name == "descr") return trim_space(latin1_text(bytes)).empty() ? "no title" : "";
    if (ext == "ini") return latin1_text(bytes).find('[') == std::string::npos ? "no section" : "";
    if (ext == "wav") return bytes.size() > 44 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") ? "" : "not a WAV";
    // The fixed part of an Ogg page header is 27 bytes, so a longer file has room for more than
    // that. The music is decoded in SoundsAndMusicDecode.
    if (ext == "ogg") return bytes.size() > 27 && std::equal(bytes.begin(), bytes.begin() + 4, "OggS") ? "" : "not Ogg";
    return "no reader for " + relative;
}

// One install is written for the whole suite and shared by its tests through the static members.
// The tests must only read from it, since a change made by one would be seen by those that run
// later.
class SyntheticInstall : public ::testing::Test {
protected:
    // The comma operator fixes the order: dir_ has to exist before its path is used to build the
    // install under it.
    static void SetUpTestSuite() { dir_ = new test::TempDir(), game_ = test::make_synthetic_install(dir_->path() / "game"); }
    static void TearDownTestSuite() { delete dir_; }
    static inline test::TempDir* dir_ = nullptr;
    static inline fs::path game_;
};

TEST_F(SyntheticInstall, EveryFileReadsWithItsReader) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(game_))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes failures appear in the same order on
    // every run.
    std::sort(paths.begin(), paths.end());
    // Guards against an empty or half-written folder, over which the loop below would pass with
    // little or nothing checked.
    EXPECT_GT(paths.size(), 100u);
    for (const auto& path : paths) {
        const std::string relative = fs::relative(path, game_).generic_string();
        EXPECT_EQ(read_game_file(path, relative), "") << relative;
    }
}

TEST_F(SyntheticInstall, PassesTheInstallCheck) {
    EXPECT_TRUE(is_game_folder(game_));
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // entries returned.
    EXPECT_EQ(check_game_data_files(game_), std::vector<std::string>{});
}

TEST_F(SyntheticInstall, TwoRunsWriteTheSameBytes) {
    // Two sets are generated in memory and compared with each other, then with the files
    // SetUpTestSuite wrote, so three runs have to agree.
    const auto first = test::synthetic_install_files();
    const auto second = test::synthetic_install_files();
    // Has to stop the test on failure, because the loop indexes second by the size of first.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].path, second[i].path);
        // Wrapped in EXPECT_TRUE so that a mismatch prints the path and not the contents.
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].path;
        EXPECT_TRUE(first[i].bytes == test::read_file_bytes(game_ / first[i].path)) << first[i].path;
    }
}

// Sounds and music decode to the tones they were made from.
TEST_F(SyntheticInstall, SoundsAndMusicDecode) {
    const test::DecodedSound shot{22050, 1, 2646};
    EXPECT_EQ(test::decode_sound(test::read_file_bytes(game_ / "SOUND/shot.wav")), shot);
    // The same sound is stored loose and as a library member, and both must decode to the same
    // values.
    const auto sounds = open_vtar_archive(game_ / "sounds.lib").value();
    const auto member = vtar_member_by_name(sounds, "shot.wav").value();
    EXPECT_EQ(test::decode_sound(std::vector<std::uint8_t>(member.begin(), member.end())), shot);
    for (const char* track : {"MUSIC/Track01.ogg", "MUSIC/Track02.ogg"})
        EXPECT_EQ(test::decode_sound(test::read_file_bytes(game_ / track)), (test::DecodedSound{22050, 2, 22050})) << track;
}

// The missions, their maps and their texts as the world reads them.
TEST_F(SyntheticInstall, MissionsMapsAndTexts) {
    for (const auto mission : test::synthetic_missions()) {
        SCOPED_TRACE(std::string(mission));
        // Paths are joined with a backslash, as in the game's own data; resolve_game_path finds
        // the matching file on disk, or nothing.
        const auto tma = resolve_game_path(game_, std::string(mission) + "\\DATA.TMA");
        ASSERT_TRUE(tma);
        const auto data = read_mission_file(test::read_file_bytes(*tma), tma->string()).value();
        EXPECT_EQ(clan_relation_matrix(data.clans).at(0, 1), 0u);
        // Each mission needs an object whose type path runs through a hero folder. The path is
        // folded first, and the backslashes on both sides keep longer folder names from matching.
        ASSERT_TRUE(std::any_of(data.objects.begin(), data.objects.end(),
                                [](const MissionObject& o) { return lower(o.type_name).find("\\hero\\") != std::string::npos; }));
        const auto map_file = resolve_game_path(game_, data.map_path);
        ASSERT_TRUE(map_file);
        // The map path stored in the mission must lead to the mission's own folder, where Land.map
        // is opened below.
        EXPECT_EQ(map_file->parent_path(), tma->parent_path());
        const auto land = read_landscape(*map_file).value();
        EXPECT_EQ(land.grid_columns, 16u);
        EXPECT_EQ(land.wea1_names, (std::vector<std::string>{"grass", "rock", "detail", "water"}));
        EXPECT_EQ(land.triangles.back().flags & kWaterFace, kWaterFace);
        const auto areals = open_areal_map(map_file->parent_path() / "Land.map").value();
        // Computed once per map, since areal_at needs the bounds for every object.
        const auto bounds = areal_bounds(areals);
        for (const auto& o : data.objects) {
            // Objects stand on the ground: the stored height is compared with the function for the
            // ground height at the same x and y.
            EXPECT_NEAR(o.position.z, test::synthetic_ground_height(o.position.x, o.position.y), 1e-4) << o.type_name;
            const auto at = areal_at(areals, bounds, o.position.x, o.position.y);
            ASSERT_TRUE(at) << o.type_name;
            // Objects of kind 0 and 1 must stand in a walkable areal and name a file that exists.
            // Other kinds only have to lie within some areal.
            if (o.kind <= 1) { EXPECT_EQ(areals.areals[*at].walkable, 1u) << o.type_name; }
            if (o.kind <= 1) { EXPECT_TRUE(resolve_game_path(game_, o.type_name)) << o.type_name; }
            // Not every object has a clan; where one is given it must index the mission's clan
            // list.
            if (const auto clan = object_clan_id(o)) { EXPECT_LT(*clan, static_cast<std::int64_t>(data.clans.size())); }
        }
        for (const auto& clan : data.clans) {
            const auto tables = resolve_game_path(game_, clan.behaviour);
            ASSERT_TRUE(tables) << clan.behaviour;
            const auto research = read_research_tables(test::read_file_bytes(*tables), clan.behaviour).value();
            // Every component of every design must have a research item in each clan's tables,
            // whichever clan the mission gives them to.
            for (const auto& design : test::synthetic_catalogue().designs)
                for (const auto& c : design.components) {
                    EXPECT_TRUE(item_for_part(research, c.object)) << c.object;
                }
            // The mission stores the script path without an extension; the compiled script and the
            // formulas share that stem.
            for (const char* ext : {".scr", ".fml"}) EXPECT_TRUE(resolve_game_path(game_, clan.ai_script + ext)) << clan.ai_script;
        }
        const auto folder = tma->parent_path();
        const auto cfg = read_cfg_text(test::read_file_bytes(folder / "mission.cfg"));
        EXPECT_EQ(objective_entries(cfg).size(), 2u);
        // The briefing file is named inside mission.cfg and looked up beside it, so a renamed file
        // shows up here.
        const auto briefing = cfg_value(*find_cfg_object(cfg, "briefing"), "filename");
        ASSERT_TRUE(briefing);
        EXPECT_EQ(read_briefing_entries(read_cfg_text(test::read_file_bytes(folder / std::string(*briefing)))).size(), 2u);
    }
    // Follows a text from end to end: TextRes.cfg names a library, the library is read as a PE
    // image, and the table built from both must give the string for its key.
    const auto text_res = read_cfg_text(test::read_file_bytes(*resolve_game_path(game_, "DATA/TextRes.cfg")));
    const auto resources = cfg_resources(text_res);
    ASSERT_FALSE(resources.empty());
    const auto dll = resolve_game_path(game_, resources[0].library);
    ASSERT_TRUE(dll);
    const auto table = make_text_table(resources[0], read_pe_image(test::read_file_bytes(*dll), "grey3d.dll").value());
    EXPECT_EQ(lookup_text(table, "msg_welcome"), "Welcome to the frontier.");
}

// A definition's objects, a mesh's nodes and a controller's channels name only what is there.
TEST_F(SyntheticInstall, ModelsNameOnlyNodesTheyHave) {
    const auto objects = read_objects_library(game_ / "objects.rlb").value();
    std::map<std::string, VtarArchive> libraries;
    // Fetches the bytes a reference points to. Libraries are opened on first use and kept under
    // their folded name, so two spellings of one library share an entry. A missing member is
    // recorded as a failure and gives empty bytes.
    const auto member = [&](const ResourceRef& ref) -> std::vector<std::uint8_t> {
        if (!libraries.contains(lower(ref.library))) libraries.emplace(lower(ref.library), open_vtar_archive(*resolve_game_path(game_, ref.library)).value());
        const auto bytes = vtar_member_by_name(libraries.at(lower(ref.library)), ref.member);
        EXPECT_TRUE(bytes) << ref.library << ":" << ref.member;
        return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
    };
    struct Loaded {
        Mesh mesh;
        // Stays empty for objects that list no ctl resource; the controller checks below are then
        // skipped.
        std::optional<Controller> controller;
        std::vector<ControlPoint> points;
    };
    // Loads an object's resources and checks that the indices between them stay in range. It
    // returns a value, so it cannot use ASSERT macros; an unknown object is reported and comes
    // back as an empty Loaded.
    const auto load = [&](std::string_view name) {
        const ObjectEntry* entry = find_object(objects, name);
        EXPECT_TRUE(entry) << name;
        Loaded out;
        if (!entry) return out;
        for (const auto& ref : entry->resources) {
            const auto ext = resource_extension(ref);
            if (ext == "msh") out.mesh = read_mesh(member(ref), ref.member).value();
            if (ext == "ctl") out.controller = read_controller(member(ref), ref.member).value();
            if (ext == "cpt") out.points = read_control_points(member(ref), ref.member).value();
            // The table needs one entry per mesh node. The comparison uses the mesh loaded so far,
            // so the msh resource must be listed before the ndp.
            if (ext == "ndp") { EXPECT_EQ(read_ndp_table(member(ref), ref.member)->size(), out.mesh.nodes.size()) << ref.member; }
            if (ext == "exp" || ext == "var" || ext == "bas") { EXPECT_FALSE(member(ref).empty()) << ref.member; }
            // A tbl reference is a loose file: its member field is resolved as a path in the game
            // folder, not looked up in a library.
            if (ext == "tbl") { EXPECT_TRUE(resolve_game_path(game_, ref.member)) << ref.member; }
        }
        // Signed, so that the comparisons below accept negative indices. Only the upper bound is
        // checked for points, channels and components.
        const auto nodes = static_cast<std::int64_t>(out.mesh.nodes.size());
        for (const auto& p : out.points) {
            EXPECT_LT(static_cast<std::int32_t>(p.a[1]), nodes) << name << " " << p.name;
            EXPECT_LT(static_cast<std::int32_t>(p.a[2]), nodes) << name << " " << p.name;
        }
        if (out.controller) {
            for (const auto& c : out.controller->channels) {
                EXPECT_LT(c.node, nodes) << name;
                // An object without control points may still use index 0: the limit is at least 1.
                // With three points the limit is 3, and index 3 fails.
                EXPECT_LT(c.origin, static_cast<std::int64_t>(std::max<std::size_t>(out.points.size(), 1))) << name;
                EXPECT_LT(c.point, static_cast<std::int64_t>(std::max<std::size_t>(out.points.size(), 1))) << name;
            }
            for (const auto& c : out.controller->components) {
                EXPECT_LT(c.node, nodes) << name;
                // Component entries index the channel list of the same controller.
                for (auto e : c.entries) { EXPECT_LT(e, out.controller->channels.size()) << name; }
                // Components of type 2 name another object, which must exist in the objects
                // library.
                if (c.type_id == 2) { EXPECT_TRUE(find_object(objects, c.resource.member)) << c.resource.member; }
            }
            for (const auto& s : out.controller->states)
                for (const auto& contact : s.contacts) { EXPECT_LT(contact.point, static_cast<std::int64_t>(out.points.size())) << name; }
        }
        return out;
    };
    const auto& catalogue = test::synthetic_catalogue();
    ASSERT_EQ(catalogue.designs.size(), 13u);
    for (const auto& design : catalogue.designs) {
        SCOPED_TRACE(design.path);
        const auto path = resolve_game_path(game_, design.path);
        ASSERT_TRUE(path);
        const auto definition = parse_unit_definition(test::read_file_bytes(*path), design.path).value();
        // Gives each component the index of its parent, negative where it has none.
        const auto parents = component_parents(definition).value();
        std::vector<Loaded> parts;
        for (std::size_t i = 0; i < definition.components.size(); ++i) {
            const auto& c = definition.components[i];
            parts.push_back(load(c.object));
            // Each part is loaded before its parent is looked up in parts, so a parent must come
            // earlier in the list than its children. Only classes 1 and 4 have their mounting node
            // checked, here against both bounds.
            if (parents[i] >= 0 && (c.class_ == 1 || c.class_ == 4)) {
                const auto& parent = parts[static_cast<std::size_t>(parents[i])].mesh;
                EXPECT_GE(c.parent_node, 0) << c.object;
                EXPECT_LT(c.parent_node, static_cast<std::int32_t>(parent.nodes.size())) << c.object;
            }
        }
        // The chassis stands on its feet: the soles are its lowest points, at the model's z = 0.
        const Loaded& chassis = parts[0];
        // A mesh with no lowest point yields 1.0, which is far outside the tolerance and fails the
        // test.
        EXPECT_NEAR(lowest_posed_height(chassis.mesh).value_or(1.0), 0.0, 1e-5);
        for (const auto& foot : design.feet) {
            // A foot is tied together by name: the control point and the mesh node it refers to
            // must both be called what the design calls the foot.
            const auto point = std::find_if(chassis.points.begin(), chassis.points.end(),
                                            [&](const ControlPoint& p) { return p.name == foot; });
            ASSERT_NE(point, chassis.points.end()) << foot;
            const auto node = static_cast<std::size_t>(point->a[1]);
            // Must hold before the node is indexed, as a negative a[1] passed the check in load.
            ASSERT_LT(node, chassis.mesh.nodes.size());
            EXPECT_EQ(chassis.mesh.nodes[node].name, foot);
            // The point is stored relative to its node, so the node's pose carries it into model
            // space before its height is compared with the ground.
            EXPECT_NEAR(apply_pose(node_model_pose(chassis.mesh, node), glm::dvec3(point->position)).z, 0.0, 1e-5);
        }
        if (design.kind == 1) {
            ASSERT_TRUE(chassis.controller);
            EXPECT_EQ(chassis.controller->states.size(), 4u);  // stand, walk, turn and walk back
            EXPECT_GE(design.feet.size(), 2u);
        }
    }
}

// The benchmarks' larger worlds: a map of twice the side is the install's land four times over,
// with a water patch and an unwalkable areal in each repeat.
TEST(SyntheticMaps, AWiderMapRepeatsTheInstallsLand) {
    // Both maps are built in memory, so this test needs no install on disk. Without an argument
    // the builder gives the install's own size, 16 columns.
    const auto land = read_landscape_archive(read_vtar_archive(test::synthetic_landmesh(32), "Land.msh").value()).value();
    const auto own = read_landscape_archive(read_vtar_archive(test::synthetic_landmesh(), "Land.msh").value()).value();
    EXPECT_EQ(land.grid_columns, 32u);
    const auto height_at = [](const Landscape& l, float x, float y) {
        for (const auto& p : l.positions)
            if (p.x == x && p.y == y) return p.z;
        // NaN equals nothing, itself included, so a vertex missing from either map fails the
        // comparison instead of matching another missing one.
        return std::nanf("");
    };
    // The points lie on multiples of 32, the grid step (1024 units over 32 columns), which is why
    // exact float comparison finds them. A shift of 512 is one whole width of the install's map.
    for (const auto& [x, y] : {std::pair{96.0f, 64.0f}, {416.0f, 384.0f}, {128.0f, 416.0f}}) {
        EXPECT_EQ(height_at(land, x + 512, y), height_at(own, x, y));
        EXPECT_EQ(height_at(land, x, y + 512), height_at(own, x, y));
    }
    // Eight water triangles are two for each of the four repeats.
    EXPECT_EQ(std::count_if(land.triangles.begin(), land.triangles.end(),
                            [](const LandTriangle& t) { return (t.flags & kWaterFace) != 0; }),
              8);
    const auto areals = read_areal_map(test::synthetic_areal_map(32), "Land.map").value();
    EXPECT_EQ(areals.columns, 8u);
    EXPECT_EQ(areal_bounds(areals), (ArealBounds{0, 0, 1024, 1024}));
    std::vector<std::size_t> dry;
    for (std::size_t a = 0; a < areals.areals.size(); ++a)
        if (areals.areals[a].walkable == 0) dry.push_back(a);
    // With 8 columns the indices fall in columns 3 and 7 of rows 0 and 4, for example 35 = 4 * 8 +
    // 3. That is one unwalkable areal per repeat, four apart in both directions.
    EXPECT_EQ(dry, (std::vector<std::size_t>{3, 7, 35, 39}));
}

}  // namespace
}  // namespace halvore::formats

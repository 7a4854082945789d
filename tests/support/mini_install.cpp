/*
 * Builds a small game folder on disk out of bytes made in memory by the format writers. One table
 * of archive names drives the bulk of it: each name becomes an empty archive, and the loose key
 * files, font, mission and map follow. Output goes through write_file, which makes parent folders
 * as needed, so the writes do not depend on each other's order. What must agree is the content:
 * the mission text names the map folder that is filled here.
 */
#include "tests/support/mini_install.hpp"

#include <fstream>
#include <string>

#include "tests/support/landmesh_writer.hpp"
#include "tests/support/lines_writer.hpp"
#include "tests/support/mission_writer.hpp"
#include "tests/support/rsli_writer.hpp"
#include "tests/support/texm_writer.hpp"
#include "tests/support/tfnt_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

namespace {

// Creates missing parent folders first because an ofstream cannot; an existing file is truncated,
// so a second run leaves no old tail.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The game font: a 16 x 16 atlas of format 2 coloured by a grey palette, each glyph 8 units wide.
std::vector<std::uint8_t> mini_game_font() {
    // One glyph record is repeated for the whole font, so text width is simply 8 times the number
    // of glyphs drawn.
    TfntFixture font{.words = {0, 15, 16, 1}};
    for (auto& glyph : font.glyphs) glyph = {0, 0, 0, 0x41000000};  // advance 8.0f
    std::vector<std::uint8_t> atlas(256);
    // Each of the 256 texels holds its own index, so together they use every palette entry once.
    for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<std::uint8_t>(i);
    font.texm = write_texm({.width = 16, .height = 16, .format = 2, .levels = {atlas}});
    std::vector<std::uint8_t> palette(1024);
    // Entries are 4 bytes wide and the fourth stays 0: entry 200 sets bytes 800 to 802 to 200 and
    // leaves byte 803 alone.
    for (std::size_t i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<std::uint8_t>(i);
    return write_rsli({.members = {{.name = "ARIALTEX.TFT", .method = 0x40, .data = write_tfnt(font)},
                                   {.name = "PAL.PAL", .method = 0x100, .data = write_ipol_palette(palette)}}});
}

}  // namespace

const std::vector<std::string_view>& mini_install_archives() {
    // Built once on the first call; the returned reference stays valid until the program ends.
    static const std::vector<std::string_view> names = {
        "Material.lib", "Palettes.lib", "Textures.lib", "bases.rlb",      "behpsp.res", "effects.rlb",
        "fortif.rlb",   "guns.rlb",     "intsys.rlb",   "objects.rlb",    "parts.rlb",  "sounds.lib",
        "static.rlb",   "system.rlb",   "turrets.rlb",  "voices.lib",     "weapon.rlb", "ui/font.lib",
        "ui/minimap.lib", "ui/ui.lib",  "ui/ui_back.lib"};
    return names;
}

std::filesystem::path make_mini_install(const std::filesystem::path& path) {
    std::filesystem::create_directories(path / "MISSIONS");
    std::filesystem::create_directories(path / "DATA");
    // Names such as "ui/font.lib" carry a folder, which write_file creates on the way.
    for (const auto name : mini_install_archives()) write_file(path / std::string(name), write_vtar({}));
    write_file(path / "gamefont.rlb", mini_game_font());
    write_text(path / "hero.tbl", "// key table\n");
    write_text(path / "ui_other.man", "");
    write_text(path / "addition.man", "");

    const std::filesystem::path map = path / std::string(kMiniMap);
    // The mission spells the map path with backslashes while kMiniMap uses forward slashes; change
    // both together, or data.tma points to a folder that is not written.
    write_file(path / std::string(kMiniMission) / "data.tma", write_mission(sample_mission("MAPS\\MINI\\Land.msh")));
    write_file(map / "Land.msh", write_landmesh(flat_land(8, 8)));
    write_text(map / "Land1.wea", write_wea({"grass", "rock"}));
    write_text(map / "Land2.wea", write_wea({"detail"}));
    // The entry repeats the type name of the building that sample_mission places.
    write_text(path / "BuildDat.lst", write_build_dat({{"BASE", {"BUILDINGS\\depot"}}}));
    return path;
}

}  // namespace halvore::test

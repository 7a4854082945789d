/*
 * Reads a bitmap font from the game folder and turns it into the platform's font record. Both
 * loading paths resolve a file, open an archive, read a font member and decode its atlas, then
 * meet in font_from_atlas, which does the last check before new_bitmap_font copies the fields. The
 * game font has fixed member names, while a menu font is found by a chain of configuration
 * lookups: size to object, key to name, name to entry number. A failed step ends the load with its
 * error, so the caller gets a whole font or a reason.
 */
#include "world/shell/font.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include <fmt/format.h>

#include "formats/cfg.hpp"
#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "formats/rsli.hpp"
#include "formats/vtar.hpp"
#include "platform/numbers.hpp"

namespace halvore::world {
namespace {

using platform::BitmapFont;
using platform::Result;

std::unexpected<platform::Error> no_file(std::string_view name) { return platform::fail(fmt::format("no {}", name)); }

// A missing key gives nullopt, which compares unequal to any text, so callers can test a value
// without asking first whether it exists. The result is a view and owns nothing: the parsed
// configuration must stay alive while it is used.
std::optional<std::string_view> cfg_entry(const formats::CfgObject& object, std::string_view key) {
    const auto value = formats::cfg_value(object, key);
    if (!value) return std::nullopt;
    return formats::cfg_unquoted(*value);
}

// The check is made here because new_bitmap_font accepts an atlas without levels and would return
// a font with no picture in it.
Result<BitmapFont> font_from_atlas(const formats::TfntFont& file, const formats::TexmImage& atlas, std::string_view name,
                                   bool cp866) {
    if (atlas.levels.empty()) return platform::fail(fmt::format("{}: the atlas has no picture", name));
    return new_bitmap_font(file, atlas, cp866);
}

}  // namespace

// The file's words are raw 32-bit values, so their bits are reinterpreted, not converted:
// 0x3F800000 must become 1.0, where a numeric conversion would give about 1065353216.
BitmapFont new_bitmap_font(const formats::TfntFont& file, const formats::TexmImage& atlas, bool cp866) {
    BitmapFont font;
    font.glyphs.reserve(file.glyphs.size());
    for (const auto& words : file.glyphs) {
        font.glyphs.push_back({.left = std::bit_cast<float>(words[0]),
                               .right = std::bit_cast<float>(words[1]),
                               .top = std::bit_cast<float>(words[2]),
                               .advance = std::bit_cast<std::int32_t>(words[3])});
    }
    if (!atlas.levels.empty()) font.atlas = atlas.levels.front();
    font.atlas_width = atlas.width;
    font.atlas_height = atlas.height;
    // Widened to 64 bits before one is added, so that a stored 2147483647 cannot overflow. A
    // stored 15 gives a line height of 16.
    font.line_height = static_cast<float>(std::int64_t{std::bit_cast<std::int32_t>(file.word8)} + 1);
    font.glyph_height = std::bit_cast<float>(file.word12);
    font.spacing = static_cast<float>(std::bit_cast<std::int32_t>(file.word16));
    font.cp866 = cp866;
    return font;
}

Result<BitmapFont> load_game_font(const std::filesystem::path& game) {
    constexpr std::string_view archive_name = "gamefont.rlb";
    constexpr std::string_view font_name = "ARIALTEX.TFT";
    constexpr std::string_view palette_name = "PAL.PAL";
    const auto path = formats::resolve_game_path(game, archive_name);
    if (!path) return no_file(archive_name);
    HV_TRY_ASSIGN(const formats::RsLi archive, formats::open_rsli_archive(*path));
    HV_TRY_ASSIGN(const auto font_bytes, formats::rsli_member_by_name(archive, font_name));
    HV_TRY_ASSIGN(const formats::TfntFont file, formats::read_tfnt(font_bytes, font_name));
    // The palette has to be read before the atlas, because decoding the texture takes it as an
    // input.
    HV_TRY_ASSIGN(const auto palette_bytes, formats::rsli_member_by_name(archive, palette_name));
    HV_TRY_ASSIGN(const formats::IpolPalette palette, formats::read_ipol_palette(palette_bytes, palette_name));
    HV_TRY_ASSIGN(const formats::TexmImage atlas, formats::decode_tfnt_texture(file, font_name, palette));
    return font_from_atlas(file, atlas, font_name, true);
}

Result<BitmapFont> load_menu_fonts(const std::filesystem::path& game, std::string_view key, std::uint32_t width,
                                   std::uint32_t height) {
    constexpr std::string_view cfg_name = "ui/menu_resources.cfg";
    // The size is compared as text, so the configuration must spell it exactly as to_string does:
    // "640" matches and "0640" does not.
    const std::string width_text = std::to_string(width);
    const std::string height_text = std::to_string(height);
    const auto cfg_path = formats::resolve_game_path(game, cfg_name);
    if (!cfg_path) return no_file(cfg_name);
    HV_TRY_ASSIGN(const auto cfg_bytes, formats::read_whole_file(*cfg_path, formats::kMaxSmallFileBytes));
    const formats::CfgText cfg = formats::read_cfg_text(formats::Bytes(cfg_bytes));

    const formats::CfgObject* substitute = nullptr;
    for (const auto& object : cfg.objects) {
        if (cfg_entry(object, "desc") == "font-substitute" && cfg_entry(object, "dimension_x") == width_text &&
            cfg_entry(object, "dimension_y") == height_text) {
            // The pointer refers into cfg.objects, so cfg must stay unchanged and in scope until
            // the last lookup through it.
            substitute = &object;
            break;
        }
    }
    const auto name = substitute ? cfg_entry(*substitute, key) : std::nullopt;
    if (!name) return platform::fail(fmt::format("no {}x{} substitute for {}", width_text, height_text, key));

    const formats::CfgObject* fonts = formats::find_cfg_object(cfg, "fonts");
    if (!fonts) return platform::fail("no fonts resource");
    const auto index_text = cfg_entry(*fonts, *name);
    if (!index_text) return platform::fail(fmt::format("no font {}", *name));
    HV_TRY_ASSIGN(const std::uint64_t index, platform::parse_u64(*index_text));
    const auto library = cfg_entry(*fonts, "library");
    if (!library) return platform::fail("the fonts name no library");

    const auto library_path = formats::resolve_cfg_path(game, *library);
    if (!library_path) return no_file(*library);
    HV_TRY_ASSIGN(const formats::VtarArchive archive, formats::open_vtar_archive(*library_path));
    // Entry numbers count from zero, so an archive of three entries accepts 0 to 2. The number
    // comes from the configuration text and must be checked before it is used as an index.
    if (index >= archive.entries.size()) return platform::fail(fmt::format("no font {} in {}", index, *library));
    const formats::VtarEntry& entry = archive.entries[index];
    HV_TRY_ASSIGN(const formats::Bytes bytes, formats::vtar_entry_data(archive, entry));
    HV_TRY_ASSIGN(const formats::TfntFont file, formats::read_tfnt(bytes, entry.name));
    HV_TRY_ASSIGN(const formats::TexmImage atlas, formats::read_texm(file.texm, entry.name));
    return font_from_atlas(file, atlas, entry.name, false);
}

Result<BitmapFont> load_menu_fonts_640x480(const std::filesystem::path& game, std::string_view key) {
    return load_menu_fonts(game, key, 640, 480);
}

}  // namespace halvore::world

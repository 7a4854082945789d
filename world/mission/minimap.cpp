/*
 * Finds the mission's minimap through mission.cfg, decodes it from its Vtar library and appends it
 * to the interface pages. A lookup that finds nothing ends the call with false, and data that does
 * not read ends it with an error. The pages are changed only after the last of these checks, so a
 * call that adds nothing leaves them as they were.
 */
#include "world/mission/minimap.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/texm.hpp"
#include "formats/texttable.hpp"
#include "formats/vtar.hpp"
#include "platform/text.hpp"
#include "world/mission/mission_files.hpp"

namespace halvore::world {

void push_page(UiTextures& pages, platform::UiPage page) { pages.pages.push_back(std::move(page)); }

platform::Result<bool> load_minimap(UiTextures& pages, const std::filesystem::path& game,
                                    const std::filesystem::path& mission_folder) {
    const auto cfg_path = formats::resolve_game_path(mission_folder, "mission.cfg");
    if (!cfg_path) return false;
    HV_TRY_ASSIGN(const formats::CfgText cfg, read_cfg_file(*cfg_path));
    const std::vector<formats::ResourceEntry> entries = formats::cfg_resources(cfg);
    const auto entry = std::ranges::find(entries, std::string_view("minimap"), &formats::ResourceEntry::name);
    if (entry == entries.end()) return false;
    const auto picture = formats::resource_value(*entry, "minimap");
    const auto library = resolve_named_game_file(game, entry->library);
    if (!picture || !library) return false;
    auto archive = formats::open_vtar_archive(*library);
    if (!archive) return std::unexpected(archive.error().to_error());
    const auto member = std::ranges::find_if(
        archive->entries, [&](const formats::VtarEntry& e) { return platform::ascii_iequals(e.name, *picture); });
    if (member == archive->entries.end()) return false;
    auto bytes = formats::vtar_entry_data(*archive, *member);
    if (!bytes) return std::unexpected(bytes.error().to_error());
    auto image = formats::read_texm(*bytes, member->name);
    if (!image) return std::unexpected(image.error().to_error());
    // The page takes levels.front(), which has no meaning on an empty list, so a texture without
    // levels is refused first.
    if (image->levels.empty()) return platform::fail(fmt::format("{}: the texture has no picture", member->name));
    // The index is taken before the push: with 5 pages in place the name maps to 5, which is where
    // the new page lands. Swapping the two lines would point the name one past the end.
    pages.names["minimap"] = pages.pages.size();
    push_page(pages, {.name = member->name, .rgba = std::move(image->levels.front()), .width = image->width,
                      .height = image->height});
    return true;
}

}  // namespace halvore::world

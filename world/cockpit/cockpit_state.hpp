#pragma once
// The cockpit's own state, made once when a mission's play session is built: the game's text
// table, the key pages of the help screen, the interface skin, the key labels, the interface page
// numbers, the weapon names, the water level and two settings of the game's ini.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/keys/bindings.hpp"
#include "world/shell/skin.hpp"

namespace halvore::world {

// The skin read over "ui/compaund.cfg" then "ui/hq.cfg" against the interface pages; fails when
// either file cannot be read.
platform::Result<Skin> read_interface_skin(const std::filesystem::path& game, const UiTextures& pages);

// One label per binding of the command, in list order, up to the first binding without one.
std::vector<std::string> command_labels(const keys::KeyTexts& tables, const keys::KeyBindings& bindings,
                                        std::string_view command);
// The help screen's keys tab: four header rows and the four key pages.
std::vector<HelpRow> key_page_rows(const std::map<std::uint32_t, std::string>& texts, const keys::KeyTexts& tables,
                                   const keys::KeyBindings& bindings);
// Lower-case part name to the research item's second text, from the player clan's research file.
std::map<std::string, std::string, std::less<>> read_weapon_names(const std::filesystem::path& game, const Play& play);
// MAP_ALPHA's value: 128 when missing or not a 32-bit integer, else clamped to 30..255.
std::int32_t map_alpha_setting(std::optional<std::string_view> value);

// Everything but the fonts, the tips and the stretch flag, which the interface scene adds.
platform::Result<Cockpit> build_cockpit_state(const std::filesystem::path& game, const UiTextures& pages,
                                              const Play& play);

}  // namespace halvore::world

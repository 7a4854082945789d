#pragma once
// The shell's art for the synthetic install: the "textures" and "backgrounds" sections of
// ui/menu_resources.cfg, their two libraries of 256 x 256 pages (a skin atlas, the pointer's
// frames, the Main and Opts backgrounds) and ui/shell_ctrls.cfg with every skin element the
// shell's screens draw, each a 32 x 16 cell of the atlas page "elements".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cfg_writer.hpp"

namespace halvore::test {

inline constexpr std::string_view kMenuTextureLibrary = "ui/menu_tex.lib";
inline constexpr std::string_view kMenuBackgroundLibrary = "ui/menu_back.lib";

// The elements of ui/shell_ctrls.cfg, in file order.
const std::vector<std::string>& shell_skin_element_names();
// The element's rectangle on the atlas page: x, y, width, height.
std::array<float, 4> shell_skin_element_rect(std::size_t index);

std::vector<CfgFixtureObject> menu_texture_sections();
std::vector<std::uint8_t> menu_texture_library();
std::vector<std::uint8_t> menu_background_library();
std::string shell_controls_cfg();

// The cockpit's "textures" section of ui/game_resources.cfg, over ui/ui.lib.
CfgFixtureObject game_texture_section();

}  // namespace halvore::test

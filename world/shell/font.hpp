#pragma once
// Loading the game's bitmap fonts. The game font is the member ARIALTEX.TFT of gamefont.rlb,
// coloured by the palette member PAL.PAL, with CP866 codes. The menu fonts are named per
// interface size by ui/menu_resources.cfg: the first object with desc "font-substitute" and the
// size's dimension_x and dimension_y gives, under the font key, a font name; the object "fonts"
// gives that name's entry number in the Vtar archive named by its "library" value. Menu fonts
// have CP1251 codes and an atlas that needs no palette.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "formats/texm.hpp"
#include "formats/tfnt.hpp"
#include "platform/error.hpp"
#include "platform/font.hpp"

namespace halvore::world {

// The font of a read font file and its decoded atlas (the first level). The header's word 8 is
// the line height less one, word 12 the glyph height fraction (f32), word 16 the spacing; the
// glyph words are left, right and top (f32) and the advance (i32).
platform::BitmapFont new_bitmap_font(const formats::TfntFont& file, const formats::TexmImage& atlas, bool cp866);

platform::Result<platform::BitmapFont> load_game_font(const std::filesystem::path& game);
// `key`: MENU_FONT, GAME_FONT or TOOL_FONT.
platform::Result<platform::BitmapFont> load_menu_fonts(const std::filesystem::path& game, std::string_view key,
                                                       std::uint32_t width, std::uint32_t height);
platform::Result<platform::BitmapFont> load_menu_fonts_640x480(const std::filesystem::path& game, std::string_view key);

}  // namespace halvore::world

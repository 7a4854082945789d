#pragma once
// The game's text resources as a small install holds them: DATA/TextRes.cfg, whose first resource
// entry names a program file and maps text names to string ids, and that program file as a PE
// image with the strings in its string tables.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

// A PE image holding each string under its id (ASCII texts).
std::vector<std::uint8_t> write_string_image(const std::map<std::uint32_t, std::string>& strings);

struct TextInstallFixture {
    std::vector<std::pair<std::string, std::uint32_t>> names;  // text name -> string id
    std::map<std::uint32_t, std::string> strings;
    std::string library = "grey3d.dll";  // the value TextRes.cfg gives; the image is written there
};
// Writes DATA/TextRes.cfg and the image under the game folder.
void write_text_install(const std::filesystem::path& game, const TextInstallFixture& fixture);

}  // namespace halvore::test

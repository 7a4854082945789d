/*
 * Builds a small text install from a fixture in two halves: a config that maps text names to
 * string ids, and a program image that holds the strings under their ids. The library name joins
 * them, as it is both the config's value and the path the image is written to. The two maps are
 * not compared, so a name may point at an id without a string.
 */
#include "tests/support/text_install_writer.hpp"

#include <fstream>

#include "tests/support/cfg_writer.hpp"
#include "tests/support/pe_writer.hpp"

namespace halvore::test {

namespace {

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

std::vector<std::uint8_t> write_string_image(const std::map<std::uint32_t, std::string>& strings) {
    // String id n lives in block n / 16 + 1 at position n % 16.
    std::map<std::uint32_t, PeStringBlock> blocks;
    for (const auto& [id, text] : strings) {
        auto& block = blocks[id / 16 + 1];
        block.block_id = id / 16 + 1;
        // Blocks hold 16 slots; resizing again on a later string of the block keeps those already
        // stored.
        block.strings.resize(16);
        // Id 35 goes to block 3, position 3.
        block.strings[id % 16] = std::u16string(text.begin(), text.end());
    }
    PeFixture pe;
    for (auto& [id, block] : blocks) pe.blocks.push_back(std::move(block));
    return write_pe_image(pe);
}

void write_text_install(const std::filesystem::path& game, const TextInstallFixture& fixture) {
    CfgFixtureObject texts{"game_texts", {{"desc", "resource"}, {"type", "1"}, {"library", fixture.library}}};
    for (const auto& [name, id] : fixture.names) texts.pairs.emplace_back(name, std::to_string(id));
    write_bytes(game / "DATA" / "TextRes.cfg", write_cfg_text({texts}));
    const auto image = write_string_image(fixture.strings);
    write_bytes(game / fixture.library, std::string(image.begin(), image.end()));
}

}  // namespace halvore::test

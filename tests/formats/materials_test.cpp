/*
 * Checks the material library and the choice of textures from a material. Library tests write an
 * archive to a temporary folder and read it by path, while material_of parses a single record with
 * no archive around it. The texture helpers then work on the parsed layers and sequences. Short
 * records matter throughout: only a cut inside the header is an error, and a later cut just leaves
 * fewer layers, sequences or steps.
 */
#include "formats/materials.hpp"

#include <gtest/gtest.h>

#include "tests/support/materials_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

using test::MaterialFixture;
using test::write_material;

// The folder lives only for this call, so the returned library has to stand without its file.
MaterialLibrary library_of(const std::vector<MaterialFixture>& materials) {
    test::TempDir dir;
    return read_material_library(dir.write("Material.lib", test::write_material_library(materials))).value();
}

// For records that must parse: value() is taken at once, so error cases call parse_material
// directly.
Material material_of(const MaterialFixture& spec) { return parse_material(spec.name, write_material(spec), 0).value(); }

TEST(Materials, ReadsLayersSequencesAndSurface) {
    const auto lib = library_of({{.name = "wall", .entry_word = 9, .surface_kind = 3, .header_bytes = {1, 2, 3, 4},
                                  .surface_value = 0.5f,
                                  .layers = {{.colours = {{{10, 20, 30, 40}, {}, {}, {1, 1, 1, 99}}}, .layer_a = 5,
                                              .layer_b = 6, .texture = "brick"}},
                                  .sequences = {{.word = 77, .steps = {{0x10000, 3}}}}},
                                 {.name = "skip", .type = "MAT1"},
                                 {.name = "Stone"},
                                 {.name = "STONE", .surface_kind = 8},
                                 {.name = "wall.x"}});
    ASSERT_EQ(lib.materials.size(), 4u);  // MAT1 is skipped
    // The name is cut at its '.' and compared without regard to case, so "WALL.bmp" finds "wall".
    const Material* wall = find_material(lib, "WALL.bmp");
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->entry_word, 9u);
    EXPECT_EQ(wall->surface_kind, 3u);
    EXPECT_EQ(wall->surface_value, 0.5f);
    EXPECT_EQ(wall->header_bytes, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    ASSERT_EQ(wall->layers.size(), 1u);
    // Each stored colour has four bytes, which are split on reading: 10, 20, 30 go to colours and
    // the 40 to alphas, at the same index.
    EXPECT_EQ(wall->layers[0].colours[0], (std::array<std::uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(wall->layers[0].alphas[0], 40);
    EXPECT_EQ(wall->layers[0].alphas[3], 99);
    EXPECT_EQ(wall->layers[0].layer_b, 6);
    EXPECT_EQ(wall->layers[0].texture, "brick");
    ASSERT_EQ(wall->sequences.size(), 1u);
    EXPECT_EQ(wall->sequences[0].sequence_word, 77u);
    EXPECT_EQ(wall->sequences[0].steps[0], (std::pair<std::uint32_t, std::uint16_t>{0x10000, 3}));
    EXPECT_EQ(find_material(lib, "stone")->surface_kind, 8);  // the later of Stone and STONE
    // The question is cut at its '.', so the material named wall.x is never found.
    EXPECT_EQ(find_material(lib, "wall.x")->name, "wall");
    // Index keys are upper case and keep the full name, so the entry is there although the lookup
    // above cannot reach it.
    EXPECT_EQ(lib.index.count("WALL.X"), 1u);
}

TEST(Materials, ShortDataIsTolerated) {
    const auto empty = material_of({.name = "e"});
    // A material with no layers is valid: it gives no names and no first layer, so callers must
    // test the result before using it.
    EXPECT_TRUE(material_texture_names(empty).empty());
    EXPECT_FALSE(material_first_layer(empty));

    // Two layers promised in 60 bytes: one layer, no sequence.
    auto bytes = write_material({.layers = {{.texture = "a"}, {.texture = "b"}}, .sequences = {{.steps = {{0, 0}}}}});
    bytes.resize(60);
    const auto cut = parse_material("c", bytes, 0).value();
    EXPECT_EQ(cut.layers.size(), 1u);
    EXPECT_TRUE(cut.sequences.empty());

    // A step count beyond the bytes keeps the steps that are there and ends the sequences.
    const auto steps = material_of({.sequences = {{.steps = {{1, 2}}, .step_count = 60000}}, .sequence_count = 2});
    ASSERT_EQ(steps.sequences.size(), 1u);
    EXPECT_EQ(steps.sequences[0].steps.size(), 1u);
    // Counts beyond the bytes in every field: nothing but the header.
    const auto huge = material_of({.layer_count = 0xFFFF, .sequence_count = 0xFFFF});
    EXPECT_TRUE(huge.layers.empty() && huge.sequences.empty());

    // One byte less than the 14-byte header.
    EXPECT_EQ(parse_material("m", Bytes(write_material({})).first(13), 0).error().to_string(), "m: short material record");
    const auto full = write_material({.layers = {{.texture = "a"}}, .sequences = {{.steps = {{0, 1}, {0, 2}}}}});
    // Every cut from 14 bytes on must read, wherever in a layer, a sequence or a step it falls.
    for (std::size_t n = 0; n < full.size(); ++n) EXPECT_EQ(parse_material("m", Bytes(full).first(n), 0).has_value(), n >= 14);
}

TEST(Materials, TextureNamesAndFirstLayer) {
    const std::vector<test::MaterialLayerFixture> layers{{.texture = "t1"}, {.texture = "t2"}};
    // The layer index is in the low part of a step's first word: 0x30001 means layer 1, as 1 does.
    // Index 5 has no layer and gives no name, and the two steps on layer 1 give "t2" twice, as
    // repeats are kept.
    const auto seq = material_of({.layers = layers, .sequences = {{.steps = {{5, 0}, {1, 0}, {0x30001, 0}}}}});
    EXPECT_EQ(material_texture_names(seq), (std::vector<std::string>{"t2", "t2"}));
    EXPECT_EQ(material_first_layer(seq)->texture, "t1");  // index 5 is outside: layer 0

    // A sequence without steps chooses nothing, so all layers count in their stored order, and the
    // one with no texture is left out.
    const auto no_steps = material_of({.layers = {{.texture = "a"}, {}, {.texture = "c"}}, .sequences = {{}}});
    EXPECT_EQ(material_texture_names(no_steps), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(material_first_layer(no_steps)->texture, "a");

    // The first step alone picks the first layer: 0x20001 is layer 1, which is "t2".
    const auto second = material_of({.layers = layers, .sequences = {{.steps = {{0x20001, 0}}}}});
    EXPECT_EQ(material_first_layer(second)->texture, "t2");
    // Steps that name only empty layers fall back to every named layer.
    const auto unnamed = material_of({.layers = {{.texture = "x"}, {}}, .sequences = {{.steps = {{1, 0}}}}});
    EXPECT_EQ(material_texture_names(unnamed), (std::vector<std::string>{"x"}));
}

TEST(Materials, ArchiveErrors) {
    test::TempDir dir;
    EXPECT_FALSE(read_material_library(dir.path() / "none.lib"));
    // With no layers or sequences the record is just its header, so the member is 14 bytes long.
    auto bytes = test::write_material_library({{.name = "m"}});
    // A 14-byte member cut to 10 by its directory size: "short material record" under its name.
    const auto at = bytes.size() - 64 + 12;
    // The file ends with the 64-byte directory entry, whose size word starts 12 bytes in. The size
    // 14 fits in the lowest byte, so changing that one is enough. A single bad record fails the
    // whole library.
    bytes[at] = 10;
    EXPECT_EQ(read_material_library(dir.write("Material.lib", bytes)).error().to_string(), "m: short material record");
}

}  // namespace
}  // namespace halvore::formats

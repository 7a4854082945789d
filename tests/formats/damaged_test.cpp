// Damaged variants of every binary fixture: each byte set to a few telling values in turn, and
// the file cut at every length. The readers must answer (a record or an error) without a crash,
// a hang or a huge allocation; the sanitizers watch.
#include <functional>

#include <gtest/gtest.h>

#include "formats/arealmap.hpp"
#include "formats/basement.hpp"
#include "formats/hallway.hpp"
#include "formats/pe.hpp"
#include "formats/research.hpp"
#include "formats/scr.hpp"
#include "formats/sky.hpp"
#include "formats/var.hpp"
#include "tests/support/arealmap_writer.hpp"
#include "tests/support/pe_writer.hpp"
#include "tests/support/research_writer.hpp"
#include "tests/support/script_writer.hpp"
#include "tests/support/sky_writer.hpp"

namespace halvore::formats {
namespace {

struct Damaged {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::function<bool(Bytes)> read;  // true when the reader gave a record
};

std::vector<Damaged> fixtures() {
    test::PeFixture pe;
    pe.blocks = {{1, 0x409, {u"one", u"", u"three"}, {}}, {1, 0x407, {u"eins"}, {}}, {3, 0x409, {u"x"}, {}}};
    test::SkyFixtureKeyframe k1, k3;
    k1.kind = 1;
    k1.strings = {"a", "b", "", "", "", "f"};
    k3.kind = 3;
    k3.effects = {"rain"};
    test::SkyFixture sky;
    sky.sections = {{1, 6, 0, {}, {k1, k3}}};
    test::ArealMapFixture land;
    land.areals.resize(2);
    land.areals[0].vertices = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    land.areals[0].blocks = {1};
    land.areals[1].vertices = {{4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    land.columns = 2;
    land.cells = {{0}, {1, 0}};
    std::vector<test::ResearchFixtureItem> items(2);
    items[0].name = "a";
    items[0].requirements = {1};
    items[0].parts = {"p"};
    items[1].unlocks = {0, 0};
    return {
        {"pe", test::write_pe_image(pe), [](Bytes b) { return bool(read_pe_image(b, "x.dll")); }},
        {"var", test::write_var_file({{"a", 3, {1, 2, 3, 4}}, {"bb", 5, {}}}),
         [](Bytes b) { return bool(read_var_file(b, "x.var")); }},
        {"scr", test::write_compiled_script({{"Init", {{{1, 2, 3, 4}, 2, {5, 6}, 7}}}, {"Tick", {}}}),
         [](Bytes b) { return bool(read_compiled_script(b, "x.scr")); }},
        {"bas", test::write_basement({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2}, {3, 4}, {5, 6}}}}),
         [](Bytes b) { return bool(read_basement(b, "x.bas")); }},
        {"sky", test::write_sky(sky), [](Bytes b) { return bool(read_atmosphere(b, "sky.ske")); }},
        {"land", test::write_land_map(land), [](Bytes b) { return bool(read_areal_map(b, "Land.map")); }},
        {"hall",
         test::write_vtar({test::hallway_member({{{1, 2, 3}, 4, 5}}, {{0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}})}),
         [](Bytes b) { return bool(read_hallway(b, "x.msh")); }},
        {"research", test::write_research(items), [](Bytes b) { return bool(read_research_tables(b, "x.res")); }},
    };
}

TEST(DamagedFiles, EveryByteChangedAndEveryCut) {
    for (const auto& f : fixtures()) {
        ASSERT_TRUE(f.read(f.bytes)) << f.name;
        for (std::size_t n = 0; n < f.bytes.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees any read past them.
            const std::vector<std::uint8_t> cut(f.bytes.begin(), f.bytes.begin() + n);
            f.read(cut);
        }
        auto bytes = f.bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint8_t original = bytes[i];
            for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0x80},
                                             static_cast<std::uint8_t>(original ^ 1)}) {
                bytes[i] = value;
                f.read(bytes);
            }
            bytes[i] = original;
        }
    }
}

}  // namespace
}  // namespace halvore::formats

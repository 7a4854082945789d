// The readers that open a file themselves: bounded reads, and errors that name the file.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "formats/arealmap.hpp"
#include "formats/lines.hpp"
#include "formats/reader.hpp"
#include "formats/rsli.hpp"
#include "formats/vtar.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::formats {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, EveryFailureNamesThePath) {
    test::TempDir dir;
    const auto path = dir.path() / "parts.rlb";
    const std::string shown = platform::path_display(path);
    for (const auto kind : test::odd_files()) {
        SCOPED_TRACE(test::odd_file_name(kind));
        test::make_odd_file(path, kind);
        const auto system = platform::read_file(path, 1000).error().message();
        const auto read = read_whole_file(path, 1000);
        ASSERT_FALSE(read);
        EXPECT_TRUE(std::holds_alternative<FormatError::Io>(read.error().value()));
        EXPECT_EQ(read.error().to_string(), "cannot read " + shown + ": " + system);
        EXPECT_EQ(read.error().to_error().chain(), (std::vector<std::string>{"cannot read " + shown, system}));
    }
    const auto missing = read_whole_file(dir.path() / "none", 10);
    // The system's own reason follows the path (its text differs between systems).
    EXPECT_TRUE(missing.error().to_string().starts_with("cannot read " + platform::path_display(dir.path() / "none") + ": "))
        << missing.error().to_string();
    EXPECT_EQ(read_whole_file(dir.write("ok", "abc"), 3).value().size(), 3u);
}

// A sparse 3 GiB file in the place of each format that is read whole fails with the format's cap
// before anything is read.
TEST(ReadWholeFile, EachOpenerHasItsCap) {
    struct Case {
        std::string_view name;
        std::uint64_t cap;
        std::function<std::optional<FormatError>(const fs::path&)> open;
    };
    const auto error_of = [](const auto& result) -> std::optional<FormatError> {
        if (result) return std::nullopt;
        return result.error();
    };
    const Case cases[] = {
        {"Textures.lib", kMaxVtarBytes, [&](const fs::path& p) { return error_of(open_vtar_archive(p)); }},
        {"gamefont.rlb", kMaxRsliBytes, [&](const fs::path& p) { return error_of(open_rsli_archive(p)); }},
        {"Land.map", kMaxArealMapBytes, [&](const fs::path& p) { return error_of(open_areal_map(p)); }},
        {"hero.tbl", kMaxSmallFileBytes, [&](const fs::path& p) { return error_of(read_action_table(p)); }},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        test::make_odd_file(path, test::OddFile::Huge);
        const auto error = c.open(path);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->to_string(),
                  "cannot read " + platform::path_display(path) + ": the file holds more than " + std::to_string(c.cap) + " bytes");
    }
}

TEST(ReadWholeFile, VtarHeaderLengthIsCheckedBeforeTheRest) {
    test::TempDir dir;
    // A header that declares 100 bytes on a 3 GiB file is refused as the reader refuses it, without
    // the rest being read.
    const auto lying = dir.write("a.res", std::string("Vtar\x01\0\0\0\0\0\0\0\x64\0\0\0", 16));
    fs::resize_file(lying, std::uint64_t{3} << 30);
    EXPECT_EQ(open_vtar_archive(lying).error().to_string(),
              platform::path_display(lying) + ": header declares 100 bytes, file is 3221225472");
    // One that tells the truth about a size over the cap meets the cap.
    const auto honest = dir.write("b.res", std::string("Vtar\x01\0\0\0\0\0\0\0\0\0\0\xC0", 16));
    fs::resize_file(honest, std::uint64_t{3} << 30);
    EXPECT_EQ(open_vtar_archive(honest).error().to_string(), "cannot read " + platform::path_display(honest) +
                                                                 ": the file holds more than " +
                                                                 std::to_string(kMaxVtarBytes) + " bytes");
    // A sound archive still opens.
    const auto sound = dir.write("c.res", test::write_vtar({{"a", test::vtar_code("MAT0"), {1, 2, 3}}}));
    EXPECT_EQ(open_vtar_archive(sound).value().entries.size(), 1u);
}

}  // namespace
}  // namespace halvore::formats

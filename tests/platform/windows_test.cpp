// What only Windows has, run there (under Wine in CI): UTF-16 paths and arguments, long paths,
// atomic replacement with MoveFileExW and the registry.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "tests/support/registry_key.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::platform {
namespace {

namespace fs = std::filesystem;

// "Сохранения ☃": Cyrillic and a character outside every ANSI code page.
constexpr std::string_view kUnicodeName = "\xD0\xA1\xD0\xBE\xD1\x85\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F \xE2\x98\x83";

TEST(Windows, ArgumentsComeFromTheWideCommandLine) {
    EXPECT_EQ(split_command_line(L"halvore.exe --game \"C:\\\x0418\x0433\x0440\x044B\\Zemvar\" \x65E5\x672C"),
              (std::vector<std::string>{"--game", "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\Zemvar", "\xE6\x97\xA5\xE6\x9C\xAC"}));
    EXPECT_EQ(split_command_line(L"\"C:\\Program Files\\halvore.exe\" \"a b\" c\\\\\"d\""),
              (std::vector<std::string>{"a b", "c\\d"}));
    EXPECT_EQ(split_command_line(L"halvore.exe"), std::vector<std::string>{});
    // This process's own arguments, as the test runner gave them.
    const auto argv = testing::internal::GetArgvs();
    EXPECT_EQ(program_arguments(0, nullptr), std::vector<std::string>(argv.begin() + 1, argv.end()));
}

TEST(Windows, PathsAreUtf16) {
    const auto path = path_from_utf8(std::string("C:\\") + std::string(kUnicodeName));
    EXPECT_EQ(path.native(), L"C:\\\x0421\x043E\x0445\x0440\x0430\x043D\x0435\x043D\x0438\x044F \x2603");
    EXPECT_EQ(path_to_utf8(path), std::string("C:\\") + std::string(kUnicodeName));
    // A lone surrogate is no text.
    const fs::path broken(std::wstring(L"C:\\a\xD800"));
    EXPECT_EQ(path_to_utf8(broken), std::nullopt);
    EXPECT_EQ(path_display(broken), "C:\\a\xEF\xBF\xBD");
    const auto exe = program_file_path();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->filename(), L"test_platform.exe");
}

// Writes, reads, lists and removes a file in `folder` through the platform's helpers.
void round_trip_in(const fs::path& folder) {
    ASSERT_TRUE(create_folders(folder));
    const auto file = folder / path_from_utf8(std::string(kUnicodeName) + ".ini");
    ASSERT_TRUE(write_file_atomic(file, "old"));
    ASSERT_TRUE(write_file_atomic(file, "new text"));  // MoveFileExW over the old file
    const auto bytes = read_file(file, 100);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(*bytes, std::vector<std::uint8_t>({'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}));
    const auto names = list_folder(folder);
    ASSERT_TRUE(names) << names.error().message();
    EXPECT_EQ(*names, std::vector<fs::path>{file.filename()});
    EXPECT_TRUE(path_exists(file));
    std::FILE* stream = open_stdio_file(file, "rb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    ASSERT_TRUE(remove_file(file));
    EXPECT_FALSE(path_exists(file));
}

TEST(Windows, FilesWithNamesOutsideTheCodePage) {
    test::TempDir dir;
    round_trip_in(dir.path() / path_from_utf8(kUnicodeName));
}

// Beyond MAX_PATH (260 UTF-16 units) a path needs the system's long-path forms.
TEST(Windows, FilesBeyondMaxPath) {
    test::TempDir dir;
    fs::path folder = dir.path();
    while (folder.native().size() < 300) folder /= std::wstring(40, L'd');
    round_trip_in(folder);
}

// A reader that shares no deletion holds the old file: the writer waits a moment, then fails
// cleanly, leaving the old file and no temporary.
TEST(Windows, ReplacingAFileHeldOpenFailsCleanly) {
    test::TempDir dir;
    const auto path = dir.write("keys.man", "old");
    HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write_file_atomic(path, "new"));
    ::CloseHandle(reader);
    EXPECT_EQ(test::read_file_text(path), "old");
    EXPECT_EQ(list_folder(dir.path()).value(), std::vector<fs::path>{"keys.man"});
    ASSERT_TRUE(write_file_atomic(path, "new"));
    EXPECT_EQ(test::read_file_text(path), "new");
}

TEST(Windows, RegistryStringsAndSubkeys) {
    test::RegistryKeyForTest key(HKEY_CURRENT_USER, "Software");
    key.set(L"", L"path", REG_SZ, L"D:\\\x0418\x0433\x0440\x044B");
    key.set(L"", L"expand", REG_EXPAND_SZ, L"%ProgramFiles%\\x");
    key.set(L"", L"number", REG_DWORD, L"");
    key.set(L"1207658924", nullptr, REG_SZ, L"");
    key.set(L"\x0418", nullptr, REG_SZ, L"");
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, key.name(), "path"), "D:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B");
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, key.name(), "expand"), "%ProgramFiles%\\x");
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, key.name(), "number"), std::nullopt);
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, key.name(), "none"), std::nullopt);
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, key.name() + "\\none", "path"), std::nullopt);
    auto names = registry_subkey_names(RegistryRoot::CurrentUser, key.name()).value();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1207658924", "\xD0\x98"}));
}

}  // namespace
}  // namespace halvore::platform
#endif

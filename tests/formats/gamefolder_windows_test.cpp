// The game folder as Windows finds it: the store's record in the registry, under a folder whose
// name is beyond any ANSI code page. Run there (under Wine in CI).
#ifdef _WIN32
#include <algorithm>

#include <gtest/gtest.h>

#include "formats/gamefolder.hpp"
#include "platform/desktop.hpp"
#include "tests/support/registry_key.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::formats {
namespace {

TEST(WindowsGameFolder, FoundThroughTheStoresRecord) {
    test::ScopedEnv env{{"ZEMVAR_DIR", nullptr},   {"ZEMVAR_USER_DIR", nullptr},   {"APPDATA", nullptr},
                        {"APPIMAGE", nullptr},     {"ProgramFiles(x86)", nullptr}, {"ProgramFiles", nullptr}};
    test::TempDir dir;
    // "Игры" / "Zemvar Grey Frontier"
    const auto game = dir.path() / platform::path_from_utf8("\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B") / "Zemvar Grey Frontier";
    test::make_synthetic_install(game);
    EXPECT_EQ(find_game_folder(std::nullopt), std::nullopt);

    test::RegistryKeyForTest record(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\GOG.com\\Games");
    record.set(L"", L"path", REG_SZ, game.native());
    const auto candidates = list_game_folder_candidates();
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), game), candidates.end());
    EXPECT_EQ(find_game_folder(std::nullopt), game);
    EXPECT_EQ(resolve_game_path(game, "textures.LIB"), game / "Textures.lib");
}

}  // namespace
}  // namespace halvore::formats
#endif

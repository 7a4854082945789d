#pragma once
// Paths for the tests that need a name which is not text.
#include <filesystem>

namespace halvore::test {

// `folder` / a name that is no valid Unicode: a lone surrogate on Windows, a stray byte elsewhere.
inline std::filesystem::path path_not_text(const std::filesystem::path& folder) {
#ifdef _WIN32
    return folder / std::wstring(L"\xD800");
#else
    return folder / "\xff";
#endif
}

}  // namespace halvore::test

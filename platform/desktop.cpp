#include "platform/desktop.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvore::platform {

#ifdef _WIN32

namespace {

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
    if (text.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

HKEY root_key(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    }
    return HKEY_LOCAL_MACHINE;
}

}  // namespace

std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view key, std::string_view value) {
    const std::wstring wkey = widen(key), wvalue = widen(value);
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    // The value may grow between asking its size and reading it; a few tries are enough.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD bytes = 0;
        if (::RegGetValueW(root_key(root), wkey.c_str(), wvalue.c_str(), flags, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status =
            ::RegGetValueW(root_key(root), wkey.c_str(), wvalue.c_str(), flags, nullptr, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        std::size_t chars = size / sizeof(wchar_t);
        while (chars > 0 && buffer[chars - 1] == L'\0') --chars;
        return narrow(std::wstring_view(buffer.data(), chars), WC_ERR_INVALID_CHARS);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> registry_subkey_names(RegistryRoot root, std::string_view key) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(root_key(root), widen(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::string> names;
    wchar_t name[256];  // the registry's longest key name is 255 characters
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (::RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(narrow(std::wstring_view(name, length), 0).value_or(std::string()));
    }
    ::RegCloseKey(handle);
    return names;
}

#else

std::optional<std::string> read_registry_string(RegistryRoot, std::string_view, std::string_view) {
    return std::nullopt;
}

std::optional<std::vector<std::string>> registry_subkey_names(RegistryRoot, std::string_view) {
    return std::nullopt;
}

#endif

}  // namespace halvore::platform

#pragma once
// Windows: a registry key of one test's own, made fresh under a root and removed with everything
// below it at the end.
#ifdef _WIN32
#include <windows.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop.hpp"

namespace halvore::test {

class RegistryKeyForTest {
public:
    // `parent` \ a fresh name; the parent keys are made when missing.
    RegistryKeyForTest(HKEY root, const std::string& parent) : root_(root) {
        std::random_device device;
        name_ = parent + "\\halvore-test-" + std::to_string(device());
        EXPECT_EQ(::RegCreateKeyExW(root_, platform::path_from_utf8(name_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    ~RegistryKeyForTest() {
        ::RegCloseKey(key_);
        ::RegDeleteTreeW(root_, platform::path_from_utf8(name_).c_str());
    }
    RegistryKeyForTest(const RegistryKeyForTest&) = delete;
    RegistryKeyForTest& operator=(const RegistryKeyForTest&) = delete;

    // The key's name below its root.
    const std::string& name() const { return name_; }
    // A value of the key, or of its subkey `subkey` (made when missing), holding `text` and its NUL.
    void set(const std::wstring& subkey, const wchar_t* value, DWORD type, const std::wstring& text) {
        HKEY target = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(key_, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr),
                  ERROR_SUCCESS);
        if (value != nullptr) {
            EXPECT_EQ(::RegSetValueExW(target, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        }
        ::RegCloseKey(target);
    }

private:
    HKEY root_;
    std::string name_;
    HKEY key_ = nullptr;
};

}  // namespace halvore::test
#endif

/*
 * Reads and changes the process's environment, with a separate setter for Windows and for other
 * systems. ScopedEnv builds on both directions: it reads each old value, sets the new one and
 * writes the old ones back when it is destroyed.
 */
#include "tests/support/scoped_env.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/desktop.hpp"

namespace halvore::test {

#ifdef _WIN32

void set_env(const char* name, const char* value) {
    const auto wide_name = platform::path_from_utf8(name).native();
    if (value == nullptr) ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    else ::SetEnvironmentVariableW(wide_name.c_str(), platform::path_from_utf8(value).c_str());
}

#else

void set_env(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

#endif

std::optional<std::string> get_env(const char* name) { return platform::environment_value(name); }

void set_env(const char* name, const std::filesystem::path& value) {
    set_env(name, platform::path_display(value).c_str());
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
        // Saved before the change; an unset variable is kept as an empty optional, which clears it
        // again later.
        saved_.push_back({name, get_env(name)});
        set_env(name, value);
    }
}

ScopedEnv::~ScopedEnv() {
    // Backwards, so that a name listed twice ends with its first saved value, the original.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        set_env(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
}

}  // namespace halvore::test

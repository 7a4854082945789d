#pragma once
// Sets or clears environment variables for one test and puts the old values back after it. Tests
// of one executable share the process's environment: restore what you change.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

// The process's environment as platform::environment_value sees it, on every system (on Windows
// through the system's own block, in UTF-8, where an empty value is still a value).
std::optional<std::string> get_env(const char* name);
// A null value clears the variable.
void set_env(const char* name, const char* value);
// The path in UTF-8.
void set_env(const char* name, const std::filesystem::path& value);

class ScopedEnv {
public:
    // A null value clears the variable.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace halvore::test

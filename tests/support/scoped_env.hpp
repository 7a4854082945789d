#pragma once
// Sets or clears environment variables for one test and puts the old values back after it. Tests
// of one executable share the process's environment: restore what you change.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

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

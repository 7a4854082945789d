#include "app/app_main.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace halvore::app {

int app_main(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--version") {
            fmt::print("halvore {}\n", kVersion);
            return 0;
        }
    }
    fmt::print(stderr, "Error: halvore's runs are not built yet\n");
    return 1;
}

}  // namespace halvore::app

#pragma once
// The program's spine: reads the command line, sets up the log and crash handling, finds the game
// and runs exactly one kind of run. Returns the exit status: 0, 1, or 101 after a panic.
#include <string>
#include <vector>

namespace halvore::app {

inline constexpr const char* kVersion = "0.1.0-alpha.1";

int app_main(const std::vector<std::string>& args);

}  // namespace halvore::app

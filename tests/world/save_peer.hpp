#pragma once
// Python's cbor2 as an independent reader of what we write: runs a script on a file and gives
// what it printed (its errors included).
#include <cstdio>
#include <filesystem>
#include <string>

namespace halvore::test {

inline std::string run_python(const std::filesystem::path& script, const std::filesystem::path& file) {
    const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "cannot start python";
    char buffer[4096];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

}  // namespace halvore::test

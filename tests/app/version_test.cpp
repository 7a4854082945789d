#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct RunResult {
    int status;
    std::string out;
};

RunResult run(const std::string& args) {
    const std::string command = std::string(HALVORE_EXE) + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 256> buf;
    while (auto n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    return {WEXITSTATUS(status), out};
}

TEST(Version, PrintedWhateverElseIsGiven) {
    for (const char* args : {"--version", "--bogus --version", "--game --version"}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, "halvore 0.1.0-alpha.1\n") << args;
    }
}

}  // namespace

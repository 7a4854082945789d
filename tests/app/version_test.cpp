/*
 * Runs the built program as a child process and checks that --version prints one exact line and
 * exits with status 0, even after other options.
 */
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.hpp"

namespace {

halvore::test::CommandRun run(const std::string& args) {
    // Standard error is dropped, so a complaint about --bogus cannot mix with the compared text.
    return halvore::test::run_command(std::string(HALVORE_EXE) + " " + args + " 2>/dev/null");
}

TEST(Version, PrintedWhateverElseIsGiven) {
    for (const char* args : {"--version", "--bogus --version", "--game --version"}) {
        const auto r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, "halvore 0.1.0-alpha.1\n") << args;
    }
}

}  // namespace

#pragma once
// Child processes for the tests that end a process in the middle of its work (a write killed half
// way). Made with fork(): Windows has none, so there no child starts and those tests fail; the Wine
// runner (tools/wine-run) leaves them out.
#include <functional>
#include <optional>
#include <string>

namespace halvore::test {

struct Child {
    long long id = -1;
};

// The child runs `body` and then ends with status 0, unless `body` ends it first (end_process).
Child start_child(const std::function<void()>& body);
// The child's exit status; none when it ended otherwise or never started.
std::optional<int> wait_child(Child child);
// start_child and wait_child in one.
std::optional<int> run_child(const std::function<void()>& body);
// Ends the calling process at once with `status`: no destructors, no flushing, like a kill.
[[noreturn]] void end_process(int status);

// A shell command line run to its end: its exit status (-1 when it did not start or did not end by
// itself) and all it wrote on standard output.
struct CommandRun {
    int status = -1;
    std::string out;
};
CommandRun run_command(const std::string& command);

}  // namespace halvore::test

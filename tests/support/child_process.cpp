/*
 * Starts, awaits and ends processes through the platform's own calls, and reads a shell command's
 * output through a pipe. On Windows start_child returns the default id -1, so run_child gives none
 * there without running the body.
 */
#include "tests/support/child_process.hpp"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace halvore::test {

#ifdef _WIN32

Child start_child(const std::function<void()>&) { return {}; }

std::optional<int> wait_child(Child) { return std::nullopt; }

[[noreturn]] void end_process(int status) { std::_Exit(status); }

#else

Child start_child(const std::function<void()>& body) {
    const pid_t child = ::fork();
    // The child must not return from here, or it would go on running the caller's tests as a
    // second copy.
    if (child == 0) {
        body();
        ::_exit(0);
    }
    return {child};
}

std::optional<int> wait_child(Child child) {
    // A failed fork leaves -1 here, and waitpid would take 0 or -1 as leave to wait for other
    // children.
    if (child.id <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(static_cast<pid_t>(child.id), &status, 0) != child.id || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

[[noreturn]] void end_process(int status) { ::_exit(status); }

#endif

std::optional<int> run_child(const std::function<void()>& body) { return wait_child(start_child(body)); }

CommandRun run_command(const std::string& command) {
    CommandRun run;
#ifdef _WIN32
    FILE* pipe = ::_popen(command.c_str(), "r");
#else
    FILE* pipe = ::popen(command.c_str(), "r");
#endif
    if (!pipe) return run;
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) run.out.append(chunk, n);
#ifdef _WIN32
    run.status = ::_pclose(pipe);
#else
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

}  // namespace halvore::test

#include "tests/support/child_process.hpp"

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
    if (child == 0) {
        body();
        ::_exit(0);
    }
    return {child};
}

std::optional<int> wait_child(Child child) {
    if (child.id <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(static_cast<pid_t>(child.id), &status, 0) != child.id || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

[[noreturn]] void end_process(int status) { ::_exit(status); }

#endif

std::optional<int> run_child(const std::function<void()>& body) { return wait_child(start_child(body)); }

}  // namespace halvore::test

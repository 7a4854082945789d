#pragma once
// A fault of the program itself. Thrown, and caught only by the guards of the main function and
// the event loop (exit status 101). It derives from nothing, so no `catch (std::exception&)`
// swallows it. Outside data never causes one: bad files and saves give Error values.
#include <source_location>
#include <string>

namespace halvore::platform {

struct Panic {
    std::string message;
    std::source_location where;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

}  // namespace halvore::platform

#include "platform/panic.hpp"

namespace halvore::platform {

void panic(std::string message, std::source_location where) { throw Panic{std::move(message), where}; }

}  // namespace halvore::platform

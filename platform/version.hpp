#pragma once
// The program's version, as the version line, the log header and the shell show it.
namespace halvore::platform {

inline constexpr const char* kProgramVersion = "0.1.0-alpha.1";

}  // namespace halvore::platform

#pragma once
// The loaded parts of a machine. The machine's full record grows around them.
#include <cstdint>
#include <string>

#include "world/assembly.hpp"

namespace halvore::world {

struct RobotPart {
    std::string record;      // the part's object in objects.rlb
    MeshHandle mesh;         // shared with the assembly's cache
    std::int32_t host = -1;  // the part row it hangs on; -1 for the root
    std::int32_t node = -1;  // the host's mesh node it hangs on; -1 for the root
};

}  // namespace halvore::world

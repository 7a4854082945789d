#pragma once
// Text of the game's own code pages, turned into UTF-8.
#include <string>
#include <string_view>

namespace halvore::world {

// Appends Windows-1251 bytes to `out` as UTF-8: bytes below 0x80 as they are, the others as their
// CP1251 characters, and 0x98 (which names none) as U+FFFD.
void decode_cp1251(std::string_view bytes, std::string& out);

}  // namespace halvore::world

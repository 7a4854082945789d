#pragma once
// Items written into a save body, read back by Python's cbor2 through the save container: one
// printed line per item.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/world/save/save_peer.hpp"
#include "world/save/container.hpp"

namespace halvore::test {

inline std::vector<std::string> peer_item_lines(const std::vector<std::uint8_t>& body) {
    TempDir dir;
    const auto slot = dir.path() / "slot3.sav";
    world::save::Head head;
    head.mission = "MISSIONS/TEST/Mission.01";
    if (!world::save::write_save_file(slot, head, body)) return {"the save was not written"};
    const std::string out = run_python(dir.write("peer.py", save_peer_script), slot);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const auto end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    if (!lines.empty()) lines.erase(lines.begin());  // the head
    return lines;
}

}  // namespace halvore::test

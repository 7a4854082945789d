#pragma once
// Cfg texts as the game writes them: "object NAME", indented "key = value" lines, "end".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvore::test {

struct CfgFixtureObject {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Values are written as given (quote them in the pair when the fixture wants quotes).
std::string write_cfg_text(const std::vector<CfgFixtureObject>& objects, std::string_view line_end = "\r\n");

}  // namespace halvore::test

/*
 * Joins the objects into one text in list order, with `line_end` after every line and a blank line
 * after each "end"; an empty list gives an empty string.
 */
#include "tests/support/cfg_writer.hpp"

namespace halvore::test {

std::string write_cfg_text(const std::vector<CfgFixtureObject>& objects, std::string_view line_end) {
    std::string out;
    for (const auto& object : objects) {
        out += "object " + object.name;
        out += line_end;
        for (const auto& [key, value] : object.pairs) {
            out += "    " + key + " = " + value;
            out += line_end;
        }
        out += "end";
        out += line_end;
        out += line_end;
    }
    return out;
}

}  // namespace halvore::test

// The program's log opened for one test and ended with it, so that a later test of the same
// process finds its notes on standard error again, where it looks for them.
#pragma once

#include <filesystem>

#include "formats/log.hpp"

namespace halvore::app::test_support {

class OpenedLog {
public:
    OpenedLog() : path_(formats::open_log()) {}
    ~OpenedLog() { formats::close_log(); }
    OpenedLog(const OpenedLog&) = delete;
    OpenedLog& operator=(const OpenedLog&) = delete;
    explicit operator bool() const { return path_.has_value(); }

private:
    platform::Result<std::filesystem::path> path_;
};

}  // namespace halvore::app::test_support

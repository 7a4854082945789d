/*
 * Keeps an error as one vector of lines: context inserts at the front, message reads the front,
 * and causes copies the rest. report and one_line only format that chain.
 */
#include "platform/error.hpp"

#include <fmt/format.h>

namespace halvore::platform {

Error& Error::context(std::string line) & {
    chain_.insert(chain_.begin(), std::move(line));
    return *this;
}

// For temporaries: HV_TRY_CTX moves the error on without copying its chain.
Error&& Error::context(std::string line) && {
    chain_.insert(chain_.begin(), std::move(line));
    return std::move(*this);
}

const std::string& Error::message() const {
    // A reference is returned, so an empty chain needs a string that outlives the call.
    static const std::string empty;
    return chain_.empty() ? empty : chain_.front();
}

std::vector<std::string> Error::causes() const {
    // Without this check an empty chain would step past its end.
    if (chain_.size() < 2) return {};
    return {chain_.begin() + 1, chain_.end()};
}

namespace {

// Continuation lines of a cause line up under its first character.
void append_indented(std::string& out, const std::string& text, std::size_t indent) {
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(indent, ' ');
    }
}

}  // namespace

std::string Error::report() const {
    std::string out = message();
    const auto below = causes();
    if (!below.empty()) {
        out += "\n\nCaused by:";
        for (std::size_t i = 0; i < below.size(); ++i) {
            out += '\n';
            if (below.size() == 1) {
                out += "    ";
                append_indented(out, below[i], 4);
            } else {
                // Five columns for the number and two for ": " make 7, the indent of the
                // continuation lines.
                out += fmt::format("{:>5}: ", i);
                append_indented(out, below[i], 7);
            }
        }
    }
    if (backtrace) {
        out += "\n\nStack backtrace:\n";
        out += *backtrace;
    }
    return out;
}

std::string Error::one_line() const {
    std::string out;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (i) out += ": ";
        out += chain_[i];
    }
    return out;
}

}  // namespace halvore::platform

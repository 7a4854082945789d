#pragma once
// Errors as values. An Error is a chain of context lines, outermost first: each layer that passes
// an error on adds the line that says what it was doing. report() gives the multi-line form shown
// at the end of a run; one_line() the form used inside another message.
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvore::platform {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // Puts `line` in front: the old message becomes the first cause.
    Error& context(std::string line) &;
    Error&& context(std::string line) &&;

    const std::string& message() const;
    // Everything below the message, outermost first.
    std::vector<std::string> causes() const;
    const std::vector<std::string>& chain() const { return chain_; }

    // The message; a blank line, "Caused by:" and the causes (numbered from 0 when there are two
    // or more); a blank line, "Stack backtrace:" and the backtrace when one was captured.
    std::string report() const;
    // The message and its causes joined by ": ".
    std::string one_line() const;

    std::optional<std::string> backtrace;

private:
    std::vector<std::string> chain_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

}  // namespace halvore::platform

// Early return on failure, for any std::expected whose error converts to the caller's.
#define HV_CONCAT_INNER(a, b) a##b
#define HV_CONCAT(a, b) HV_CONCAT_INNER(a, b)

#define HV_TRY(expr)                                                   \
    do {                                                               \
        auto&& hv_try_result_ = (expr);                                \
        if (!hv_try_result_) return std::unexpected(std::move(hv_try_result_).error()); \
    } while (0)

#define HV_TRY_ASSIGN(lhs, expr) HV_TRY_ASSIGN_IMPL(HV_CONCAT(hv_try_, __COUNTER__), lhs, expr)
#define HV_TRY_ASSIGN_IMPL(tmp, lhs, expr)                              \
    auto tmp = (expr);                                                  \
    if (!tmp) return std::unexpected(std::move(tmp).error());           \
    lhs = std::move(*tmp)

// As HV_TRY / HV_TRY_ASSIGN, adding a context line (anything convertible to std::string) to the
// error, which must be a platform::Error.
#define HV_TRY_CTX(expr, line)                                          \
    do {                                                                \
        auto&& hv_try_result_ = (expr);                                 \
        if (!hv_try_result_)                                            \
            return std::unexpected(std::move(hv_try_result_).error().context(line)); \
    } while (0)

#define HV_TRY_ASSIGN_CTX(lhs, expr, line) HV_TRY_ASSIGN_CTX_IMPL(HV_CONCAT(hv_try_, __COUNTER__), lhs, expr, line)
#define HV_TRY_ASSIGN_CTX_IMPL(tmp, lhs, expr, line)                    \
    auto tmp = (expr);                                                  \
    if (!tmp) return std::unexpected(std::move(tmp).error().context(line)); \
    lhs = std::move(*tmp)

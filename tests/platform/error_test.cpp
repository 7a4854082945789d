/*
 * Checks how an error gathers context and prints it, and how the try macros pass it up. An error
 * starts with its root cause, and each context added becomes the new top message, so reports read
 * from the outermost message down to the root.
 */
#include "platform/error.hpp"

#include <gtest/gtest.h>

namespace halvore::platform {
namespace {

TEST(Error, ReportWithoutCauses) { EXPECT_EQ(Error("no log").report(), "no log"); }

TEST(Error, ReportWithOneCauseIsIndented) {
    Error e("cannot read");
    e.context("no mission");
    EXPECT_EQ(e.report(), "no mission\n\nCaused by:\n    cannot read");
    EXPECT_EQ(e.one_line(), "no mission: cannot read");
}

TEST(Error, ReportNumbersTwoOrMoreCausesAndAlignsContinuations) {
    // The second line of the root must line up with the text after its number: four spaces of
    // indent plus three for the digit, colon and space.
    Error e("root\nsecond line");
    e.context("middle").context("top");
    e.backtrace = "frame 0";
    EXPECT_EQ(e.report(),
              "top\n\nCaused by:\n    0: middle\n    1: root\n       second line\n\nStack backtrace:\nframe 0");
}

Result<int> half(int v) {
    if (v % 2) return fail("odd");
    return v / 2;
}

Result<int> quarter(int v) {
    // 3 fails here and gains the context; 6 gives 3 here and fails in the next step, which adds
    // none.
    HV_TRY_ASSIGN_CTX(const int h, half(v), "first half");
    HV_TRY_ASSIGN(const int q, half(h));
    return q;
}

// Two on one line, as a macro that expands to several tries writes them.
Result<int> sum_of_halves(int a, int b) {
    // clang-format off
    HV_TRY_ASSIGN(const int x, half(a)); HV_TRY_ASSIGN_CTX(const int y, half(b), "second");
    // clang-format on
    return x + y;
}

TEST(Error, TryMacrosPassErrorsOnWithContext) {
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(3).error().one_line(), "first half: odd");
    EXPECT_EQ(quarter(6).error().one_line(), "odd");
    EXPECT_EQ(sum_of_halves(4, 6).value(), 5);
    // The first half succeeds, so the error and its context come from the second try.
    EXPECT_EQ(sum_of_halves(4, 3).error().one_line(), "second: odd");
}

}  // namespace
}  // namespace halvore::platform

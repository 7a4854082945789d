// Frame-time statistics: the nearest entry at or above each fraction, and the summary line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame_times.hpp"

namespace halvore::app {
namespace {

TEST(FrameTimes, PercentilesAndSummary) {
    struct Case {
        std::vector<double> ms;
        double median, p99, worst;
        const char* summary;
    };
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    const Case cases[] = {
        {{4, 1, 3, 2}, 2, 4, 4, "median 2.0 ms, 99 in 100 within 4.0, worst 4.0"},
        {{7.5}, 7.5, 7.5, 7.5, "median 7.5 ms, 99 in 100 within 7.5, worst 7.5"},
        {{}, 0, 0, 0, "median 0.0 ms, 99 in 100 within 0.0, worst 0.0"},
        {hundred, 50, 99, 100, "median 50.0 ms, 99 in 100 within 99.0, worst 100.0"},
        {{0.04, 0.06, 12.25}, 0.06, 12.25, 12.25, "median 0.1 ms, 99 in 100 within 12.2, worst 12.2"},
    };
    for (const Case& c : cases) {
        const FrameTimes times{c.ms};
        EXPECT_EQ(times.percentile(0.5), c.median);
        EXPECT_EQ(times.percentile(0.99), c.p99);
        EXPECT_EQ(times.percentile(1.0), c.worst);
        EXPECT_EQ(times.summary(), c.summary);
    }
    const FrameTimes some{{3, 1, 2}};
    EXPECT_EQ(some.percentile(0.0), 1.0);    // k = 0 takes the first
    EXPECT_EQ(some.percentile(-1.0), 1.0);   // a negative fraction too
    EXPECT_EQ(some.percentile(2.0), 0.0);    // beyond the list
    EXPECT_EQ(some.ms, (std::vector<double>{3, 1, 2}));  // the list keeps its order
}

// Frames 10 ms apart, each at work 4 ms of which 1 ms waits for the texture: the line comes with the
// frame a whole second after the first and the lists start again.
TEST(FrameClock, TellsEachWholeSecondOfFrames) {
    using std::chrono::milliseconds;
    FrameClock clock;
    const FrameClock::Time t0{};
    std::vector<std::string> lines;
    for (int i = 0; i <= 200; ++i) {
        const FrameClock::Time start = t0 + milliseconds(10 * i);
        if (auto line = frame_time_line(clock, start, milliseconds(1), start + milliseconds(4))) lines.push_back(*line);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "frames: 100, median 10.0 ms, 99 in 100 within 10.0, worst 10.0 apart; "
                        "median 3.0 ms, 99 in 100 within 3.0, worst 3.0 at work");
    EXPECT_EQ(lines[1].substr(0, 12), "frames: 100,");
    EXPECT_TRUE(clock.intervals.ms.empty());
    // A wait longer than the frame, or a frame start before the last, counts as no time.
    FrameClock back;
    frame_time_line(back, t0 + milliseconds(50), milliseconds(9), t0 + milliseconds(52));
    frame_time_line(back, t0 + milliseconds(20), {}, t0 + milliseconds(21));
    EXPECT_EQ(back.work.ms, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(back.intervals.ms, (std::vector<double>{0.0}));
}

}  // namespace
}  // namespace halvore::app

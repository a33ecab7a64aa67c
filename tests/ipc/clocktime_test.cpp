/*
 * Checks Clock_Time as a pair of seconds and microseconds: how construction normalises it, how
 * sums, differences and order behave at the edges, and what now() and asTimeval() give.
 */
#include "ipc/clocktime.h"

#include <chrono>

#include <gtest/gtest.h>

TEST(Clock_Time, ConstructionNormalises) {
    // The total stays the same and the two parts never end with opposite signs: -3 s and 2500000
    // us make -500000 us in all, which is 0 s and -500000 us.
    struct {
        int32_t sec, usec, wantSec, wantUsec;
    } cases[] = {{1, 1500000, 2, 500000},  {1, -1, 0, 999999},      {-1, 500000, 0, -500000},
                 {0, -1500000, -1, -500000}, {-3, 2500000, 0, -500000}, {5, 0, 5, 0},
                 {-2, -1, -2, -1},          {0, 3000000, 3, 0},         {2, -2000001, 0, -1}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sec << "," << c.usec);
        Clock_Time t(c.sec, c.usec);
        EXPECT_EQ(c.wantSec, t.sec());
        EXPECT_EQ(c.wantUsec, t.usec());
    }
}

TEST(Clock_Time, SumsDifferencesAndOrder) {
    Clock_Time a(1, 700000), b(0, 600000);
    EXPECT_EQ(Clock_Time(2, 300000), a + b);
    EXPECT_EQ(Clock_Time(1, 100000), a - b);
    // With zero seconds the sign is carried by the microseconds alone.
    EXPECT_EQ(Clock_Time(0, -100000), Clock_Time(0, 500000) - b);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(Clock_Time(1, 1) > Clock_Time(1, 0));
    EXPECT_TRUE(Clock_Time(-1, 0) < Clock_Time::zero);
    Clock_Time big(INT32_MAX, 0);
    big += Clock_Time(10, 0);  // saturates, no overflow
    EXPECT_EQ(INT32_MAX, big.sec());
}

TEST(Clock_Time, NowIsTheClockToTheMillisecond) {
    Clock_Time now = Clock_Time::now();
    int64_t sys = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    // The two clocks are read one after the other, so a second may turn in between.
    EXPECT_LE(std::abs(sys - now.sec()), 1);
    EXPECT_EQ(0, now.usec() % 1000);
}

TEST(Clock_Time, NegativeDurationWaitsNotAtAll) {
    win::timeval tv = Clock_Time(-1, 0).asTimeval();
    EXPECT_EQ(0, tv.tv_sec);
    EXPECT_EQ(0, tv.tv_usec);
    tv = Clock_Time(2, 5).asTimeval();
    EXPECT_EQ(2, tv.tv_sec);
    EXPECT_EQ(5, tv.tv_usec);
}

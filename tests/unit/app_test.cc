// The system services the program runs on: today's date and the unseeded random draws.
#include "app/app.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace kova {
namespace {

TEST(SystemServices, RandomDrawsStayInRangeAndRepeatFromRunToRun) {
  for (int n : {1, 2, 7, 1000, 65536}) {
    SystemServices a, b;
    std::vector<int> seen(static_cast<std::size_t>(n < 1000 ? n : 1000), 0);
    for (int i = 0; i < 20000; ++i) {
      const int x = a.Random(n);
      ASSERT_GE(x, 0) << "n = " << n;
      ASSERT_LT(x, n) << "n = " << n;
      ASSERT_EQ(b.Random(n), x) << "draw " << i << " of n = " << n << ": a second run must draw the same";
      if (n <= 1000) ++seen[static_cast<std::size_t>(x)];
    }
    // Every value turns up: the status line's messages (a draw of 1000) all get their turn.
    if (n <= 1000) {
      for (int v = 0; v < n; ++v) EXPECT_GT(seen[static_cast<std::size_t>(v)], 0) << v << " of " << n;
    }
  }
  SystemServices s;
  EXPECT_EQ(s.Random(0), 0);
  EXPECT_EQ(s.Random(-5), 0);
}

TEST(SystemServices, TheDateIsTodaysLocalDate) {
  SystemServices s;
  const std::time_t now = std::time(nullptr);
  std::tm before{};
  localtime_r(&now, &before);
  const DosDate d = s.GetDate();
  std::tm after{};
  const std::time_t later = std::time(nullptr);
  localtime_r(&later, &after);
  // Midnight may pass between the readings: the date is one of the two days.
  auto is = [&d](const std::tm& t) {
    return d.year == t.tm_year + 1900 && d.month == t.tm_mon + 1 && d.day == t.tm_mday && d.dayOfWeek == t.tm_wday;
  };
  EXPECT_TRUE(is(before) || is(after)) << d.year << "-" << d.month << "-" << d.day << " day " << d.dayOfWeek;
}

}  // namespace
}  // namespace kova

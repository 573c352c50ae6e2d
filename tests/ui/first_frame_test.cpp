#include "ui/shell/first_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <chrono>

using namespace std::chrono_literals;

namespace {

bool watching(const QWidget &window) { return !window.findChildren<FirstFrame *>().isEmpty(); }

struct Case {
  const char *name;
  bool shown;
  std::chrono::milliseconds fallback;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The work runs once: after the first paint of a shown window, or after the fallback for a window
// that never paints. Then the watch is gone, so nothing can run it again.
class FirstFrameTest : public ::testing::TestWithParam<Case> {};

TEST_P(FirstFrameTest, TheWorkRunsOnceAndTheWatchEnds) {
  const Case &c = GetParam();
  QWidget window;
  window.resize(80, 60);
  int calls = 0;
  bool visibleThen = false;
  FirstFrame::whenShown(&window, [&] { ++calls, visibleThen = window.isVisible(); }, c.fallback);
  if (c.shown) window.show();
  EXPECT_EQ(calls, 0) << "the work never runs before the event loop";

  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watching(window); }, 5000));
  window.update();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(visibleThen, c.shown);
}

INSTANTIATE_TEST_SUITE_P(, FirstFrameTest,
                         ::testing::Values(Case{"ShownWithFallback", true, 60000ms},
                                           Case{"ShownWithoutFallback", true, 0ms},
                                           Case{"HiddenWithFallback", false, 20ms}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FirstFrame, AHiddenWindowWithoutFallbackKeepsWaiting) {
  QWidget window;
  int calls = 0;
  FirstFrame::whenShown(&window, [&] { ++calls; });
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(watching(window));
  // Shown later, it runs the work after all.
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
}

TEST(FirstFrame, AWindowThatGoesTakesItsWorkAlong) {
  int calls = 0;
  auto *window = new QWidget;
  FirstFrame::whenShown(window, [&] { ++calls; }, 1ms);
  window->show();
  delete window;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

}  // namespace

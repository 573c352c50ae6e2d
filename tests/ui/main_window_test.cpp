#include "ui/shell/main_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

TEST(MainWindowPages, PushShowsAPageAtOnceAndPopReturnsToTheOneBelow) {
  MainWindow window;
  window.show();
  QWidget *bottom = window.topPage();
  ASSERT_NE(bottom, nullptr);

  auto first = std::make_unique<QLabel>(QStringLiteral("first"));
  QPointer<QWidget> firstPage = first.get();
  window.push(std::move(first));
  auto second = std::make_unique<QLabel>(QStringLiteral("second"));
  QPointer<QWidget> secondPage = second.get();
  window.push(std::move(second));

  EXPECT_EQ(window.pageCount(), 3);
  EXPECT_EQ(window.topPage(), secondPage.data());
  EXPECT_TRUE(secondPage->isVisible());
  EXPECT_EQ(secondPage->size(), window.size());  // the whole window

  window.pop();
  EXPECT_EQ(window.topPage(), firstPage.data());
  EXPECT_FALSE(secondPage.isNull());  // deleted later: it may be popping itself
  EXPECT_TRUE(QTest::qWaitFor([&] { return secondPage.isNull(); }, 1000));

  window.pop();
  window.pop();  // the bottom page stays
  EXPECT_EQ(window.pageCount(), 1);
  EXPECT_EQ(window.topPage(), bottom);
}

}  // namespace

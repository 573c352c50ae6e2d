#include "ui/dialogs/overlay_host.h"
#include "ui/shell/main_window.h"

#include "support/await_task.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A plain panel of push buttons, enough to see where the focus and the pointer can go.
std::unique_ptr<QWidget> panel(const QStringList &captions) {
  auto widget = std::make_unique<QWidget>();
  auto *layout = new QVBoxLayout(widget.get());
  for (const QString &caption : captions) layout->addWidget(new QPushButton(caption));
  widget->setFixedSize(200, 40 * int(captions.size()));
  return widget;
}

OverlayHost::Options options(bool dismissible, std::optional<int> level = std::nullopt) {
  return {Barrier{Qt::black, 0.75, dismissible}, Placement{}, level};
}

class OverlayHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto page = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(page.get());
    pageButton = new QPushButton(u"page"_s);
    layout->addWidget(pageButton);
    window.push(std::move(page));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QPushButton *button(OverlayLayer *layer, const QString &caption) const {
    for (auto *b : layer->findChildren<QPushButton *>())
      if (b->text() == caption) return b;
    return nullptr;
  }

  MainWindow window;
  OverlayHost &host = window.overlays();
  QPushButton *pageButton = nullptr;
};

TEST_F(OverlayHostTest, HostCoversTheWindowOnlyWhileALayerIsOpen) {
  EXPECT_FALSE(host.isVisible());
  QPointer<OverlayLayer> layer = host.open(panel({u"a"_s}), options(true));
  EXPECT_TRUE(host.isVisible());
  EXPECT_EQ(host.geometry(), window.rect());
  EXPECT_FALSE(pageButton->isEnabled());
  // The panel sits in the middle of the window.
  EXPECT_EQ(layer->panel()->geometry().center(), window.rect().center());

  window.resize(500, 700);
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.geometry() == window.rect(); }, 1000));
  EXPECT_EQ(layer->geometry(), host.rect());

  layer->finish(true);
  EXPECT_FALSE(host.isVisible());
  EXPECT_TRUE(pageButton->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer.isNull(); }, 1000));  // deleted, not just covered
}

TEST_F(OverlayHostTest, ResultArrivesOnceWhateverRouteCloses) {
  // finish() with a value, finish() with none, a second finish() that changes nothing, and a layer
  // destroyed before it was closed.
  {
    QPointer<OverlayLayer> layer = host.open(panel({u"a"_s}), options(true));
    QCoro::Task<std::optional<bool>> result = OverlayHost::resultAs<bool>(layer);
    layer->finish(false);
    layer->finish(true);
    EXPECT_EQ(awaitTask(std::move(result), 2s), ui_test::closedWith<bool>(false));
  }
  {
    QPointer<OverlayLayer> layer = host.open(panel({u"a"_s}), options(true));
    QCoro::Task<std::optional<bool>> result = OverlayHost::resultAs<bool>(layer);
    layer->finish();
    EXPECT_EQ(awaitTask(std::move(result), 2s), ui_test::closedWith<bool>(std::nullopt));
  }
  {
    QPointer<OverlayLayer> layer = host.open(panel({u"a"_s}), options(true));
    QCoro::Task<std::optional<int>> result = OverlayHost::resultAs<int>(layer);
    delete layer.data();
    EXPECT_EQ(awaitTask(std::move(result), 2s), ui_test::closedWith<int>(std::nullopt));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.layers().isEmpty() && !host.isVisible(); }, 1000));
}

TEST_F(OverlayHostTest, OpeningTakesTheFocusAndTabStaysInTheTopLayer) {
  pageButton->setFocus();
  ASSERT_TRUE(pageButton->hasFocus());
  OverlayLayer *lower = host.open(panel({u"lower"_s}), options(true));
  EXPECT_EQ(QApplication::focusWidget(), nullptr);

  OverlayLayer *upper = host.open(panel({u"one"_s, u"two"_s}), options(true));
  EXPECT_FALSE(lower->isEnabled());
  EXPECT_TRUE(upper->isEnabled());
  for (int i = 0; i < 6; ++i) {
    ui_test::typeKey(&window, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(upper->isAncestorOf(QApplication::focusWidget())) << i;
  }
  for (int i = 0; i < 3; ++i) {
    ui_test::typeKey(&window, Qt::Key_Backtab);
    EXPECT_TRUE(upper->isAncestorOf(QApplication::focusWidget())) << i;
  }

  // Closing the top layer hands the keys back to the one below, and only to it.
  upper->finish();
  EXPECT_TRUE(lower->isEnabled());
  EXPECT_FALSE(pageButton->isEnabled());
  ui_test::typeKey(&window, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button(lower, u"lower"_s));
}

TEST_F(OverlayHostTest, LevelsKeepVeilsInOrderAndDialogsGoOnTop) {
  OverlayLayer *forbidden = host.open(panel({u"forbidden"_s}), options(false, 2));
  OverlayLayer *dialog = host.open(panel({u"dialog"_s}), options(true));  // opened from the panel
  OverlayLayer *connecting = host.open(panel({u"connecting"_s}), options(false, 1));
  OverlayLayer *migrating = host.open(panel({u"migrating"_s}), options(false, 3));
  EXPECT_EQ(host.layers(), (QList<OverlayLayer *>{connecting, forbidden, dialog, migrating}));
  EXPECT_EQ(host.topLayer(), migrating);
  for (OverlayLayer *layer : {connecting, forbidden, dialog}) EXPECT_FALSE(layer->isEnabled());

  // What the pointer reaches in the middle of the window is the top layer's panel.
  EXPECT_TRUE(migrating->isAncestorOf(window.childAt(window.rect().center())));
  migrating->finish();
  EXPECT_TRUE(dialog->isAncestorOf(window.childAt(window.rect().center())));
  EXPECT_TRUE(dialog->isEnabled());
}

TEST_F(OverlayHostTest, BarrierAndEscapeCloseOnlyADismissibleLayer) {
  struct Case {
    bool dismissible;
    bool byEscape;
    bool focusInside;
  } cases[] = {{true, false, false}, {false, false, false}, {true, true, true},
               {true, true, false}, {false, true, true},   {false, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dismissible << c.byEscape << c.focusInside);
    QPointer<OverlayLayer> layer = host.open(panel({u"a"_s}), options(c.dismissible));
    QCoro::Task<std::optional<bool>> result = OverlayHost::resultAs<bool>(layer);
    if (c.focusInside) button(layer, u"a"_s)->setFocus();
    if (c.byEscape) {
      ui_test::typeKey(&window, Qt::Key_Escape);
    } else {
      ui_test::click(layer, QPoint(5, 5));
    }
    // A click on the panel itself never closes.
    ui_test::click(layer->panel(), QPoint(1, 1));
    EXPECT_EQ(layer && !layer->isFinished(), !c.dismissible);
    if (!c.dismissible) layer->finish(true);
    const std::optional<bool> expected = c.dismissible ? std::nullopt : std::optional<bool>(true);
    EXPECT_EQ(awaitTask(std::move(result), 2s), ui_test::closedWith<bool>(expected));
  }
}

}  // namespace

#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_button_e.h"
#include "ui/kit/my_label.h"
#include "ui/kit/palette.h"

#include "support/qr_decode.h"
#include "support/qt_print.h"
#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One window, shown and active, that holds one control at a time, so that pointer and keys reach
// it as they would on screen. The window stays for all cases: a new window shown under a pointer
// that has not moved would tell its controls stale enter and leave events.
struct Stage {
  Stage() {
    window.resize(393, 200);
    layout = new QHBoxLayout(&window);
    window.show();
    window.activateWindow();
  }
  bool ready() { return QTest::qWaitForWindowActive(&window); }
  // Puts a new control in place of the last one, with the pointer away from it and without the
  // focus, so that every case starts from the same place.
  void place(const std::function<KitButton *(QWidget *)> &make) {
    QTest::mouseMove(&window, away());
    delete control;
    control = make(&window);
    layout->addWidget(control, 0, Qt::AlignCenter);
    control->show();
    layout->activate();
    control->clearFocus();
  }
  QImage shot() { return control->grab().toImage(); }
  // A point of the window well away from the control.
  QPoint away() const { return QPoint(2, 2); }

  QWidget window;
  QHBoxLayout *layout = nullptr;
  KitButton *control = nullptr;
};

enum class Act { hover, leave, press, release, moveOut, moveFar, moveNear, releaseOut, enter, ret, space, escape };

struct Expect {
  Act act;
  bool focused;
  bool sunken;
  int clicks;
};

struct InteractionCase {
  const char *name;
  std::function<KitButton *(QWidget *)> make;
  // Where the focus frame's first dash begins (half the frame's spacing from the edges).
  int frameInset;
  std::vector<Expect> steps;
};

// A point above the control, inside the window.
QPoint outside(const Stage &stage) { return QPoint(stage.control->width() / 2, -20); }

void perform(Stage &stage, Act act) {
  KitButton *control = stage.control;
  const QPoint centre = control->rect().center();
  switch (act) {
    case Act::hover:
      // In over the left edge, then to the middle: a pointer coming back travels, and Qt drops a
      // move to the very point it last saw.
      QTest::mouseMove(control, QPoint(1, centre.y()));
      QTest::mouseMove(control, centre);
      break;
    case Act::leave:
      QTest::mouseMove(&stage.window, stage.away());
      break;
    case Act::press:
      QTest::mousePress(control, Qt::LeftButton, {}, centre);
      break;
    case Act::release:
      QTest::mouseRelease(control, Qt::LeftButton, {}, centre);
      break;
    case Act::moveOut:
      QTest::mouseMove(control, outside(stage));
      break;
    case Act::moveFar:
      QTest::mouseMove(control, centre + QPoint(0, -(QApplication::startDragDistance() + 1)) +
                                    QPoint(QApplication::startDragDistance(), 0));
      break;
    case Act::moveNear:
      QTest::mouseMove(control, centre + QPoint(1, 0));
      break;
    case Act::releaseOut:
      QTest::mouseRelease(control, Qt::LeftButton, {}, outside(stage));
      break;
    case Act::enter:
      QTest::keyClick(control, Qt::Key_Enter);
      break;
    case Act::ret:
      QTest::keyClick(control, Qt::Key_Return);
      break;
    case Act::space:
      QTest::keyClick(control, Qt::Key_Space);
      break;
    case Act::escape:
      QTest::keyClick(control, Qt::Key_Escape);
      break;
  }
}

const char *actName(Act act) {
  static const char *const names[] = {"hover",    "leave",      "press", "release", "moveOut", "moveFar",
                                      "moveNear", "releaseOut", "enter", "return",  "space",   "escape"};
  return names[static_cast<int>(act)];
}

KitButton *myButton(QWidget *parent) { return new MyButton(QStringLiteral("Connect"), Palette::face, parent); }
KitButton *loadingButton(QWidget *parent) {
  auto *button = new MyButton(QStringLiteral("Connect"), Palette::face, parent);
  button->setLoading(true);
  return button;
}
KitButton *squareButton(QWidget *parent) {
  return new MyButtonB(QStringLiteral("assets/sort.webp"), QStringLiteral("Sort"), MyButtonB::kDefaultSize, parent);
}
KitButton *smallButton(QWidget *parent) {
  return new MyButtonC(QStringLiteral("assets/settings.webp"), false, QStringLiteral("Settings"), parent);
}
KitButton *helpButton(QWidget *parent) { return new MyButtonE(QStringLiteral("What is masking"), parent); }
KitButton *tile(QWidget *parent) {
  return new MyLabel(QStringLiteral("assets/telegram.webp"), QStringLiteral("Telegram"), parent);
}

// Every push control behaves alike; the tile keeps the focus after a key and never looks pressed.
TEST(KitControls, PointerAndKeysDriveEveryControlAsATableSays) {
  const std::vector<Expect> hoverLeave = {{Act::hover, true, false, 0}, {Act::leave, false, false, 0}};
  const std::vector<Expect> click = {{Act::hover, true, false, 0},
                                     {Act::press, true, true, 0},
                                     {Act::release, true, false, 1},
                                     {Act::leave, false, false, 1}};
  const std::vector<Expect> dragOff = {{Act::hover, true, false, 0},
                                       {Act::press, true, true, 0},
                                       {Act::moveOut, false, true, 0},
                                       {Act::releaseOut, false, false, 0},
                                       {Act::hover, true, false, 0}};
  const std::vector<Expect> dragInside = {{Act::hover, true, false, 0},
                                          {Act::press, true, true, 0},
                                          {Act::moveFar, true, true, 0},
                                          {Act::release, true, false, 0}};
  const std::vector<Expect> shake = {{Act::hover, true, false, 0},
                                     {Act::press, true, true, 0},
                                     {Act::moveNear, true, true, 0},
                                     {Act::release, true, false, 1}};
  const std::vector<Expect> keys = {{Act::hover, true, false, 0},  {Act::enter, false, false, 1},
                                    {Act::hover, false, false, 1},  // still inside: no new enter
                                    {Act::leave, false, false, 1}, {Act::hover, true, false, 1},
                                    {Act::ret, false, false, 2},   {Act::leave, false, false, 2},
                                    {Act::hover, true, false, 2},  {Act::space, false, false, 3},
                                    {Act::leave, false, false, 3}, {Act::hover, true, false, 3},
                                    {Act::escape, true, false, 3}};
  const std::vector<Expect> tileSteps = {
      {Act::hover, true, false, 0},    {Act::press, true, false, 0},       {Act::release, true, false, 1},
      {Act::enter, true, false, 2},    {Act::space, true, false, 3},       {Act::press, true, false, 3},
      {Act::moveOut, false, false, 3}, {Act::releaseOut, false, false, 3}, {Act::hover, true, false, 3}};
  const std::vector<Expect> busy = {{Act::hover, true, false, 0},   {Act::press, true, false, 0},
                                    {Act::release, true, false, 0}, {Act::enter, true, false, 0},
                                    {Act::space, true, false, 0},   {Act::leave, false, false, 0}};

  const std::vector<InteractionCase> cases = {
      {"MyButton hover and leave", myButton, 6, hoverLeave},
      {"MyButton click", myButton, 6, click},
      {"MyButton drag off", myButton, 6, dragOff},
      {"MyButton drag inside", myButton, 6, dragInside},
      {"MyButton small shake still clicks", myButton, 6, shake},
      {"MyButton keys", myButton, 6, keys},
      {"MyButton loading", loadingButton, 6, busy},
      {"MyButtonB click", squareButton, 5, click},
      {"MyButtonB drag off", squareButton, 5, dragOff},
      {"MyButtonB keys", squareButton, 5, keys},
      {"MyButtonC click", smallButton, 3, click},
      {"MyButtonC keys", smallButton, 3, keys},
      {"MyButtonE click", helpButton, 3, click},
      {"MyButtonE drag off", helpButton, 3, dragOff},
      {"MyLabel", tile, 0, tileSteps},
  };

  Stage stage;
  ASSERT_TRUE(stage.ready());
  for (const InteractionCase &c : cases) {
    SCOPED_TRACE(c.name);
    stage.place(c.make);
    ASSERT_FALSE(stage.control->hasFocus());
    ASSERT_FALSE(stage.control->underMouse());
    QSignalSpy clicks(stage.control, &QAbstractButton::clicked);
    const bool bevelled = dynamic_cast<MyLabel *>(stage.control) == nullptr;
    int index = 0;
    for (const Expect &step : c.steps) {
      SCOPED_TRACE(testing::Message() << "step " << index++ << " (" << actName(step.act) << ")");
      perform(stage, step.act);
      EXPECT_EQ(stage.control->hasFocus(), step.focused);
      EXPECT_EQ(stage.control->isSunken(), step.sunken);
      EXPECT_EQ(clicks.count(), step.clicks);
      // What the user sees: the frame's first dash while focused; the bevel's outer corner
      // white when raised, black when sunken.
      const QImage shot = stage.shot();
      const QColor frame = shot.pixelColor(c.frameInset, c.frameInset);
      EXPECT_EQ(frame == QColor(Qt::black), step.focused) << "frame pixel " << frame.name().toStdString();
      if (bevelled) EXPECT_EQ(shot.pixelColor(0, 0), step.sunken ? QColor(Qt::black) : QColor(Qt::white));
    }
    savePng(stage.window, QStringLiteral("kit_interaction_") + QString::fromLatin1(c.name).replace(' ', '_'));
  }
}

}  // namespace

// The kit's controls as assistive technology sees them: push buttons with names and a press action.
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_button_e.h"
#include "ui/kit/my_label.h"
#include "ui/kit/my_setting.h"
#include "ui/kit/my_sort_button.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/kit/palette.h"

#include "support/save_png.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// Every interface under `root`, depth first.
void collect(QAccessibleInterface *root, std::vector<QAccessibleInterface *> &into) {
  // The walk goes by index from 0 to childCount() - 1, and each child is pushed before its own
  // subtree, so a parent always comes before its descendants in `into`.
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface *child = root->child(i);
    // A child the interface cannot give is skipped together with everything below it.
    if (!child) continue;
    into.push_back(child);
    collect(child, into);
  }
}

// Eight kit controls of six kinds share one window, one of them busy, and each must show up once
// in the accessibility tree as a push button named by its accessible name, focusable and
// pressable.
TEST(KitAccessibility, EveryControlIsANamedPushButtonThatPressActionClicks) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *connect = new MyButton(QStringLiteral("Connect"), Palette::face, &window);
  auto *update = new MyButton(QStringLiteral("Update"), Palette::highlightedFace, &window);
  update->setLoading(true);
  auto *sort = new MyButtonB(QStringLiteral("assets/sort.webp"), QStringLiteral("Sort"), 40, &window);
  auto *qr = new MyButtonB(MyButtonB::Face::qrSymbol(), QStringLiteral("QR code"), 40, &window);
  auto *settings = new MyButtonC(QStringLiteral("assets/settings.webp"), false, QStringLiteral("Settings"), &window);
  auto *location = new MyButtonC(QString(), true, QStringLiteral("Location"), &window);
  auto *help = new MyButtonE(QStringLiteral("What is masking"), &window);
  auto *tile = new MyLabel(QStringLiteral("assets/telegram.webp"), QStringLiteral("Telegram"), &window);
  // The size of this list is what the tree is counted against below, so a control added to the
  // window must be added here too.
  const std::vector<KitButton *> controls = {connect, update, sort, qr, settings, location, help, tile};
  for (KitButton *control : controls) layout->addWidget(control);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  savePng(window, QStringLiteral("kit_accessibility_window"));

  QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(root, nullptr);
  std::vector<QAccessibleInterface *> found;
  collect(root, found);

  // Keyed by name, so two push buttons sharing a name leave one entry, and the size check below
  // fails.
  std::map<QString, QAccessibleInterface *> buttons;
  for (QAccessibleInterface *node : found) {
    if (node->role() == QAccessible::PushButton) buttons[node->text(QAccessible::Name)] = node;
  }
  ASSERT_EQ(buttons.size(), controls.size());

  for (KitButton *control : controls) {
    const QString name = control->accessibleName();
    SCOPED_TRACE(name.toStdString());
    // count() on a std::map gives a size_t, hence 1u.
    ASSERT_EQ(buttons.count(name), 1u);
    QAccessibleInterface *node = buttons[name];
    // Matching the widget as well as the name catches a push button from some other widget that
    // happens to carry the same name.
    EXPECT_EQ(node->object(), control);
    EXPECT_TRUE(node->state().focusable);
    QAccessibleActionInterface *actions = node->actionInterface();
    ASSERT_NE(actions, nullptr);

    QSignalSpy clicks(control, &QAbstractButton::clicked);
    // Only the Update button, put into loading before the window was shown, offers no press
    // action, and calling the action on it anyway must emit no clicked.
    const bool busy = control == update;
    EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), !busy);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), busy ? 0 : 1);
    // A press through accessibility must not leave the control drawn as held down.
    EXPECT_FALSE(control->isDown());
  }
  // The tile is named by its caption; the busy button presses again once it is done.
  EXPECT_EQ(buttons[QStringLiteral("Telegram")]->object(), tile);
  update->setLoading(false);
  QSignalSpy clicks(update, &QAbstractButton::clicked);
  // The interface found before loading ended is used again, so it must follow the control's new
  // state without a fresh query.
  buttons[QStringLiteral("Update")]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicks.count(), 1);
  // A new caption renames the button.
  connect->setCaption(QStringLiteral("Disconnect"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(connect)->text(QAccessible::Name), QStringLiteral("Disconnect"));
}

// A tab, a setting and a sort order are checkable and start unchecked; pressing them by mouse or
// through accessibility emits clicked but never checks them, and only setChecked does.
TEST(KitAccessibility, AChosenTabSettingOrOrderIsCheckedAndAClickLeavesTheChoiceToItsHolder) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *tab = new MyTabBarButton(0, QStringLiteral("assets/win.webp"), &window);
  tab->setCaption(QStringLiteral("VPN"));
  auto *setting = new MySetting(QStringLiteral("English"), false, nullptr, &window);
  auto *order = new MySortButton(QStringLiteral("by ping"), false, &window);
  const std::vector<KitButton *> controls = {tab, setting, order};
  for (KitButton *control : controls) layout->addWidget(control);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  for (KitButton *control : controls) {
    SCOPED_TRACE(control->accessibleName().toStdString());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().checkable);
    EXPECT_FALSE(node->state().checked);
    // A click runs the action; what is chosen stays the holder's to say.
    QSignalSpy clicks(control, &QAbstractButton::clicked);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(control->isChecked());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The spy keeps counting across both presses: one mouse click plus one press action make 2.
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(control->isChecked());
    // The holder chooses: the control shows it and says so.
    const QImage before = control->grab().toImage();
    control->setChecked(true);
    EXPECT_TRUE(node->state().checked);
    EXPECT_NE(control->grab().toImage(), before);
  }
  // Saved after the loop, so all three controls show as checked.
  savePng(window, QStringLiteral("kit_accessibility_checked"));
}

}  // namespace

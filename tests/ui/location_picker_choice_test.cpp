#include "ui/location_picker_harness.h"

#include "support/await_task.h"

#include "ui/dialogs/form_header.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_sort_button.h"

#include <QAccessibleActionInterface>

using namespace harness;

TEST_F(LocationPickerTest, ChoosingARowClosesThePickerAndPinsTheBalancer) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1")),
                                                           vlessLink(QStringLiteral("Finland 2")),
                                                           vlessLink(QStringLiteral("Austria 3"))});
  probe(key, {{QStringLiteral("Germany 1"), 100}, {QStringLiteral("Finland 2"), 200}, {QStringLiteral("Austria 3"), 300}});
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  const QString finland = key->vlessStatics[1].tag;

  // A tap: the picker is gone at once, the core learns the pin a moment later.
  const int row = rowOfTitle(dialog, QStringLiteral("Finland 2"));
  ASSERT_GT(row, 0);
  tapRow(dialog, row);
  EXPECT_TRUE(overlays().layers().isEmpty() || overlays().topLayer()->isFinished());
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QList<CoreJson> calls = xrayCalls("OverrideBalancerTarget");
    return !calls.isEmpty() && calls.last()["target"] == finland.toStdString();
  }, 5000));
  EXPECT_EQ(xrayCalls("OverrideBalancerTarget").last()["balancerTag"], "auto-leastping");
  ASSERT_TRUE(QTest::qWaitFor([&] { return key->currentVlessStatic() && key->currentVlessStatic()->tag == finland; }, 5000));
  // The card shows the pinned place.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return cardOf(key)->flagCircle() == VlessLocations::circleFlagImage(VlessLocationNew::finland);
  }, 2000));

  // Reopened: the pinned row is the active one and has the focus; the keys choose the automatic row.
  dialog = openFrom(cardOf(key));
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->list()->hasFocus(); }, 2000));
  const int pinned = rowOfTitle(dialog, QStringLiteral("Finland 2"));
  EXPECT_EQ(dialog->list()->currentIndex().row(), pinned);
  EXPECT_TRUE(dialog->model()->row(pinned).isActive);
  EXPECT_FALSE(dialog->model()->row(0).isActive);
  save("location_picker_pinned");
  for (int i = 0; i < pinned; ++i) ui_test::typeKey(window.get(), Qt::Key_Up);
  ASSERT_EQ(dialog->list()->currentIndex().row(), 0);
  ui_test::typeKey(window.get(), Qt::Key_Return);
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return xrayCalls("OverrideBalancerTarget").last()["target"] == ""; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !key->currentVlessStatic(); }, 5000));

  // The connection ends while the picker is open: nothing is left to choose from, the picker goes.
  dialog = openFrom(cardOf(key));
  ASSERT_TRUE(dialog);
  connectionProvider->disconnect();
  EXPECT_TRUE(waitClosed(5000));
}

TEST_F(LocationPickerTest, ByPingTheRowsFollowNewPingsUnlessASearchIsActive) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1")),
                                                           vlessLink(QStringLiteral("Georgia 2")),
                                                           vlessLink(QStringLiteral("Austria 3"))});
  probe(key, {{QStringLiteral("Germany 1"), 100}, {QStringLiteral("Georgia 2"), 200}, {QStringLiteral("Austria 3"), 300}});
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(tickUntil([&] { return key->vlessStatics.last().ping.has_value(); }));
  const QStringList first{QStringLiteral("Germany 1"), QStringLiteral("Georgia 2"), QStringLiteral("Austria 3")};
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownRows(dialog).mid(1) == first; }, 2000));

  // New pings while the picker is open: the rows move, the focused row moves with its entry.
  dialog->list()->setCurrentIndex(dialog->model()->index(rowOfTitle(dialog, QStringLiteral("Germany 1"))));
  probe(key, {{QStringLiteral("Germany 1"), 300}, {QStringLiteral("Georgia 2"), 200}, {QStringLiteral("Austria 3"), 40}});
  const QStringList second{QStringLiteral("Austria 3"), QStringLiteral("Georgia 2"), QStringLiteral("Germany 1")};
  ASSERT_TRUE(tickUntil([&] { return shownRows(dialog).mid(1) == second; }));
  EXPECT_EQ(dialog->list()->currentIndex().row(), rowOfTitle(dialog, QStringLiteral("Germany 1")));
  EXPECT_EQ(dialog->model()->row(rowOfTitle(dialog, QStringLiteral("Austria 3"))).ping, 20);
  save("location_picker_by_ping");

  // A search keeps its own order through new pings, and shows the new pings all the same.
  ui_test::click(dialog->searchBox()->field());
  QTest::keyClicks(dialog->searchBox()->field(), QStringLiteral("ge"));
  ui_test::settle();
  const QStringList searched = shownRows(dialog);
  ASSERT_EQ(searched.size(), 3);
  probe(key, {{QStringLiteral("Germany 1"), 20}, {QStringLiteral("Georgia 2"), 600}, {QStringLiteral("Austria 3"), 400}});
  ASSERT_TRUE(tickUntil([&] { return key->vlessStatics.first().title == QStringLiteral("Germany 1"); }));
  ui_test::settle();
  EXPECT_EQ(shownRows(dialog), searched);
  EXPECT_EQ(dialog->model()->row(rowOfTitle(dialog, QStringLiteral("Germany 1"))).ping, 10);

  // The sort panel: alphabetical order for the key's list once the search is cleared.
  click(buttonNamed(dialog, QStringLiteral("Sort")));
  ASSERT_TRUE(dialog->isSortPanelOpen());
  ui_test::settle();
  click(buttonNamed(dialog, QStringLiteral("alphabetically")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->sortButton(VlessSortType::byAlphabet)->isChecked(); }, 2000));
  EXPECT_EQ(connectionProvider->sortType(), VlessSortType::byAlphabet);
  EXPECT_FALSE(dialog->sortButton(VlessSortType::byPing)->isChecked());
  EXPECT_EQ(shownRows(dialog), searched);
  dialog->searchBox()->field()->clear();
  ui_test::settle();
  EXPECT_EQ(shownRows(dialog).mid(1),
            (QStringList{QStringLiteral("Austria 3"), QStringLiteral("Georgia 2"), QStringLiteral("Germany 1")}));
  EXPECT_TRUE(dialog->isSortPanelOpen());
  save("location_picker_by_alphabet");

  // Typed again and closed: the next picker starts without the panel and without a search.
  QTest::keyClicks(dialog->searchBox()->field(), QStringLiteral("au"));
  click(buttonNamed(dialog, QStringLiteral("Close")));
  ASSERT_TRUE(waitClosed());
  dialog = openFrom(cardOf(key));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isSortPanelOpen());
  EXPECT_TRUE(dialog->searchBox()->field()->text().isEmpty());
  EXPECT_EQ(shownRows(dialog).size(), 4);
}

TEST_F(LocationPickerTest, ThePinnedRowIsFocusedAndScrolledSixRowsBelowTheWindowTop) {
  QStringList links;
  for (int i = 1; i <= 40; ++i) links << vlessLink(QStringLiteral("Germany %1").arg(i));
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), links);
  probe(key, {}, 600000);
  preferences->writeVlessSortType(VlessSortType::byAlphabet);
  start();
  vpnKeysProvider->addKey(key);
  KeyCardNew *card = cardOf(key);
  ASSERT_TRUE(card);
  click(card->findChild<MyButton *>());
  ASSERT_TRUE(waitConnected(card));

  struct Case {
    const char *name;
    int entry;  // in the key's order
    bool atStart;
  };
  for (const Case &c : {Case{"far down", 30, false}, Case{"near the top", 1, true}}) {
    SCOPED_TRACE(c.name);
    const QString tag = key->vlessStatics[c.entry].tag;
    // Each pin is awaited: one sent while another is under way makes the other's reading stale.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      (void)awaitTask(connectionProvider->changeLocation(tag));
      return key->currentVlessStatic() && key->currentVlessStatic()->tag == tag;
    }, 15000));
    ChangeLocationDialog *dialog = openFrom(card);
    ASSERT_TRUE(dialog);
    LocationListView *list = dialog->list();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
    const int row = dialog->model()->rowOf(tag);
    EXPECT_EQ(list->currentIndex().row(), row);
    const QRect rect = rowRect(dialog, row);
    if (c.atStart) {
      EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    } else {
      const int top = list->viewport()->mapTo(window.get(), rect.topLeft()).y();
      EXPECT_NEAR(top, LocationListView::kActiveRowDepth * rect.height(), 1);
      EXPECT_FALSE(list->thumbRect().isEmpty());
    }
    save(c.atStart ? "location_picker_pinned_top" : "location_picker_pinned_far");
    click(buttonNamed(dialog, QStringLiteral("Close")));
    ASSERT_TRUE(waitClosed());
  }
}

TEST_F(LocationPickerTest, ThroughTheAccessibilityTreeRowsTellTheirPingAndTheActiveOneAndAPressChooses) {
  const VpnKeyPtr key = pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1")),
                                                           vlessLink(QStringLiteral("Finland 2")),
                                                           vlessLink(QStringLiteral("Austria 3"))});
  // Germany answers, Finland does not, Austria is not measured yet.
  probe(key, {{QStringLiteral("Germany 1"), 100}, {QStringLiteral("Finland 2"), -1}});
  start();
  ChangeLocationDialog *dialog = connectAndOpen(key);
  ASSERT_TRUE(dialog);
  const auto entry = [&](const QString &title) -> VlessStaticNew * {
    for (VlessStaticNew &shown : key->vlessStatics)
      if (shown.title == title) return &shown;
    return nullptr;
  };
  const QString finland = entry(QStringLiteral("Finland 2"))->tag;
  ASSERT_TRUE(tickUntil([&] {
    return entry(QStringLiteral("Germany 1"))->ping.has_value() &&
           entry(QStringLiteral("Finland 2"))->ping == VlessStaticNew::kNoAnswer;
  }));
  const QString germanyPing = QStringLiteral("ping %1 ms").arg(*entry(QStringLiteral("Germany 1"))->ping);
  // Austria's measure has not come back yet. A reading of an earlier tick may still arrive and set
  // it again: cleared until the loop has turned without one.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    entry(QStringLiteral("Austria 3"))->ping.reset();
    Q_EMIT connectionProvider->changed();
    settle();
    return !entry(QStringLiteral("Austria 3"))->ping.has_value();
  }, 10000));

  const QList<QAccessibleInterface *> lists = ui_test::findAccessible(dialog, QAccessible::List, QStringLiteral("Locations"));
  ASSERT_EQ(lists.size(), 1);
  QAccessibleInterface *list = lists.first();
  ASSERT_EQ(list->childCount(), 4);
  const auto rowNamed = [&](const QString &name) -> QAccessibleInterface * {
    for (int i = 0; i < list->childCount(); ++i)
      if (QAccessibleInterface *row = list->child(i); row && row->text(QAccessible::Name) == name) return row;
    return nullptr;
  };
  struct Case {
    const char *name;
    QString description;
    bool active;
  } cases[] = {
      {"Germany 1", germanyPing, false},
      {"Finland 2", QStringLiteral("no answer"), false},
      {"Austria 3", QStringLiteral("ping is being measured"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface *row = rowNamed(QLatin1String(c.name));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Description), c.description);
    EXPECT_EQ(bool(row->state().checked), c.active);
    EXPECT_EQ(bool(row->state().selected), c.active);
    EXPECT_EQ(list->indexOfChild(row), rowOfTitle(dialog, QLatin1String(c.name)));
    EXPECT_FALSE(row->rect().isEmpty());
  }
  // No pin: the automatic row is the active one.
  QAccessibleInterface *automatic = list->child(0);
  ASSERT_TRUE(automatic);
  EXPECT_TRUE(automatic->text(QAccessible::Name).endsWith(QStringLiteral(" (auto)")));
  EXPECT_EQ(automatic->text(QAccessible::Description), QStringLiteral("chosen automatically"));
  EXPECT_TRUE(automatic->state().checked);
  EXPECT_TRUE(automatic->state().selected);
  save("location_picker_accessible_rows");

  // The press action chooses the row as a tap does: the picker closes and the balancer is pinned.
  QAccessibleInterface *row = rowNamed(QStringLiteral("Finland 2"));
  ASSERT_TRUE(row && row->actionInterface());
  EXPECT_TRUE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return key->currentVlessStatic() && key->currentVlessStatic()->tag == finland; }, 5000));

  // Reopened: the pinned row is the checked one now, and the one the screen reader is on.
  dialog = openFrom(cardOf(key));
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->list()->hasFocus(); }, 2000));
  list = ui_test::findAccessible(dialog, QAccessible::List).value(0);
  ASSERT_TRUE(list);
  QAccessibleInterface *focused = list->focusChild();
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("Finland 2"));
  EXPECT_TRUE(focused->state().checked);
  EXPECT_TRUE(focused->state().focused);
  EXPECT_FALSE(list->child(0)->state().checked);
}

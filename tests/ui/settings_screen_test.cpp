/*
 * Checks the settings screen as the user reaches it from the main page's header: where its bar and
 * close button sit, its section titles, and each row's size, order, checked state and accessible
 * state. It also checks how the content column is sized and centred. The fixture opens the screen
 * by clicking the header's button and finds rows by their accessible labels. Before a version
 * check, it sets the admin back-end's reply on the test HTTPS peer. Tests click rows and then
 * watch the preferences store, the `changed` signals of the app state, connection and version
 * holders, and the window's page stack and overlays. A row's focus frame is checked by sampling
 * pixels from a grab of the row.
 */
#include "ui/main_window_harness.h"

#include "ui/screens/main/bottom_bar.h"
#include "ui/dialogs/new_version_dialog.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_setting.h"
#include "ui/kit/page_bar.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/settings/settings_section.h"

#include "support/ui_helpers.h"

#include <QLabel>
#include <QSignalSpy>

using namespace harness;

namespace {

// The language rows keep these names in every interface language, so the same constants find them
// both before and after a switch.
const QString kRussian = QStringLiteral("Русский");
const QString kEnglish = QStringLiteral("English");

class SettingsScreenTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Written before each test calls start(), so the labels the tests look up by name are the
    // English ones.
    preferences->writeLocale(kEnglish);
  }

  // Opened the way the user does: the header's settings button.
  SettingsScreen *openSettings() {
    click(buttonNamed(page(), QStringLiteral("Settings")));
    // qobject_cast yields null when the click put some other page on top, and each caller's
    // ASSERT_TRUE stops there.
    auto *screen = qobject_cast<SettingsScreen *>(window->topPage());
    // Laid out before returning, so the size and position checks that follow see final geometry
    // rather than the sizes from before the first layout.
    layOut();
    return screen;
  }
  // The row the user sees under this label.
  MySetting *row(SettingsScreen *screen, const QString &label) {
    // Null both when no control carries this label and when the control found is not a settings
    // row.
    return qobject_cast<MySetting *>(buttonNamed(screen, label));
  }
  QStringList sectionTitles(SettingsScreen *screen) const {
    // Lists only these three sections; the start-with-the-system section is checked on its own.
    return {screen->languageSection()->title(), screen->modeSection()->title(), screen->betaSection()->title()};
  }
  // The admin back-end: a beta build running, and the stable build to return to when `old` is given.
  void runBeta(bool isBeta, const std::optional<CoreJson> &old) {
    // Describes the running build as beta or stable from `isBeta`; the reply below never offers a
    // new version.
    CoreJson current = version(!isBeta, isBeta, false);
    // With no `old` given, `old_version` is a JSON null, so the back-end has no stable build to
    // return to.
    const CoreJson body = {{"current_version", current}, {"new_version", nullptr}, {"old_version", old ? *old : CoreJson(nullptr)}};
    peer.setReply(QStringLiteral("/api/app_version/check"),
                  HttpsPeer::Reply{200, QByteArray::fromStdString(body.dump()), "application/json"});
  }
  // Whether the dotted frame runs round the label strip of `row`.
  static bool framed(MySetting *row) {
    // Three pixels along the top edge of the label strip are sampled: the corner and the one to
    // its right must have the focus colour, and the one three along must not. A solid line or a
    // filled strip would fail that third test, so only a broken, dotted edge passes.
    const QImage image = row->grab().toImage();
    const QPoint corner = row->stripRect().topLeft();
    return image.pixelColor(corner) == Palette::focusFrame && image.pixelColor(corner + QPoint(1, 0)) == Palette::focusFrame &&
           image.pixelColor(corner + QPoint(3, 0)) != Palette::focusFrame;
  }
};

}  // namespace

TEST_F(SettingsScreenTest, OpensFromTheHeaderInTheCurrentLanguageAndClosesWithItsButton) {
  start();
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  // The main page and the settings screen stacked over it.
  EXPECT_EQ(window->pageCount(), 2);
  EXPECT_EQ(screen->bar()->height(), PageBar::kHeight);
  // The close button's rectangle is mapped into the screen's coordinates, so its distance from the
  // screen's right edge can be measured.
  const QRect close(screen->bar()->closeButton()->mapTo(screen, QPoint(0, 0)), screen->bar()->closeButton()->size());
  // QRect::right() is left + width - 1, hence the extra 1. For example, a 40-wide button at x 341
  // on a 393-wide screen has right() 380, which leaves 393 - 380 - 1 = 12.
  EXPECT_EQ(screen->width() - close.right() - 1, PageBar::kMargin);
  EXPECT_EQ(PageBar::kHeight - close.bottom() - 1, PageBar::kMargin);
  EXPECT_EQ(sectionTitles(screen), (QStringList{QStringLiteral("Language"), QStringLiteral("Connect mode"), QStringLiteral("Beta-testing")}));
  // Every row is a named control, in the order shown; the current choices are the selected ones.
  const QStringList rows{kRussian, kEnglish, QStringLiteral("VPN"), QStringLiteral("System proxy"), QStringLiteral("Receive"),
                         QStringLiteral("Not receive")};
  QStringList selected;
  for (const QString &label : rows) {
    MySetting *found = row(screen, label);
    ASSERT_TRUE(found) << label.toStdString();
    // A row is its strip plus the padding above and below it, whatever its label.
    EXPECT_EQ(found->height(), 2 * MySetting::kVerticalPadding + MySetting::kStripHeight);
    EXPECT_EQ(found->width(), screen->column()->width());
    // Rows are visited in the order shown, so `selected` also keeps the screen's order.
    if (found->isChecked()) selected << label;
    const QAccessible::State state = QAccessible::queryAccessibleInterface(found)->state();
    // Screen readers must hear the same checked state that is drawn.
    EXPECT_EQ(bool(state.checked), found->isChecked()) << label.toStdString();
  }
  // The defaults of a fresh store: the fixture's English, the VPN mode, and beta builds not
  // received.
  EXPECT_EQ(selected, (QStringList{kEnglish, QStringLiteral("VPN"), QStringLiteral("Not receive")}));
  // Nothing here makes the running build a beta, so the block for returning to a stable build
  // stays hidden.
  EXPECT_FALSE(screen->returnBlock()->isVisible());
  save("settings_en");

  click(screen->bar()->closeButton());
  // Polled, because the page is not removed on the click's own turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageCount() == 1; }, 2000));
  EXPECT_EQ(window->topPage(), page());
}

TEST_F(SettingsScreenTest, TheColumnIsThePageLessItsMarginsUpTo600) {
  start();
  // Pairs of page width and expected column width. At 393 the column is 363, so the margins take
  // 30 in all. At 630 and 1000 it hits the 600 cap. At 20 the margins leave nothing, and the width
  // clamps to 0 rather than going negative.
  const QList<std::pair<int, int>> widths{{20, 0}, {393, 363}, {630, 600}, {1000, 600}};
  for (const auto &[pageWidth, column] : widths) {
    SCOPED_TRACE(pageWidth);
    // A standalone screen built on the fixture's holders, so its width can be set directly rather
    // than through the window.
    SettingsScreen screen(screens(), *appState, *connectionProvider, *appVersionProvider);
    screen.resize(pageWidth, 752);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ui_test::settle();
    EXPECT_EQ(screen.column()->width(), column);
    // The static helper must agree with the width the layout actually gave the column.
    EXPECT_EQ(SettingsScreen::columnWidth(pageWidth), column);
    // Centred in the page.
    if (column > 0) {
      const int left = screen.column()->mapTo(&screen, QPoint(0, 0)).x();
      // For 393, (393 - 363) / 2 = 15 on each side.
      EXPECT_EQ(left, (pageWidth - column) / 2);
    }
  }
  // In the window too.
  window->resize(1000, 752);
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->column()->width(), 600);
  save("settings_wide");
}

TEST_F(SettingsScreenTest, PickingALanguageStoresItEvenWhenCurrentAndSwitchesEveryTextAtOnce) {
  start();
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  // Something else in the store, so that a write shows.
  preferences->setString(Preferences::kLocale, QStringLiteral("stale"));
  // Exactly one change notification must come from picking the current language again.
  QSignalSpy notified(appState, &AppState::changed);
  click(row(screen, kEnglish));
  EXPECT_EQ(notified.size(), 1);
  EXPECT_EQ(preferences->readLocale(), kEnglish);
  layOut();
  EXPECT_EQ(sectionTitles(screen)[0], QStringLiteral("Language"));

  click(row(screen, kRussian));
  EXPECT_EQ(preferences->readLocale(), kRussian);
  layOut();
  // Expected titles come from the locale's own text table, so the check does not depend on the
  // wording of the translations.
  const LocaleCustom &locale = appState->localeCustom();
  EXPECT_EQ(sectionTitles(screen), (QStringList{locale.text(QStringLiteral("settingLanguage")), locale.text(QStringLiteral("connectMode")),
                                                locale.text(QStringLiteral("betaTesting"))}));
  // Guards against the table returning the English titles, which would make the previous
  // comparison pass without any switch.
  EXPECT_NE(sectionTitles(screen)[0], QStringLiteral("Language"));
  // The languages keep their own names; the other rows follow.
  EXPECT_TRUE(row(screen, kEnglish));
  // The mode row follows the language, and is found under the locale's text for the proxy mode.
  EXPECT_TRUE(row(screen, locale.text(QStringLiteral("connectProxyMode"))));
  EXPECT_TRUE(row(screen, kRussian)->isChecked());
  EXPECT_FALSE(row(screen, kEnglish)->isChecked());
  save("settings_ru");
}

TEST_F(SettingsScreenTest, PickingTheCurrentModeOrBetaChoiceChangesNothing) {
  start();
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  // A pair of rows in one section: the one currently picked, the other one, the preference key
  // they write, and the holder whose `changed()` signal is counted.
  struct Case {
    const char *current;
    const char *other;
    const char *key;
    QObject *holder;
  };
  const QList<Case> cases{{"VPN", "System proxy", Preferences::kConnectMode, connectionProvider},
                          {"Not receive", "Receive", Preferences::kIsReceiveBetaVersion, appVersionProvider}};
  // The notifications a click causes: counted over the click alone, which is delivered at once, so
  // that a version check ending meanwhile does not count.
  const auto notificationsOf = [&](QObject *holder, MySetting *target) {
    // The pointer is moved onto the row before the spy exists, so that any signals from the
    // hover-focus are not counted.
    QTest::mouseMove(target, target->rect().center());
    QSignalSpy notified(holder, SIGNAL(changed()));
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    return notified.size();
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.current);
    // A marker value: clicking the row that is already picked must leave it as it is.
    preferences->setString(c.key, QStringLiteral("untouched"));
    EXPECT_EQ(notificationsOf(c.holder, row(screen, QLatin1String(c.current))), 0);
    EXPECT_EQ(preferences->getString(c.key), QStringLiteral("untouched"));
    EXPECT_TRUE(row(screen, QLatin1String(c.current))->isChecked());

    // Picking the other row notifies once and rewrites the store.
    EXPECT_EQ(notificationsOf(c.holder, row(screen, QLatin1String(c.other))), 1);
    EXPECT_NE(preferences->getString(c.key), QStringLiteral("untouched"));
    // Laid out again so that the checked states drawn after the change are the ones read.
    layOut();
    EXPECT_TRUE(row(screen, QLatin1String(c.other))->isChecked());
    EXPECT_FALSE(row(screen, QLatin1String(c.current))->isChecked());
  }
  // After the loop, both sections are on their second choice.
  EXPECT_EQ(connectionProvider->connectMode(), ConnectMode::proxy);
  EXPECT_EQ(preferences->readConnectMode(), ConnectMode::proxy);
  EXPECT_TRUE(appVersionProvider->isReceiveBetaVersion());
  EXPECT_TRUE(preferences->readIsReceiveBetaVersion());
}

TEST_F(SettingsScreenTest, RowsTakeTheFocusFromThePointerAndRunFromTheKeyboard) {
  start();
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  MySetting *proxy = row(screen, QStringLiteral("System proxy"));
  ASSERT_TRUE(proxy);
  EXPECT_FALSE(framed(proxy));
  // Onto the row's empty right-hand part: the focus and the frame come with the pointer.
  const QPoint emptyPart(proxy->width() - 5, proxy->height() / 2);
  QTest::mouseMove(proxy, emptyPart);
  // Focus follows the pointer, but not on the same turn, so it is polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return proxy->hasFocus(); }, 1000));
  EXPECT_TRUE(framed(proxy));
  save("settings_row_hovered");
  QTest::mouseMove(screen->bar(), screen->bar()->rect().center());
  // Moving the pointer onto the bar takes the focus and the frame away again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !proxy->hasFocus(); }, 1000));
  EXPECT_FALSE(framed(proxy));

  // A click on the empty part picks the row.
  QTest::mouseClick(proxy, Qt::LeftButton, Qt::NoModifier, emptyPart);
  // This click lands away from the label and still picks the row.
  EXPECT_EQ(connectionProvider->connectMode(), ConnectMode::proxy);

  // The keyboard: the row that has the focus runs on Return and Space, and keeps the focus.
  MySetting *vpn = row(screen, QStringLiteral("VPN"));
  // Focus is given as if by Tab, so the key presses below reach this row.
  vpn->setFocus(Qt::TabFocusReason);
  ui_test::typeKey(window.get(), Qt::Key_Return);
  // Return runs the focused row, and the row keeps the focus afterwards.
  EXPECT_EQ(connectionProvider->connectMode(), ConnectMode::vpn);
  EXPECT_TRUE(vpn->hasFocus());
  // Tab goes from VPN to System proxy, the next row in the order shown.
  ui_test::typeKey(window.get(), Qt::Key_Tab);
  EXPECT_TRUE(proxy->hasFocus());
  ui_test::typeKey(window.get(), Qt::Key_Space);
  EXPECT_EQ(connectionProvider->connectMode(), ConnectMode::proxy);
}

TEST_F(SettingsScreenTest, TheReturnSectionShowsOnlyOnABetaWithAStableBuildToReturnTo) {
  const QString url = peer.url(QStringLiteral("/dl/WINDOWS_KelmoVPN_stable.exe"));
  struct Case {
    const char *name;
    bool isBeta;
    std::optional<CoreJson> old;
    bool shown;
  };
  // The block shows only when all three hold: the running build is a beta, the back-end names an
  // old build, and that build has at least one link.
  const QList<Case> cases{
      {"beta, the stable build without links", true, version(true, false, false, {}), false},
      {"beta, no stable build", true, std::nullopt, false},
      {"stable", false, version(true, false, false, {url}), false},
      // Last: the update dialog it opens stays.
      {"beta with a stable build", true, version(true, false, false, {url, peer.url(QStringLiteral("/dl/second.exe"))}), true},
  };
  start();
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    runBeta(c.isBeta, c.old);
    // Each case asks the back-end again after its reply has been set.
    appVersionProvider->checkAppVersion();
    // This check's answer is in (an earlier one may still have been under way).
    ASSERT_TRUE(QTest::qWaitFor([&] {
      // The wait ends only when every field matches this case's reply, so a reply left over from
      // the previous case cannot satisfy it.
      const AppVersionProvider &versions = *appVersionProvider;
      return versions.currentVersion() && versions.currentVersion()->isBeta == c.isBeta &&
             versions.oldVersion().has_value() == c.old.has_value() && versions.hasReverseToStable() == c.shown;
    }, 5000));
    layOut();
    EXPECT_EQ(screen->returnBlock()->isVisible(), c.shown);
    // The Return button exists only together with the block.
    EXPECT_EQ(bool(buttonNamed(screen, QStringLiteral("Return"))), c.shown);
    if (!c.shown) continue;
    EXPECT_TRUE(staticTexts(screen).join(QLatin1Char('\n')).contains(QStringLiteral("You have the beta version installed!")));
    save("settings_return_to_stable");
    // The old build's first link goes to the update dialog.
    click(buttonNamed(screen, QStringLiteral("Return")));
    OverlayLayer *top = nullptr;
    // `top` is assigned inside the condition, so that once the wait succeeds it holds the layer
    // whose panel is the update dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (top = window->overlays().topLayer()) && qobject_cast<NewVersionDialog *>(top->panel()); }, 2000));
    // The first of the two links is the one handed to the dialog.
    EXPECT_EQ(qobject_cast<NewVersionDialog *>(top->panel())->download()->downloadUrl(), url);
  }
}

TEST_F(SettingsScreenTest, TurningBetaBuildsOffRemovesTheOfferedBetaUpdateAtOnce) {
  // Beta builds are stored as received before start-up, so the first version check offers a beta
  // update.
  preferences->setString("isReceiveBetaVersion", QStringLiteral("true"));
  offerVersions(version(true, true, false), version(false, true, false, {peer.url(QStringLiteral("/dl/beta.exe"))}));
  start();
  QWidget *update = page()->bottomBar()->updateButton();
  // The offer arrives only after the start-up version check has answered, hence the long wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return update->isVisibleTo(page()); }, 10000));
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  // Turning beta builds off must take away the update button without a new version check.
  click(row(screen, QStringLiteral("Not receive")));
  click(screen->bar()->closeButton());
  ASSERT_EQ(window->topPage(), page());
  layOut();
  EXPECT_FALSE(update->isVisibleTo(page()));
}

TEST_F(SettingsScreenTest, TheStartWithTheSystemRowsWriteAndRemoveTheLogInEntry) {
  start();
  SettingsScreen *screen = openSettings();
  ASSERT_TRUE(screen);
  // The log-in entry that the "on" row writes under the config folder.
  const QString entry = config.filePath(QStringLiteral("autostart/kelmovpn.desktop"));
  EXPECT_EQ(screen->autorunSection()->title(), QStringLiteral("Start with the system"));
  MySetting *on = row(screen, QStringLiteral("on"));
  MySetting *off = row(screen, QStringLiteral("off"));
  ASSERT_TRUE(on && off);
  EXPECT_TRUE(off->isChecked());

  click(on);
  // The row turns checked only after the click has been handled, so it is polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return on->isChecked(); }, 5000));
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The entry starts the program with the `--autostart` argument.
  EXPECT_TRUE(file.readAll().contains(" --autostart\n"));
  file.close();
  layOut();
  savePng(*window, QStringLiteral("settings_start_with_the_system_on"));

  click(off);
  ASSERT_TRUE(QTest::qWaitFor([&] { return off->isChecked(); }, 5000));
  // Picking "off" deletes the entry rather than leaving it in place.
  EXPECT_FALSE(QFile::exists(entry));
  // Neither write failed, so no error layer was opened.
  EXPECT_TRUE(overlays().layers().isEmpty()) << "no error to show";
}

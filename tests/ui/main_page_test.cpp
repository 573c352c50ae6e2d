#include "ui/main_window_harness.h"

#include "ui/screens/key_editor/key_page_new.h"
#include "ui/screens/main/bottom_bar.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/kit/kit_scroll_bar.h"
#include "ui/kit/palette.h"
#include "ui/kit/sliding_stack.h"
#include "ui/kit/text_styles.h"
#include "ui/screens/vpn_tab/without_keys_widget.h"

#include <QFile>
#include <QLabel>
#include <QTextLayout>
#include <QScrollBar>
#include <QStackedWidget>

using namespace harness;

namespace {

class MainPageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
  }
  MyTabBarButton *tab(int index) const { return page()->bottomBar()->tabButton(index); }
  // Whether the focus frame's first dash is drawn on `button` (its dashes start half the frame's
  // spacing inside the edges).
  static bool framed(MyTabBarButton *button) {
    const QImage image = button->grab().toImage();
    const int inset = int(MyTabBarButton::kFrameSpacing / 2);
    return image.pixelColor(inset, inset) == QColor(Qt::black) && image.pixelColor(inset + 1, inset) == QColor(Qt::black);
  }
};

}  // namespace

TEST_F(MainPageTest, WithoutKeysThePanelSitsAtTheBottomAndTheFirstKeyReplacesItWithACard) {
  start();
  WithoutKeysWidget *panel = vpnTab()->withoutKeysWidget();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(vpnTab()->cards().isEmpty());
  // At the bottom of the tab, 15 units above its edge, and as wide as the window minus 30.
  const QRect inTab(panel->mapTo(vpnTab()->viewport(), QPoint(0, 0)), panel->size());
  EXPECT_EQ(vpnTab()->viewport()->height() - inTab.bottom() - 1, VpnTab::kMargin);
  EXPECT_EQ(inTab.width(), window->width() - 30);
  EXPECT_TRUE(buttonNamed(panel, QStringLiteral("QR code")));
  EXPECT_TRUE(staticTexts(panel).contains(
      QStringLiteral("This VPN made by kelmo for all kelmo fans and great people.")));
  save("main_without_keys");

  // Its lines lie 1.1 of the text's 14-unit size apart (the font's own spacing is wider).
  const QString description = QStringLiteral("This VPN made by kelmo for all kelmo fans and great people.");
  QLabel *text = nullptr;
  for (QLabel *label : panel->findChildren<QLabel *>())
    if (label->text().contains(QStringLiteral("kelmo fans"))) text = label;
  ASSERT_TRUE(text);
  const TextStyle style = withoutKeysStyle();
  QTextLayout layout(description, style.font);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(text->width());
    ++lines;
  }
  layout.endLayout();
  EXPECT_GE(lines, 2);
  EXPECT_NEAR(text->height(), lines * style.lineSpacing(), 3.0) << lines << " lines";

  // The buy button opens the bot's link.
  click(buttonNamed(panel, QStringLiteral("buy a new key")));
  EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://bot.kelmo.example/start"))});

  ASSERT_TRUE(vpnKeysProvider->addKey(pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))})));
  ASSERT_EQ(cards().size(), 1);
  EXPECT_FALSE(vpnTab()->withoutKeysWidget());
  KeyCardNew *card = cards().first();
  const QRect cardInTab(card->mapTo(vpnTab()->viewport(), QPoint(0, 0)), card->size());
  EXPECT_EQ(cardInTab.top(), VpnTab::kTopSpace);
  EXPECT_EQ(cardInTab.left(), 15);
  EXPECT_EQ(cardInTab.width(), window->width() - 30);
  save("main_one_card");
}

TEST_F(MainPageTest, HeaderAndBottomBarAreLaidOutAndNamed) {
  start();
  EXPECT_EQ(page()->settingsButton()->parentWidget()->height(), MainPage::kHeaderHeight);
  // The picture-only buttons are known by what they do.
  for (const char *name : {"Settings", "Add key"}) EXPECT_TRUE(buttonNamed(window.get(), QLatin1String(name))) << name;
  EXPECT_EQ(page()->bottomBar()->height(), BottomBar::kHeight);
  EXPECT_FALSE(page()->bottomBar()->updateButton()->isVisible());
  const QLabel *version = page()->bottomBar()->versionLabel();
  EXPECT_EQ(version->text(), QStringLiteral("v" KELMO_VERSION));
  EXPECT_EQ(page()->bottomBar()->width() - version->geometry().right() - 1, BottomBar::kVersionRight);
  EXPECT_EQ(page()->bottomBar()->height() - version->geometry().bottom() - 1, BottomBar::kVersionBottom);
  for (int i : {0, 1}) {
    EXPECT_GE(tab(i)->width(), 88);
    EXPECT_EQ(tab(i)->height(), MyTabBarButton::kHeight);
  }
  EXPECT_EQ(tab(0)->width(), tab(1)->width());
  EXPECT_EQ(tab(1)->x() - tab(0)->geometry().right() - 1, BottomBar::kTabSpacing);
  // The settings and add buttons open their pages over the main page, each closing back to it.
  click(page()->settingsButton());
  ASSERT_TRUE(qobject_cast<SettingsScreen *>(window->topPage()));
  static_cast<Screen *>(window->topPage())->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->topPage() == page(); }, 2000));
  click(page()->addButton());
  auto *editor = qobject_cast<KeyPageNew *>(window->topPage());
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->vpnKey());
}

TEST_F(MainPageTest, TheUpdateButtonComesAndGoesWithTheOffer) {
  offerVersions(version(true, false, false), version(true, false, false));
  start();
  BottomBar *bar = page()->bottomBar();
  // The bar has grown and the page has laid it out at its bottom.
  const auto laidOut = [&](int height) {
    return bar->height() == height && bar->geometry().bottom() == page()->height() - 1;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return laidOut(BottomBar::kHeightWithUpdate); }, 10000));
  MyButton *update = bar->updateButton();
  EXPECT_TRUE(update->isVisible());
  EXPECT_EQ(update->caption(), QStringLiteral("Update the VPN client"));
  EXPECT_EQ(update->geometry(), QRect(0, 0, bar->width(), BottomBar::kUpdateButtonHeight));
  EXPECT_EQ(update->faceColor(), QColor(0x00, 0xFF, 0x00));
  // The tab buttons stay below it.
  EXPECT_EQ(tab(0)->y(), BottomBar::kUpdateButtonHeight + BottomBar::kTabRowMargins.top());
  save("main_update_offered");

  offerVersions(version(true, false, false), CoreJson(nullptr));
  appVersionProvider->checkAppVersion();
  ASSERT_TRUE(QTest::qWaitFor([&] { return laidOut(BottomBar::kHeight); }, 10000));
  EXPECT_FALSE(update->isVisible());
  EXPECT_EQ(tab(0)->y(), BottomBar::kTabRowMargins.top());
  save("main_update_gone");
}

TEST_F(MainPageTest, TabButtonsSwitchByPointerAndKeysButNotByADragOff) {
  start();
  ASSERT_TRUE(vpnKeysProvider->addKey(pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))})));
  ASSERT_EQ(cards().size(), 1);
  KeyCardNew *card = cards().first();
  EXPECT_TRUE(tab(0)->isChecked());
  EXPECT_FALSE(tab(1)->isChecked());

  // Hovering the About button while VPN is selected shows its frame; hovering the selected one
  // shows none.
  QTest::mouseMove(tab(1), tab(1)->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab(1)->hasFocus(); }, 1000));
  EXPECT_TRUE(framed(tab(1)));
  savePng(*page()->bottomBar(), QStringLiteral("tab_about_hovered"));
  QTest::mouseMove(tab(0), tab(0)->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab(0)->hasFocus(); }, 1000));
  EXPECT_FALSE(framed(tab(0)));
  EXPECT_FALSE(tab(1)->hasFocus());

  // Pressed on About and dragged away: nothing is selected and the button comes up again.
  QTest::mouseMove(tab(1), tab(1)->rect().center());
  QTest::mousePress(tab(1), Qt::LeftButton, Qt::NoModifier, tab(1)->rect().center());
  EXPECT_TRUE(tab(1)->isSunken());
  QTest::mouseMove(tab(1), QPoint(tab(1)->width() / 2, -60));
  QTest::mouseRelease(tab(1), Qt::LeftButton, Qt::NoModifier, QPoint(tab(1)->width() / 2, -60));
  EXPECT_FALSE(tab(1)->isSunken());
  EXPECT_EQ(appState->currentTab(), 0);

  // A click selects About: the stack shows it, the VPN tab keeps its card.
  QTest::mouseMove(tab(1), tab(1)->rect().center());
  click(tab(1));
  EXPECT_EQ(appState->currentTab(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page()->tabs()->currentIndex() == 1 && tab(1)->isChecked(); }, 1000));
  EXPECT_FALSE(tab(0)->isChecked());
  EXPECT_FALSE(vpnTab()->isVisible());
  save("main_about_tab");

  // Keys: the focused VPN button selects its tab and keeps the focus.
  QTest::mouseMove(tab(0), tab(0)->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab(0)->hasFocus(); }, 1000));
  QTest::keyClick(tab(0), Qt::Key_Space);
  EXPECT_EQ(appState->currentTab(), 0);
  EXPECT_TRUE(tab(0)->hasFocus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page()->tabs()->currentIndex() == 0; }, 1000));
  EXPECT_EQ(cards(), QList<KeyCardNew *>{card});
  QTest::mouseMove(tab(1), tab(1)->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab(1)->hasFocus(); }, 1000));
  QTest::keyClick(tab(1), Qt::Key_Return);
  EXPECT_EQ(appState->currentTab(), 1);
  EXPECT_TRUE(tab(1)->hasFocus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab(1)->isChecked() && !framed(tab(1)); }, 1000));
  savePng(*page()->bottomBar(), QStringLiteral("tab_about_selected"));
}

// The tabs slide: the About tab comes in from the right while the VPN tab leaves to the left, and
// back the other way; the new tab is the current one (it takes keys) from the first frame on.
TEST_F(MainPageTest, TabsSlideFromOneToTheOther) {
  timings.tabSlide = 600ms;
  start();
  ASSERT_TRUE(vpnKeysProvider->addKey(pastedKey(QStringLiteral("Home"), {vlessLink(QStringLiteral("Germany 1"))})));
  SlidingStack *stack = page()->tabs();
  layOut();
  click(tab(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return stack->currentIndex() == 1; }, 1000));
  ASSERT_TRUE(stack->isSliding());
  QWidget *about = stack->currentWidget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return stack->slideProgress() > 0.3 && stack->slideProgress() < 0.8; }, 2000));
  EXPECT_GT(about->x(), 0);
  EXPECT_LT(about->x(), stack->width());
  // Part of the VPN tab's blue and part of the About tab show side by side.
  savePng(*stack, QStringLiteral("main_tabs_sliding"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->isSliding(); }, 3000));
  EXPECT_EQ(about->pos(), QPoint(0, 0));
  EXPECT_FALSE(vpnTab()->isVisible());

  // Back to VPN: it comes in from the left.
  click(tab(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return stack->currentIndex() == 0; }, 1000));
  ASSERT_TRUE(stack->isSliding());
  ASSERT_TRUE(QTest::qWaitFor([&] { return stack->slideProgress() > 0.2 && stack->slideProgress() < 0.8; }, 2000));
  EXPECT_LT(vpnTab()->x(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->isSliding(); }, 3000));
  EXPECT_EQ(vpnTab()->pos(), QPoint(0, 0));
  EXPECT_EQ(cards().size(), 1);
}

// A tab taller than the window scrolls with the kit's thin grey thumb, not the platform's bar.
TEST_F(MainPageTest, TheVpnTabScrollsWithTheKitsThumb) {
  start();
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(vpnKeysProvider->addKey(pastedKey(QStringLiteral("Key %1").arg(i), {vlessLink(QStringLiteral("Germany 1"))})));
  layOut();
  auto *bar = qobject_cast<KitScrollBar *>(vpnTab()->verticalScrollBar());
  ASSERT_TRUE(bar);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 2000));
  EXPECT_EQ(bar->width(), KitScrollBar::kThickness);
  const QRect thumb = bar->thumbRect();
  ASSERT_FALSE(thumb.isEmpty());
  const QImage shot = bar->grab().toImage();
  EXPECT_EQ(shot.pixelColor(1, thumb.center().y()), Palette::scrollThumb);
  // Below the thumb there is no track of its own.
  if (thumb.bottom() + 2 < bar->height())
    EXPECT_NE(shot.pixelColor(1, bar->height() - 1), Palette::scrollThumb);
  save("main_vpn_tab_scrolls");
}

TEST_F(MainPageTest, TheFirstFrameMakesTheFirewallRulesAfresh) {
  QFile registry(base.filePath(QStringLiteral("lib_win/firewall_rules.tsv")));
  ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
  registry.write("Kelmo VPN xray\t/old/xray\nKelmo VPN xray\t/old/xray\n");
  registry.close();
  start();
  ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
  const QString lib = QDir::toNativeSeparators(libWin());
  EXPECT_EQ(QString::fromUtf8(registry.readAll()),
            QStringLiteral("Kelmo VPN sing-box\t%1/sing-box\nKelmo VPN xray\t%1/xray\n").arg(lib));
}

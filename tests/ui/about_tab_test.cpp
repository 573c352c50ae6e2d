#include "ui/screens/about/about_tab.h"

#include "app/app_state.h"
#include "backend/links_provider.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "engine/dll.h"
#include "ui/kit/fonts.h"
#include "ui/kit/my_label.h"

#include "support/free_port.h"
#include "support/https_peer.h"
#include "support/save_png.h"
#include "support/ui_helpers.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <set>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class AboutTabTest : public ::testing::Test {
 protected:
  // The pictures saved show the program's own faces.
  static void SetUpTestSuite() { ASSERT_TRUE(Fonts::registerFonts()); }
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && data.isValid());
    // Nothing answers the SNI request; the links come from the test's peer.
    settings.apiBaseUrls = {closed(), closed(), closed()};
    settings.adminApiBaseUrl = peer.url(u"/admin"_s);
    peer.setReply(u"/admin/app_links"_s, {.status = 500});
    appState = std::make_unique<AppState>(settings, preferences, dll);
    appState->start();
    snisFetched = std::make_unique<QSignalSpy>(appState.get(), &AppState::snisFetched);
    links = std::make_unique<LinksProvider>(settings, LinksProviderTiming{50ms, 2s});
    links->start();
    tab = std::make_unique<AboutTab>(*appState, *links, [this](const QUrl &url) { opened.append(url); });
    tab->show();
  }
  void TearDown() override {
    tab.reset();
    if (snisFetched->isEmpty()) {
      EXPECT_TRUE(snisFetched->wait(20000));
    }
  }
  static QString closed() { return u"https://127.0.0.1:%1/api/"_s.arg(closedLoopbackPort()); }

  void use(bool english) {
    appState->changeLocale(appState->localeCustom().locales().at(english ? 1 : 0));
    QCoreApplication::processEvents();  // the tab rebuilds on a later turn
  }
  QString text(const QString &key) const { return appState->localeCustom().text(key); }
  // The tiles as assistive technology lists them, in tree order.
  QStringList tileNames() const { return ui_test::accessibleNames(tab.get(), QAccessible::Button); }
  MyLabel *tile(const QString &captionKey) const {
    return ui_test::findWidget<MyLabel>(tab.get(), QAccessible::Button, text(captionKey));
  }
  // How many distinct rows the tiles stand in.
  int rows() const {
    std::set<int> tops;
    for (MyLabel *t : tab->tiles()) tops.insert(t->geometry().top());
    return int(tops.size());
  }

  QTemporaryDir base, data;
  Settings settings = Settings::builtIn();
  HttpsPeer peer;
  Preferences preferences{data.path()};
  Dll dll{base.path()};
  std::unique_ptr<AppState> appState;
  std::unique_ptr<QSignalSpy> snisFetched;
  std::unique_ptr<LinksProvider> links;
  std::unique_ptr<AboutTab> tab;
  QList<QUrl> opened;
};

TEST_F(AboutTabTest, TwoRowsFrom500UnitsFourBelow) {
  const struct {
    int width;
    int rows;
  } cases[] = {{499, 4}, {500, 2}, {393, 4}, {800, 2}};
  for (const bool english : {false, true}) {
    use(english);
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << (english ? " en" : " ru"));
      tab->resize(c.width, 700);
      ui_test::settle();
      EXPECT_EQ(tab->rowCount(), c.rows);
      EXPECT_EQ(rows(), c.rows);
      const QList<MyLabel *> &tiles = tab->tiles();
      if (c.rows == 2) {
        // Four, then three, each an equal share of its row.
        EXPECT_EQ(tiles[0]->y(), tiles[3]->y());
        EXPECT_EQ(tiles[4]->y(), tiles[6]->y());
        EXPECT_NEAR(tiles[0]->width(), c.width / 4, 1);
        EXPECT_NEAR(tiles[4]->width(), c.width / 3, 1);
      } else {
        EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
        EXPECT_EQ(tiles[4]->y(), tiles[5]->y());
        // The last one alone, centred, as wide as its caption needs.
        EXPECT_NEAR(tiles[6]->geometry().center().x(), c.width / 2, 1);
        EXPECT_EQ(tiles[6]->width(), std::min(tiles[6]->sizeHint().width(), c.width));
      }
      // The stack of rows stands in the middle of the tab.
      QRect stack;
      for (MyLabel *t : tiles) stack |= QRect(t->mapTo(tab.get(), QPoint()), t->size());
      const int top = stack.top();
      const int bottom = stack.bottom() + 1;
      if (tab->verticalScrollBar()->maximum() == 0) {
        EXPECT_NEAR(top, tab->height() - bottom, 1);
      }
      if (c.width == 499 || c.width == 500) {
        savePng(*tab, u"about-%1-%2"_s.arg(c.width).arg(english ? u"en"_s : u"ru"_s));
      }
    }
  }
}

// Whether a pixel is of a caption's white rather than the tab's blue.
bool isCaptionInk(QRgb pixel) { return qRed(pixel) > 160 && qGreen(pixel) > 160 && qBlue(pixel) > 160; }

TEST_F(AboutTabTest, CaptionsStandWholeInTheirTilesAtEveryWidth) {
  // What is drawn, not what the strings measure: a caption cut by its tile leaves its white at the
  // tile's edge, and one that no row can hold leaves the tab.
  for (const bool english : {false, true}) {
    use(english);
    for (const int width : {393, 499, 500, 800}) {
      const QString name = u"about-captions-%1-%2"_s.arg(width).arg(english ? u"en"_s : u"ru"_s);
      SCOPED_TRACE(name.toStdString());
      tab->resize(width, 752);
      ui_test::settle();
      const QImage shown = tab->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QRect visible(tab->viewport()->mapTo(tab.get(), QPoint()), tab->viewport()->size());
      for (MyLabel *tile : tab->tiles()) {
        SCOPED_TRACE(tile->caption().toStdString());
        const QRect area(tile->mapTo(tab.get(), QPoint()), tile->size());
        EXPECT_TRUE(visible.contains(area));
        EXPECT_GE(tile->height(), tile->heightForWidth(tile->width()));
        // The caption's band: from under the picture to the tile's bottom, edge to edge.
        const QRect band(area.left(), area.top() + tile->captionRect().top() - 1, area.width(),
                         area.bottom() - (area.top() + tile->captionRect().top() - 1) + 1);
        QRect ink;
        for (int y = band.top(); y <= band.bottom(); ++y)
          for (int x = band.left(); x <= band.right(); ++x)
            if (isCaptionInk(shown.pixel(x, y))) ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // Clear of both sides and of the bottom: nothing of it runs out of the tile.
        EXPECT_GT(ink.left(), band.left());
        EXPECT_LT(ink.right(), band.right());
        EXPECT_LT(ink.bottom(), band.bottom());
        EXPECT_TRUE(QRect(area.topLeft() + tile->captionRect().topLeft() - QPoint(1, 1),
                          tile->captionRect().size() + QSize(2, 2))
                        .contains(ink));
      }
      savePng(*tab, name);
    }
  }
  // The longest captions wrap in their share rather than be cut; the lone one keeps a line.
  use(false);
  tab->resize(393, 752);
  ui_test::settle();
  MyLabel *faq = tile(u"faq"_s);
  ASSERT_TRUE(faq);
  EXPECT_EQ(faq->captionRect().height(), faq->fontMetrics().height());
  tab->resize(500, 752);
  ui_test::settle();
  EXPECT_GT(faq->captionRect().height(), faq->fontMetrics().height());
}

TEST_F(AboutTabTest, ScrollsWhenTheWindowIsTooLow) {
  tab->resize(393, 700);
  ui_test::settle();
  EXPECT_EQ(tab->verticalScrollBar()->maximum(), 0);
  tab->resize(393, 300);
  ui_test::settle();
  EXPECT_GT(tab->verticalScrollBar()->maximum(), 0);
  // The rows keep 16 units of space above and below them.
  tab->verticalScrollBar()->setValue(0);
  EXPECT_EQ(tab->tiles().first()->mapTo(tab.get(), QPoint()).y(), AboutTab::kStackSpace);
}

TEST_F(AboutTabTest, TilesAreNamedInTheLanguageAndTabWalksThemInOrder) {
  tab->resize(393, 700);
  for (const bool english : {false, true}) {
    use(english);
    ui_test::settle();
    QStringList captions;
    for (const AboutTab::Entry &entry : AboutTab::entries()) captions.append(text(entry.captionKey));
    EXPECT_EQ(tileNames(), captions);
    EXPECT_EQ(captions.first(), english ? u"Telegram Bot"_s : u"Telegram Бот"_s);
  }
  tab->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
  QStringList visited;
  tab->tiles().first()->setFocus();
  visited.append(QApplication::focusWidget()->accessibleName());
  for (int i = 1; i < 7; ++i) {
    ui_test::typeKey(tab.get(), Qt::Key_Tab);
    visited.append(QApplication::focusWidget()->accessibleName());
  }
  EXPECT_EQ(visited, tileNames());
}

TEST_F(AboutTabTest, ATileOpensTheLinkAsItIsWhenPressed) {
  // The links refresh while the tab stands: each press opens the address of that moment.
  tab->resize(393, 700);
  use(true);
  for (const QString &address : {u"https://faq.example.invalid/one"_s, u"https://faq.example.invalid/two"_s}) {
    QSignalSpy changed(links.get(), &LinksProvider::changed);
    peer.setReply(u"/admin/app_links"_s, {.body = u"{\"faq_link\": \"%1\"}"_s.arg(address).toUtf8(),
                                         .contentType = "application/json"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return links->faqLink() == address; }, 5000));
    opened.clear();
    ui_test::click(tile(u"faq"_s));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(address)});
  }
  // Keys do the same on a focused tile, which keeps the focus.
  const struct {
    QString key;
    QString (LinksProvider::*link)() const;
  } entries[] = {{u"telegramBot"_s, &LinksProvider::botLink},   {u"controlPanel"_s, &LinksProvider::loginLk},
                 {u"supportChat"_s, &LinksProvider::supportLink}, {u"telegramChannel"_s, &LinksProvider::tgkLink},
                 {u"privacy"_s, &LinksProvider::privacyPolicy},  {u"termsOfUse"_s, &LinksProvider::conditions}};
  tab->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
  for (const auto &entry : entries) {
    opened.clear();
    MyLabel *label = tile(entry.key);
    ASSERT_NE(label, nullptr) << entry.key.toStdString();
    label->setFocus();
    const QString expected = ((*links).*entry.link)();
    ui_test::typeKey(tab.get(), Qt::Key_Return);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(expected)}) << entry.key.toStdString();
    EXPECT_TRUE(label->hasFocus());
  }
}

}  // namespace

#include "app/locale_custom.h"
#include "backend/links_provider.h"
#include "base/preferences.h"
#include "base/settings.h"
#include "engine/connection_provider.h"
#include "engine/dll.h"
#include "engine/net_adapters.h"
#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/change_connected_key_dialog.h"
#include "ui/dialogs/delete_key_dialog.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/form_header.h"
#include "ui/dialogs/inform_dialog.h"
#include "ui/kit/fonts.h"
#include "ui/shell/main_window.h"
#include "ui/shell/screen_host.h"

#include "support/await_task.h"
#include "support/free_port.h"
#include "support/save_png.h"
#include "support/ui_helpers.h"
#include "support/quiet_adapters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using ui_test::closedWith;

namespace {

enum class Language { ru, en };

QCoro::Task<> markWhenDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

class DialogsTest : public ::testing::Test {
 protected:
  // The pictures saved show the program's own faces.
  static void SetUpTestSuite() { ASSERT_TRUE(Fonts::registerFonts()); }
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && data.isValid());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  void use(Language language) { texts.changeLocale(texts.locales().at(language == Language::ru ? 0 : 1)); }
  static QString name(Language language) { return language == Language::ru ? u"ru"_s : u"en"_s; }

  OverlayLayer *top() const { return host.topLayer(); }
  FormDialog *topDialog() const { return top() ? qobject_cast<FormDialog *>(top()->panel()) : nullptr; }
  // A button of the top dialog, found the way assistive technology finds it.
  QAbstractButton *button(const QString &caption) const {
    return top() ? ui_test::findWidget<QAbstractButton>(top(), QAccessible::Button, caption) : nullptr;
  }
  void press(const QString &caption) {
    QAbstractButton *b = button(caption);
    ASSERT_NE(b, nullptr) << caption.toStdString();
    ui_test::click(b);
  }
  // A click beside the dialog, on its barrier.
  void clickBarrier() {
    ASSERT_NE(top(), nullptr);
    ui_test::click(top(), QPoint(3, 3));
  }

  // The dialogs as the program opens them.
  QCoro::Task<std::optional<int>> inform(const QString &text, QList<DialogButton> buttons = {}) {
    return screens.ask(std::make_unique<InformDialog>(text, std::move(buttons)), InformDialog::options());
  }
  QCoro::Task<std::optional<int>> error(const QString &text, bool isWarning, bool popOnPress,
                                        QList<DialogButton> buttons = {},
                                        OverlayHost::Options options = ErrorDialog::options()) {
    return screens.ask(std::make_unique<ErrorDialog>(texts, text, isWarning, popOnPress, std::move(buttons)),
                            std::move(options));
  }
  QCoro::Task<std::optional<bool>> deleteKey(std::function<void()> onDelete = {}) {
    return screens.ask(std::make_unique<DeleteKeyDialog>(texts, std::move(onDelete)), FormDialog::options());
  }

  QTemporaryDir base, data;
  LocaleCustom texts;
  MainWindow window;
  OverlayHost &host = window.overlays();
  ScreenHost screens{window};
};

// The four ways out of a key dialog and what the caller reads from each.
enum class Route { goOn, stop, barrier, escape };

struct KeyDialogCase {
  const char *name;
  std::function<QCoro::Task<std::optional<bool>>()> show;
  QString goOnKey, stopKey;
};

class KeyDialogsTest : public DialogsTest {
 protected:
  KeyDialogsTest() {
    settings.adminApiBaseUrl = u"https://127.0.0.1:%1"_s.arg(closedLoopbackPort());
    settings.defaultLinks[u"buy_link"_s] = u"https://shop.example.invalid/buy"_s;
    links = std::make_unique<LinksProvider>(settings);
    links->start();
    connection = std::make_unique<ConnectionProvider>(
        ConnectionProvider::Environment{preferences, dll, adapters, base.path(), u"http://127.0.0.1:9/"_s},
        ConnectionTiming{std::chrono::hours(1), std::chrono::seconds(30), std::chrono::seconds(2)});
  }

  Settings settings = Settings::builtIn();
  Preferences preferences{data.path()};
  Dll dll{base.path()};
  NetAdapters adapters{quietAdapterOptions()};
  std::unique_ptr<LinksProvider> links;
  std::unique_ptr<ConnectionProvider> connection;
  QList<QUrl> opened;
  int deletes = 0;
};

TEST_F(KeyDialogsTest, EachKeyDialogCompletesWithTrueFalseOrNone) {
  const UrlOpener openUrl = [this](const QUrl &url) { opened.append(url); };
  const KeyDialogCase dialogs[] = {
      {"alien", [&] { return screens.ask(std::make_unique<AlienKeyDialog>(texts, *links, openUrl), FormDialog::options()); }, u"riskDataButton"_s, u"buyKey"_s},
      {"alien-base64", [&] { return screens.ask(std::make_unique<AlienKeyDialog>(texts, *links, openUrl, true), FormDialog::options()); }, u"continue"_s,
       u"buyKey"_s},
      {"connected-key", [&] { return screens.ask(std::make_unique<ChangeConnectedKeyDialog>(texts, *connection), FormDialog::options()); }, u"disconnect"_s,
       u"notDisconnect"_s},
      {"delete-key", [&] { return deleteKey([this] { ++deletes; }); }, u"yesDelete"_s,
       u"noDelete"_s},
  };
  const struct {
    Route route;
    std::optional<bool> result;
  } routes[] = {{Route::goOn, true}, {Route::stop, false}, {Route::barrier, std::nullopt}, {Route::escape, std::nullopt}};

  for (const KeyDialogCase &dialog : dialogs) {
    for (const Language language : {Language::ru, Language::en}) {
      use(language);
      for (const auto &route : routes) {
        SCOPED_TRACE(testing::Message() << dialog.name << " " << name(language).toStdString() << " "
                                        << int(route.route));
        opened.clear();
        deletes = 0;
        QCoro::Task<std::optional<bool>> shown = dialog.show();
        ASSERT_NE(topDialog(), nullptr);
        if (route.route == Route::goOn) {
          ui_test::settle();
          savePng(window, u"dialog-%1-%2"_s.arg(QString::fromLatin1(dialog.name), name(language)));
        }
        const ConnectionProviderState stateBefore = connection->state();

        switch (route.route) {
          case Route::goOn:
            press(texts.text(dialog.goOnKey));
            break;
          case Route::stop:
            press(texts.text(dialog.stopKey));
            break;
          case Route::barrier:
            clickBarrier();
            break;
          case Route::escape:
            ui_test::typeKey(&window, Qt::Key_Escape);
            break;
        }
        // Closed at once, not merely covered.
        EXPECT_EQ(host.topLayer(), nullptr);
        EXPECT_FALSE(host.isVisible());
        if (QString::fromLatin1(dialog.name) == u"connected-key"_s && route.route == Route::goOn) {
          // The disconnect has started and is still under way: the dialog did not wait for it.
          EXPECT_EQ(connection->state(), ConnectionProviderState::disconnecting);
        } else {
          EXPECT_EQ(connection->state(), stateBefore);
        }
        EXPECT_EQ(awaitTask(std::move(shown), 2s), closedWith(route.result));

        const bool buyPressed = QString::fromLatin1(dialog.name).startsWith(u"alien"_s) && route.route == Route::stop;
        EXPECT_EQ(opened, buyPressed ? QList<QUrl>{QUrl(u"https://shop.example.invalid/buy"_s)} : QList<QUrl>{});
        const bool deleted = QString::fromLatin1(dialog.name) == u"delete-key"_s && route.route == Route::goOn;
        EXPECT_EQ(deletes, deleted ? 1 : 0);
      }
    }
  }
}

TEST_F(DialogsTest, InformDialogWithoutButtonsHasOneOkThatClosesOnlyIt) {
  QCoro::Task<std::optional<int>> below = inform(u"below"_s);
  QCoro::Task<std::optional<int>> shown = inform(u"Nothing is lost."_s);
  ASSERT_EQ(host.layers().size(), 2);
  EXPECT_EQ(topDialog()->title(), u"Info"_s);
  EXPECT_EQ(ui_test::accessibleNames(top(), QAccessible::Button), QStringList{u"OK"_s});
  ui_test::settle();
    savePng(window, u"dialog-inform"_s);

  press(u"OK"_s);
  EXPECT_EQ(awaitTask(std::move(shown), 2s), closedWith<int>(0));
  ASSERT_EQ(host.layers().size(), 1);  // the one below stays
  EXPECT_TRUE(top()->isEnabled());
  press(u"OK"_s);
  EXPECT_EQ(awaitTask(std::move(below), 2s), closedWith<int>(0));
}

TEST_F(DialogsTest, InformDialogClosesBeforeItRunsTheButtonsAction) {
  bool closedFirst = false;
  QPointer<OverlayLayer> layer;
  QCoro::Task<std::optional<int>> shown =
      inform(u"text"_s, {{u"first"_s, [] {}}, {u"second"_s, [&] { closedFirst = layer && layer->isFinished(); }}});
  layer = top();
  EXPECT_EQ(ui_test::accessibleNames(top(), QAccessible::Button), (QStringList{u"first"_s, u"second"_s}));
  press(u"second"_s);
  EXPECT_TRUE(closedFirst);
  EXPECT_EQ(awaitTask(std::move(shown), 2s), closedWith<int>(1));
}

TEST_F(DialogsTest, ErrorDialogOkClosesOnlyTheErrorOverAPushedPage) {
  auto page = std::make_unique<QLabel>(u"settings"_s);
  QPointer<QWidget> pushed = page.get();
  window.push(std::move(page));
  for (const Language language : {Language::ru, Language::en}) {
    use(language);
    auto done = std::make_shared<bool>(false);
    markWhenDone(ScreenHost::untilClosed(error(u"Update file not found"_s, false, true)), done);
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->title(), texts.text(u"error"_s));
    ui_test::settle();
    savePng(window, u"dialog-error-%1"_s.arg(name(language)));

    // Neither a click beside it nor Escape closes an error.
    clickBarrier();
    ui_test::typeKey(&window, Qt::Key_Escape);
    QTest::qWait(0);
    EXPECT_NE(top(), nullptr);
    EXPECT_FALSE(*done);

    press(u"OK"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 2000));
    EXPECT_EQ(host.topLayer(), nullptr);
    EXPECT_EQ(window.topPage(), pushed.data());  // the page stays
    EXPECT_EQ(window.pageCount(), 2);
    EXPECT_TRUE(pushed->isEnabled());
  }
}

TEST_F(DialogsTest, DialogOpenedFromAWarningThatStaysOpensOnTopOfIt) {
  QCoro::Task<std::optional<int>> informed;
  OverlayHost::Options veil = ErrorDialog::options();
  veil.level = 2;
  QCoro::Task<std::optional<int>> warning = error(
      u"This build cannot be used any more."_s, true, false,
      {{texts.text(u"update"_s), [&] { informed = inform(u"update.exe"_s); }}}, veil);
  OverlayLayer *warningLayer = top();
  EXPECT_EQ(topDialog()->title(), texts.text(u"warning"_s));

  press(texts.text(u"update"_s));
  ASSERT_EQ(host.layers().size(), 2);
  EXPECT_EQ(host.layers().first(), warningLayer);  // stays where it was
  EXPECT_FALSE(warningLayer->isFinished());
  EXPECT_FALSE(warningLayer->isEnabled());
  EXPECT_EQ(topDialog()->title(), u"Info"_s);
  ui_test::settle();
    savePng(window, u"dialog-over-warning"_s);

  press(u"OK"_s);
  EXPECT_EQ(awaitTask(std::move(informed), 2s), closedWith<int>(0));
  EXPECT_EQ(top(), warningLayer);
  EXPECT_TRUE(warningLayer->isEnabled());
  warningLayer->finish();
  EXPECT_EQ(awaitTask(std::move(warning), 2s), closedWith<int>(std::nullopt));
}

TEST_F(DialogsTest, FocusLeavesThePageAndTabWalksTheTopDialogInVisualOrder) {
  auto page = std::make_unique<QWidget>();
  auto *pageButton = new QPushButton(u"page"_s, page.get());
  window.push(std::move(page));
  pageButton->setFocus();
  ASSERT_TRUE(pageButton->hasFocus());

  QCoro::Task<std::optional<bool>> below = deleteKey();
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
  QCoro::Task<std::optional<int>> shown =
      error(u"text"_s, true, true, {{u"one"_s, {}}, {u"two"_s, {}}, {u"three"_s, {}}});

  QStringList visited;
  for (int i = 0; i < 7; ++i) {
    ui_test::typeKey(&window, Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_TRUE(top()->isAncestorOf(focused)) << i;
    visited.append(focused->accessibleName());
  }
  // Top to bottom, then round again, never leaving the dialog.
  EXPECT_EQ(visited.mid(0, 3), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
  EXPECT_EQ(visited.mid(3, 3), (QStringList{u"one"_s, u"two"_s, u"three"_s}));

  // Escape on a focused control of an error dialog does nothing either.
  ui_test::typeKey(&window, Qt::Key_Escape);
  EXPECT_EQ(host.layers().size(), 2);
  press(u"two"_s);
  EXPECT_EQ(awaitTask(std::move(shown), 2s), closedWith<int>(1));
  // Escape now reaches the delete dialog, whose barrier closes it.
  ui_test::typeKey(&window, Qt::Key_Escape);
  EXPECT_EQ(awaitTask(std::move(below), 2s), closedWith<bool>(std::nullopt));
  EXPECT_TRUE(pageButton->isEnabled());
}

TEST_F(DialogsTest, AssistiveTechnologySeesTheDialogByItsTitleAndReadsItsTexts) {
  for (const Language language : {Language::ru, Language::en}) {
    use(language);
    QCoro::Task<std::optional<bool>> shown = deleteKey();
    const QList<QAccessibleInterface *> dialogs = ui_test::findAccessible(&window, QAccessible::Dialog);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first()->text(QAccessible::Name), texts.text(u"deleteKey?"_s));
    QStringList texts_;
    for (QAccessibleInterface *node : ui_test::findAccessible(dialogs.first()->object(), QAccessible::StaticText))
      texts_.append(node->text(QAccessible::Name));
    EXPECT_EQ(texts_, (QStringList{texts.text(u"deleteKey?"_s), texts.text(u"notBeUndone"_s)}));
    EXPECT_EQ(ui_test::accessibleNames(dialogs.first()->object(), QAccessible::Button),
              (QStringList{texts.text(u"yesDelete"_s), texts.text(u"noDelete"_s)}));
    // Pressing through the accessibility interface works like a click.
    QAccessibleInterface *no =
        ui_test::findAccessible(dialogs.first()->object(), QAccessible::Button, texts.text(u"noDelete"_s)).value(0);
    ASSERT_NE(no, nullptr);
    no->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(awaitTask(std::move(shown), 2s), closedWith<bool>(false));
  }
}

TEST_F(DialogsTest, TheFrameIsCentredAtMost400WideAndScrollsALongText) {
  QCoro::Task<std::optional<int>> shown = inform(QString(u"A long text. "_s).repeated(400));
  FormDialog *dialog = topDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->geometry(), QRect(20, 40, window.width() - 40, window.height() - 80));
  EXPECT_GT(dialog->scrollArea()->verticalScrollBar()->maximum(), 0);
  window.resize(800, 700);
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->width() == FormDialog::kMaximumWidth; }, 1000));
  EXPECT_EQ(dialog->geometry().center().x(), window.rect().center().x());
  clickBarrier();
  EXPECT_EQ(awaitTask(std::move(shown), 2s), closedWith<int>(std::nullopt));
}

}  // namespace

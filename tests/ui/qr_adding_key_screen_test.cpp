#include "ui/main_window_harness.h"

#include "ui/dialogs/alien_key_dialog.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/form_header.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/qr_code_view.h"
#include "ui/kit/page_bar.h"
#include "ui/screens/qr/qr_adding_key_screen.h"
#include "ui/screens/vpn_tab/without_keys_widget.h"

#include "support/qr_decode.h"
#include "support/ui_helpers.h"

#include <QLabel>
#include <QRegularExpression>

#include <mutex>
#include <thread>

using namespace harness;
using Stage = QrAddingKeyScreen::Stage;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kInterval = 100ms;
const QString kNewPath = QStringLiteral("/api/new_qr_connect/");
const QString kGetPath = QStringLiteral("/api/get_qr_connect/");
const QString kConnectError = QStringLiteral("An error occurred while adding the key. Please try again.");

HttpsPeer::Reply jsonReply(int status, const CoreJson &body) {
  return HttpsPeer::Reply{status, QByteArray::fromStdString(body.dump()), "application/json"};
}

QString qrSecOf(const HttpsPeer::Request &request) {
  const CoreJson body = CoreJson::parse(request.body.toStdString(), nullptr, false);
  return body.is_object() && body.contains("qr_sec") ? QString::fromStdString(body["qr_sec"].get<std::string>()) : QString();
}

// The back-end's side of the questions: the scripted answers in turn, then "not yet" for ever. It
// takes a moment over each answer and notes when questions overlap.
struct PollScript {
  std::mutex mutex;
  QList<HttpsPeer::Reply> replies;
  std::chrono::milliseconds work{20};
  int inFlight = 0;
  int mostInFlight = 0;
  QList<Clock::time_point> arrived;
  QList<Clock::time_point> answered;

  HttpsPeer::Reply answer() {
    std::chrono::milliseconds pause;
    {
      std::lock_guard lock(mutex);
      mostInFlight = std::max(mostInFlight, ++inFlight);
      arrived << Clock::now();
      pause = work;
    }
    // The back-end at work (on the peer's thread): a question sent meanwhile would overlap.
    std::this_thread::sleep_for(pause);
    std::lock_guard lock(mutex);
    --inFlight;
    answered << Clock::now();
    return replies.isEmpty() ? jsonReply(425, CoreJson::object()) : replies.takeFirst();
  }
};

class QrAddingKeyScreenTest : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
    peer.setReply(kNewPath, jsonReply(200, CoreJson::object()));
    peer.setHandler(kGetPath, [script = script](const HttpsPeer::Request &) { return script->answer(); });
    timings.qr.pollInterval = kInterval;
  }

  // Opened the way a user without keys does: the QR button of the no-keys panel.
  QrAddingKeyScreen *openFromPanel() {
    WithoutKeysWidget *panel = vpnTab()->withoutKeysWidget();
    EXPECT_TRUE(panel);
    if (!panel) return nullptr;
    click(buttonNamed(panel, QStringLiteral("QR code")));
    return qobject_cast<QrAddingKeyScreen *>(window->topPage());
  }
  bool waitForStage(QrAddingKeyScreen *screen, Stage stage, int ms = 10000) {
    return QTest::qWaitFor([&] { return screen && screen->stage() == stage; }, ms);
  }
  bool waitClosed(int ms = 10000) {
    return QTest::qWaitFor([&] { return window->pageCount() == 1; }, ms);
  }
  int questionsFrom(const QString &qrSec) const {
    int count = 0;
    for (const HttpsPeer::Request &request : peer.requests(kGetPath)) count += qrSecOf(request) == qrSec;
    return count;
  }
  QStringList errorTexts() const {
    QStringList out;
    for (OverlayLayer *layer : window->overlays().layers())
      if (auto *dialog = qobject_cast<ErrorDialog *>(layer->panel()))
        if (const QLabel *label = dialog->body()->textLabel()) out << label->text();
    return out;
  }
  AlienKeyDialog *waitForAlienDialog() {
    AlienKeyDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
      OverlayLayer *top = window->overlays().topLayer();
      found = top ? qobject_cast<AlienKeyDialog *>(top->panel()) : nullptr;
      return found != nullptr;
    }, 10000);
    return found;
  }
  void answerOnce(const HttpsPeer::Reply &reply) {
    std::lock_guard lock(script->mutex);
    script->replies << reply;
  }
  QStringList keyTitles() const {
    QStringList titles;
    for (const VpnKeyPtr &key : vpnKeysProvider->vpnKeys()) titles << key->title;
    return titles;
  }

  MainWindow *mainWindow() const { return window.data(); }

  std::shared_ptr<PollScript> script = std::make_shared<PollScript>();
};

}  // namespace

TEST_F(QrAddingKeyScreenTest, TwoScreensShowTwoCodesThatReadAsTheirIdentifiers) {
  start();
  QStringList shown;
  for (int i = 0; i < 2; ++i) {
    QrAddingKeyScreen *screen = openFromPanel();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForStage(screen, Stage::pausing));
    EXPECT_EQ(screen->codeView()->width(), QrAddingKeyScreen::kQrSide);
    // What a phone camera reads off the screen is the identifier the service was told about.
    layOut();
    EXPECT_EQ(decodeQrCodes(window->grab().toImage()), QStringList{screen->qrSec()});
    const QList<HttpsPeer::Request> registered = peer.requests(kNewPath);
    ASSERT_EQ(registered.size(), i + 1);
    const CoreJson body = CoreJson::parse(registered.last().body.toStdString());
    EXPECT_EQ(body, (CoreJson{{"qr_sec", screen->qrSec().toStdString()}, {"secret_code", settings.qrAccessCode.toStdString()}}));
    shown << screen->qrSec();
    if (i == 0) {
      save("qr_screen_en");
      // The texts follow the language at once.
      appState->changeLocale(appState->localeCustom().locales().at(0));
      layOut();
      EXPECT_EQ(screen->findChild<FormHeader *>()->title(), appState->localeCustom().text(QStringLiteral("addingKey")));
      EXPECT_NE(screen->findChild<FormHeader *>()->title(), QStringLiteral("Adding a key"));
      save("qr_screen_ru");
      appState->changeLocale(appState->localeCustom().locales().at(1));
    }
    click(screen->bar()->closeButton());
    ASSERT_TRUE(waitClosed());
  }
  EXPECT_NE(shown[0], shown[1]);
}

TEST_F(QrAddingKeyScreenTest, FiveNotYetsThenTheKeyIsStoredUnderItsNameAndTheScreenCloses) {
  serveSubscription(QStringLiteral("/sub/phone"), {vlessLink(QStringLiteral("Germany 1")), vlessLink(QStringLiteral("Finland 2"))});
  const QString link = subscriptionLink(QStringLiteral("/sub/phone"));
  for (int i = 0; i < 5; ++i) answerOnce(jsonReply(425, CoreJson::object()));
  answerOnce(jsonReply(200, {{"key_value", link.toStdString()}, {"key_name", "From the phone"}}));
  start();
  ASSERT_TRUE(openFromPanel());
  ASSERT_TRUE(waitClosed());
  EXPECT_EQ(peer.count(kGetPath), 6);
  EXPECT_EQ(keyTitles(), QStringList{QStringLiteral("From the phone")});
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->subscriptionLink, link);
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->vlessStatics.size(), 2);
  EXPECT_TRUE(errorTexts().isEmpty());
  // One question at a time, each after a full pause behind the answer before it.
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->mostInFlight, 1);
  for (int i = 1; i < script->arrived.size(); ++i)
    EXPECT_GE(script->arrived[i] - script->answered[i - 1], kInterval * 9 / 10) << "question " << i;
}

TEST_F(QrAddingKeyScreenTest, TheServiceRefusingClosesTheScreenWithTheError) {
  struct Case {
    const char *name;
    int registration;
    int question;
    int questions;
  };
  const QList<Case> cases{{"registration refused", 403, 0, 0}, {"question refused", 200, 500, 1}, {"question not found", 200, 404, 1}};
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    peer.clearRequests();
    peer.setReply(kNewPath, jsonReply(c.registration, CoreJson::object()));
    if (c.question) answerOnce(jsonReply(c.question, CoreJson::object()));
    ASSERT_TRUE(openFromPanel());
    ASSERT_TRUE(waitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errorTexts().isEmpty(); }, 2000));
    EXPECT_EQ(errorTexts(), QStringList{kConnectError});
    EXPECT_EQ(peer.count(kGetPath), c.questions);
    if (c.registration != 200) save("qr_registration_refused");
    click(buttonNamed(window->overlays().topLayer(), QStringLiteral("OK")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->overlays().layers().isEmpty(); }, 2000));
  }
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
}

TEST_F(QrAddingKeyScreenTest, AMalformedAnswerIsLoggedAndClosesTheScreenWithTheError) {
  struct Case {
    const char *name;
    QByteArray body;
    QString logged;
  };
  const QList<Case> cases{
      // The message ends in a full stop of its own, and the log adds its own.
      {"a number as the name", R"({"key_value":"vless://x@kelmo.example:443","key_name":42})",
       QStringLiteral("Getting qr-connect error: key_name is not a text but number")},
      {"no key", R"({"key_name":"Phone"})", QStringLiteral("Getting qr-connect error: key_value is missing")},
      {"not JSON", "<html>ok</html>", QStringLiteral("Getting qr-connect error: the answer is not a JSON object")},
  };
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    answerOnce(HttpsPeer::Reply{200, c.body, "application/json"});
    ASSERT_TRUE(openFromPanel());
    ASSERT_TRUE(waitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errorTexts().isEmpty(); }, 2000));
    EXPECT_EQ(errorTexts(), QStringList{kConnectError});
    QFile log(Log::logFile().value_or(QString()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral(" Message: ") + c.logged + QStringLiteral("..\r\n"))) << written.toStdString();
    click(buttonNamed(window->overlays().topLayer(), QStringLiteral("OK")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->overlays().layers().isEmpty(); }, 2000));
  }
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
}

TEST_F(QrAddingKeyScreenTest, AKeyThatDoesNotExtractClosesTheScreenWithInvalidKey) {
  peer.setReply(QStringLiteral("/sub/gone"), HttpsPeer::Reply{404, {}});
  const QList<QString> values{QStringLiteral("kelmo.example has no links here"), subscriptionLink(QStringLiteral("/sub/gone"))};
  start();
  for (const QString &value : values) {
    SCOPED_TRACE(value.toStdString());
    answerOnce(jsonReply(200, {{"key_value", value.toStdString()}, {"key_name", "Phone"}}));
    ASSERT_TRUE(openFromPanel());
    ASSERT_TRUE(waitClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errorTexts().isEmpty(); }, 10000));
    EXPECT_EQ(errorTexts(), QStringList{QStringLiteral("Invalid key")});
    click(buttonNamed(window->overlays().topLayer(), QStringLiteral("OK")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->overlays().layers().isEmpty(); }, 2000));
  }
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
}

TEST_F(QrAddingKeyScreenTest, AForeignKeyIsTakenOnlyWhenTheUserRisksIt) {
  struct Case {
    const char *name;
    std::function<void(QrAddingKeyScreenTest &, AlienKeyDialog *)> answer;
    bool taken;
  };
  const QList<Case> cases{
      {"buy a key", [](QrAddingKeyScreenTest &, AlienKeyDialog *dialog) { click(buttonNamed(dialog, QStringLiteral("Buy a key"))); }, false},
      {"escape", [](QrAddingKeyScreenTest &t, AlienKeyDialog *) { ui_test::typeKey(t.mainWindow(), Qt::Key_Escape); }, false},
      {"risk it", [](QrAddingKeyScreenTest &, AlienKeyDialog *dialog) { click(buttonNamed(dialog, QStringLiteral("Risk losing your data"))); }, true},
  };
  serveSubscription(QStringLiteral("/sub/foreign"), {vlessLink(QStringLiteral("Germany 1"))});
  const QString link = subscriptionLink(QStringLiteral("/sub/foreign"), true);
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    peer.clearRequests();
    answerOnce(jsonReply(200, {{"key_value", link.toStdString()}, {"key_name", c.name}}));
    QPointer<QrAddingKeyScreen> screen = openFromPanel();
    ASSERT_TRUE(screen);
    AlienKeyDialog *dialog = waitForAlienDialog();
    ASSERT_TRUE(dialog);
    if (!c.taken) save("qr_foreign_key_asks");
    c.answer(*this, dialog);
    if (c.taken) {
      ASSERT_TRUE(waitClosed());
      EXPECT_EQ(keyTitles(), QStringList{QLatin1String(c.name)});
      continue;
    }
    // Turned down: the screen stays open and asks nothing more.
    ASSERT_TRUE(waitForStage(screen, Stage::stopped));
    EXPECT_EQ(window->topPage(), screen.data());
    EXPECT_EQ(peer.count(kGetPath), 1);
    EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());
    click(screen->bar()->closeButton());
    ASSERT_TRUE(waitClosed());
  }
}

TEST_F(QrAddingKeyScreenTest, ClosingTheScreenEndsTheQuestionsAtOnce) {
  start();
  // Closed during the pause.
  QPointer<QrAddingKeyScreen> first = openFromPanel();
  ASSERT_TRUE(waitForStage(first, Stage::pausing));
  const QString firstSec = first->qrSec();
  click(first->bar()->closeButton());
  ASSERT_TRUE(waitClosed());
  // Closed with a question under way that the back-end is slow to answer.
  {
    std::lock_guard lock(script->mutex);
    script->work = 0ms;
  }
  QPointer<QrAddingKeyScreen> second = openFromPanel();
  ASSERT_TRUE(waitForStage(second, Stage::pausing));
  answerOnce([] {
    HttpsPeer::Reply slow = jsonReply(425, CoreJson::object());
    slow.delay = 30s;
    return slow;
  }());
  const QString secondSec = second->qrSec();
  ASSERT_TRUE(QTest::qWaitFor([&] { return questionsFrom(secondSec) == 2; }, 5000));
  click(second->bar()->closeButton());
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first && !second; }, 2000));

  // A third screen asks three times, which spans two pauses: the closed ones stay silent meanwhile.
  QrAddingKeyScreen *third = openFromPanel();
  ASSERT_TRUE(third);
  ASSERT_TRUE(QTest::qWaitFor([&] { return questionsFrom(third->qrSec()) >= 3; }, 10000));
  EXPECT_EQ(questionsFrom(firstSec), 1);
  EXPECT_EQ(questionsFrom(secondSec), 2);
  EXPECT_TRUE(errorTexts().isEmpty());
}

TEST_F(QrAddingKeyScreenTest, AKeyHandedOverIsKeptWhenTheScreenClosesDuringItsDownload) {
  // The service gives the key out with its answer: from then on the subscription's download is all
  // that stands between the user and the key, and closing the screen must not lose it.
  serveSubscription(QStringLiteral("/sub/slow"), {vlessLink(QStringLiteral("Germany 1"))}, 1500ms);
  const QString link = subscriptionLink(QStringLiteral("/sub/slow"));
  answerOnce(jsonReply(200, {{"key_value", link.toStdString()}, {"key_name", "From the phone"}}));
  start();
  QPointer<QrAddingKeyScreen> screen = openFromPanel();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitForStage(screen, Stage::receiving));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("/sub/slow")) == 1; }, 5000));
  click(screen->bar()->closeButton());
  ASSERT_TRUE(waitClosed());
  EXPECT_TRUE(vpnKeysProvider->vpnKeys().isEmpty());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !vpnKeysProvider->vpnKeys().isEmpty(); }, 10000));
  EXPECT_EQ(keyTitles(), QStringList{QStringLiteral("From the phone")});
  EXPECT_EQ(vpnKeysProvider->vpnKeys().first()->subscriptionLink, link);
  EXPECT_TRUE(errorTexts().isEmpty());
  ASSERT_EQ(cards().size(), 1);
  save("qr_key_kept_after_close");
  // And it is in the store, for the next start.
  Preferences reread(data.path());
  EXPECT_TRUE(reread.getString(Preferences::kVpnKeysNew).value_or(QString()).contains(QStringLiteral("From the phone")));
}

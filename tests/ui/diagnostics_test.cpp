#include "ui/main_window_harness.h"

#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_bar.h"
#include "ui/screens/diagnostics/diagnostics_screen.h"
#include "ui/screens/settings/settings_screen.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QThreadPool>

using namespace harness;

namespace {

class DiagnosticsTest : public MainWindowTest {
 public:
  void SetUp() override {
    MainWindowTest::SetUp();
    preferences->writeLocale(QStringLiteral("English"));
    timings.diagnostics.refreshPeriod = 50ms;
  }
  static void append(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
  }
  // Settings, then its last row, as the user goes.
  DiagnosticsScreen *openPage() {
    click(page()->settingsButton());
    auto *settings = window->findChild<SettingsScreen *>();
    EXPECT_TRUE(settings);
    if (!settings) return nullptr;
    layOut();
    QAbstractButton *row = buttonNamed(settings, QStringLiteral("Show the logs"));
    EXPECT_TRUE(row);
    if (!row) return nullptr;
    settings->scrollArea()->ensureWidgetVisible(row);
    click(row);
    auto *shown = window->findChild<DiagnosticsScreen *>();
    EXPECT_TRUE(shown);
    return shown;
  }
  QString shownText(DiagnosticsScreen *page) const { return page->textView()->toPlainText(); }
  static QString step(int i) { return QStringLiteral("Date: 2026-12-17 06:00:00.000 Message: step %1.").arg(i); }
};

}  // namespace

TEST_F(DiagnosticsTest, TheLastLinesOfEachLogToCopyAndTheirFolderToOpen) {
  const QString clientLog = QDir(documents.path()).filePath(QStringLiteral("kelmovpn.log"));
  QByteArray many;
  for (int i = 1; i <= 10000; ++i) many += "Date: 2026-12-17 06:00:00.000 Message: step " + QByteArray::number(i) + ".\r\n";
  append(clientLog, many);
  // sing-box has written nothing yet; the native library's log is a folder nobody can read as a file.
  QFile::remove(QDir(libWin()).filePath(QStringLiteral("sing-box.log")));
  QFile::remove(QDir(libWin()).filePath(QStringLiteral("kelmovpn_native.log")));
  ASSERT_TRUE(QDir(libWin()).mkdir(QStringLiteral("kelmovpn_native.log")));
  start();

  DiagnosticsScreen *diagnostics = openPage();
  ASSERT_TRUE(diagnostics);
  ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics->readings() > 0; }, 5000));
  // The reading runs on a worker: while every worker is busy the call comes back without the lines,
  // and they come once one is free.
  QThreadPool *pool = QThreadPool::globalInstance();
  const int workers = pool->maxThreadCount();
  QSemaphore occupied, freed;
  for (int i = 0; i < workers; ++i) pool->start([&] {
      occupied.release();
      freed.acquire();
    });
  occupied.acquire(workers);
  QCoro::Task<> reading = diagnostics->reload();
  EXPECT_FALSE(reading.isReady());
  freed.release(workers);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reading.isReady(); }, 5000));

  // The program's own section: its heading, then the last 500 lines (the program may have added a
  // few of its own after the 10,000).
  const QStringList lines = shownText(diagnostics).split(QLatin1Char('\n'));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("== Kelmo VPN: "))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(the last 500 lines) =="))) << lines[0].toStdString();
  const QStringList section = lines.mid(1, lines.indexOf(QString()) - 1);
  ASSERT_EQ(section.size(), 500);
  const qsizetype last = section.indexOf(step(10000));
  ASSERT_GE(last, 0);
  EXPECT_EQ(section.first(), step(10000 - int(last)));
  EXPECT_TRUE(lines.contains(QStringLiteral("There is no log here yet.")));
  EXPECT_EQ(lines.filter(QStringLiteral("The log cannot be read: ")).size(), 1) << shownText(diagnostics).right(400).toStdString();
  save("diagnostics_page");

  // Copy takes the whole shown text.
  click(diagnostics->copyButton());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shownText(diagnostics));

  // Open folder shows the program's log's folder.
  click(diagnostics->openFolderButton());
  ASSERT_EQ(openedUrls.size(), 1);
  EXPECT_EQ(QDir(openedUrls[0].toLocalFile()), QDir(documents.path()));

  // New lines come while the page is open.
  append(clientLog, "Date: 2026-12-17 06:00:01.000 Message: one more.\r\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(diagnostics).contains(QStringLiteral("Message: one more.")); }, 5000));
  EXPECT_EQ(shownText(diagnostics).split(QLatin1Char('\n')).indexOf(QString()), 501);

  // The page's texts follow the language.
  for (const LocaleTable &table : appState->localeCustom().locales())
    if (table.value(QStringLiteral("langCode")) == QLatin1String("ru")) appState->changeLocale(table);
  settle();
  EXPECT_EQ(diagnostics->copyButton()->caption(), QStringLiteral("Копировать"));
  EXPECT_TRUE(shownText(diagnostics).contains(QStringLiteral("Журнала здесь пока нет.")));

  diagnostics->bar()->closeButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->findChild<DiagnosticsScreen *>(); }, 2000));
}

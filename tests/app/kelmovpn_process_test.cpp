#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The kelmovpn program itself, started as a user would: a fresh home folder, the offscreen screen.
namespace {

class KelmovpnProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.isValid() && base.isValid()); }

  std::unique_ptr<QProcess> launch() {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "KELMO_SETTINGS"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(base.path());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(KELMO_BINARY_DIR "/kelmovpn"), {});
    return process;
  }
  QString logPath() const { return home.filePath(QStringLiteral("Documents/kelmovpn.log")); }
  // Without the native library the start-up writes its two truncation lines: the window comes next.
  // Each start appends two lines to the same log.
  bool waitForStartUp(int starts = 1) {
    return QTest::qWaitFor([&] {
      QFile file(logPath());
      return file.open(QIODevice::ReadOnly) && file.readAll().count("\r\n") >= 2 * starts;
    }, 20000);
  }

  QTemporaryDir home, base;
};

TEST_F(KelmovpnProcess, StartsLogsAndEndsWithCodeZeroOnTerm) {
  auto client = launch();
  ASSERT_TRUE(client->waitForStarted());
  ASSERT_TRUE(waitForStartUp());
  QFile file(logPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  static const QRegularExpression line(
      QStringLiteral(R"(^Date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})? Message: .+\.$)"));
  for (const QString &text : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();

  ::kill(pid_t(client->processId()), SIGTERM);  // the same path as the tray's "Quit"
  ASSERT_TRUE(client->waitForFinished(15000));
  EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client->exitCode(), 0);
}

TEST_F(KelmovpnProcess, ASecondStartHandsOverToTheRunningClient) {
  auto first = launch();
  ASSERT_TRUE(first->waitForStarted());
  ASSERT_TRUE(waitForStartUp());

  auto second = launch();
  ASSERT_TRUE(second->waitForFinished(15000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  ::kill(pid_t(first->processId()), SIGINT);
  ASSERT_TRUE(first->waitForFinished(15000));
  EXPECT_EQ(first->exitCode(), 0);

  // With the first one gone, a new start runs on its own.
  auto third = launch();
  ASSERT_TRUE(third->waitForStarted());
  ASSERT_TRUE(waitForStartUp(2));
  EXPECT_EQ(third->state(), QProcess::Running);
  third->terminate();
  ASSERT_TRUE(third->waitForFinished(15000));
  EXPECT_EQ(third->exitCode(), 0);
}

}  // namespace

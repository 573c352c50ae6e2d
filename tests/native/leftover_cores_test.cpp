#include "base/platform.h"
#include "engine/dll.h"

#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <iostream>

#include <sys/stat.h>

// Cores that outlive a client which died without stopping them (a crash, a KILL) and that ignore the
// TERM of their parent's death: the next process that loads the native library ends them at its
// first call, but only while each recorded pid still names the process that was recorded.
namespace {

constexpr char kHelperVariable[] = "KELMO_LEFTOVER_CORES_HELPER";  // the client's base folder
constexpr char kNextStartVariable[] = "KELMO_LEFTOVER_CORES_NEXT_START";  // the next start's base folder
constexpr char kWatchVariable[] = "KELMO_LEFTOVER_CORES_WATCH";  // pids the next start reports on
constexpr int kCores = 2;

bool processGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || text.mid(close + 2, 1) == "Z";  // a zombie has ended already
}

// Runs only inside the helper process below, the client: starts cores that ignore TERM, bound to it as
// the client binds its cores, hands them to the library's job, tells their pids and waits to be killed.
TEST(LeftoverCoresHelper, ClientBody) {
  const QString base = qEnvironmentVariable(kHelperVariable);
  if (base.isEmpty()) GTEST_SKIP() << "runs only as the helper process";
  Dll dll(base);
  QProcess cores[kCores];
  std::string pids;
  for (QProcess &core : cores) {
    platform::bindChildToParent(core);
    core.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; exec sleep 60")});
    ASSERT_TRUE(core.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.canReadLine() || core.waitForReadyRead(100); }, 10000));
    const DllResult<QString> assigned = dll.assignToJobObject(core.processId());
    ASSERT_TRUE(assigned.ok() && assigned.value() == QStringLiteral("success"));
    pids += ' ' + std::to_string(core.processId());
  }
  std::cout << "cores" << pids << std::endl;
  cores[0].waitForFinished(-1);  // killed before this returns
}

// Runs only inside a helper process: a client's start, up to its first call into the library.
TEST(LeftoverCoresHelper, NextStartBody) {
  const QString base = qEnvironmentVariable(kNextStartVariable);
  if (base.isEmpty()) GTEST_SKIP() << "runs only as the helper process";
  const auto running = [] {
    int count = 0;
    for (const QString &pid : qEnvironmentVariable(kWatchVariable).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      count += processGone(pid.toLongLong()) ? 0 : 1;
    return count;
  };
  Dll dll(base);
  dll.truncateDllLog();
  // Reported, not checked here: the test process decides.
  std::cout << "running after the first call: " << running() << std::endl;
  // Whatever starts or stops cores comes after the leftovers were killed (their grace is over): they
  // are gone a moment later, long before the grace would be.
  dll.stopSingBox();
  (void)QTest::qWaitFor([&] { return running() == 0; }, 500);
  std::cout << "running after a stop: " << running() << std::endl;
}

class LeftoverCores : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid());
    installNativeLibrary(base.path());
  }
  void TearDown() override {
    if (client.state() != QProcess::NotRunning) {
      client.kill();
      client.waitForFinished();
    }
    for (qint64 pid : cores)
      if (!processGone(pid)) ::kill(pid_t(pid), SIGKILL);
  }

  // Starts the client, which assigns its cores to the job; true once their pids are known.
  bool startClient() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kHelperVariable), base.path());
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LeftoverCoresHelper.ClientBody")});
    return QTest::qWaitFor([&] {
      client.waitForReadyRead(100);
      const QByteArray out = client.peek(4096);
      const qsizetype at = out.indexOf("cores ");
      if (at < 0 || !out.mid(at).contains('\n')) return false;
      for (const QByteArray &pid : out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed().split(' '))
        cores << pid.toLongLong();
      return true;
    }, 20000) && cores.size() == kCores;
  }
  void killClient() {
    ::kill(pid_t(client.processId()), SIGKILL);  // no chance to stop anything
    client.waitForFinished();
  }
  QString recordsPath() const { return base.filePath(QStringLiteral("lib_win/job_records")); }
  // The next client's start, a process of its own, up to its first call into the library, then a stop
  // of the cores; what it reported about the pids in `watch`.
  QByteArray nextStart(const QList<qint64> &watch = {}) {
    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kNextStartVariable), base.path());
    QStringList pids;
    for (qint64 pid : watch) pids << QString::number(pid);
    env.insert(QString::fromLatin1(kWatchVariable), pids.join(QLatin1Char(' ')));
    next.setProcessEnvironment(env);
    next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LeftoverCoresHelper.NextStartBody")});
    const bool finished = next.waitForFinished(20000);
    const QByteArray out = next.readAll();
    EXPECT_TRUE(finished);
    EXPECT_EQ(next.exitCode(), 0) << out.toStdString();
    return out;
  }

  QTemporaryDir base;
  QProcess client;
  QList<qint64> cores;
};

TEST_F(LeftoverCores, TheNextStartEndsCoresThatIgnoredTerm) {
  ASSERT_TRUE(startClient());
  // The records name the user's processes: nobody else may read or change them.
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(recordsPath()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  killClient();
  // The TERM of their parent's death left them running.
  for (qint64 pid : cores) ASSERT_FALSE(processGone(pid)) << pid;

  const QByteArray report = nextStart(cores);
  for (qint64 pid : cores) EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 5000)) << pid;
  // The first call (the client's start) does not wait for them to end: they ignore TERM and are
  // killed only after a grace period. A stop of the cores does.
  EXPECT_TRUE(report.contains("running after the first call: 2")) << report.toStdString();
  EXPECT_TRUE(report.contains("running after a stop: 0")) << report.toStdString();
}

TEST_F(LeftoverCores, APidThatNamesAnotherProcessByNowIsLeftAlone) {
  ASSERT_TRUE(startClient());
  killClient();
  // The second core's pid is taken to have been reused since: its record gives another start time.
  QFile records(recordsPath());
  ASSERT_TRUE(records.open(QIODevice::ReadWrite));
  QByteArrayList lines = records.readAll().split('\n');
  int changed = 0;
  for (QByteArray &line : lines) {
    QByteArrayList fields = line.split(' ');  // boot, owner pid, owner start, pid, start
    if (fields.size() != 5 || fields[3].toLongLong() != cores[1]) continue;
    fields[4] = QByteArray::number(fields[4].toULongLong() + 1);
    line = fields.join(' ');
    ++changed;
  }
  ASSERT_EQ(changed, 1);
  records.resize(0);
  records.write(lines.join('\n'));
  records.close();

  nextStart();
  EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(cores[0]); }, 5000));
  EXPECT_FALSE(processGone(cores[1]));
}

TEST_F(LeftoverCores, CoresOfAClientThatStillRunsAreLeftAlone) {
  // Say `kelmovpn-cli connect` in the same folder: its cores are its own business.
  ASSERT_TRUE(startClient());
  nextStart();
  for (qint64 pid : cores) EXPECT_FALSE(processGone(pid)) << pid;
  // Once that client has died, they are leftovers for the start after.
  killClient();
  nextStart();
  for (qint64 pid : cores) EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 5000)) << pid;
}

}  // namespace

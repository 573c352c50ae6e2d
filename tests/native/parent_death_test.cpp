#include "base/platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <iostream>

// Children started through platform::bindChildToParent end when the client dies, however it dies.
namespace {

constexpr char kHelperVariable[] = "KELMO_PARENT_DEATH_HELPER";

bool processGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || text.mid(close + 2, 1) == "Z";  // a zombie has ended already
}

// Runs only inside the helper process below: starts a child bound to it, tells its pid, waits.
TEST(ParentDeath, HelperBody) {
  if (qEnvironmentVariableIsEmpty(kHelperVariable)) GTEST_SKIP() << "runs only as the helper process";
  QProcess child;
  platform::bindChildToParent(child);
  child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(child.waitForStarted());
  std::cout << "child " << child.processId() << std::endl;
  child.waitForFinished(-1);  // killed before this returns
}

TEST(ParentDeath, ChildEndsWhenTheClientIsKilled) {
  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kHelperVariable), QStringLiteral("1"));
  client.setProcessEnvironment(env);
  client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ParentDeath.HelperBody")});
  qint64 childPid = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    client.waitForReadyRead(100);
    const QByteArray out = client.peek(4096);
    const qsizetype at = out.indexOf("child ");
    if (at < 0 || !out.mid(at).contains('\n')) return false;
    childPid = out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed().toLongLong();
    return true;
  }, 10000));
  ASSERT_GT(childPid, 0);
  EXPECT_FALSE(processGone(childPid));

  ::kill(pid_t(client.processId()), SIGKILL);  // no chance to clean up
  client.waitForFinished();
  EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(childPid); }, 10000));
}

}  // namespace

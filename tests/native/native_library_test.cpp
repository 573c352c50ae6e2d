#include "engine/dll.h"
#include "base/platform.h"

#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <QTemporaryDir>

#include <memory>

// The native helper library as the client uses it: loaded through Dll from lib_win/ of a base
// directory, with the desktop's proxy settings in a keyfile gsettings backend of the test's own.
namespace {

// The call's text; a call that could not reach the library fails the test.
QString textOf(const DllResult<QString> &result) {
  EXPECT_TRUE(result.ok()) << result.error().text().toStdString();
  return result.ok() ? result.value() : QString();
}

bool isZombie(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

class NativeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid());
    installNativeLibrary(base.path());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    dll = std::make_unique<Dll>(base.path());
  }
  void TearDown() override {
    dll->stopSingBox();
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
  }

  static QString gsettings(const QStringList &args) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }
  static QString proxy(const char *schema, const char *key) {
    return gsettings({QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)});
  }
  static void userSets(const char *schema, const char *key, const char *value) {
    gsettings({QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), QString::fromLatin1(value)});
  }
  QString libFile(const char *name) const { return base.filePath(QStringLiteral("lib_win/") + QLatin1String(name)); }

  QTemporaryDir base;
  QTemporaryDir config;
  std::unique_ptr<Dll> dll;
};

TEST_F(NativeLibraryTest, ProxyIsSetForTheGivenPortAndSwitchedOff) {
  EXPECT_EQ(textOf(dll->setSystemProxy(13500)), QStringLiteral("success"));
  EXPECT_EQ(proxy("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
  for (const char *schema : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https"}) {
    EXPECT_EQ(proxy(schema, "host"), QStringLiteral("'127.0.0.1'")) << schema;
    EXPECT_EQ(proxy(schema, "port"), QStringLiteral("13500")) << schema;
  }
  dll->setSystemProxy(std::nullopt);
  EXPECT_EQ(proxy("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
}

TEST_F(NativeLibraryTest, OnlyAProxyThisLibrarySetIsSwitchedOff) {
  struct Case {
    const char *name;
    bool weSetIt;
    const char *userPort;  // what the user sets afterwards, if anything
    bool switchedOff;
  };
  const Case cases[] = {
      {"ours, untouched", true, nullptr, true},
      {"ours, then changed by the user", true, "8080", false},
      {"the user's own", false, "3128", false},
  };
  for (const Case &c : cases) {
    for (const bool byNullPointer : {false, true}) {
      userSets("org.gnome.system.proxy", "mode", "'none'");
      if (c.weSetIt) {
        ASSERT_EQ(textOf(dll->setSystemProxy(13600)), QStringLiteral("success"));
      }
      if (c.userPort) {
        userSets("org.gnome.system.proxy.http", "port", c.userPort);
        userSets("org.gnome.system.proxy", "mode", "'manual'");
      }
      if (byNullPointer)
        dll->setSystemProxy(std::nullopt);
      else
        dll->cleanProxy();
      EXPECT_EQ(proxy("org.gnome.system.proxy", "mode"),
                c.switchedOff ? QStringLiteral("'none'") : QStringLiteral("'manual'"))
          << c.name << (byNullPointer ? " (null pointer)" : " (CleanProxy)");
    }
  }
}

TEST_F(NativeLibraryTest, ProxyLeftByAnEarlierRunIsCleanedAtTheNextStart) {
  ASSERT_EQ(textOf(dll->setSystemProxy(13700)), QStringLiteral("success"));
  // A new client process loads the library afresh: it only has what the library kept on disk.
  Dll nextRun(base.path());
  dll.reset();
  nextRun.cleanProxy();
  EXPECT_EQ(proxy("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
  dll = std::make_unique<Dll>(base.path());
}

TEST_F(NativeLibraryTest, ProxyFailuresAreErrorTexts) {
  EXPECT_TRUE(textOf(dll->setSystemProxy(0)).contains(QStringLiteral("Error")));
  EXPECT_TRUE(textOf(dll->setSystemProxy(70000)).contains(QStringLiteral("Error")));
  // A backend that keeps nothing: the read-back shows the proxy was not set.
  qputenv("GSETTINGS_BACKEND", "memory");
  EXPECT_TRUE(textOf(dll->setSystemProxy(13800)).contains(QStringLiteral("Error")));
  // No proxy schema on the system.
  QTemporaryDir noSchemas;
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("GSETTINGS_BACKEND", "keyfile");
  qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8());
  EXPECT_TRUE(textOf(dll->setSystemProxy(13800)).contains(QStringLiteral("Error")));
  if (dataDirs.isEmpty())
    qunsetenv("XDG_DATA_DIRS");
  else
    qputenv("XDG_DATA_DIRS", dataDirs);
}

TEST_F(NativeLibraryTest, StopSingBoxEndsEveryAssignedProcess) {
  QProcess polite;     // ends on TERM
  QProcess stubborn;   // ignores TERM and needs KILL
  QProcess bystander;  // never given to the library
  polite.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  stubborn.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 60")});
  bystander.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  for (QProcess *p : {&polite, &stubborn, &bystander}) ASSERT_TRUE(p->waitForStarted());
  EXPECT_EQ(textOf(dll->assignToJobObject(polite.processId())), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->assignToJobObject(stubborn.processId())), QStringLiteral("success"));

  dll->stopSingBox();
  EXPECT_TRUE(polite.waitForFinished(5000));
  EXPECT_TRUE(stubborn.waitForFinished(5000));
  EXPECT_EQ(polite.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(bystander.state(), QProcess::Running);

  // The job forgets what it ended: a second stop touches nothing new.
  dll->stopSingBox();
  EXPECT_EQ(bystander.state(), QProcess::Running);
  bystander.kill();
  bystander.waitForFinished();
}

TEST_F(NativeLibraryTest, ChildrenOfABoundProcessEndWithIt) {
  QProcess core;
  platform::bindChildToParent(core);
  core.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait")});
  ASSERT_TRUE(core.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return core.canReadLine() || core.waitForReadyRead(100); }, 10000));
  const qint64 grandchild = core.readLine().trimmed().toLongLong();
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(textOf(dll->assignToJobObject(core.processId())), QStringLiteral("success"));
  dll->stopSingBox();
  EXPECT_TRUE(core.waitForFinished(5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(grandchild), 0) != 0 || isZombie(grandchild); }, 5000));
}

TEST_F(NativeLibraryTest, AssigningAMissingProcessIsAnError) {
  EXPECT_TRUE(textOf(dll->assignToJobObject(QCoreApplication::applicationPid())).contains(QStringLiteral("Error")));
  for (qint64 pid : {qint64(0), qint64(-5), qint64(999999999)})
    EXPECT_TRUE(textOf(dll->assignToJobObject(pid)).contains(QStringLiteral("Error"))) << pid;
}

TEST_F(NativeLibraryTest, FirewallRulesAreCountedAddedAndDeletedOneAtATime) {
  const QString singBox = base.filePath(QStringLiteral("lib_win/sing-box"));
  const QString xray = base.filePath(QStringLiteral("lib_win/xray"));
  EXPECT_EQ(textOf(dll->checkFirewallRule()), QStringLiteral("false"));
  EXPECT_EQ(textOf(dll->addFirewallRule(singBox)), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->addFirewallRule(singBox)), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->checkFirewallRule()), QStringLiteral("true"));
  EXPECT_EQ(textOf(dll->checkXrayFirewallRule()), QStringLiteral("false"));  // the two rules are separate

  EXPECT_EQ(textOf(dll->deleteFirewallRule()), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->checkFirewallRule()), QStringLiteral("true"));  // one copy is left
  EXPECT_EQ(textOf(dll->deleteFirewallRule()), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->checkFirewallRule()), QStringLiteral("false"));
  EXPECT_TRUE(textOf(dll->deleteFirewallRule()).contains(QStringLiteral("Error")));

  EXPECT_EQ(textOf(dll->addXrayFirewallRule(xray)), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->checkXrayFirewallRule()), QStringLiteral("true"));
  EXPECT_EQ(textOf(dll->deleteXrayFirewallRule()), QStringLiteral("success"));
  EXPECT_EQ(textOf(dll->checkXrayFirewallRule()), QStringLiteral("false"));

  for (const QString &bad : {QString(), QStringLiteral("lib_win/xray"), QStringLiteral("/a\tb")})
    EXPECT_TRUE(textOf(dll->addFirewallRule(bad)).contains(QStringLiteral("Error"))) << bad.toStdString();
  EXPECT_EQ(textOf(dll->checkFirewallRule()), QStringLiteral("false"));
}

TEST_F(NativeLibraryTest, LogsAreEmptiedAndMissingLogsAreFine) {
  dll->truncateSingLog();  // nothing there yet
  dll->truncateDllLog();
  for (const char *name : {"sing-box.log", "kelmovpn_native.log"}) {
    QFile file(libFile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old lines\n");
  }
  QFile heldOpen(libFile("sing-box.log"));  // sing-box may still hold its log open
  ASSERT_TRUE(heldOpen.open(QIODevice::Append));
  dll->truncateSingLog();
  EXPECT_EQ(QFileInfo(libFile("sing-box.log")).size(), 0);
  EXPECT_EQ(QFileInfo(libFile("kelmovpn_native.log")).size(), 10);
  dll->truncateDllLog();
  EXPECT_EQ(QFileInfo(libFile("kelmovpn_native.log")).size(), 0);
}

TEST_F(NativeLibraryTest, OnlyTheAutorunEntryOfOlderVersionsIsRemoved) {
  const QString entry = config.filePath(QStringLiteral("autostart/kelmovpn.desktop"));
  struct Case {
    const char *name;
    const char *text;  // the entry's text; none: no entry
    bool stays;
  };
  const Case cases[] = {
      {"an empty entry", "", false},
      {"an older version's entry", "[Desktop Entry]\nType=Application\nExec=/opt/kelmovpn/kelmovpn\n", false},
      {"the entry of the settings row",
       "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/kelmovpn\" --autostart\nIcon=kelmovpn\n", true},
      {"no entry", nullptr, false},
  };
  for (const Case &c : cases) {
    QFile::remove(entry);
    if (c.text) {
      QDir().mkpath(QFileInfo(entry).path());
      QFile file(entry);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.text);
    }
    dll->deleteAutorun();
    EXPECT_EQ(QFile::exists(entry), c.stays) << c.name;
  }
}

TEST(NativeLibraryMissing, EveryCallFailsUntilTheLibraryIsThere) {
  QTemporaryDir base;
  Dll dll(base.path());
  const DllResult<void> truncated = dll.truncateDllLog();
  ASSERT_FALSE(truncated.ok()) << "no library, no call";
  EXPECT_TRUE(truncated.error().text().startsWith(QStringLiteral("Failed to load dynamic library '")));
  EXPECT_TRUE(truncated.error().text().contains(QStringLiteral("lib_win/libkelmovpn.so")));
  const DllResult<QString> checked = dll.checkFirewallRule();
  EXPECT_FALSE(checked.ok());
  installNativeLibrary(base.path());  // the next call loads it
  EXPECT_TRUE(dll.truncateDllLog().ok());
  EXPECT_EQ(textOf(dll.checkFirewallRule()), QStringLiteral("false"));
}

}  // namespace

#include "base/platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>

#include <unistd.h>

// Whether sing-box may create VPN mode's TUN interface: its file capabilities, or a client run as root.
namespace {

constexpr char kHelperProgram[] = "KELMO_TUN_RIGHTS_PROGRAM";

// Runs only inside a helper process, as an unprivileged user.
TEST(TunRightsHelper, Body) {
  const QString program = qEnvironmentVariable(kHelperProgram);
  if (program.isEmpty()) GTEST_SKIP() << "runs only as the helper process";
  std::cout << "may=" << platform::mayCreateTun(program) << std::endl;
}

TEST(TunRights, FileCapabilitiesAndRoot) {
  if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setcap")).isEmpty())
    GTEST_SKIP() << "needs root and setcap (scripts/setup.sh installs it)";
  QTemporaryDir folder;
  ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ExeOther));
  struct Case {
    const char *name;
    const char *capabilities;  // for setcap; none: the file holds none
    bool granted;              // what the file grants
    bool asRoot;               // the client runs as root
    bool may;
  };
  const Case cases[] = {
      {"no file capabilities", nullptr, false, false, false},
      {"CAP_NET_ADMIN, effective", "cap_net_admin+ep", true, false, true},
      {"what the package grants", "cap_net_admin,cap_net_bind_service+ep", true, false, true},
      {"CAP_NET_ADMIN permitted, not effective", "cap_net_admin+p", false, false, false},
      {"another capability only", "cap_net_bind_service+ep", false, false, false},
      {"no file capabilities, the client runs as root", nullptr, false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString program = folder.filePath(QStringLiteral("sing-box"));
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    if (c.capabilities) ASSERT_EQ(QProcess::execute(QStringLiteral("setcap"), {QLatin1String(c.capabilities), program}), 0);
    EXPECT_EQ(platform::fileGrantsNetAdmin(program), c.granted);
    if (c.asRoot) {
      EXPECT_EQ(platform::mayCreateTun(program), c.may);
      continue;
    }
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kHelperProgram), program);
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/nonexistent"));  // nothing of the helper's in the shared /tmp
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=TunRightsHelper.Body")});
    ASSERT_TRUE(helper.waitForFinished(30000));
    const QByteArray out = helper.readAll();
    EXPECT_TRUE(out.contains(c.may ? "may=1\n" : "may=0\n")) << out.toStdString();
  }
}

TEST(TunRights, TheGrantCommandNamesTheFileReadyForAShell) {
  EXPECT_EQ(platform::tunGrantCommand(QStringLiteral("/usr/lib/kelmovpn/lib_win/sing-box")),
            QStringLiteral("sudo setcap cap_net_admin,cap_net_bind_service+ep /usr/lib/kelmovpn/lib_win/sing-box"));
  EXPECT_EQ(platform::tunGrantCommand(QStringLiteral("/home/a b/it's/sing-box")),
            QStringLiteral("sudo setcap cap_net_admin,cap_net_bind_service+ep '/home/a b/it'\\''s/sing-box'"));
}

}  // namespace

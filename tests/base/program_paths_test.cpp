#include "base/program_paths.h"
#include "base/platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

// Where a copy of the program writes at run time and where it finds its cores.
namespace {

constexpr char kHelperBase[] = "KELMO_PROGRAM_PATHS_BASE";

void makeFile(const QString &path, QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.setPermissions(permissions);
}

// Runs only inside a helper process, as an unprivileged user: prints the layout it finds.
TEST(ProgramPathsHelper, Body) {
  const QString base = qEnvironmentVariable(kHelperBase);
  if (base.isEmpty()) GTEST_SKIP() << "runs only as the helper process";
  const ProgramPaths paths = ProgramPaths::forBase(base);
  std::cout << "runtime=" << paths.runtime.toStdString() << "\ncores=" << paths.userCores.toStdString() << std::endl;
}

TEST(ProgramPaths, AWritableFolderKeepsEverythingBesideTheProgram) {
  QTemporaryDir base;
  QDir(base.path()).mkpath(QStringLiteral("lib_win"));
  const ProgramPaths paths = ProgramPaths::forBase(base.path());
  EXPECT_EQ(paths.base, base.path());
  EXPECT_EQ(paths.runtime, base.path());
}

TEST(ProgramPaths, AFolderTheUserMayNotWriteSendsTheRunTimeFilesToTheirStateFolder) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "runs the helper as another Unix user (setpriv)";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the helper as another user";
  // Folders the unprivileged user may read but not write, and a home of their own.
  QTemporaryDir top;
  ASSERT_TRUE(QFile::setPermissions(top.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther));
  const QString base = top.filePath(QStringLiteral("prefix"));
  const QString home = top.filePath(QStringLiteral("home"));
  QDir().mkpath(base + QStringLiteral("/lib_win"));
  QDir().mkpath(home);
  ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/lib_win")).constData(), 0755), 0);
  ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);

  QProcess helper;
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QString::fromLatin1(kHelperBase), base);
  env.insert(QStringLiteral("TMPDIR"), home);  // nothing of the helper's in the shared /tmp
  helper.setProcessEnvironment(env);
  helper.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                          QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                          QStringLiteral("--gtest_filter=ProgramPathsHelper.Body")});
  ASSERT_TRUE(helper.waitForFinished(30000));
  const QString out = QString::fromUtf8(helper.readAll());
  ASSERT_EQ(helper.exitCode(), 0) << out.toStdString();
  const QString state = home + QStringLiteral("/.local/state/kelmovpn");
  EXPECT_TRUE(out.contains(QStringLiteral("runtime=") + state + QLatin1Char('\n'))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("cores=") + home + QStringLiteral("/.local/share/kelmovpn/cores\n")))
      << out.toStdString();
  // The state folders are the user's alone.
  for (const QString &folder : {home + QStringLiteral("/.local/state"), state, state + QStringLiteral("/lib_win")}) {
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    EXPECT_EQ(info.st_uid, 65534u) << folder.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/lib_win/connection.lock")));
#endif
}

TEST(ProgramPaths, CoresAreLookedUpBesideTheProgramFirstThenInTheUsersFolder) {
  QTemporaryDir base, cores;
  ProgramPaths paths(base.path());
  paths.userCores = cores.path();
  const QString beside = base.filePath(QStringLiteral("lib_win/") + platform::executableFileName(QStringLiteral("xray")));
  const QString own = cores.filePath(platform::executableFileName(QStringLiteral("xray")));
  struct Case {
    const char *name;
    bool besideThere, ownThere;
    QString expected;
  };
  const Case cases[] = {
      {"neither: the failure names lib_win/", false, false, beside},
      {"only the user's", false, true, own},
      {"both: the program's own wins", true, true, beside},
      {"only beside the program", true, false, beside},
  };
  for (const Case &c : cases) {
    QFile::remove(beside);
    QFile::remove(own);
    if (c.besideThere) makeFile(beside);
    if (c.ownThere) makeFile(own);
    EXPECT_EQ(paths.core(QStringLiteral("xray")), c.expected) << c.name;
  }
}

}  // namespace

// The program as a package installs it: `cmake --install` into a prefix that is then made read-only,
// run as an unprivileged user with stand-in cores in that user's own cores folder. It starts,
// connects in proxy mode and writes only under the user's home.
#include "keys/vpn_key_new.h"
#include "support/fake_core_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 65534;  // nobody

// Runs a command as the test's own user and waits up to 120 seconds. An empty result means it
// exited normally with code 0. Otherwise the result is its output with " (failed)" appended, so
// callers test isEmpty() and can print the text.
QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  // Merged so that error messages end up in the returned text.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  process.waitForFinished(120000);
  const QString out = QString::fromUtf8(process.readAll());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? QString() : out + QStringLiteral(" (failed)");
}

// Every file under `folder` with its size and time of change: what "nothing was written" compares.
QStringList snapshot(const QString &folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    // Each entry is "path size mtime-in-ms", so a rewrite that keeps the size still shows up
    // through its time.
    entries << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
  }
  // Sorted so that two snapshots compare equal regardless of the order the iterator walked the
  // tree in.
  entries.sort();
  return entries;
}

// What the user owns in the shared temporary folders.
QStringList ownedInSharedFolders(uid_t uid) {
  QStringList owned;
  // Only the top level of each folder is listed, and lstat judges a symlink by its own owner
  // rather than its target's.
  for (const QString &folder : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")}) {
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      struct stat st{};
      if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0 && st.st_uid == uid) owned << info.filePath();
    }
  }
  return owned;
}

// Processes of the user that run a program from `folder`.
QList<qint64> processesFrom(const QString &folder) {
  QList<qint64> pids;
  // Non-numeric entries of /proc are skipped by the numeric check. A process that exits before its
  // cmdline is opened simply fails to open and is left out.
  for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool numeric = false;
    const qint64 pid = name.toLongLong(&numeric);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
    // cmdline starts with the program path, so a byte prefix match on the folder finds processes
    // started from anything below it.
    if (numeric && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(folder.toUtf8())) pids << pid;
  }
  return pids;
}

// The install is made once per suite in static members shared by all tests. Each test gets its own
// home, owned by kUser, and is compared against snapshots taken at the end of SetUp.
class InstalledCopy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaving `top` null here is what makes SetUp skip each test, since running as another user
    // needs root and setpriv.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) return;
    top = new QTemporaryDir;
    ::chmod(QFile::encodeName(top->path()).constData(), 0755);
    prefix = top->filePath(QStringLiteral("prefix"));
    // An install failure is kept rather than asserted, so each test then fails in SetUp with the
    // message.
    installFailure = run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(KELMO_BINARY_DIR),
                                                   QStringLiteral("--prefix"), prefix});
    // Read-only for everyone but root, as a package leaves it.
    if (installFailure.isEmpty()) installFailure = run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), prefix});
  }
  static void TearDownTestSuite() {
    // Owner write is restored first so that deleting the QTemporaryDir can remove the read-only
    // tree.
    if (top) run(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), prefix});
    delete top;
    top = nullptr;
  }

  void SetUp() override {
    // GTEST_SKIP leaves SetUp here, so the assertions below run only when the suite set up an
    // install.
    if (!top) GTEST_SKIP() << "needs root and setpriv to run the installed copy as another user";
    ASSERT_TRUE(installFailure.isEmpty()) << installFailure.toStdString();
    ASSERT_TRUE(homeDir.isValid());
    home = homeDir.filePath(QStringLiteral("home"));
    // The cores folder under the user's data folder, where the test expects the program to find
    // its cores.
    cores = home + QStringLiteral("/.local/share/kelmovpn/cores");
    ::chmod(QFile::encodeName(homeDir.path()).constData(), 0755);
    // Puts the core programs into the user's cores folder before ownership is handed over below.
    FakeCoreProcess::installAs(cores);
    // The parsed key's JSON becomes key.json, which the command-line test passes to "connect".
    const auto key = VpnKeyNew::extractFromText(
        QStringLiteral("vless://0b8f4a3e-5a61-4c1e-9d0a-5b1f6e2c7d11@10.0.0.1:443?security=reality&"
                       "sni=www.example.com&pbk=PBK&sid=ab12&fp=chrome&type=tcp#Germany 1"),
        std::nullopt);
    ASSERT_TRUE(key);
    QFile file(home + QStringLiteral("/key.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(key->toJson().dump()));
    file.close();
    // The runtime folder is owner-only, as XDG_RUNTIME_DIR requires.
    QDir().mkpath(home + QStringLiteral("/run"));
    ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700);
    // Run after every file is written so that everything root created in the home belongs to
    // kUser.
    ASSERT_TRUE(run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kUser), home}).isEmpty());
    // Taken last so that setup's own writes are not counted as the program's.
    before = snapshot(prefix);
    sharedBefore = ownedInSharedFolders(kUser);
  }
  void TearDown() override {
    // Kills whatever is left running from the prefix or the cores folder, also when a test stopped
    // halfway through.
    for (qint64 pid : processesFrom(prefix) + processesFrom(cores)) ::kill(pid_t(pid), SIGKILL);
  }

  // The user's session: a home of their own, GNOME's settings in a file there, nothing of root's.
  QProcessEnvironment userEnvironment() const {
    // Built from empty so no variable of root's reaches the program. Offscreen lets the window
    // start without a display, and the keyfile backend keeps gsettings writes in a file under
    // HOME.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
  }
  // Starts an installed program as the user, in their home.
  void startAsUser(QProcess &process, const QString &program, const QStringList &args) {
    process.setProcessEnvironment(userEnvironment());
    process.setWorkingDirectory(home);
    // setpriv sets the real and effective user and group to kUser and drops supplementary groups
    // before running the installed program.
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
                                                        QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                                        prefix + QStringLiteral("/bin/") + program} + args);
    // This only proves that setpriv started; whether the program itself runs is checked by each
    // test.
    ASSERT_TRUE(process.waitForStarted());
  }
  // Reads the user's keyfile as root by pointing XDG_CONFIG_HOME into their home; gsettings prints
  // the value quoted, such as 'manual'.
  QString proxyMode() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    QProcess gsettings;
    gsettings.setProcessEnvironment(env);
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")});
    gsettings.waitForFinished(10000);
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
  }
  // Nothing changed under the prefix, and nothing of the user's is left outside their home.
  void expectWritesOnlyUnderHome() {
    // Compared against the snapshots taken at the end of SetUp.
    EXPECT_EQ(snapshot(prefix), before);
    EXPECT_EQ(ownedInSharedFolders(kUser), sharedBefore);
  }
  // Path under the user's state folder, for example state("proxy_state") gives
  // <home>/.local/state/kelmovpn/proxy_state.
  QString state(const char *name) const { return home + QStringLiteral("/.local/state/kelmovpn/") + QLatin1String(name); }

  // Suite-wide state: `top` stays null when the suite cannot run, and an empty installFailure
  // means the install and chmod both succeeded.
  static inline QTemporaryDir *top = nullptr;
  static inline QString prefix;
  static inline QString installFailure;
  QTemporaryDir homeDir;
  QString home, cores;
  QStringList before, sharedBefore;
};

TEST_F(InstalledCopy, LaysOutTheProgramTheUsualWay) {
  for (const char *file : {"bin/kelmovpn", "bin/kelmovpn-cli", "lib/kelmovpn/libkelmo_xray_control.so",
                           "lib/kelmovpn/libkelmo_sftp.so", "lib/kelmovpn/libkelmo_qr_decoder.so", "lib/kelmovpn/lib_win/libkelmovpn.so",
                           "share/applications/kelmovpn.desktop", "share/icons/hicolor/16x16/apps/kelmovpn.png",
                           "share/icons/hicolor/256x256/apps/kelmovpn.png",
                           "share/metainfo/invalid.kelmo.KelmoVPN.metainfo.xml", "share/doc/kelmovpn/copyright",
                           "share/doc/kelmovpn/LICENSE-kelmo.txt", "share/doc/kelmovpn/LICENSE-robotoMono.txt",
                           "share/doc/kelmovpn/LICENSE-country-flag-icons.txt",
                           "share/doc/kelmovpn/LICENSE-circle-flags.txt"})
    EXPECT_TRUE(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;
  QFile entry(prefix + QStringLiteral("/share/applications/kelmovpn.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QByteArray text = entry.readAll();
  // The desktop entry must register the vless scheme and pass the link as %u.
  EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/vless;\n"));
  EXPECT_TRUE(text.contains("Exec=kelmovpn %u\n"));
}

TEST_F(InstalledCopy, TheCommandLineToolConnectsInProxyModeWithTheUsersOwnCores) {
  QProcess cli;
  startAsUser(cli, QStringLiteral("kelmovpn-cli"), {QStringLiteral("connect"), home + QStringLiteral("/key.json"), QStringLiteral("--proxy")});
  QByteArray out;
  // Output is appended on every poll because each read drains the buffer. The wait also ends when
  // the tool exits, so a failure shows what it printed.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    out += cli.readAllStandardOutput();
    return out.contains("state: connect\n") || cli.state() == QProcess::NotRunning;
  }, 30000)) << out.toStdString();
  ASSERT_TRUE(out.contains("state: connect\n")) << out.toStdString() << cli.readAllStandardError().toStdString();
  // Connecting in proxy mode must switch the user's proxy setting to manual.
  EXPECT_EQ(proxyMode(), QStringLiteral("'manual'"));
  // Its run-time files are the user's, in the user's state folder.
  for (const char *file : {"lib_win/xrayconfig.json", "lib_win/connection.lock", "proxy_state"})
    EXPECT_TRUE(QFileInfo::exists(state(file))) << file;
  // The generated config must have no group or other read bits.
  EXPECT_EQ(QFileInfo(state("lib_win/xrayconfig.json")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
  EXPECT_FALSE(processesFrom(cores).isEmpty()) << "Xray runs from the user's cores folder";

  ::kill(pid_t(cli.processId()), SIGTERM);
  // SIGTERM is the normal stop: the tool must exit with 0 and set the proxy mode back to 'none'.
  ASSERT_TRUE(cli.waitForFinished(20000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(proxyMode(), QStringLiteral("'none'"));
  // The cores get up to five seconds to exit after the tool.
  EXPECT_TRUE(QTest::qWaitFor([&] { return processesFrom(cores).isEmpty(); }, 5000));
  expectWritesOnlyUnderHome();
}

TEST_F(InstalledCopy, TheClientStartsKeepsItsFilesInTheUsersHomeAndQuits) {
  QProcess client;
  // The client's stderr goes straight to the test's own stderr for diagnosis; stdout is not read.
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  startAsUser(client, QStringLiteral("kelmovpn"), {});
  // Once its window is on screen it registers the cores' firewall rules: the path shows which it found,
  // the registry where the native library writes.
  const QString log = home + QStringLiteral("/Documents/kelmovpn.log");
  // The log line names the sing-box path, which must lie in the user's cores folder.
  const QByteArray found = (QStringLiteral("CURRENT DIRECTORY: ") + cores + QStringLiteral("/sing-box")).toUtf8();
  // The wait ends early if the client exits, and the assertion below then tells that apart from
  // success.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QFile file(log);
    return (file.open(QIODevice::ReadOnly) && file.readAll().contains(found)) || client.state() == QProcess::NotRunning;
  }, 60000));
  ASSERT_EQ(client.state(), QProcess::Running);
  // The rules file may appear a little after the log line, so it gets up to ten seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(state("lib_win/firewall_rules.tsv")); }, 10000));
  EXPECT_TRUE(QFileInfo::exists(state("lib_win/connection.lock")));

  ::kill(pid_t(client.processId()), SIGTERM);  // the "Quit" path
  ASSERT_TRUE(client.waitForFinished(20000));
  // A clean quit on SIGTERM must give exit code 0 and leave nothing behind outside the home.
  EXPECT_EQ(client.exitCode(), 0);
  expectWritesOnlyUnderHome();
}

}  // namespace

/*
 * Runs FirewallRules::handleFirewallRules with a Dll rooted at a temporary base folder. It then
 * checks the registry file the native library keeps, the texts handed to the show callback, and
 * the log written under a second temporary folder. SetUp resets the log and points it at that
 * folder, and TearDown undoes both, so each test sees only its own log lines. The cases cover
 * removing duplicates and re-adding each rule with the current core path, failures that are shown
 * without stopping the routine, and a base folder with no library.
 */
#include "engine/firewall_rules.h"

#include "base/log.h"
#include "base/platform.h"
#include "engine/dll.h"
#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The start's firewall routine against the real native library, whose rules live in a registry
// file in lib_win/ on this system.
namespace {

// The two rule names the routine manages; registry lines under any other name are left alone.
const QString kSingBoxRule = QStringLiteral("Kelmo VPN sing-box");
const QString kXrayRule = QStringLiteral("Kelmo VPN xray");

class FirewallRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && documents.isValid());
    Log::reset();
    Log::setDocumentsFolder(documents.path());
    Log::initFile();
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
  }

  QString registryPath() const { return base.filePath(QStringLiteral("lib_win/firewall_rules.tsv")); }
  static void writeRegistry(const QString &baseDirectory, const QByteArray &text) {
    QFile file(QDir(baseDirectory).filePath(QStringLiteral("lib_win/firewall_rules.tsv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QStringList registry() const {
    QFile file(registryPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QString core(const char *name) const {
    // A rule's expected path: the core's executable under lib_win/ in the base folder, with native
    // separators.
    return QDir::toNativeSeparators(base.filePath(QStringLiteral("lib_win/") + platform::executableFileName(QLatin1String(name))));
  }
  QStringList run() {
    QStringList shown;
    FirewallRules rules(dll, base.path(), [&](const QString &text) { shown << text; });
    rules.handleFirewallRules();
    return shown;
  }
  // Keeps the text after " Message: " on each CRLF-ended line and drops its last character.
  QStringList logMessages() const {
    QFile file(documents.filePath(QStringLiteral("kelmovpn.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      out << line.section(QStringLiteral(" Message: "), 1).chopped(1);
    return out;
  }

  QTemporaryDir base, documents;
  // Declared after base, so it is built once that folder exists, because members initialise in
  // declaration order.
  Dll dll{base.path()};
};

}  // namespace

TEST_F(FirewallRulesTest, EveryCopyIsRemovedAndEachRuleAddedOnceWithTheCoresPath) {
  installNativeLibrary(base.path());
  const QString old = QStringLiteral("/old/place/lib_win/core");
  // Two copies of each managed rule at an old path, with one foreign rule between them.
  writeRegistry(base.path(), (kSingBoxRule + '\t' + old + '\n' + kXrayRule + '\t' + old + '\n' + kSingBoxRule + '\t' + old + '\n' +
                 QStringLiteral("Someone else\t/usr/bin/other\n") + kXrayRule + '\t' + old + '\n')
                    .toUtf8());

  EXPECT_EQ(run(), QStringList());

  // The foreign rule keeps first place, and each managed rule comes back once with the current
  // path, sing-box before xray.
  EXPECT_EQ(registry(), (QStringList{QStringLiteral("Someone else\t/usr/bin/other"), kSingBoxRule + '\t' + core("sing-box"),
                                     kXrayRule + '\t' + core("xray")}));
  EXPECT_TRUE(core("xray").startsWith(QDir::toNativeSeparators(base.path())));
  // Each add logs the core's path under this label.
  EXPECT_EQ(logMessages(), (QStringList{QStringLiteral("CURRENT DIRECTORY: ") + core("sing-box"),
                                        QStringLiteral("CURRENT DIRECTORY: ") + core("xray")}));

  // The next start finds one copy of each and ends the same.
  EXPECT_EQ(run(), QStringList());
  EXPECT_EQ(registry().size(), 3);
}

TEST_F(FirewallRulesTest, FailuresAreShownAndStopNothing) {
  struct Case {
    const char *name;
    std::function<void(const QString &baseDirectory)> arrange;
    QStringList shown;
  };
  const QString unreadable = QStringLiteral("Error reading firewall rules: malformed line");
  const QString unwritable = QStringLiteral("Error writing firewall rules: Is a directory");
  const QList<Case> cases{
      // A delete that removes nothing (the registry cannot be written) leaves the check at "true":
      // the loop must end all the same; the adds fail the same way and are shown.
      {"delete removes nothing",
       [](const QString &dir) {
         writeRegistry(dir, (kSingBoxRule + QStringLiteral("\t/a\n") + kXrayRule + QStringLiteral("\t/b\n")).toUtf8());
         // A directory at the temporary write path makes every write fail with Is a directory, so
         // no delete or add can change the file.
         QDir(dir).mkpath(QStringLiteral("lib_win/firewall_rules.tsv.tmp"));
       },
       {unwritable, unwritable}},
      // A check that answers an error text ends its loop at once; the add answers it too.
      {"check answers an error",
       [](const QString &dir) { writeRegistry(dir, "no tab on this line\n"); },
       {unreadable, unreadable, unreadable, unreadable}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    installNativeLibrary(dir.path());
    c.arrange(dir.path());
    // A Dll per case on the case's own folder, so it loads the library installed there.
    Dll caseDll(dir.path());
    QStringList shown;
    FirewallRules rules(caseDll, dir.path(), [&](const QString &text) { shown << text; });
    rules.handleFirewallRules();
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(FirewallRulesTest, WithoutTheLibraryEveryCallIsAnErrorShown) {
  // No library was installed in base: there are two checks per core, and each failure is shown
  // with its own prefix.
  const QStringList shown = run();
  ASSERT_EQ(shown.size(), 4) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error rule check func: ")));
  EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Error rule check func: ")));
  EXPECT_TRUE(shown[2].startsWith(QStringLiteral("Error xray rule check func: ")));
  EXPECT_TRUE(shown[3].startsWith(QStringLiteral("Error xray rule check func: ")));
}

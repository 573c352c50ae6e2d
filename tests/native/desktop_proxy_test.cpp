#include "engine/dll.h"

#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// The desktop's proxy settings as the native library sets and clears them: GNOME's through gsettings
// and, in a KDE session, KDE's kioslaverc; what the user had before comes back exactly.
namespace {

QString run(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class DesktopProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid() && config.isValid() && state.isValid());
    installNativeLibrary(base.path());
    saved = {qgetenv("XDG_CURRENT_DESKTOP"), qgetenv("XDG_STATE_HOME")};
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    dll = std::make_unique<Dll>(base.path());
  }
  void TearDown() override {
    dll.reset();
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
    restoreVariable("XDG_CURRENT_DESKTOP", saved.first);
    restoreVariable("XDG_STATE_HOME", saved.second);
  }
  static void restoreVariable(const char *name, const QByteArray &value) {
    if (value.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, value);
  }

  QString setProxy(int port) {
    const DllResult<QString> answer = dll->setSystemProxy(port);
    return answer.ok() ? answer.value() : answer.error().text();
  }
  static QString gnome(const char *schema, const char *key) {
    return run(QStringLiteral("gsettings"), {QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)});
  }
  static void gnomeSet(const char *schema, const char *key, const char *value) {
    run(QStringLiteral("gsettings"),
        {QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), QString::fromLatin1(value)});
  }
  // The [Proxy Settings] group of kioslaverc as the file holds it.
  QString kioslaverc() const {
    QFile file(config.filePath(QStringLiteral("kioslaverc")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  void writeKioslaverc(const QByteArray &text) {
    QFile file(config.filePath(QStringLiteral("kioslaverc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir base, config, state;
  std::pair<QByteArray, QByteArray> saved;
  std::unique_ptr<Dll> dll;
};

TEST_F(DesktopProxyTest, GnomeGetsBackWhatTheUserHad) {
  // The user's own automatic proxy and a manual host they keep for later.
  gnomeSet("org.gnome.system.proxy", "mode", "'auto'");
  gnomeSet("org.gnome.system.proxy", "autoconfig-url", "'http://wpad.lan/proxy.pac'");
  gnomeSet("org.gnome.system.proxy.http", "host", "'proxy.lan'");
  gnomeSet("org.gnome.system.proxy.http", "port", "3128");
  for (const bool byCleanProxy : {false, true}) {
    SCOPED_TRACE(byCleanProxy ? "CleanProxy" : "null pointer");
    ASSERT_EQ(setProxy(13500), QStringLiteral("success"));
    EXPECT_EQ(gnome("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    EXPECT_EQ(gnome("org.gnome.system.proxy.http", "host"), QStringLiteral("'127.0.0.1'"));
    if (byCleanProxy)
      dll->cleanProxy();
    else
      dll->setSystemProxy(std::nullopt);
    EXPECT_EQ(gnome("org.gnome.system.proxy", "mode"), QStringLiteral("'auto'"));
    EXPECT_EQ(gnome("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("'http://wpad.lan/proxy.pac'"));
    EXPECT_EQ(gnome("org.gnome.system.proxy.http", "host"), QStringLiteral("'proxy.lan'"));
    EXPECT_EQ(gnome("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
    EXPECT_EQ(gnome("org.gnome.system.proxy.https", "host"), QStringLiteral("''"));
  }
}

TEST_F(DesktopProxyTest, KdeSessionSetsAndRestoresKioslaverc) {
  if (QStandardPaths::findExecutable(QStringLiteral("kwriteconfig5")).isEmpty() &&
      QStandardPaths::findExecutable(QStringLiteral("kwriteconfig6")).isEmpty())
    GTEST_SKIP() << "needs kwriteconfig (scripts/setup.sh installs it)";
  qputenv("XDG_CURRENT_DESKTOP", "KDE");
  const QByteArray own =
      "[Proxy Settings]\nProxy Config Script=http://wpad.lan/proxy.pac\nProxyType=2\nhttpsProxy=http://proxy.lan 3128\n";
  struct Case {
    const char *name;
    const char *userAfter;  // a value the user sets while connected, if any
    bool restored;
  };
  const Case cases[] = {
      {"untouched while connected", nullptr, true},
      {"the user chose another proxy meanwhile", "http://other.lan 8080", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeKioslaverc(own);
    ASSERT_EQ(setProxy(13600), QStringLiteral("success"));
    const QString set = kioslaverc();
    EXPECT_TRUE(set.contains(QStringLiteral("ProxyType=1\n"))) << set.toStdString();
    EXPECT_TRUE(set.contains(QStringLiteral("httpProxy=http://127.0.0.1 13600\n"))) << set.toStdString();
    EXPECT_TRUE(set.contains(QStringLiteral("httpsProxy=http://127.0.0.1 13600\n"))) << set.toStdString();
    // GNOME's settings are there too (the keyfile backend), so both are set.
    EXPECT_EQ(gnome("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    if (c.userAfter)
      run(QStringLiteral("kwriteconfig5"), {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                            QStringLiteral("Proxy Settings"), QStringLiteral("--key"),
                                            QStringLiteral("httpProxy"), QString::fromLatin1(c.userAfter)});
    dll->setSystemProxy(std::nullopt);
    const QString after = kioslaverc();
    if (c.restored) {
      EXPECT_TRUE(after.contains(QStringLiteral("ProxyType=2\n"))) << after.toStdString();
      EXPECT_TRUE(after.contains(QStringLiteral("httpsProxy=http://proxy.lan 3128\n"))) << after.toStdString();
      EXPECT_FALSE(after.contains(QStringLiteral("httpProxy="))) << "a key the user never had stays away";
    } else {
      EXPECT_TRUE(after.contains(QStringLiteral("ProxyType=1\n"))) << after.toStdString();
      EXPECT_TRUE(after.contains(QString::fromLatin1(c.userAfter))) << after.toStdString();
    }
    EXPECT_TRUE(after.contains(QStringLiteral("Proxy Config Script=http://wpad.lan/proxy.pac\n")));
    EXPECT_EQ(gnome("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
  }
}

TEST_F(DesktopProxyTest, WithoutAnyDesktopSettingsTheAnswerSaysSo) {
  // No GNOME schema, no KDE session: nothing can be set, and nothing claims it was.
  QTemporaryDir noSchemas;
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", noSchemas.path().toUtf8());
  EXPECT_EQ(setProxy(13700), QStringLiteral("Error: no desktop proxy settings to change"));
  restoreVariable("XDG_DATA_DIRS", dataDirs);
  EXPECT_FALSE(QFile::exists(state.filePath(QStringLiteral("kelmovpn/proxy_state"))));
}

}  // namespace

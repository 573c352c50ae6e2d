#include "engine/dll.h"

#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// What records a user's system proxy belongs to that user: two users' clients in one writable
// folder never delete or rewrite each other's record, and a disconnect clears what it set even when
// its record went missing.
namespace {

constexpr char kHelperBase[] = "KELMO_PROXY_USER_BASE";      // the shared program folder
constexpr char kHelperAction[] = "KELMO_PROXY_USER_ACTION";  // what the helper does there

// Runs only inside a helper process: another client start in the same folder, as some user.
TEST(ProxyUserHelper, Body) {
  const QString base = qEnvironmentVariable(kHelperBase);
  if (base.isEmpty()) GTEST_SKIP() << "runs only as the helper process";
  Dll dll(base);
  const QString action = qEnvironmentVariable(kHelperAction);
  // Every start clears what an earlier run of its user left.
  dll.cleanProxy();
  if (action == QLatin1String("connect and disconnect")) {
    const DllResult<QString> set = dll.setSystemProxy(13950);
    ASSERT_TRUE(set.ok() && set.value() == QStringLiteral("success")) << set.value().toStdString();
    dll.setSystemProxy(std::nullopt);
  }
}

// One user's desktop settings and state folder.
struct User {
  QTemporaryDir home;
  QString config() const { return home.filePath(QStringLiteral(".config")); }
  QString state() const { return home.filePath(QStringLiteral(".local/state")); }
  QString record() const { return home.filePath(QStringLiteral(".local/state/kelmovpn/proxy_state")); }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    env.insert(QStringLiteral("XDG_STATE_HOME"), state());
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    return env;
  }
  QString proxyMode() const {
    QProcess gsettings;
    gsettings.setProcessEnvironment(environment());
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"),
                                                  QStringLiteral("mode")});
    gsettings.waitForFinished(10000);
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
  }
};

class UserProxyRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid() && first.home.isValid() && second.home.isValid());
    installNativeLibrary(folder.path());
    saved = {qgetenv("HOME"), qgetenv("XDG_STATE_HOME")};
    become(first);
    dll = std::make_unique<Dll>(folder.path());
  }
  void TearDown() override {
    dll.reset();
    qunsetenv("GSETTINGS_BACKEND");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", saved.first);
    qputenv("XDG_STATE_HOME", saved.second);
  }
  // This process is the first user's client.
  static void become(const User &user) {
    const QProcessEnvironment env = user.environment();
    for (const QString &name : {QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"),
                                QStringLiteral("XDG_STATE_HOME"), QStringLiteral("GSETTINGS_BACKEND")})
      qputenv(name.toLatin1().constData(), env.value(name).toUtf8());
  }
  // A client of `user` starts in the shared folder (and does `action` there).
  void startClient(const User &user, const QString &action = {}) {
    QProcess helper;
    QProcessEnvironment env = user.environment();
    env.insert(QString::fromLatin1(kHelperBase), folder.path());
    env.insert(QString::fromLatin1(kHelperAction), action);
    helper.setProcessEnvironment(env);
    helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProxyUserHelper.Body")});
    ASSERT_TRUE(helper.waitForFinished(30000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAll().toStdString();
  }

  QTemporaryDir folder;
  User first, second;
  std::pair<QByteArray, QByteArray> saved;
  std::unique_ptr<Dll> dll;
};

TEST_F(UserProxyRecord, AnotherUsersClientInTheSameFolderLeavesTheFirstUsersProxyToIt) {
  struct Case {
    const char *secondDoes;
    const char *firstEndsBy;
  };
  const Case cases[] = {
      {"", "disconnect"},
      {"", "quit and restart"},
      {"connect and disconnect", "disconnect"},
      {"connect and disconnect", "quit and restart"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("second user: start, ") + c.secondDoes + "; first user: " + c.firstEndsBy);
    const DllResult<QString> set = dll->setSystemProxy(13900);
    ASSERT_TRUE(set.ok() && set.value() == QStringLiteral("success"));
    ASSERT_EQ(first.proxyMode(), QStringLiteral("'manual'"));
    const QByteArray record = [&] {
      QFile file(first.record());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(record.isEmpty());

    startClient(second, QString::fromLatin1(c.secondDoes));
    EXPECT_EQ(first.proxyMode(), QStringLiteral("'manual'")) << "the other user's client switches nothing off";
    QFile file(first.record());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the first user's record is still there";
    EXPECT_EQ(file.readAll(), record);
    EXPECT_EQ(second.proxyMode(), QStringLiteral("'none'"));

    if (QLatin1String(c.firstEndsBy) == QLatin1String("disconnect")) {
      dll->setSystemProxy(std::nullopt);
    } else {
      dll = std::make_unique<Dll>(folder.path());  // nothing set in memory: only what is on disk
      startClient(first);
    }
    EXPECT_EQ(first.proxyMode(), QStringLiteral("'none'"));
    EXPECT_FALSE(QFile::exists(first.record()));
  }
}

TEST_F(UserProxyRecord, ADisconnectClearsWhatItSetEvenWhenItsRecordWentMissing) {
  const DllResult<QString> set = dll->setSystemProxy(13910);
  ASSERT_TRUE(set.ok() && set.value() == QStringLiteral("success"));
  ASSERT_TRUE(QFile::remove(first.record()));
  dll->setSystemProxy(std::nullopt);
  EXPECT_EQ(first.proxyMode(), QStringLiteral("'none'"));
}

}  // namespace

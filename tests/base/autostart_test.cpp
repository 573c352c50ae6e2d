#include "base/autostart.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The start-at-log-in entry the settings row writes and removes.
namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  }
  void TearDown() override {
    if (saved.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", saved);
  }
  QString entry() const { return config.filePath(QStringLiteral("autostart/kelmovpn.desktop")); }
  QByteArray entryText() const {
    QFile file(entry());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir config;
  QByteArray saved;
};

TEST_F(AutostartTest, WritesAnEntryThatStartsTheProgramWithTheOptionAndRemovesIt) {
  struct Case {
    const char *program;
    const char *exec;  // the Exec line as the desktop entry format spells it
  };
  const Case cases[] = {
      {"/usr/bin/kelmovpn", "Exec=\"/usr/bin/kelmovpn\" --autostart\n"},
      {"/home/a b/100% \"x\"/$kelmo`vpn`\\kelmovpn",
       "Exec=\"/home/a b/100%% \\\\\"x\\\\\"/\\\\$kelmo\\\\`vpn\\\\`\\\\\\\\kelmovpn\" --autostart\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_FALSE(autostart::isEnabled());
    EXPECT_EQ(autostart::setEnabled(true, QString::fromUtf8(c.program)), QString());
    EXPECT_TRUE(autostart::isEnabled());
    const QByteArray text = entryText();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(c.exec)) << text.toStdString();
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
      EXPECT_EQ(QProcess::execute(QStringLiteral("desktop-file-validate"), {entry()}), 0);
    }
    EXPECT_EQ(autostart::setEnabled(false, QString::fromUtf8(c.program)), QString());
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(autostart::isEnabled());
  }
  EXPECT_EQ(autostart::setEnabled(false, QString()), QString()) << "removing a missing entry is fine";
}

TEST_F(AutostartTest, AnEntryOfAnOlderVersionIsNotThisOne) {
  QDir().mkpath(config.filePath(QStringLiteral("autostart")));
  QFile file(entry());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Desktop Entry]\nType=Application\nName=Kelmo VPN\nExec=/opt/kelmovpn/kelmovpn\n");
  file.close();
  EXPECT_FALSE(autostart::isEnabled());
}

}  // namespace

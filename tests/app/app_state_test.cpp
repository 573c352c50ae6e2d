#include "app/app_state.h"

#include "app/preferences.h"
#include "app/settings.h"
#include "engine/dll.h"
#include "support/native_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base.isValid() && data.isValid()); }

  std::unique_ptr<AppState> make() { return std::make_unique<AppState>(settings, preferences, dll); }
  // Delivers what the holder has posted to itself.
  static void settle() { QCoreApplication::sendPostedEvents(); }

  QTemporaryDir base, data;
  Settings settings = Settings::builtIn();
  Preferences preferences{data.path()};
  Dll dll{base.path()};  // no native library here: its calls fail, and that must not matter
};

TEST_F(AppStateTest, FirstRunStartsInRussianWithoutNotice) {
  auto state = make();
  QSignalSpy changed(state.get(), &AppState::changed);
  settle();

  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(state->localeCustom().currentLocale(), state->localeCustom().locales().at(0));
  EXPECT_EQ(state->localeCustom().text(u"tabAbout"_s), u"о нас"_s);
  EXPECT_TRUE(state->snis().isEmpty());
  EXPECT_EQ(state->currentTab(), 0);
  EXPECT_FALSE(preferences.readLocale().has_value());  // nothing is stored until the user chooses
}

TEST_F(AppStateTest, StoredLanguageNameIsAppliedAndNotifiedOnce) {
  const struct {
    QString stored;
    QString tabAbout;
  } cases[] = {
      {u"English"_s, u"about"_s},
      {u"Русский"_s, u"о нас"_s},
      {QString(), u"о нас"_s},
      {u"english"_s, u"о нас"_s},
      {u"Deutsch"_s, u"о нас"_s},
  };
  for (const auto &c : cases) {
    preferences.writeLocale(c.stored);
    auto state = make();
    // Applied before anything is drawn...
    EXPECT_EQ(state->localeCustom().text(u"tabAbout"_s), c.tabAbout) << c.stored.toStdString();
    // ...and announced once the listeners are connected.
    QSignalSpy changed(state.get(), &AppState::changed);
    settle();
    EXPECT_EQ(changed.count(), 1) << c.stored.toStdString();
  }
}

TEST_F(AppStateTest, ChangeLocaleStoresTheNameAndNotifiesEvenWhenUnchanged) {
  auto state = make();
  settle();
  QSignalSpy changed(state.get(), &AppState::changed);
  const QList<LocaleTable> locales = state->localeCustom().locales();

  state->changeLocale(locales.at(0));  // already current
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(preferences.readLocale(), u"Русский"_s);

  state->changeLocale(locales.at(1));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(preferences.readLocale(), u"English"_s);
  EXPECT_EQ(state->localeCustom().text(u"connect"_s), u"connect"_s);

  // The next start comes up in the chosen language.
  Preferences reopened(data.path());
  auto next = std::make_unique<AppState>(settings, reopened, dll);
  EXPECT_EQ(next->localeCustom().text(u"connect"_s), u"connect"_s);
}

TEST_F(AppStateTest, ChangeTabMovesToExistingTabsOnly) {
  auto state = make();
  settle();
  QSignalSpy changed(state.get(), &AppState::changed);

  state->changeTab(1);
  EXPECT_EQ(state->currentTab(), 1);
  state->changeTab(1);  // no comparison first: it notifies again
  EXPECT_EQ(changed.count(), 2);
  state->changeTab(0);
  EXPECT_EQ(state->currentTab(), 0);
  EXPECT_EQ(changed.count(), 3);

  for (int index : {-1, AppState::kTabCount}) state->changeTab(index);
  EXPECT_EQ(state->currentTab(), 0);
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(AppStateTest, CreationClearsTheAutostartEntryAndTheLeftoverProxyThroughTheLibrary) {
  installNativeLibrary(base.path());
  // The desktop's settings and the autostart folder of the test's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("GSETTINGS_BACKEND", "keyfile");
  const auto gsettings = [](const QStringList &args) {
    QProcess process;
    process.start(u"gsettings"_s, args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  };

  // An autostart entry of an older version, and a proxy set by a run that never disconnected.
  ASSERT_TRUE(QDir(config.path()).mkpath(u"autostart"_s));
  QFile autostart(config.filePath(u"autostart/kelmovpn.desktop"_s));
  ASSERT_TRUE(autostart.open(QIODevice::WriteOnly));
  autostart.write("[Desktop Entry]\nExec=kelmovpn\n");
  autostart.close();
  {
    Dll earlierRun(base.path());
    ASSERT_EQ(earlierRun.setSystemProxy(13900), u"success"_s);
  }
  ASSERT_EQ(gsettings({u"get"_s, u"org.gnome.system.proxy"_s, u"mode"_s}), u"'manual'"_s);

  auto state = make();

  EXPECT_FALSE(autostart.exists());
  EXPECT_EQ(gsettings({u"get"_s, u"org.gnome.system.proxy"_s, u"mode"_s}), u"'none'"_s);
  qunsetenv("GSETTINGS_BACKEND");
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace

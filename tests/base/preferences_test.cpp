#include "base/preferences.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

namespace {

// Whoever is not the file's owner. Windows has no such mode bits: there the store's folder is the
// user's alone by its access list (platform::makePrivate).
#ifdef Q_OS_WIN
constexpr QFileDevice::Permissions kOthers;
#else
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
#endif

class PreferencesTest : public ::testing::Test {
 protected:
  void writeFile(const QByteArray &bytes) {
    QDir().mkpath(dir.path());
    QFile file(dir.filePath(QString::fromLatin1(Preferences::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray readFile() {
    QFile file(dir.filePath(QString::fromLatin1(Preferences::kFileName)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
};

TEST_F(PreferencesTest, EmptyStoreGivesTheDefaults) {
  Preferences prefs(dir.path());
  EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
  EXPECT_EQ(prefs.readVlessSortType(), VlessSortType::byPing);
  EXPECT_FALSE(prefs.readIsReceiveBetaVersion());
  EXPECT_FALSE(prefs.readLocale());
  EXPECT_EQ(prefs.readSnis(), QStringList{});
  // Reads never write.
  EXPECT_FALSE(QFile::exists(prefs.filePath()));
}

TEST_F(PreferencesTest, OnlyExactTextsAreRecognised) {
  struct Case {
    const char *key;
    const char *stored;
    bool recognised;
  };
  const Case cases[] = {
      {Preferences::kConnectMode, "proxy", true},      {Preferences::kConnectMode, "Proxy", false},
      {Preferences::kConnectMode, "PROXY", false},     {Preferences::kConnectMode, " proxy", false},
      {Preferences::kVlessSortType, "byAlphabet", true}, {Preferences::kVlessSortType, "byalphabet", false},
      {Preferences::kIsReceiveBetaVersion, "true", true}, {Preferences::kIsReceiveBetaVersion, "TRUE", false},
      {Preferences::kIsReceiveBetaVersion, "1", false},
  };
  for (const Case &c : cases) {
    Preferences prefs(dir.path());
    prefs.setString(c.key, QString::fromLatin1(c.stored));
    Preferences reopened(dir.path());
    const bool recognised = reopened.readConnectMode() == ConnectMode::proxy ||
                            reopened.readVlessSortType() == VlessSortType::byAlphabet ||
                            reopened.readIsReceiveBetaVersion();
    EXPECT_EQ(recognised, c.recognised) << c.key << "=" << c.stored;
    reopened.remove(c.key);
  }
}

TEST_F(PreferencesTest, WritesUseTheDocumentedKeysAndTexts) {
  {
    Preferences prefs(dir.path());
    prefs.writeConnectMode(ConnectMode::proxy);
    prefs.writeVlessSortType(VlessSortType::byAlphabet);
    prefs.writeIsReceiveBetaVersion(true);
    prefs.writeLocale(QStringLiteral("Русский"));
    prefs.writeLastTag(QString());
    prefs.writeSnis({QStringLiteral("a.example"), QStringLiteral("b.example")});
  }
  Preferences prefs(dir.path());
  EXPECT_EQ(prefs.getString("Connecting-mode"), QStringLiteral("proxy"));
  EXPECT_EQ(prefs.getString("Vless-sorting-type"), QStringLiteral("byAlphabet"));
  EXPECT_EQ(prefs.getString("isReceiveBetaVersion"), QStringLiteral("true"));
  EXPECT_EQ(prefs.getString("kelmo-locale"), QStringLiteral("Русский"));
  EXPECT_EQ(prefs.getString("lastTag"), QString());  // the automatic choice is the empty text
  EXPECT_EQ(prefs.getString("snis"), QStringLiteral(R"(["a.example","b.example"])"));
  EXPECT_EQ(prefs.readSnis(), (QStringList{QStringLiteral("a.example"), QStringLiteral("b.example")}));
}

TEST_F(PreferencesTest, MalformedSniListIsAnError) {
  for (const char *stored : {"{}", "[1]", "not json", "[\"a\", null]"}) {
    Preferences prefs(dir.path());
    prefs.setString(Preferences::kSnis, QString::fromLatin1(stored));
    QString error;
    EXPECT_FALSE(prefs.readSnis(&error)) << stored;
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST_F(PreferencesTest, BrokenFileIsSetAsideAndTheStoreStartsAfresh) {
  const QByteArray broken = R"({"vpn-keys-new":"[{\"id\":\"k1\"}]", "Connecting-mode": "proxy")";  // cut short
  writeFile(broken);
  // As an older version or another program may have left it: readable by everyone.
  QFile::setPermissions(dir.filePath(QString::fromLatin1(Preferences::kFileName)),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  Preferences prefs(dir.path());
  EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
  EXPECT_FALSE(prefs.getString(Preferences::kVpnKeysNew));
  const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("shared_preferences.json.unreadable-*")});
  ASSERT_EQ(aside.size(), 1);
  QFile kept(dir.filePath(aside.first()));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), broken);  // the user's keys can still be recovered
  EXPECT_EQ(kept.permissions() & kOthers, QFileDevice::Permissions());  // and nobody else can read them
  // The fresh store works and keeps what is written next.
  prefs.writeConnectMode(ConnectMode::proxy);
  EXPECT_EQ(Preferences(dir.path()).readConnectMode(), ConnectMode::proxy);
}

TEST_F(PreferencesTest, AStoreThatCannotBeOpenedStaysClosedForTheWholeRun) {
  LogCapture log;
  // A folder in place of the file: it cannot be read, whoever runs the test.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::fromLatin1(Preferences::kFileName))));
  Preferences prefs(dir.path());
  testing::internal::CaptureStdout();
  QString error;
  EXPECT_FALSE(prefs.getInstance(&error));
  EXPECT_FALSE(error.isEmpty());

  // Once the file can be read, this run still neither reads nor writes it.
  ASSERT_TRUE(QDir(prefs.filePath()).removeRecursively());
  const QByteArray users = R"({"Connecting-mode":"proxy","kelmo-locale":"English"})";
  writeFile(users);
  EXPECT_FALSE(prefs.getInstance());
  EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
  EXPECT_FALSE(prefs.setString(Preferences::kVpnKeysNew, QStringLiteral("[]")));
  EXPECT_FALSE(prefs.remove(Preferences::kLocale));
  prefs.writeLocale(QStringLiteral("Русский"));
  const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
  EXPECT_EQ(readFile(), users);

  const QString line = QStringLiteral("Preferences: cannot open the settings file \"%1\" (%2); settings and keys are "
                                      "not saved until the next start, so the file stays as it is")
                           .arg(QDir::toNativeSeparators(prefs.filePath()), error);
  EXPECT_EQ(log.messages(), QStringList{line});
  EXPECT_EQ(console, line + QStringLiteral(".\n"));
}

// A named pipe in the file's place would hold the start until something wrote to it: it is left
// alone like a file that cannot be read.
TEST_F(PreferencesTest, ANamedPipeInPlaceOfTheFileIsNotOpened) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Windows has no named pipes in the file system";
#else
  LogCapture log;
  Preferences prefs(dir.path());
  const QByteArray path = QFile::encodeName(prefs.filePath());
  ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
  testing::internal::CaptureStdout();
  QString error;
  std::future<bool> opened = std::async(std::launch::async, [&] { return prefs.getInstance(&error); });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release the reader, so the test ends, and fail.
    const int writer = ::open(path.constData(), O_WRONLY);
    if (writer >= 0) ::close(writer);
    opened.wait();
    testing::internal::GetCapturedStdout();
    FAIL() << "the store waited on the named pipe";
  }
  EXPECT_FALSE(opened.get());
  EXPECT_EQ(error, QStringLiteral("not a regular file"));
  EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
  EXPECT_FALSE(prefs.setString(Preferences::kLocale, QStringLiteral("English")));
  const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
  // The pipe is still there, untouched.
  EXPECT_TRUE(QFileInfo(prefs.filePath()).exists() && !QFileInfo(prefs.filePath()).isFile());
  ASSERT_EQ(log.messages().size(), 1);
  EXPECT_TRUE(log.messages().first().contains(QStringLiteral("(not a regular file)"))) << log.messages().first().toStdString();
  EXPECT_EQ(console.count(QLatin1Char('\n')), 1);
#endif
}

TEST_F(PreferencesTest, NonTextValuesReadAsAbsent) {
  writeFile(R"({"Connecting-mode": 5, "kelmo-locale": ["English"], "snis": null})");
  Preferences prefs(dir.path());
  EXPECT_EQ(prefs.readConnectMode(), ConnectMode::vpn);
  EXPECT_FALSE(prefs.readLocale());
  EXPECT_EQ(prefs.readSnis(), QStringList{});
}

TEST_F(PreferencesTest, FileIsReplacedWholeAndReadableByItsOwnerOnly) {
  Preferences prefs(dir.path());
  prefs.setString(Preferences::kVpnKeysNew, QStringLiteral("[]"));
  prefs.setString(Preferences::kLocale, QStringLiteral("English"));
  EXPECT_EQ(readFile(), R"({"vpn-keys-new":"[]","kelmo-locale":"English"})");
  const QFileDevice::Permissions permissions = QFileInfo(prefs.filePath()).permissions();
  EXPECT_EQ(permissions & kOthers, QFileDevice::Permissions());
  EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  // No temporary files are left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(Preferences::kFileName)});
  prefs.remove(Preferences::kVpnKeysNew);
  EXPECT_EQ(readFile(), R"({"kelmo-locale":"English"})");
}

TEST_F(PreferencesTest, DeleteFileRemovesTheStoreAndIgnoresAMissingFile) {
  Preferences prefs(dir.path());
  prefs.writeLocale(QStringLiteral("English"));
  prefs.deleteFile();
  EXPECT_FALSE(QFile::exists(prefs.filePath()));
  prefs.deleteFile();
}

// A large text (a key list of many entries) is kept in the file, not in memory, once it was handed
// over or written: writes copy it from the file, byte for byte, and reads read it from there.
TEST_F(PreferencesTest, ALargeTextIsKeptInTheFileAndCopiedFromIt) {
  std::string large = "[\"Ключ\\\\\",\"";
  while (large.size() < size_t(Preferences::kInFileOnly) * 2) large += "vless://x@h.example:443#\\u00e9 \t ";
  large += "\"]";
  {
    Preferences writer(dir.path());
    writer.setUtf8(Preferences::kVpnKeysNew, large);
    writer.writeLocale(QStringLiteral("English"));
  }
  const QByteArray written = readFile();
  {
    // Handed over as the file holds it, once; read from the file afterwards.
    Preferences raw(dir.path());
    const std::optional<Preferences::RawText> taken = raw.takeRaw(Preferences::kVpnKeysNew);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->text(), large);
    EXPECT_EQ(taken->body(), QByteArrayView(written).sliced(qsizetype(std::strlen("{\"vpn-keys-new\":\"")), taken->size));
    EXPECT_FALSE(raw.takeRaw(Preferences::kVpnKeysNew));
    EXPECT_EQ(raw.getUtf8(Preferences::kVpnKeysNew), large);
    EXPECT_FALSE(raw.takeRaw(Preferences::kLocale));  // small texts are read as usual
  }
  Preferences prefs(dir.path());
  EXPECT_EQ(prefs.takeUtf8(Preferences::kVpnKeysNew), large);
  EXPECT_EQ(prefs.getUtf8(Preferences::kVpnKeysNew), large);
  prefs.writeConnectMode(ConnectMode::proxy);
  const QByteArray after = readFile();
  EXPECT_EQ(after, written.chopped(1) + R"(,"Connecting-mode":"proxy"})");
  EXPECT_EQ(prefs.getUtf8(Preferences::kVpnKeysNew), large);
  // Given in its written form, as a worker makes it, it is stored as the text it stands for.
  std::string other = large;
  other.replace(2, 4, "Иной");
  EXPECT_TRUE(prefs.setWritten(Preferences::kVpnKeysNew, Preferences::written(other)));
  EXPECT_EQ(prefs.getUtf8(Preferences::kVpnKeysNew), other);
  EXPECT_EQ(Preferences(dir.path()).getUtf8(Preferences::kVpnKeysNew), other);
  prefs.writeLocale(QStringLiteral("Русский"));
  EXPECT_EQ(Preferences(dir.path()).getUtf8(Preferences::kVpnKeysNew), other);
  EXPECT_TRUE(prefs.setWritten(Preferences::kSnis, Preferences::written("[\"a\"]")));
  EXPECT_EQ(prefs.readSnis(), QStringList{QStringLiteral("a")});

  // Another program replaced the file meanwhile: the text cannot be copied from it any more, and the
  // file stays as that program left it rather than lose it.
  const QByteArray theirs = R"({"kelmo-locale":"English"})";
  writeFile(theirs);
  prefs.writeConnectMode(ConnectMode::vpn);
  EXPECT_EQ(readFile(), theirs);
  EXPECT_FALSE(prefs.getUtf8(Preferences::kVpnKeysNew));

  // Deleted with the file; the store works on.
  prefs.deleteFile();
  EXPECT_FALSE(prefs.getUtf8(Preferences::kVpnKeysNew));
  prefs.writeConnectMode(ConnectMode::proxy);
  EXPECT_EQ(readFile(), R"({"kelmo-locale":"Русский","Connecting-mode":"proxy","snis":"[\"a\"]"})");
}

}  // namespace

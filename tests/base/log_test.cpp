#include "base/log.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::reset();
    Log::setDocumentsFolder(dir.path());
  }
  void TearDown() override {
    Log::reset();
    Log::setDocumentsFolder({});
  }
  QString path() const { return dir.filePath(QStringLiteral("kelmovpn.log")); }
  QByteArray contents() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
};

TEST_F(LogTest, LineFormat) {
  const qint64 ms = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)).toMSecsSinceEpoch();
  struct Case {
    qint64 micros;
    const char *message;
    const char *line;
  };
  const Case cases[] = {
      {ms * 1000, "Started", "Date: 2024-03-05 14:07:09.123 Message: Started.\r\n"},
      {ms * 1000 + 456, "Started", "Date: 2024-03-05 14:07:09.123456 Message: Started.\r\n"},
      {ms * 1000 + 7, "x", "Date: 2024-03-05 14:07:09.123007 Message: x.\r\n"},
      {ms * 1000, "Already ends.", "Date: 2024-03-05 14:07:09.123 Message: Already ends..\r\n"},
      {ms * 1000, "", "Date: 2024-03-05 14:07:09.123 Message: .\r\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Log::formatLine(QString::fromUtf8(c.message), c.micros), c.line);
  EXPECT_EQ(Log::formatLine(QStringLiteral("Привет"), ms * 1000),
            QByteArray("Date: 2024-03-05 14:07:09.123 Message: ") + QStringLiteral("Привет").toUtf8() + ".\r\n");
}

// A message that carries control characters from outside (a server's name, a core's output) stays
// one line of text: they are written as escapes, a tab and the text around them as they are.
TEST_F(LogTest, ControlCharactersAreWrittenEscaped) {
  const struct {
    QString message;
    QByteArray written;
  } cases[] = {
      {QStringLiteral("title=\"Ger") + QChar(0) + QStringLiteral("many\""), R"(title="Ger\u0000many")"},
      {QStringLiteral("first\nsecond\r\nthird"), R"(first\nsecond\r\nthird)"},
      {QStringLiteral("\x1b[31mred\x7f") + QChar(0x85) + QChar(0x9f), R"(\u001b[31mred\u007f\u0085\u009f)"},
      {QStringLiteral("a\tb \\u0000 Привет"), QStringLiteral("a\tb \\u0000 Привет").toUtf8()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.written.toStdString());
    EXPECT_EQ(Log::formatLine(c.message, 0).split(' ').mid(3).join(' '), "Message: " + c.written + ".\r\n");
  }
  // In the file too, line by line, for one line or a burst.
  Log::log(cases[0].message);
  Log::logAll({cases[1].message, cases[2].message});
  const QByteArray file = contents();
  EXPECT_EQ(file.count("\r\n"), 3);
  for (const char c : file) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) EXPECT_TRUE(c == '\r' || c == '\n') << int(u);
    EXPECT_NE(u, 0x7F);
  }
}

TEST_F(LogTest, LogBeforeInitCreatesTheFileAndAppendsInOrder) {
  ASSERT_FALSE(Log::logFile());
  Log::log(QStringLiteral("first"));
  EXPECT_EQ(Log::logFile(), path());
  Log::log(QStringLiteral("second."));
  const QList<QByteArray> lines = contents().split('\n');
  ASSERT_EQ(lines.size(), 3);  // two lines and what follows the last line break
  static const QRegularExpression format(
      QStringLiteral(R"(^Date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})? Message: (.*)\r$)"));
  const auto first = format.match(QString::fromUtf8(lines[0]));
  const auto second = format.match(QString::fromUtf8(lines[1]));
  ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
  ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
  EXPECT_EQ(first.captured(2), QStringLiteral("first."));
  EXPECT_EQ(second.captured(2), QStringLiteral("second.."));
  EXPECT_TRUE(lines[2].isEmpty());
}

TEST_F(LogTest, BurstIsWrittenInOrderWithOneTimeStamp) {
  Log::log(QStringLiteral("before"));
  Log::logAll({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("три")});
  Log::logAll({});
  const QList<QByteArray> lines = contents().split('\n');
  ASSERT_EQ(lines.size(), 5);
  static const QRegularExpression format(QStringLiteral(R"(^Date: ([-\d :.]+) Message: (.*)\.\r$)"));
  QStringList messages;
  QStringList stamps;
  for (int i = 0; i < 4; ++i) {
    const auto match = format.match(QString::fromUtf8(lines[i]));
    ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
    stamps.append(match.captured(1));
    messages.append(match.captured(2));
  }
  EXPECT_EQ(messages, (QStringList{"before", "one", "two", "три"}));
  EXPECT_EQ(stamps[1], stamps[2]);
  EXPECT_EQ(stamps[2], stamps[3]);
}

TEST_F(LogTest, SizeLimitAtInit) {
  struct Case {
    qint64 size;
    bool replaced;
  };
  for (const Case c : {Case{Log::kMaxSize + 1, true}, Case{Log::kMaxSize, false}}) {
    {
      QFile file(path());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_TRUE(file.resize(c.size));
    }
    Log::reset();
    Log::initFile();
    EXPECT_EQ(QFileInfo(path()).size(), c.replaced ? 0 : c.size) << c.size;
    EXPECT_TRUE(QFile::exists(path()));
  }
}

TEST_F(LogTest, MissingDocumentsFolderIsCreated) {
  Log::setDocumentsFolder(dir.filePath(QStringLiteral("Documents")));
  Log::log(QStringLiteral("kept"));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Documents/kelmovpn.log"))));
}

TEST_F(LogTest, UnusableFolderNeverThrows) {
  QFile blocker(dir.filePath(QStringLiteral("blocker")));  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Log::setDocumentsFolder(blocker.fileName());
  Log::initFile();
  Log::log(QStringLiteral("dropped"));
  EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);
}

}  // namespace

#include "base/log_tail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString write(const QTemporaryDir &dir, const QByteArray &bytes) {
  const QString path = dir.filePath(QStringLiteral("some.log"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  return path;
}

// Lines "line 1" … "line n", each ended by `end`.
QByteArray numbered(int n, const QByteArray &end) {
  QByteArray bytes;
  for (int i = 1; i <= n; ++i) bytes += "line " + QByteArray::number(i) + end;
  return bytes;
}

QStringList numberedLines(int from, int to) {
  QStringList lines;
  for (int i = from; i <= to; ++i) lines << QStringLiteral("line %1").arg(i);
  return lines;
}

}  // namespace

TEST(LogTailTest, TheLastLinesAsTheyStand) {
  struct Case {
    const char *name;
    QByteArray bytes;
    int maxLines;
    QStringList lines;
    bool cut;
  };
  // 20,000 lines cross many read chunks; a long line crosses the chunk boundary.
  const QByteArray longLine(100 * 1024, 'x');
  const QList<Case> cases{
      {"empty", {}, 500, {}, false},
      {"fewer than asked", numbered(3, "\r\n"), 500, numberedLines(1, 3), false},
      {"exactly as many", numbered(500, "\r\n"), 500, numberedLines(1, 500), false},
      {"one more", numbered(501, "\n"), 500, numberedLines(2, 501), true},
      {"many, over several chunks", numbered(20000, "\r\n"), 500, numberedLines(19501, 20000), true},
      {"no last line end", numbered(4, "\n") + "line 5", 3, numberedLines(3, 5), true},
      {"a long line", "first\n" + longLine + "\nlast\n", 2, {QString::fromLatin1(longLine), QStringLiteral("last")}, true},
      {"blank lines kept", "a\n\nb\n", 500, {QStringLiteral("a"), QString(), QStringLiteral("b")}, false},
      {"UTF-8, a broken byte replaced", "привет\n\xff ok\n", 500, {QStringLiteral("привет"), QStringLiteral("\uFFFD ok")}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const LogTail tail = LogTail::read(write(dir, c.bytes), c.maxLines);
    EXPECT_EQ(tail.status, LogTail::Status::ok);
    EXPECT_EQ(tail.lines, c.lines);
    EXPECT_EQ(tail.cut, c.cut);
  }
}

TEST(LogTailTest, AMissingOrUnreadableLogSaysSo) {
  QTemporaryDir dir;
  const LogTail missing = LogTail::read(dir.filePath(QStringLiteral("none.log")), 500);
  EXPECT_EQ(missing.status, LogTail::Status::missing);
  EXPECT_TRUE(missing.lines.isEmpty());

  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.log")));
  const LogTail folder = LogTail::read(dir.filePath(QStringLiteral("folder.log")), 500);
  EXPECT_EQ(folder.status, LogTail::Status::unreadable);
  EXPECT_FALSE(folder.error.isEmpty());

  const QString locked = write(dir, "secret\n");
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
  QFile probe(locked);
  if (!probe.open(QIODevice::ReadOnly)) {  // root reads everything
    const LogTail unreadable = LogTail::read(locked, 500);
    EXPECT_EQ(unreadable.status, LogTail::Status::unreadable);
    EXPECT_TRUE(unreadable.lines.isEmpty());
  }
}

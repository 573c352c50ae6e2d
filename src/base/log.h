#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's log file: "kelmovpn.log" in the user's documents folder, one line per event:
//   "Date: 2024-03-05 14:07:09.123 Message: <text>." CR LF   (UTF-8)
// The microsecond digits follow the milliseconds only when they are not zero. Control characters
// of a message are written as escapes (\n, \r, \u001b; a tab stays), so each event is one line. A file larger than
// 10 MiB at initFile() is started afresh. Neither operation ever throws; failures of the log itself
// go to the console.
class Log {
 public:
  static constexpr qint64 kMaxSize = 10 * 1024 * 1024;

  static void initFile();
  static void log(const QString &message);
  // Several lines of one operation at once, in order and with one time stamp: a burst of thousands
  // costs one write instead of one each.
  static void logAll(const QStringList &messages);

  // The file in use, if initFile() has run.
  static std::optional<QString> logFile();
  // The documents folder the log goes to; empty restores the platform's. For tests.
  static void setDocumentsFolder(const QString &folder);
  // Forgets the file in use, as at program start. For tests.
  static void reset();

  // One line as it is written, for a given time (microseconds since the epoch, local time zone).
  static QByteArray formatLine(const QString &message, qint64 microsSinceEpoch);
};

#pragma once

#include <QString>
#include <QStringList>

// The end of a log file as a reader wants it: its last lines, or why there are none. Pure work over
// plain values, safe on a worker thread.
struct LogTail {
  enum class Status { ok, missing, unreadable };

  QString path;
  Status status = Status::missing;
  QString error;      // unreadable: what the file system said
  QStringList lines;  // the last lines, oldest first, without their line ends
  bool cut = false;   // the file holds more lines before these

  // Reads the last `maxLines` lines of `path` from its end, so a long log costs what is shown. A
  // single line longer than the read limit is cut to its end.
  static LogTail read(const QString &path, int maxLines);
};

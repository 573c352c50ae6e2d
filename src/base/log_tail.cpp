#include "base/log_tail.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 kChunk = 64 * 1024;
// However long the lines, no more than this is read: the page shows text, not a dump.
constexpr qint64 kReadLimit = 8 * 1024 * 1024;
}  // namespace

LogTail LogTail::read(const QString &path, int maxLines) {
  LogTail tail;
  tail.path = path;
  const QFileInfo info(path);
  if (!info.exists()) return tail;
  QFile file(path);
  if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
    tail.status = Status::unreadable;
    tail.error = info.isDir() ? QStringLiteral("a folder") : file.errorString();
    return tail;
  }
  const qint64 size = file.size();
  qint64 start = size;
  QByteArray bytes;
  // Back from the end, a chunk at a time, until one more line end than wanted lies in what was read
  // (the file's last line end does not start a line).
  while (start > 0 && size - start < kReadLimit) {
    const qint64 step = qMin(kChunk, start);
    start -= step;
    if (!file.seek(start)) break;
    const QByteArray chunk = file.read(step);
    if (chunk.size() != step) {
      tail.status = Status::unreadable;
      tail.error = file.errorString();
      return tail;
    }
    bytes.prepend(chunk);
    if (bytes.count('\n') > maxLines) break;
  }
  tail.status = Status::ok;
  if (bytes.endsWith('\n')) bytes.chop(1);
  if (bytes.isEmpty()) {
    tail.cut = start > 0;
    return tail;
  }
  QList<QByteArray> lines = bytes.split('\n');
  // The first piece is the end of a line that began before what was read.
  if (start > 0) lines.removeFirst();
  tail.cut = start > 0 || lines.size() > maxLines;
  const qsizetype first = qMax<qsizetype>(0, lines.size() - maxLines);
  for (qsizetype i = first; i < lines.size(); ++i) {
    QByteArray &line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    tail.lines << QString::fromUtf8(line);
  }
  return tail;
}

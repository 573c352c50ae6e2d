#include "base/log.h"

#include "base/console.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace {

std::optional<QString> g_logFile;
QString g_documentsFolder;

QString documentsFolder() {
  return g_documentsFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                     : g_documentsFolder;
}

}  // namespace

std::optional<QString> Log::logFile() { return g_logFile; }

void Log::setDocumentsFolder(const QString &folder) { g_documentsFolder = folder; }

void Log::reset() { g_logFile.reset(); }

void Log::initFile() {
  const QString folder = documentsFolder();
  // Set before any check, so that log() uses it even if a check below fails.
  g_logFile = folder + QStringLiteral("/kelmovpn.log");
  if (folder.isEmpty()) {
    console(QStringLiteral("LOG init file error: no documents folder"));
    return;
  }
  // A fresh account may have no documents folder yet.
  QDir().mkpath(folder);
  QFileInfo info(*g_logFile);
  if (info.exists() && info.size() > kMaxSize) {
    console(QStringLiteral("Delete log file"));
    QFile file(*g_logFile);
    if (!file.remove()) {
      console(QStringLiteral("LOG init file error: ") + file.errorString());
      return;
    }
  }
  QFile file(*g_logFile);
  if (!file.exists() && !file.open(QIODevice::WriteOnly)) {
    console(QStringLiteral("LOG init file error: ") + file.errorString());
  }
}

namespace {

// "2024-03-05 14:07:09.123", with the microsecond digits when they are not zero.
QString stampOf(qint64 microsSinceEpoch) {
  const qint64 millis = microsSinceEpoch / 1000;
  const int micros = int(microsSinceEpoch % 1000);
  QString stamp = QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (micros != 0) stamp += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
  return stamp;
}

bool isControl(char16_t c) { return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F); }

// Control characters written as escapes (\n, \r, \u0000): a message stays one line of text, and a
// NUL or an escape sequence from outside (a server's name, a core's output) cannot turn the file
// into binary or into commands for the terminal that shows it.
QString escapedControls(const QString &message) {
  if (std::none_of(message.cbegin(), message.cend(), [](QChar c) { return isControl(c.unicode()); })) return message;
  QString out;
  out.reserve(message.size() + 16);
  for (const QChar c : message) {
    const char16_t u = c.unicode();
    if (!isControl(u)) {
      out += c;
    } else if (u == u'\n') {
      out += QLatin1String("\\n");
    } else if (u == u'\r') {
      out += QLatin1String("\\r");
    } else {
      out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
  }
  return out;
}

QByteArray lineOf(const QString &stamp, const QString &message) {
  return (QStringLiteral("Date: ") + stamp + QStringLiteral(" Message: ") + escapedControls(message) +
          QStringLiteral(".\r\n"))
      .toUtf8();
}

qint64 nowMicros() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// Appended synchronously, so lines keep the order of the calls.
void append(const QByteArray &lines) {
  QFile file(*g_logFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    console(QStringLiteral("LOG write error: ") + file.errorString());
    return;
  }
  file.write(lines);
}

}  // namespace

QByteArray Log::formatLine(const QString &message, qint64 microsSinceEpoch) {
  return lineOf(stampOf(microsSinceEpoch), message);
}

void Log::log(const QString &message) {
  if (!g_logFile) initFile();
  if (!g_logFile) return;
  append(formatLine(message, nowMicros()));
}

void Log::logAll(const QStringList &messages) {
  if (messages.isEmpty()) return;
  if (!g_logFile) initFile();
  if (!g_logFile) return;
  const QString stamp = stampOf(nowMicros());
  QByteArray lines;
  for (const QString &message : messages) lines += lineOf(stamp, message);
  append(lines);
}

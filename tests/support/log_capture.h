#pragma once

#include "base/log.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Sends the program's log file into a temporary folder for the lifetime of the object and reads the
// messages back, without the date and the closing full stop.
class LogCapture {
 public:
  LogCapture() {
    Log::reset();
    Log::setDocumentsFolder(_folder.path());
  }
  ~LogCapture() {
    Log::reset();
    Log::setDocumentsFolder({});
  }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  QStringList messages() const {
    QStringList out;
    QFile file(_folder.filePath(QStringLiteral("kelmovpn.log")));
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QString text = QString::fromUtf8(file.readAll());
    const QString marker = QStringLiteral(" Message: ");
    for (const QString &line : text.split(QStringLiteral(".\r\n"), Qt::SkipEmptyParts)) {
      const qsizetype at = line.indexOf(marker);
      if (at >= 0) out.append(line.mid(at + marker.size()));
    }
    return out;
  }

 private:
  QTemporaryDir _folder;
};

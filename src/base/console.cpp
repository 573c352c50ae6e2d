#include "base/console.h"

#include <cstdio>

void console(const QString &line) { consoleWrite(line.toUtf8() + '\n'); }

void consoleWrite(const QByteArray &bytes) {
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
}

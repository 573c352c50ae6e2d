#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <cstdlib>

// The parsers' debug lines stay on, so that building them (with the user id left out) is fuzzed
// too; they are dropped instead of printed.
inline void quietDebugOutput() {
  static const bool done = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
  }();
  (void)done;
}

inline QString textOf(const uint8_t *data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken invariant is a finding: stop as a crash would, so libFuzzer keeps the input.
inline void require(bool condition) {
  if (!condition) std::abort();
}

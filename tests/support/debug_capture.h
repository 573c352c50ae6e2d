#pragma once

#include <QString>
#include <QStringList>

// Collects the debug-output lines of the program's logging categories while it lives, so tests can
// check what a parser or client wrote. Not nestable; the previous handler is restored at the end.
class DebugCapture {
 public:
  explicit DebugCapture(QString categoryPrefix = QStringLiteral("kelmo."));
  ~DebugCapture();
  DebugCapture(const DebugCapture &) = delete;
  DebugCapture &operator=(const DebugCapture &) = delete;

  QStringList lines() const;
  void clear();
  // Whether any line contains `text`.
  bool contains(const QString &text) const;
};

#include "support/debug_capture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QtGlobal>

namespace {
// Lines come from worker threads too (an extraction runs off the UI thread).
QMutex g_mutex;
QtMessageHandler g_previous = nullptr;
QString g_prefix;
QStringList g_lines;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Runs after the configured rules (QT_LOGGING_RULES included), so captured lines are always on.
void enableCaptured(QLoggingCategory *category) {
  if (g_previousFilter) g_previousFilter(category);
  if (QString::fromLatin1(category->categoryName()).startsWith(g_prefix)) category->setEnabled(QtDebugMsg, true);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (context.category && QString::fromLatin1(context.category).startsWith(g_prefix)) {
    const QMutexLocker lock(&g_mutex);
    g_lines.append(message);
    return;
  }
  if (g_previous) g_previous(type, context, message);
}
}  // namespace

DebugCapture::DebugCapture(QString categoryPrefix) {
  g_prefix = std::move(categoryPrefix);
  clear();
  g_previousFilter = QLoggingCategory::installFilter(enableCaptured);
  g_previous = qInstallMessageHandler(handler);
}

DebugCapture::~DebugCapture() {
  qInstallMessageHandler(g_previous);
  g_previous = nullptr;
  QLoggingCategory::installFilter(g_previousFilter);
  g_previousFilter = nullptr;
  clear();
}

QStringList DebugCapture::lines() const {
  const QMutexLocker lock(&g_mutex);
  return g_lines;
}

void DebugCapture::clear() {
  const QMutexLocker lock(&g_mutex);
  g_lines.clear();
}

bool DebugCapture::contains(const QString &text) const {
  for (const QString &line : lines()) {
    if (line.contains(text)) return true;
  }
  return false;
}

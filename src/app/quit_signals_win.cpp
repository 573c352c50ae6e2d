#include "app/quit_signals.h"

#include <QPointer>

#include <windows.h>

namespace {
QPointer<QuitSignals> g_target;

BOOL WINAPI onConsoleEvent(DWORD) {
  // Runs on a thread of its own; the UI thread does the work.
  if (g_target) QMetaObject::invokeMethod(g_target, &QuitSignals::quitRequested, Qt::QueuedConnection);
  return TRUE;
}
}  // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {
  g_target = this;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

QuitSignals::~QuitSignals() { ::SetConsoleCtrlHandler(onConsoleEvent, FALSE); }

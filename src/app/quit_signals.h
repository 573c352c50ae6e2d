#pragma once

#include <QObject>

// Turns the operating system's requests to end the program (SIGTERM and SIGINT on Linux; console
// close, log-off and shut-down on Windows) into one signal on the UI thread, so they take the same
// path as the tray's "Quit".
class QuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject *parent = nullptr);
  ~QuitSignals() override;

 Q_SIGNALS:
  void quitRequested();
};

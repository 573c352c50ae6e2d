#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// One running core (Xray or sing-box), started for one connection. It reads both output streams so
// that output nobody wants can never stall the core, keeps a short tail of what the core printed, and
// reports the two ways a core fails: a "FATAL" chunk on its error output, and leaving while it is
// still wanted. Ending a core is the native library's job (its job object); this object only watches.
class CoreProcess : public QObject {
  Q_OBJECT
 public:
  static constexpr qsizetype kTailBytes = 2048;
  static constexpr int kTailLines = 5;

  CoreProcess(QString program, QStringList arguments, QString workingDirectory, QObject *parent = nullptr);
  ~CoreProcess() override;

  // Starts the program; false (with the reason in `error`) when it did not start.
  QCoro::Task<bool> start(QString *error);
  qint64 processId() const { return _process.processId(); }
  bool isRunning() const { return _process.state() != QProcess::NotRunning; }
  // Ends the core at once (the failure paths of a connect).
  void kill();
  // From now on nothing is reported: the connection no longer wants this core.
  void disarm();
  // The last lines the core printed, without terminal colour codes.
  QString tail() const;

 Q_SIGNALS:
  // A chunk of the error output that contains "FATAL" (colour codes removed).
  void fatalOutput(const QString &chunk);
  // The core left on its own: the last lines it printed, or "exited with code N".
  void exited(const QString &reason);
  // The program has ended, wanted or not.
  void ended();

 private:
  void _keep(const QByteArray &bytes);

  QString _program;
  QStringList _arguments;
  QString _workingDirectory;
  QProcess _process;
  QByteArray _tail;
  bool _armed = true;
};

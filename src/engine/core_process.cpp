#include "engine/core_process.h"

#include "base/platform.h"
#include "base/wakeup.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

QString withoutColours(QString text) {
  static const QRegularExpression escape(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
  return text.remove(escape);
}

}  // namespace

CoreProcess::CoreProcess(QString program, QStringList arguments, QString workingDirectory, QObject *parent)
    : QObject(parent),
      _program(std::move(program)),
      _arguments(std::move(arguments)),
      _workingDirectory(std::move(workingDirectory)) {
  platform::bindChildToParent(_process);
  _process.setWorkingDirectory(_workingDirectory);
  connect(&_process, &QProcess::readyReadStandardOutput, this, [this] { _keep(_process.readAllStandardOutput()); });
  connect(&_process, &QProcess::readyReadStandardError, this, [this] {
    const QByteArray chunk = _process.readAllStandardError();
    _keep(chunk);
    const QString text = QString::fromUtf8(chunk);  // malformed bytes become replacement characters
    if (_armed && text.contains(QLatin1String("FATAL"))) {
      _armed = false;
      Q_EMIT fatalOutput(withoutColours(text));
    }
  });
  connect(&_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    // What is still buffered belongs to the tail too.
    _keep(_process.readAllStandardOutput());
    _keep(_process.readAllStandardError());
    Q_EMIT ended();
    if (!_armed) return;
    _armed = false;
    const QString printed = tail();
    if (!printed.isEmpty())
      Q_EMIT exited(printed);
    else if (status == QProcess::CrashExit)
      Q_EMIT exited(QStringLiteral("ended by a signal"));
    else
      Q_EMIT exited(QStringLiteral("exited with code %1").arg(code));
  });
}

CoreProcess::~CoreProcess() {
  _armed = false;
  // A QProcess that is destroyed while its program runs kills it and waits; a core is ended by the
  // native library before its watcher goes.
  if (_process.state() != QProcess::NotRunning) {
    _process.kill();
    _process.waitForFinished(1000);
  }
}

QCoro::Task<bool> CoreProcess::start(QString *error) {
  QPointer<CoreProcess> self(this);
  _process.start(_program, _arguments);
  // A missing program is only known once it was tried; waitForStarted() would block the window.
  if (_process.state() == QProcess::Starting) {
    Wakeup wakeup;
    connect(&_process, &QProcess::started, &wakeup, &Wakeup::done);
    connect(&_process, &QProcess::errorOccurred, &wakeup, &Wakeup::done);
    co_await wakeup;
  }
  if (!self) co_return false;
  const bool started = _process.state() == QProcess::Running;
  if (!started && error) *error = _process.errorString();
  co_return started;
}

void CoreProcess::kill() {
  _armed = false;
  _process.kill();
}

void CoreProcess::disarm() { _armed = false; }

void CoreProcess::_keep(const QByteArray &bytes) {
  if (bytes.isEmpty()) return;
  _tail.append(bytes);
  if (_tail.size() > kTailBytes) _tail = _tail.right(kTailBytes);
}

QString CoreProcess::tail() const {
  QStringList lines = withoutColours(QString::fromUtf8(_tail)).split(QLatin1Char('\n'));
  for (QString &line : lines) line = line.trimmed();
  lines.removeAll(QString());
  return lines.mid(std::max<qsizetype>(0, lines.size() - kTailLines)).join(QLatin1Char('\n'));
}

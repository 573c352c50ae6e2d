#include "engine/core_process.h"

#include "base/platform.h"

#include <coroutine>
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
  connect(&_process, &QProcess::readyReadStandardOutput, this, [this] { keep(_process.readAllStandardOutput()); });
  connect(&_process, &QProcess::readyReadStandardError, this, [this] {
    const QByteArray chunk = _process.readAllStandardError();
    keep(chunk);
    const QString text = QString::fromUtf8(chunk);  // malformed bytes become replacement characters
    if (_armed && text.contains(QLatin1String("FATAL"))) {
      _armed = false;
      Q_EMIT fatalOutput(withoutColours(text));
    }
  });
  connect(&_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    // What is still buffered belongs to the tail too.
    keep(_process.readAllStandardOutput());
    keep(_process.readAllStandardError());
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

namespace {

// Resumes the awaiting coroutine once the process runs or has failed to start (a missing program is
// only known once it was tried). QProcess's own started() cannot be awaited as a signal with
// arguments, and waitForStarted() would block the window.
struct StartedAwaiter {
  QProcess &process;
  QMetaObject::Connection started, failed;

  bool await_ready() const noexcept { return process.state() != QProcess::Starting; }
  void await_suspend(std::coroutine_handle<> waiter) {
    auto resume = [this, waiter] {
      QObject::disconnect(started);
      QObject::disconnect(failed);
      // Resumed from the event loop, not from inside QProcess's signal.
      QMetaObject::invokeMethod(&process, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    started = QObject::connect(&process, &QProcess::started, &process, resume);
    failed = QObject::connect(&process, &QProcess::errorOccurred, &process, resume);
  }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<bool> CoreProcess::start(QString *error) {
  QPointer<CoreProcess> self(this);
  _process.start(_program, _arguments);
  co_await StartedAwaiter{_process, {}, {}};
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

void CoreProcess::keep(const QByteArray &bytes) {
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

#include "engine/net_adapters.h"

#include "base/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

struct LaterDelete {
  void operator()(QProcess *process) const { process->deleteLater(); }
};
using ProcessPtr = std::unique_ptr<QProcess, LaterDelete>;

ProcessPtr startProcess(const NetAdapters::Command &command) {
  ProcessPtr process(new QProcess());
  process->setProgram(command.program);
  process->setArguments(command.arguments);
  // Nothing may ever wait for input from the user.
  process->setStandardInputFile(QProcess::nullDevice());
  process->start();
  return process;
}

// Resumes once the process no longer runs (it ended, crashed or could not start) or when `limit`
// has passed (a negative limit never passes); gives whether it ended. The resumption is queued, so
// the coroutine never runs inside QProcess's own signals.
class ProcessEnded {
 public:
  ProcessEnded(QProcess *process, std::chrono::milliseconds limit) : _process(process), _limit(limit) {}

  bool await_ready() const { return _process->state() == QProcess::NotRunning; }

  void await_suspend(std::coroutine_handle<> waiter) {
    const auto wake = [this, waiter] {
      if (_woken) return;
      _woken = true;
      QObject::disconnect(_ended);
      if (_timer) _timer->stop();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    _ended = QObject::connect(_process, &QProcess::stateChanged, [wake](QProcess::ProcessState state) {
      if (state == QProcess::NotRunning) wake();
    });
    if (_limit.count() >= 0) {
      _timer = std::make_unique<QTimer>();
      _timer->setSingleShot(true);
      QObject::connect(_timer.get(), &QTimer::timeout, wake);
      _timer->start(_limit);
    }
  }

  bool await_resume() const { return _process->state() == QProcess::NotRunning; }

 private:
  QProcess *_process;
  std::chrono::milliseconds _limit;
  QMetaObject::Connection _ended;
  std::unique_ptr<QTimer> _timer;
  bool _woken = false;
};

// Runs the command to its end; its output, or nullopt (after logging) when it could not run.
QCoro::Task<std::optional<QByteArray>> runToEnd(NetAdapters::Command command) {
  ProcessPtr process = startProcess(command);
  co_await ProcessEnded(process.get(), std::chrono::milliseconds(-1));
  if (process->error() == QProcess::FailedToStart) {
    Log::log(QStringLiteral("Delete unknown adapters error: ") + process->errorString());
    co_return std::nullopt;
  }
  co_return process->readAllStandardOutput();
}

// Coroutine parameters are copies: a chore started without waiting outlives its caller's object.
QCoro::Task<> deleteWith(NetAdapters::Options options) {
  const std::optional<QByteArray> output = co_await runToEnd(options.remove);
  if (!output || !options.removeEach) co_return;
  for (const NetAdapters::Command &command : options.removeEach(*output)) co_await runToEnd(command);
}

QCoro::Task<int> countWith(NetAdapters::Options options) {
  ProcessPtr process = startProcess(options.count);
  if (!co_await ProcessEnded(process.get(), options.countTimeLimit)) {
    Log::log(QStringLiteral("It takes too long to get the number of unknown adapters!"));
    // Left to finish on its own; its object goes once it has.
    QProcess *running = process.release();
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    co_return 0;
  }
  if (process->error() == QProcess::FailedToStart) {
    Log::log(QStringLiteral("Received quantity unknown adapters error: ") + process->errorString());
    co_return 0;
  }
  const std::optional<int> count = options.readCount(process->readAllStandardOutput());
  if (!count) {
    Log::log(QStringLiteral("Received quantity unknown adapters process error: ") +
             QString::fromLocal8Bit(process->readAllStandardError()));
    co_return 0;
  }
  co_return *count;
}

}  // namespace

NetAdapters::NetAdapters(Options options) : _options(std::move(options)) {}

QCoro::Task<> NetAdapters::deleteUnknowns() const { return deleteWith(_options); }

QCoro::Task<int> NetAdapters::getQuantityUnknowns() const { return countWith(_options); }

std::optional<int> NetAdapters::readDecimalCount(const QByteArray &standardOutput) {
  bool ok = false;
  const int value = standardOutput.trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(value) : std::nullopt;
}

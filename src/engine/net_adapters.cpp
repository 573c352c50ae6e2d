#include "engine/net_adapters.h"

#include "base/delete_later.h"
#include "base/log.h"
#include "base/wakeup.h"

#include <QProcess>

namespace {

using ProcessPtr = LaterPtr<QProcess>;

ProcessPtr startProcess(const NetAdapters::Command &command) {
  ProcessPtr process(new QProcess());
  process->setProgram(command.program);
  process->setArguments(command.arguments);
  // Nothing may ever wait for input from the user.
  process->setStandardInputFile(QProcess::nullDevice());
  process->start();
  return process;
}

// Waits until the process no longer runs (it ended, crashed or could not start) or `limit` has
// passed (a negative limit never passes); whether it ended.
QCoro::Task<bool> waitForEnd(QProcess *process, std::chrono::milliseconds limit) {
  if (process->state() == QProcess::NotRunning) co_return true;
  Wakeup wakeup;
  QObject::connect(process, &QProcess::stateChanged, &wakeup, [&wakeup](QProcess::ProcessState state) {
    if (state == QProcess::NotRunning) wakeup.done();
  });
  wakeup.wakeAfter(limit);
  co_await wakeup;
  co_return process->state() == QProcess::NotRunning;
}

// Runs the command to its end; its output, or nullopt (after logging) when it could not run.
QCoro::Task<std::optional<QByteArray>> runToEnd(NetAdapters::Command command) {
  ProcessPtr process = startProcess(command);
  co_await waitForEnd(process.get(), std::chrono::milliseconds(-1));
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
  if (!co_await waitForEnd(process.get(), options.countTimeLimit)) {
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

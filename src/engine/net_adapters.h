#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Counts and removes the TUN adapters that sing-box leaves behind, so that every VPN connection
// starts on a clean machine: on Windows, devices named "sing-tun Tunnel" in the "Unknown" state
// (through PowerShell); on Linux, our TUN links without a carrier (through `ip`). The chores run
// child programs without a shell, never block the caller's thread, never throw and never show
// anything: they log.
class NetAdapters {
 public:
  static constexpr std::chrono::milliseconds kCountTimeLimit{5000};

  // A program and its arguments.
  struct Command {
    QString program;
    QStringList arguments;
  };

  // What the chores run; systemOptions() gives this OS's, tests give their own.
  struct Options {
    // Prints what readCount turns into the number of stale adapters.
    Command count;
    std::function<std::optional<int>(const QByteArray &standardOutput)> readCount;
    // Removes the stale adapters, or lists them for `removeEach`.
    Command remove;
    // When set: the commands that remove each adapter `remove` listed, run one after another.
    std::function<QList<Command>(const QByteArray &standardOutput)> removeEach;
    std::chrono::milliseconds countTimeLimit = kCountTimeLimit;
  };

  // This OS's commands (net_adapters_win.cpp / net_adapters_linux.cpp).
  static Options systemOptions();

  explicit NetAdapters(Options options = systemOptions());

  // Removes the stale adapters and waits for the removal to end, however long it takes.
  QCoro::Task<> deleteUnknowns() const;
  // The number of stale adapters; 0 after any failure, or when the count takes longer than the
  // limit (the counting program is then left to finish on its own).
  QCoro::Task<int> getQuantityUnknowns() const;

  // A decimal integer with white space around it; nullopt for anything else.
  static std::optional<int> readDecimalCount(const QByteArray &standardOutput);

 private:
  Options _options;
};

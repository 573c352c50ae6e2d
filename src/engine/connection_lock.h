#pragma once

#include <QLockFile>
#include <QString>

// One connection per base folder. The cores' configurations, the saved system proxy and the job
// records in lib_win/ are shared by every program started there, so a second connection would
// overwrite the first one's files and switch its proxy off when it ends. The client holds this lock
// from start-up on, `kelmovpn-cli connect` while it runs; a lock left by a process that died is taken
// over.
class ConnectionLock {
 public:
  static constexpr const char *kFileName = "connection.lock";

  explicit ConnectionLock(const QString &baseDirectory);

  // True when this process holds the lock, taken now or before; never waits.
  bool tryLock();
  bool isLocked() const { return _file.isLocked(); }
  void unlock() { _file.unlock(); }
  // After a failed tryLock: true when a running program holds the lock, false when the lock file
  // could not be made (a folder without write access, where no connection could write its files).
  bool heldByAnother() const { return _file.error() == QLockFile::LockFailedError; }
  // Why tryLock failed, for a message: who holds the lock ("kelmovpn-cli, process 1234"), or the
  // reason the lock file could not be made.
  QString failure() const;

 private:
  QString _path;
  QLockFile _file;
};

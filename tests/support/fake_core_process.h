#pragma once

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Runs the fake core (tests/support/fake_core) as Xray or sing-box for one test. Its scenario and
// request log live in the folder given; the scenario may be rewritten while the core runs.
class FakeCoreProcess {
 public:
  enum class Role { xray, singBox };

  FakeCoreProcess(Role role, QString folder);
  ~FakeCoreProcess();  // ends the core

  // The fake core program as built.
  static QString programPath();
  // Makes `folder`/xray and `folder`/sing-box run the fake core, as the client's lib_win/ would hold them.
  static void installAs(const QString &folder);

  // Replaces this role's scenario section atomically (a running core never sees half a file).
  // "requestLog" is filled in unless given.
  void writeScenario(nlohmann::json section);
  // Starts `run -c configPath` (plus `extra` arguments); false when it does not start.
  bool start(const QString &configPath, const QStringList &extra = {});
  // A loopback TCP port that was free a moment ago.
  static quint16 freePort();
  // Waits until a TCP connection to 127.0.0.1:port succeeds.
  static bool waitForPort(quint16 port, int milliseconds = 5000);
  // Waits until the core has ended; its exit code, or -1 on time-out.
  int waitForExit(int milliseconds = 5000);

  // Every request the core recorded so far, oldest first.
  nlohmann::json requests() const;
  QByteArray standardOutput();
  QByteArray standardError();
  QProcess &process() { return *_process; }
  QString scenarioPath() const;

 private:
  QString roleName() const;

  Role _role;
  QString _folder;
  std::unique_ptr<QProcess> _process;
  QByteArray _out;
  QByteArray _err;
};

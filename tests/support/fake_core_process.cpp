/*
 * Runs the fake core program as a child process in the xray or sing-box role, passing the role as
 * its first argument. Each test's folder holds one scenario file with a section per role, plus
 * that role's request log; writeScenario rewrites one section while others stay, and start writes
 * an empty section first when no file exists. Captured output is accumulated across calls, and the
 * destructor kills a core that is still running.
 */
#include "support/fake_core_process.h"

#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

FakeCoreProcess::FakeCoreProcess(Role role, QString folder) : _role(role), _folder(std::move(folder)) {}

FakeCoreProcess::~FakeCoreProcess() {
  // Only a running core is killed, then given up to 5 s to end.
  if (_process && _process->state() != QProcess::NotRunning) {
    _process->kill();
    _process->waitForFinished(5000);
  }
}

QString FakeCoreProcess::programPath() { return QStringLiteral(KELMO_FAKE_CORE); }

void FakeCoreProcess::installAs(const QString &folder) {
  QDir().mkpath(folder);
  for (const QString &name : {QStringLiteral("xray"), QStringLiteral("sing-box")}) {
    const QString link = QDir(folder).filePath(platform::executableFileName(name));
    // The old link is removed first because QFile::link fails when the name already exists.
    QFile::remove(link);
    QFile::link(programPath(), link);
  }
}

QString FakeCoreProcess::roleName() const {
  return _role == Role::xray ? QStringLiteral("xray") : QStringLiteral("sing-box");
}

QString FakeCoreProcess::scenarioPath() const {
  return QDir(_folder).filePath(QStringLiteral("fake_core_scenario.json"));
}

void FakeCoreProcess::writeScenario(nlohmann::json section) {
  nlohmann::json whole = nlohmann::json::object();
  QFile existing(scenarioPath());
  if (existing.open(QIODevice::ReadOnly)) {
    // Parsing without exceptions turns a broken file into a discarded value; anything that is not
    // an object is replaced, dropping the other role's section too.
    whole = nlohmann::json::parse(existing.readAll().toStdString(), nullptr, false);
    if (!whole.is_object()) whole = nlohmann::json::object();
  }
  if (!section.contains("requestLog"))
    section["requestLog"] = QDir(_folder).filePath(roleName() + QStringLiteral("-requests.jsonl")).toStdString();
  // Only this role's section is replaced.
  whole[roleName().toStdString()] = std::move(section);
  // QSaveFile writes to a temporary file and renames it on commit(), so a reader sees the old or
  // new file, never a partial one.
  QSaveFile file(scenarioPath());
  file.open(QIODevice::WriteOnly);
  file.write(QByteArray::fromStdString(whole.dump()));
  file.commit();
}

bool FakeCoreProcess::start(const QString &configPath, const QStringList &extra) {
  QFile scenario(scenarioPath());
  if (!scenario.exists()) writeScenario(nlohmann::json::object());
  _process = std::make_unique<QProcess>();
  platform::bindChildToParent(*_process);
  _process->setProgram(programPath());
  _process->setArguments(QStringList{roleName(), QStringLiteral("run"), QStringLiteral("-c"), configPath} + extra);
  _process->start();
  return _process->waitForStarted(5000);
}

quint16 FakeCoreProcess::freePort() {
  QTcpServer server;
  // The listener closes when server goes out of scope, so another process may take the port before
  // it is used.
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

bool FakeCoreProcess::waitForPort(quint16 port, int milliseconds) {
  return QTest::qWaitFor(
      [port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Each attempt waits up to 100 ms; qWaitFor repeats until it succeeds or the time runs
        // out.
        return socket.waitForConnected(100);
      },
      milliseconds);
}

int FakeCoreProcess::waitForExit(int milliseconds) {
  if (!_process) return -1;
  if (!QTest::qWaitFor([this] { return _process->state() == QProcess::NotRunning; }, milliseconds)) return -1;
  return _process->exitCode();
}

nlohmann::json FakeCoreProcess::requests() const {
  nlohmann::json out = nlohmann::json::array();
  QFile file(QDir(_folder).filePath(roleName() + QStringLiteral("-requests.jsonl")));
  if (!file.open(QIODevice::ReadOnly)) return out;
  // Blank lines are skipped; a malformed line becomes a discarded value rather than throwing.
  for (const QByteArray &line : file.readAll().split('\n')) {
    if (!line.trimmed().isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
  }
  return out;
}

QByteArray FakeCoreProcess::standardOutput() {
  // readAll empties Qt's buffer, so output is appended to _out to keep earlier text for later
  // calls.
  if (_process) _out += _process->readAllStandardOutput();
  return _out;
}

QByteArray FakeCoreProcess::standardError() {
  if (_process) _err += _process->readAllStandardError();
  return _err;
}

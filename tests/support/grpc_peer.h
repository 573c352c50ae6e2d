#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

// gRPC's own Python server as a peer of the control API (support/grpc_peer.py), on 127.0.0.1 at a
// free port: a server that shares no code with the client. Needs Debian's python3-grpcio and
// python3-protobuf (scripts/setup.sh --test), for the system's Python whatever comes first on PATH.
class GrpcPeer {
 public:
  GrpcPeer() = default;
  GrpcPeer(const GrpcPeer &) = delete;
  GrpcPeer &operator=(const GrpcPeer &) = delete;

  ~GrpcPeer() {
    if (_process.state() == QProcess::NotRunning) return;
    // The peer stops when its input closes.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10000)) {
      _process.kill();
      _process.waitForFinished(5000);
    }
  }

  // Starts the peer and reads the port it listens on.
  bool start() {
    _process.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(KELMO_GRPC_PEER), QStringLiteral(KELMO_PYTHON_MESSAGES)});
    if (!_process.waitForStarted(10000)) return false;
    const QDeadlineTimer limit(20000);
    while (!_process.canReadLine()) {
      if (limit.hasExpired() || !_process.waitForReadyRead(int(limit.remainingTime()))) return false;
    }
    bool ok = false;
    _port = quint16(_process.readLine().trimmed().toUInt(&ok));
    return ok && _port != 0;
  }

  quint16 port() const { return _port; }
  // What the peer wrote to its error output, to explain a failed start.
  std::string errors() { return _process.readAllStandardError().toStdString(); }

 private:
  QProcess _process;
  quint16 _port = 0;
};

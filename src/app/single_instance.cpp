#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kShow = QByteArrayLiteral("show\n");
}  // namespace

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent) {
  if (key.isEmpty()) key = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  _name = QStringLiteral("kelmovpn-") + QString::fromLatin1(hash);
  _server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().contains("show")) Q_EMIT activationRequested();
      });
    }
  });
}

bool SingleInstance::tryLock() {
  QLocalSocket socket;
  socket.connectToServer(_name);
  if (socket.waitForConnected(kConnectTimeoutMs)) {
    socket.write(kShow);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return false;
  }
  // Nobody answers: a socket file left by a client that crashed is stale.
  QLocalServer::removeServer(_name);
  return _server.listen(_name);
}

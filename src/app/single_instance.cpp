#include "app/single_instance.h"

#include "app/launch_request.h"
#include "base/log.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <memory>

Q_LOGGING_CATEGORY(lcInstance, "kelmo.instance")

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kShow = QByteArrayLiteral("show");
const QByteArray kLink = QByteArrayLiteral("link ");
// A message is a link at most: anything longer is not from a start of this program.
constexpr qsizetype kMaxMessage = LaunchRequest::kMaxLinkBytes + 16;
}  // namespace

SingleInstance::SingleInstance(QString key, QObject *parent) : QObject(parent) {
  if (key.isEmpty()) key = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  _name = _serverNameFor(QStringLiteral("kelmovpn-") + QString::fromLatin1(hash));
  _server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      auto received = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        *received += socket->readAll();
        const qsizetype end = received->indexOf('\n');
        if (end < 0 && received->size() <= kMaxMessage) return;
        if (end < 0 || end > kMaxMessage) {
          Log::log(QStringLiteral("Link refused: longer than %1 bytes").arg(LaunchRequest::kMaxLinkBytes));
        } else {
          _onMessage(received->left(end));
        }
        received->clear();
        socket->abort();
      });
    }
  });
}

// A refused link changes nothing, not even which window is in front.
void SingleInstance::_onMessage(const QByteArray &message) {
  if (message.startsWith(kLink)) {
    const std::optional<QString> link = LaunchRequest::acceptLink(QString::fromUtf8(message.mid(kLink.size())));
    if (!link) return;
    Q_EMIT activationRequested();
    Q_EMIT linkReceived(*link);
  } else if (message == kShow) {
    Q_EMIT activationRequested();
  }
}

bool SingleInstance::tryLock(const std::optional<QString> &link) {
  if (_name.isEmpty()) {
    qCWarning(lcInstance) << "No private folder for the instance socket: starting without looking for a running client";
    return true;
  }
  QLocalSocket socket;
  socket.connectToServer(_name);
  if (socket.waitForConnected(kConnectTimeoutMs)) {
    if (_peerIsThisUser(socket.socketDescriptor())) {
      socket.write((link ? kLink + link->toUtf8() : kShow) + '\n');
      socket.waitForBytesWritten(kConnectTimeoutMs);
      socket.disconnectFromServer();
      return false;
    }
    // Whoever it is cannot be this user's client: never give up the start for it.
    qCWarning(lcInstance).noquote() << "The instance socket" << _name
                                    << "is held by another user's process; it is replaced";
    socket.abort();
  } else if (socket.error() != QLocalSocket::ServerNotFoundError) {
    // Typically a socket file left by a client that crashed.
    qCInfo(lcInstance).noquote() << "The instance socket" << _name << "does not answer (" + socket.errorString() + ")";
  }
  QLocalServer::removeServer(_name);
  if (!_server.listen(_name))
    qCWarning(lcInstance).noquote() << "Cannot listen on the instance socket" << _name << "(" + _server.errorString() + ")"
                                    << "- a later start will not find this client";
  return true;
}

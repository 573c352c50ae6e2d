#pragma once

#include <QLocalServer>
#include <QObject>

#include <optional>

// One client per user: the first start listens on a local socket; a later start tells it to come
// forward (handing over the vless:// link it was started with, if any) and then gives up (two clients would fight over the cores, ports, configuration files and
// the system proxy).
//
// Only the user's own client may make a start give up. On Linux the socket lives in the per-user
// runtime folder (or a folder of the user's own, mode 0700), where nobody else can put one, and a peer
// that still turns out to run as another user is ignored. On Windows the pipe's name is derived from
// the user's own application data folder. A socket that is stale, foreign or cannot be made is logged,
// and the client starts as usual.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `key` tells users apart; by default it is derived from the per-user application data folder.
  explicit SingleInstance(QString key = {}, QObject *parent = nullptr);

  // False only when this user's running client answered; it has been asked to come forward and to
  // open `link` (LaunchRequest::acceptLink made sure of it).
  bool tryLock(const std::optional<QString> &link = std::nullopt);
  // The socket's full path (Linux) or the pipe's name (Windows); empty when there is no private
  // folder for it.
  QString serverName() const { return _name; }

 Q_SIGNALS:
  void activationRequested();
  // A later start handed over a link; it passed LaunchRequest::acceptLink here too.
  void linkReceived(const QString &link);

 private:
  // Per OS (single_instance_linux.cpp, single_instance_win.cpp).
  static QString _serverNameFor(const QString &baseName);
  static bool _peerIsThisUser(qintptr socketDescriptor);
  // One message from a later start: "show", or "link " and the link; on its own line.
  void _onMessage(const QByteArray &message);

  QString _name;
  QLocalServer _server;
};

#pragma once

#include <QLocalServer>
#include <QObject>

// One client per user: the first start listens on a per-user local socket; a later start tells it to
// come forward and then gives up (two clients would fight over the cores, ports, configuration files
// and the system proxy).
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `key` tells users apart; by default it is derived from the per-user application data folder.
  explicit SingleInstance(QString key = {}, QObject *parent = nullptr);

  // True when this process is the first; otherwise the running one has been asked to come forward.
  bool tryLock();
  QString serverName() const { return _name; }

 Q_SIGNALS:
  void activationRequested();

 private:
  QString _name;
  QLocalServer _server;
};

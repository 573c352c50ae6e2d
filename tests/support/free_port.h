#pragma once

#include <QTcpServer>

// A loopback port on which nothing listens: connections to it are refused at once.
inline quint16 closedLoopbackPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

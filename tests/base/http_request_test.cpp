#include "base/http_request.h"

#include "base/delete_later.h"
#include "support/await_task.h"
#include "support/https_peer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A server on 127.0.0.1 that answers every connection with `answer` and then hangs up.
class RawPeer {
 public:
  explicit RawPeer(QByteArray answer) {
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this, answer] {
      QTcpSocket *socket = _server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
        if (!socket->readAll().contains("\r\n\r\n")) return;
        socket->write(answer);
        socket->disconnectFromHost();
      });
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(QString::number(_server.serverPort()))); }

 private:
  QTcpServer _server;
};

HttpResult get(const QUrl &url, HttpOptions options = {}) {
  LaterPtr<QNetworkAccessManager> client(new QNetworkAccessManager);
  auto result = awaitTask(sendHttp(client.get(), QNetworkRequest(url), "GET", {}, std::move(options)), 10s);
  EXPECT_TRUE(result);
  return result.value_or(HttpResult{});
}

TEST(SendHttp, AnAnswerThatBreaksOffIsNoAnswer) {
  RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly a part");
  const HttpResult result = get(peer.url());
  EXPECT_FALSE(result.response);
  EXPECT_EQ(result.error, QStringLiteral("request failed (RemoteHostClosedError)"));
}

TEST(SendHttp, HeadersComeWithTheAnswer) {
  RawPeer peer("HTTP/1.1 418 I'm a teapot\r\nContent-Length: 5\r\nX-Kind: pot\r\nConnection: close\r\n\r\nshort");
  const HttpResult result = get(peer.url());
  ASSERT_TRUE(result.response) << result.error.toStdString();
  EXPECT_EQ(result.response->statusCode, 418);
  EXPECT_EQ(result.response->header("x-kind"), "pot");
  EXPECT_EQ(result.response->body, "short");
}

TEST(SendHttp, ASinkTakesOnlyASuccessfulBodyWithProgress) {
  HttpsPeer peer;
  HttpsPeer::Reply file{200, QByteArray(40 * 1024, 'x'), "application/octet-stream"};
  file.chunkSize = 8 * 1024;
  file.chunkDelay = 2ms;
  peer.setReply(QStringLiteral("/file"), file);
  peer.setReply(QStringLiteral("/missing"), {404, "not here"});

  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "200" : "404");
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QList<std::pair<qint64, qint64>> reports;
    HttpOptions options;
    options.bodySink = &sink;
    options.progress = [&](qint64 received, qint64 expected) { reports.append({received, expected}); };
    const HttpResult result = get(QUrl(peer.url(found ? QStringLiteral("/file") : QStringLiteral("/missing"))), options);
    ASSERT_TRUE(result.response) << result.error.toStdString();
    if (found) {
      EXPECT_EQ(sink.data(), file.body);
      EXPECT_TRUE(result.response->body.isEmpty());
      ASSERT_GE(reports.size(), 2);
      EXPECT_EQ(reports.last(), (std::pair<qint64, qint64>(file.body.size(), file.body.size())));
    } else {
      EXPECT_TRUE(sink.data().isEmpty());
      EXPECT_EQ(result.response->body, "not here");
      EXPECT_TRUE(reports.isEmpty());
    }
  }
}

TEST(SendHttp, TheAbortHandleEndsARequestAtOnceAndRefusesLaterOnes) {
  HttpsPeer peer;
  peer.setReply(QStringLiteral("/slow"), {200, "late", "text/plain", 5s});
  HttpAbort abort;
  HttpOptions options;
  options.abort = &abort;
  // Aborted once the peer holds the request, so the abort meets a request under way.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &abort, [&] {
    if (peer.count(QStringLiteral("/slow")) != 1) return;
    abort.abort();
    watch.stop();
  });
  watch.start(5);
  HttpResult result = get(QUrl(peer.url(QStringLiteral("/slow"))), options);
  EXPECT_FALSE(result.response);
  EXPECT_EQ(result.error, QStringLiteral("aborted"));

  result = get(QUrl(peer.url(QStringLiteral("/slow"))), options);
  EXPECT_EQ(result.error, QStringLiteral("aborted"));
  EXPECT_EQ(peer.count(QStringLiteral("/slow")), 1);  // the second never left
}

}  // namespace

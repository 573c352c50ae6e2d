#include "support/https_peer.h"
#include "support/test_ca.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <memory>

using namespace std::chrono_literals;

namespace {

std::unique_ptr<QNetworkReply> get(QNetworkAccessManager &manager, const QString &url, int timeoutMs = 5000) {
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(timeoutMs);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  QSignalSpy finished(reply.get(), &QNetworkReply::finished);
  EXPECT_TRUE(finished.wait(10000));
  return reply;
}

}  // namespace

TEST(HttpsPeer, AnswersWhatTheTestSetAndRecordsRequests) {
  HttpsPeer peer;
  peer.setReply(QStringLiteral("/sub"), {200, "body text"});
  peer.setHandler(QStringLiteral("/echo"), [](const HttpsPeer::Request &r) {
    return HttpsPeer::Reply{201, r.method + " " + r.target, "application/json"};
  });
  QNetworkAccessManager manager;
  EXPECT_TRUE(peer.url().startsWith(QStringLiteral("https://127.0.0.1:")));

  auto reply = get(manager, peer.url(QStringLiteral("/sub")));
  EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
  EXPECT_EQ(reply->readAll(), "body text");

  reply = get(manager, peer.url(QStringLiteral("/echo?a=1")));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
  EXPECT_EQ(reply->readAll(), "GET /echo?a=1");

  reply = get(manager, peer.url(QStringLiteral("/unknown")));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

  ASSERT_EQ(peer.requests().size(), 3);
  EXPECT_EQ(peer.count(QStringLiteral("/sub")), 1);
  EXPECT_EQ(peer.requests(QStringLiteral("/echo")).first().host, "127.0.0.1:" + QByteArray::number(peer.port()));
  peer.clearRequests();
  EXPECT_TRUE(peer.requests().isEmpty());
}

TEST(HttpsPeer, DelaysRunIntoClientTimeLimits) {
  HttpsPeer peer;
  peer.setReply(QStringLiteral("/slow"), {200, "late", "text/plain", 10s});
  QNetworkAccessManager manager;
  auto reply = get(manager, peer.url(QStringLiteral("/slow")), 200);
  EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
  EXPECT_EQ(peer.count(QStringLiteral("/slow")), 1);
}  // the peer's destructor cuts the pending delay short

TEST(HttpsPeer, SendsChunkedBodiesWithProgress) {
  HttpsPeer peer;
  HttpsPeer::Reply reply{200, QByteArray(4096, 'x'), "application/octet-stream"};
  reply.chunkSize = 1024;
  reply.chunkDelay = 50ms;
  peer.setReply(QStringLiteral("/file"), reply);
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> download(manager.get(QNetworkRequest(QUrl(peer.url(QStringLiteral("/file"))))));
  QSignalSpy progress(download.get(), &QNetworkReply::downloadProgress);
  QSignalSpy finished(download.get(), &QNetworkReply::finished);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(download->readAll().size(), 4096);
  EXPECT_GE(progress.size(), 2);
  EXPECT_EQ(progress.last().at(1).toLongLong(), 4096);
}

TEST(HttpsPeer, PlainHttpAndUntrustedClients) {
  HttpsPeer plain(HttpsPeer::Scheme::http);
  plain.setReply(QStringLiteral("/generate_204"), {204});
  QNetworkAccessManager manager;
  EXPECT_TRUE(plain.url().startsWith(QStringLiteral("http://127.0.0.1:")));
  auto reply = get(manager, plain.url(QStringLiteral("/generate_204")));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);

  // A client that does not trust the test authority refuses the peer.
  HttpsPeer secure;
  QNetworkRequest request{QUrl(secure.url())};
  QSslConfiguration config = TestCa::sslConfiguration();
  config.setCaCertificates({});
  request.setSslConfiguration(config);
  std::unique_ptr<QNetworkReply> refused(manager.get(request));
  QSignalSpy finished(refused.get(), &QNetworkReply::finished);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError);
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// A web server on 127.0.0.1 (a free port) for tests: HTTPS with a certificate of the test
// authority (TestCa; constructing a peer makes this process trust it), or plain HTTP. Every path
// answers what the test set for it: a fixed reply, or a handler that decides per request; other
// paths answer 404. Every request is recorded when it arrives, before any delay.
//
// The server runs on its own threads: handlers must be thread-safe, and the recorded requests are
// read through copies. Delays end early when the peer is destroyed, so "never answers" is just a
// long delay.
class HttpsPeer {
 public:
  enum class Scheme { https, http };

  using Header = std::pair<QByteArray, QByteArray>;

  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    std::chrono::milliseconds delay{0};  // before anything is sent
    QList<Header> headers;               // e.g. {"Location", "/elsewhere"} with a 3xx status
    // When set, the body goes out in pieces of this size, each after chunkDelay (downloads with
    // progress, aborts part-way).
    qsizetype chunkSize = 0;
    std::chrono::milliseconds chunkDelay{0};
    // With chunkSize: send the pieces in chunked transfer encoding, so the answer gives no length.
    bool withoutLength = false;
  };

  struct Request {
    QByteArray method;
    QByteArray path;    // without the query
    QByteArray target;  // path and query as sent
    QByteArray host;    // the Host header
    QByteArray body;
    QList<Header> headers;
    QByteArray header(const QByteArray &name) const;  // case-insensitive; empty when absent
  };

  using Handler = std::function<Reply(const Request &)>;

  explicit HttpsPeer(Scheme scheme = Scheme::https);
  ~HttpsPeer();
  HttpsPeer(const HttpsPeer &) = delete;
  HttpsPeer &operator=(const HttpsPeer &) = delete;

  quint16 port() const;
  // "https://127.0.0.1:<port>" followed by `pathAndQuery` (which should start with "/").
  QString url(const QString &pathAndQuery = QStringLiteral("/")) const;

  void setReply(const QString &path, Reply reply);
  void setHandler(const QString &path, Handler handler);

  QList<Request> requests() const;
  QList<Request> requests(const QString &path) const;
  int count(const QString &path) const;
  // How many answers to `path` the client hung up on before their body was through (seen when the
  // next piece of a body sent in pieces cannot be written).
  int brokenOff(const QString &path) const;
  void clearRequests();

 private:
  struct State;
  std::shared_ptr<State> _state;
};

#include "support/https_peer.h"

#include "support/test_ca.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <QHash>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

// Held by the peer; the route handlers and content providers reach it through a raw pointer, so it
// must outlive the server thread, which the destructor joins.
struct HttpsPeer::State {
  Scheme scheme = Scheme::https;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable stopped;
  // Set once, by the destructor; pause() ends early once it is true.
  bool stopping = false;
  QHash<QString, Handler> handlers;
  QList<Request> requests;
  QHash<QString, int> brokenOff;

  // Writes one piece of a body; a piece the client no longer takes is counted against `path`.
  bool write(httplib::DataSink &sink, const QString &path, const char *data, size_t size) {
    // A failed write means the client no longer reads, so the path's broken-off count goes up and
    // false tells httplib to end the answer.
    if (sink.write(data, size)) return true;
    std::lock_guard lock(mutex);
    ++brokenOff[path];
    return false;
  }

  // Waits for `delay`; false when the peer is being destroyed.
  bool pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // wait_for with a predicate returns true as soon as stopping is set, so pause returns false
    // then and true after a full, uninterrupted delay.
    return !stopped.wait_for(lock, delay, [this] { return stopping; });
  }

  void serve(const httplib::Request &in, httplib::Response &out) {
    Request request;
    request.method = QByteArray::fromStdString(in.method);
    request.path = QByteArray::fromStdString(in.path);
    request.target = QByteArray::fromStdString(in.target);
    request.host = QByteArray::fromStdString(in.get_header_value("Host"));
    request.body = QByteArray::fromStdString(in.body);
    for (const auto &[name, value] : in.headers) {
      request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    }
    // The request is recorded and the handler fetched under the lock, but the handler runs
    // unlocked so a slow handler never blocks other requests or the test's reads.
    Handler handler;
    {
      std::lock_guard lock(mutex);
      requests.append(request);
      handler = handlers.value(QString::fromUtf8(request.path));
    }
    const Reply reply = handler ? handler(request) : Reply{404, "not found"};
    // A delay cut short by destruction answers 503 with no body.
    if (reply.delay.count() > 0 && !pause(reply.delay)) {
      out.status = 503;
      return;
    }
    out.status = reply.status;
    for (const auto &[name, value] : reply.headers) out.set_header(name.toStdString(), value.toStdString());
    if (reply.chunkSize <= 0) {
      out.set_content(reply.body.toStdString(), reply.contentType.toStdString());
      return;
    }
    // The body is shared into the provider because httplib calls it after serve has returned.
    const auto body = std::make_shared<QByteArray>(reply.body);
    const qsizetype chunk = reply.chunkSize;
    const auto chunkDelay = reply.chunkDelay;
    const QString path = QString::fromUtf8(request.path);
    if (reply.withoutLength) {
      out.set_chunked_content_provider(reply.contentType.toStdString(),
                                       [this, body, chunk, chunkDelay, path](size_t offset, httplib::DataSink &sink) {
                                         // httplib calls with a growing offset; once it reaches
                                         // the body size, done() ends the chunked answer. A
                                         // 10-byte body with chunkSize 4 goes out as 4, 4, 2, then
                                         // done.
                                         if (qsizetype(offset) >= body->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         // Returning false makes httplib drop the connection
                                         // without sending the rest.
                                         if (chunkDelay.count() > 0 && !pause(chunkDelay)) return false;
                                         const qsizetype n = std::min<qsizetype>(chunk, body->size() - qsizetype(offset));
                                         return write(sink, path, body->constData() + offset, static_cast<size_t>(n));
                                       });
      return;
    }
    // With a declared length httplib stops calling once offset reaches the size, so no done() is
    // needed.
    out.set_content_provider(static_cast<size_t>(body->size()), reply.contentType.toStdString(),
                             [this, body, chunk, chunkDelay, path](size_t offset, size_t, httplib::DataSink &sink) {
                               if (chunkDelay.count() > 0 && !pause(chunkDelay)) return false;
                               const qsizetype n = std::min<qsizetype>(chunk, body->size() - qsizetype(offset));
                               return write(sink, path, body->constData() + offset, static_cast<size_t>(n));
                             });
  }
};

QByteArray HttpsPeer::Request::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers) {
    // The first header whose name matches without regard to case wins.
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

HttpsPeer::HttpsPeer(Scheme scheme) : _state(std::make_shared<State>()) {
  // A client that hangs up mid-answer must not end the test program with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  _state->scheme = scheme;
  if (scheme == Scheme::https) {
    const TestCa &ca = TestCa::instance();
    // Trust is set up before the server exists, so clients in this process accept its certificate.
    TestCa::trustInThisProcess();
    BIO *certBio = BIO_new_mem_buf(ca.serverCertificatePem.constData(), int(ca.serverCertificatePem.size()));
    BIO *keyBio = BIO_new_mem_buf(ca.serverKeyPem.constData(), int(ca.serverKeyPem.size()));
    X509 *cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    _state->server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
  } else {
    _state->server = std::make_unique<httplib::Server>();
  }
  httplib::Server &server = *_state->server;
  if (!server.is_valid()) throw std::runtime_error("test peer: server setup failed");
  // Clients keep connections open and race several requests: give each its own worker.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Idle keep-alive connections are closed after one second.
  server.set_keep_alive_timeout(1);
  State *state = _state.get();
  const auto handler = [state](const httplib::Request &in, httplib::Response &out) { state->serve(in, out); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  server.Options(".*", handler);
  // A value of zero or less means no port could be bound.
  _state->port = server.bind_to_any_port("127.0.0.1");
  if (_state->port <= 0) throw std::runtime_error("test peer: cannot bind to 127.0.0.1");
  _state->thread = std::thread([state] { state->server->listen_after_bind(); });
  // stop() does nothing to a server that has not started listening yet, so a peer destroyed
  // straight away would never end: wait for the accept loop.
  while (!server.is_running()) std::this_thread::yield();
}

// stopping is set under the mutex before notify_all, so a pause entering its wait cannot miss the
// wake-up; server->stop() comes after, once delayed replies are released.
HttpsPeer::~HttpsPeer() {
  {
    std::lock_guard lock(_state->mutex);
    _state->stopping = true;
  }
  _state->stopped.notify_all();
  _state->server->stop();
  if (_state->thread.joinable()) _state->thread.join();
}

quint16 HttpsPeer::port() const { return static_cast<quint16>(_state->port); }

QString HttpsPeer::url(const QString &pathAndQuery) const {
  return (_state->scheme == Scheme::https ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
         QString::number(_state->port) + pathAndQuery;
}

void HttpsPeer::setReply(const QString &path, Reply reply) {
  // The reply is copied into the handler, so later changes to the caller's Reply have no effect.
  setHandler(path, [reply](const Request &) { return reply; });
}

void HttpsPeer::setHandler(const QString &path, Handler handler) {
  std::lock_guard lock(_state->mutex);
  // A second handler for the same path replaces the first.
  _state->handlers.insert(path, std::move(handler));
}

QList<HttpsPeer::Request> HttpsPeer::requests() const {
  std::lock_guard lock(_state->mutex);
  // A copy, so the caller can read it while the server keeps recording.
  return _state->requests;
}

QList<HttpsPeer::Request> HttpsPeer::requests(const QString &path) const {
  std::lock_guard lock(_state->mutex);
  QList<Request> found;
  for (const Request &r : _state->requests) {
    if (QString::fromUtf8(r.path) == path) found.append(r);
  }
  return found;
}

int HttpsPeer::count(const QString &path) const { return int(requests(path).size()); }

int HttpsPeer::brokenOff(const QString &path) const {
  std::lock_guard lock(_state->mutex);
  return _state->brokenOff.value(path);
}

// Only the recorded requests are cleared; broken-off counts stay.
void HttpsPeer::clearRequests() {
  std::lock_guard lock(_state->mutex);
  _state->requests.clear();
}

#include "backend/sftp_download.h"

#include "backend/sftp_transfer.h"
#include "backend/socket_shutdown.h"
#include "base/module_loader.h"

#include <QThread>

#include <mutex>

// Shared by the owner and the transfer thread. The owner may end the connection at any moment;
// the thread closes the socket only after detaching it here, so the owner never touches a closed
// descriptor.
struct SftpCancelToken {
  static constexpr qintptr kNoSocket = -1;

  std::mutex mutex;
  bool cancelled = false;
  qintptr socket = kNoSocket;

  void cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
    if (socket != kNoSocket) shutdownSocket(socket);
  }
  bool isCancelled() {
    std::lock_guard lock(mutex);
    return cancelled;
  }
  // False when the transfer was cancelled before its socket existed.
  bool attach(qintptr s) {
    std::lock_guard lock(mutex);
    if (cancelled) return false;
    socket = s;
    return true;
  }
  void detach() {
    std::lock_guard lock(mutex);
    socket = kNoSocket;
  }
};

namespace {

// Carries the transfer thread's reports to the owner's thread (queued, in order).
class SftpRelay : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void sizeKnown(qint64 size);
  void chunkRead(QByteArray data);
  void failed(int failure, QString error);
  void completed();
};

// The transfer's reports go to the relay, its cancel checks to the token.
class RelaySink final : public SftpTransferSink {
 public:
  RelaySink(SftpCancelToken &token, SftpRelay &relay) : _token(token), _relay(relay) {}

  void sizeKnown(qint64 size) override { Q_EMIT _relay.sizeKnown(size); }
  void chunkRead(QByteArray data) override { Q_EMIT _relay.chunkRead(std::move(data)); }
  void failed(SftpDownload::Failure failure, QString error) override { Q_EMIT _relay.failed(int(failure), error); }
  void completed() override { Q_EMIT _relay.completed(); }
  bool isCancelled() override { return _token.isCancelled(); }
  bool attach(qintptr socket) override { return _token.attach(socket); }
  void detach() override { _token.detach(); }

 private:
  SftpCancelToken &_token;
  SftpRelay &_relay;
};

// Runs on the transfer's thread: loads the SSH module (once per process) and runs the transfer.
void runTransfer(const SftpSource &source, SftpCancelToken &token, SftpRelay &relay) {
  RelaySink sink(token, relay);
  const auto transfer = ModuleLoader::function<SftpTransferFunction>(QString::fromLatin1(kSftpModule), kSftpTransferFunction);
  if (!transfer.ok()) {
    if (!sink.isCancelled()) sink.failed(SftpDownload::Failure::setup, transfer.error().text());
    return;
  }
  transfer.value()(source, sink);
}

}  // namespace

SftpDownload::SftpDownload(SftpSource source, QObject *parent)
    : QObject(parent), _source(std::move(source)), _token(std::make_shared<SftpCancelToken>()) {}

SftpDownload::~SftpDownload() { _token->cancel(); }

void SftpDownload::start() {
  if (_started) return;
  _started = true;
  // The relay lives until the thread ends; reports already queued reach this object regardless.
  auto *relay = new SftpRelay;
  auto *thread = QThread::create([source = _source, token = _token, relay] { runTransfer(source, *token, *relay); });
  // Reports are dropped once cancelled, also those already on their way.
  const auto live = [token = _token] { return !token->isCancelled(); };
  connect(relay, &SftpRelay::sizeKnown, this, [this, live](qint64 size) {
    if (live()) Q_EMIT sizeKnown(size);
  });
  connect(relay, &SftpRelay::chunkRead, this, [this, live](const QByteArray &data) {
    if (live()) Q_EMIT chunkRead(data);
  });
  connect(relay, &SftpRelay::failed, this, [this, live](int failure, const QString &error) {
    if (live()) Q_EMIT failed(Failure(failure), error);
  });
  connect(relay, &SftpRelay::completed, this, [this, live] {
    if (live()) Q_EMIT completed();
  });
  connect(thread, &QThread::finished, relay, &QObject::deleteLater);
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void SftpDownload::cancel() { _token->cancel(); }

#include "sftp_download.moc"

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// Where the SFTP source of an update is and how to log in. The private key is a secret: it is
// handed to the SSH library and never written anywhere.
struct SftpSource {
  QString host;
  int port = 22;
  QString userName;
  QString privateKey;          // OpenSSH PEM form
  QString hostKeyFingerprint;  // "SHA256:<Base64>", as `ssh-keygen -l` prints it
  QString remotePath;
  // Bounds the connection and every blocking exchange, so a stalled server cannot hold a transfer
  // for ever.
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

// Reads one remote file over SFTP with key authentication, after checking the server's host key
// against the pinned fingerprint. The SSH library blocks, so the transfer runs on a thread of its
// own; everything it reports arrives on the owner's thread, in order. After cancel() (or the
// object's end) nothing more is reported and the connection is torn down promptly.
class SftpDownload : public QObject {
  Q_OBJECT

 public:
  enum class Failure {
    socketNotCreated,  // the SSH connection object could not be made
    clientNotCreated,  // the SFTP client could not be made on the connection
    setup,             // loading the SSH module, connecting, host key, login, opening the remote file
    read,              // reading the remote file
  };
  Q_ENUM(Failure)

  explicit SftpDownload(SftpSource source, QObject *parent = nullptr);
  ~SftpDownload() override;

  void start();
  void cancel();

 Q_SIGNALS:
  void sizeKnown(qint64 size);
  void chunkRead(QByteArray data);
  void failed(SftpDownload::Failure failure, QString error);
  void completed();

 private:
  const SftpSource _source;
  std::shared_ptr<struct SftpCancelToken> _token;
  bool _started = false;
};

#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// An OpenSSH server on 127.0.0.1 (a free port) for tests, with a host key and an authorized client
// key made when it starts, and a temporary folder that plays the remote update folder. It logs in
// only the user the tests run as, only with the client key, and serves SFTP.
class SshdPeer {
 public:
  SshdPeer();
  ~SshdPeer();
  SshdPeer(const SshdPeer &) = delete;
  SshdPeer &operator=(const SshdPeer &) = delete;

  // Whether the server is up; otherwise error() says why.
  bool isRunning() const { return _running; }
  QString error() const { return _error; }

  quint16 port() const { return _port; }
  QString userName() const;
  // The authorized client key in the OpenSSH PEM form, without a trailing line break.
  QString clientPrivateKey() const { return _clientKey; }
  // "SHA256:<Base64>" of the server's host key, as `ssh-keygen -l` prints it.
  QString hostKeyFingerprint() const { return _fingerprint; }
  // The remote folder with a trailing "/"; put files here with putFile().
  QString remoteDir() const;
  QString putFile(const QString &name, const QByteArray &content) const;

  // A fresh key pair that the server does not know: its private key and its fingerprint.
  static bool makeKey(const QString &directory, const QString &name, QString *privateKey, QString *fingerprint,
                      QString *error);

 private:
  bool start();

  QTemporaryDir _dir;
  std::unique_ptr<QProcess> _sshd;
  quint16 _port = 0;
  QString _clientKey;
  QString _fingerprint;
  QString _error;
  bool _running = false;
};

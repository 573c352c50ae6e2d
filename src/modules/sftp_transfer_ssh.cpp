// The module that speaks SSH: runs one SFTP transfer for SftpDownload, which loads it at the first
// transfer.
#include "backend/sftp_transfer.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fcntl.h>

namespace {

// Turns the SFTP status of the last failed call into a short text; any code not named here falls
// back to the SSH session's own error message.
QString sftpErrorText(sftp_session sftp, ssh_session session) {
  switch (sftp_get_error(sftp)) {
    case SSH_FX_NO_SUCH_FILE:
      return QStringLiteral("no such file");
    case SSH_FX_NO_SUCH_PATH:
      return QStringLiteral("no such path");
    case SSH_FX_PERMISSION_DENIED:
      return QStringLiteral("permission denied");
    case SSH_FX_EOF:
      return QStringLiteral("end of file");
    default:
      return QString::fromUtf8(ssh_get_error(session));
  }
}

// The SHA-256 fingerprint of the server's host key in the form `ssh-keygen -l` prints; empty when
// the key cannot be read.
QString hostKeyFingerprint(ssh_session session) {
  // The fetched key and its hash are freed on every path; an empty result never equals a pin,
  // because run() rejects an empty pin first, so a key that cannot be read ends the transfer as a
  // mismatch.
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return {};
  unsigned char *hash = nullptr;
  size_t length = 0;
  QString fingerprint;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    if (text) fingerprint = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  return fingerprint;
}

// Holds one SSH session and its SFTP handles for a single download; the destructor frees whatever
// run() got as far as opening, so each early return in run() leaves nothing open.
class Transfer {
 public:
  Transfer(const SftpSource &source, SftpTransferSink &sink) : _source(source), _sink(sink) {}

  ~Transfer() {
    if (_file) sftp_close(_file);
    if (_sftp) sftp_free(_sftp);
    if (_key) ssh_key_free(_key);
    if (_session) {
      // The sink is detached before ssh_disconnect closes the session's socket.
      _sink.detach();
      ssh_disconnect(_session);
      ssh_free(_session);
    }
  }

  void run() {
    _session = ssh_new();
    if (!_session) return fail(SftpDownload::Failure::socketNotCreated, {});
    const QByteArray host = _source.host.toUtf8();
    const QByteArray user = _source.userName.toUtf8();
    const int port = _source.port;
    // The timeout is split into whole seconds and leftover microseconds, for example 2500 ms gives
    // 2 and 500000.
    const long seconds = long(_source.timeout.count() / 1000);
    const long micros = long(_source.timeout.count() % 1000) * 1000;
    const bool processConfig = false;  // no ~/.ssh/config: the settings say everything
    ssh_options_set(_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(_session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(_session, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(_session, SSH_OPTIONS_TIMEOUT_USEC, &micros);
    ssh_options_set(_session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);

    if (ssh_connect(_session) != SSH_OK) return fail(SftpDownload::Failure::setup, sessionError());
    // A false from attach ends the run without a call to fail(), so the failure is not reported
    // from here.
    if (!_sink.attach(qintptr(ssh_get_fd(_session)))) return;

    // The host key is pinned: an unknown or changed key ends the transfer before we log in.
    const QString pinned = _source.hostKeyFingerprint.trimmed();
    if (pinned.isEmpty())
      return fail(SftpDownload::Failure::setup, QStringLiteral("no host key fingerprint is configured"));
    if (hostKeyFingerprint(_session) != pinned)
      return fail(SftpDownload::Failure::setup,
                  QStringLiteral("the server's host key does not match the pinned fingerprint"));

    const QByteArray privateKey = _source.privateKey.toUtf8();
    if (ssh_pki_import_privkey_base64(privateKey.constData(), nullptr, nullptr, nullptr, &_key) != SSH_OK)
      return fail(SftpDownload::Failure::setup, QStringLiteral("the private key could not be read"));
    if (ssh_userauth_publickey(_session, nullptr, _key) != SSH_AUTH_SUCCESS)
      return fail(SftpDownload::Failure::setup, QStringLiteral("authentication failed: ") + sessionError());

    _sftp = sftp_new(_session);
    if (!_sftp) return fail(SftpDownload::Failure::clientNotCreated, {});
    if (sftp_init(_sftp) != SSH_OK) return fail(SftpDownload::Failure::setup, sftpErrorText(_sftp, _session));

    const QByteArray path = _source.remotePath.toUtf8();
    _file = sftp_open(_sftp, path.constData(), O_RDONLY, 0);
    if (!_file) return fail(SftpDownload::Failure::setup, sftpErrorText(_sftp, _session));
    // The size stays -1 when the server reports none; then sizeKnown is not called and the length
    // check after the loop is skipped.
    qint64 size = -1;
    if (sftp_attributes attributes = sftp_fstat(_file)) {
      if (attributes->flags & SSH_FILEXFER_ATTR_SIZE) size = qint64(attributes->size);
      sftp_attributes_free(attributes);
    }
    if (size >= 0) _sink.sizeKnown(size);

    // The buffer is reused for every read of up to 64 KiB; each chunk is copied into its own array
    // of exactly n bytes before it is handed to the sink.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 received = 0;
    for (;;) {
      const ssize_t n = sftp_read(_file, buffer.data(), size_t(buffer.size()));
      // The cancel is checked before the read's result is looked at, so once cancelled nothing
      // more is reported, not even a read error or the end of the file.
      if (_sink.isCancelled()) return;
      if (n < 0) return fail(SftpDownload::Failure::read, sftpErrorText(_sftp, _session));
      if (n == 0) break;
      received += n;
      _sink.chunkRead(QByteArray(buffer.constData(), qsizetype(n)));
    }
    // A read that timed out looks like the end of the file; a short file must not pass as whole.
    if (size >= 0 && received != size)
      return fail(SftpDownload::Failure::read,
                  QStringLiteral("the transfer ended after %1 of %2 bytes").arg(QString::number(received), QString::number(size)));
    _sink.completed();
  }

 private:
  QString sessionError() const { return QString::fromUtf8(ssh_get_error(_session)); }

  void fail(SftpDownload::Failure failure, const QString &error) {
    // After a cancel the owner expects nothing more.
    if (!_sink.isCancelled()) _sink.failed(failure, error);
  }

  const SftpSource &_source;
  SftpTransferSink &_sink;
  ssh_session _session = nullptr;
  ssh_key _key = nullptr;
  sftp_session _sftp = nullptr;
  sftp_file _file = nullptr;
};

}  // namespace

extern "C" Q_DECL_EXPORT void kelmoRunSftpTransfer(const SftpSource &source, SftpTransferSink &sink) {
  // The temporary Transfer is destroyed at the end of this statement, so the session and its
  // handles are freed before the function returns.
  Transfer(source, sink).run();
}

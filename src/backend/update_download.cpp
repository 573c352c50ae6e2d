#include "backend/update_download.h"

#include "base/log.h"
#include "backend/update_verification.h"
#include "base/wakeup.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <QUrl>

Q_LOGGING_CATEGORY(lcUpdate, "kelmo.update")

namespace {

// A name of its own for each download's file, beside where the installer will run.
QString ownFileName() {
  return QStringLiteral("update-%1.part").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
}

// The address as the log may show it: a token in the query or an account in the address stays out.
QString shownAddress(const QString &url) {
  return QUrl(url).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace

UpdateDownload::UpdateDownload(const Settings &settings, QString baseDirectory, UpdateLink link, QObject *parent)
    : QObject(parent),
      _settings(settings),
      _baseDirectory(std::move(baseDirectory)),
      _link(std::move(link)),
      _filePath(QDir(_baseDirectory).filePath(ownFileName())),
      _httpClient(new QNetworkAccessManager(this)) {}

UpdateDownload::~UpdateDownload() {
  // Coroutines still waiting wake up after this, see that the object is gone and end.
  _destroying = true;
  _abort.abort();
  if (_sftpClient) _sftpClient->cancel();
  _fileSink.reset();
  // What was fetched and not installed is of no use to anybody.
  QFile::remove(_filePath);
}

bool UpdateDownload::_gone(const QPointer<UpdateDownload> &self) const { return !self || self->_destroying; }

QString UpdateDownload::installerPath() const {
  return QDir(_baseDirectory).filePath(QString::fromLatin1(kFileName));
}

int UpdateDownload::downloadPercent(qint64 receivedBytes, qint64 totalBytes) {
  if (totalBytes <= 0) return 0;
  return int(double(receivedBytes) * 100.0 / double(totalBytes));
}

std::optional<QString> UpdateDownload::reserveFileName(const QString &downloadUrl) {
  const qsizetype at = downloadUrl.indexOf(QLatin1String(kFileNameMarker));
  if (at < 0) return std::nullopt;
  // A query or fragment (a download token, say) is not part of the file's name.
  QString name = downloadUrl.mid(at);
  if (const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[?#]"))); end >= 0) name.truncate(end);
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
  if (!plainName.match(name).hasMatch() || name.contains(QStringLiteral(".."))) {
    qCDebug(lcUpdate).noquote() << "Update file name is not a plain file name: " + name;
    return std::nullopt;
  }
  return name;
}

void UpdateDownload::_setProgress(qint64 totalBytes, qint64 receivedBytes) {
  _totalBytes = totalBytes;
  if (_receivedBytes == receivedBytes) return;
  _receivedBytes = receivedBytes;
  Q_EMIT receivedBytesChanged();
}

QCoro::Task<> UpdateDownload::downloadUpdate() {
  QPointer<UpdateDownload> self(this);
  // A cancel before the start leaves nothing to do.
  const bool wasCancelled = _cancelled;
  const bool fromMain = wasCancelled ? false : co_await downloadUpdateHTTPS(_link.url);
  if (_gone(self)) co_return;
  if (fromMain) {
    co_await runUpdate();
  } else if (!_cancelled) {
    // Without a file name no other source can be named: nothing else is tried.
    if (const std::optional<QString> fileName = reserveFileName(_link.url)) {
      const bool fromReserve = co_await downloadUpdateHTTPS(_settings.reserveDownloadBaseUrl + *fileName);
      if (_gone(self)) co_return;
      if (fromReserve) {
        co_await runUpdate();
      } else if (!_cancelled) {
        const bool fromSftp = co_await downloadUpdateSFTP(*fileName);
        if (_gone(self)) co_return;
        if (fromSftp) co_await runUpdate();
      }
    }
  }
  if (_gone(self)) co_return;
  QFile::remove(_filePath);
  Q_EMIT ended();
}

QCoro::Task<bool> UpdateDownload::downloadUpdateHTTPS(QString url) {
  QPointer<UpdateDownload> self(this);
  _setProgress(0, 0);
  QFile file(filePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    _logHttpsFailure(url, file.errorString());
    co_return false;
  }
  HttpOptions options;
  options.bodySink = &file;
  options.abort = &_abort;
  // Called only while the transfer runs, which this object's end aborts.
  options.progress = [this](qint64 received, qint64 expected) { _setProgress(expected, received); };
  const HttpResult result = co_await sendHttp(_httpClient, QNetworkRequest(QUrl(url)), "GET", {}, options);
  if (_gone(self)) co_return false;

  QString error;
  if (!result.response)
    error = shownAddress(url) + QStringLiteral(": ") + result.error;
  else if (!result.response->isSuccess())
    error = shownAddress(url) + QStringLiteral(" answered with status %1").arg(result.response->statusCode);
  else if (!file.flush())
    error = file.errorString();
  file.close();
  if (!error.isEmpty()) {
    _logHttpsFailure(url, error);
    co_return false;
  }
  co_return true;
}

void UpdateDownload::_logHttpsFailure(const QString &url, QString error) {
  const QString reserveHost = QUrl(_settings.reserveDownloadBaseUrl).host();
  if (!reserveHost.isEmpty()) error.replace(reserveHost, QStringLiteral("reserve"));
  const QString source = url == _link.url ? QStringLiteral("main") : QStringLiteral("reserve");
  Log::log(QStringLiteral("Download update from ") + source + QStringLiteral(" domain error: ") + error);
}

QCoro::Task<bool> UpdateDownload::downloadUpdateSFTP(QString fileName) {
  QPointer<UpdateDownload> self(this);
  _setProgress(0, 0);
  _sftpSucceeded = false;
  _sftpClient = new SftpDownload(
      SftpSource{_settings.sftpHost, _settings.sftpPort, _settings.sftpUserName, _settings.sftpPrivateKey,
                 _settings.sftpHostKeyFingerprint, _settings.sftpRemoteDir + fileName},
      this);
  _fileSink = std::make_unique<QFile>(filePath());
  if (!_fileSink->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    const QString error = _fileSink->errorString();
    _fileSink.reset();
    qCDebug(lcUpdate).noquote() << "SFTP ERROR: " + error;
    candel(QStringLiteral("Download update file error: ") + error);
    co_return false;
  }
  connect(_sftpClient, &SftpDownload::sizeKnown, this, [this](qint64 size) { _setProgress(size, _receivedBytes); });
  connect(_sftpClient, &SftpDownload::chunkRead, this, [this](const QByteArray &data) {
    if (!_fileSink) return;
    if (_fileSink->write(data) != data.size()) {
      _onSftpFailed(SftpDownload::Failure::read, _fileSink->errorString());
      return;
    }
    _setProgress(_totalBytes, _receivedBytes + data.size());
  });
  connect(_sftpClient, &SftpDownload::failed, this, &UpdateDownload::_onSftpFailed);
  connect(_sftpClient, &SftpDownload::completed, this, &UpdateDownload::_onSftpCompleted);
  _sftpClient->start();
  co_await waitForSignal(this, &UpdateDownload::sftpSettled);
  if (_gone(self)) co_return false;
  co_return _sftpSucceeded;
}

void UpdateDownload::_onSftpFailed(SftpDownload::Failure failure, const QString &error) {
  if (_sftpClient) _sftpClient->cancel();
  switch (failure) {
    case SftpDownload::Failure::socketNotCreated:
      candel(QStringLiteral("Error: ssh socket was not created"));
      break;
    case SftpDownload::Failure::clientNotCreated:
      candel(QStringLiteral("Error: sftp client was not created"));
      break;
    case SftpDownload::Failure::setup:
      qCDebug(lcUpdate).noquote() << "SFTP ERROR: " + error;
      candel(QStringLiteral("Download update file error: ") + error);
      break;
    case SftpDownload::Failure::read:
      qCDebug(lcUpdate).noquote() << "onError: " + error;
      candel(QStringLiteral("Download update file error: ") + error);
      break;
  }
}

void UpdateDownload::_onSftpCompleted() {
  // The file must be whole and closed before anything runs it; the connection ends on its own.
  QString error;
  if (!_fileSink->flush()) error = _fileSink->errorString();
  _fileSink->close();
  _fileSink.reset();
  if (!error.isEmpty()) {
    qCDebug(lcUpdate).noquote() << "Close local file error: " + error;
    candel(QStringLiteral("Close local file error"));
    return;
  }
  _sftpSucceeded = true;
  Q_EMIT sftpSettled(QPrivateSignal());
}

QCoro::Task<> UpdateDownload::runUpdate() {
  QPointer<UpdateDownload> self(this);
  if (!_wanted) co_return;
  const QFileInfo info(filePath());
  if (!info.exists()) {
    candel(QStringLiteral("Update file not found"));
    co_return;
  }
  const QString path = info.absoluteFilePath();
  const QString reason = co_await verifyInstaller(path, _link.sha256);
  if (_gone(self) || !_wanted) co_return;
  if (!reason.isEmpty()) {
    qCDebug(lcUpdate).noquote() << "Update verification failed: " + reason;
    Log::log(QStringLiteral("Update verification failed: ") + reason);
    candel(QStringLiteral("Error: update verification failed"));
    co_return;
  }
  // Verified, it becomes the installer just before it runs.
  const QString installer = installerPath();
  QFile::remove(installer);
  if (!QFile::rename(path, installer)) {
    candel(QStringLiteral("Update file not found"));
    co_return;
  }
  QFile::setPermissions(installer, QFile::permissions(installer) | QFileDevice::ExeOwner | QFileDevice::ExeUser);

  // By its absolute path, with one argument, never through a shell.
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  process->setProgram(QFileInfo(installer).absoluteFilePath());
  process->setArguments({QStringLiteral("/s")});
  const auto settle = [this] { Q_EMIT installerSettled(QPrivateSignal()); };
  connect(process.get(), &QProcess::finished, this, settle);
  connect(process.get(), &QProcess::errorOccurred, this, [settle](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) settle();
  });
  process->start(QIODevice::ReadOnly);
  if (process->state() != QProcess::NotRunning) co_await waitForSignal(this, &UpdateDownload::installerSettled);
  if (_gone(self) || process->state() != QProcess::NotRunning) {
    // The installer is not ours to end: it runs on, and its process object goes when it does.
    if (process->state() != QProcess::NotRunning) {
      QProcess *orphan = process.release();
      connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
    }
    co_return;
  }
  if (process->error() == QProcess::FailedToStart) {
    candel(QStringLiteral("Run update unknown error: ") + process->errorString());
  } else if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
    // A crash has the code the system gives it too (on Windows the exception's status, such as
    // 3221225477 for an access violation; elsewhere the signal's number). Windows' codes are
    // unsigned 32-bit values.
    candel(QStringLiteral("Error: run update failed. Exit code: ") +
           QString::number(static_cast<quint32>(process->exitCode())));
  } else if (!process->readAllStandardError().isEmpty()) {
    candel(QStringLiteral("Error: run update failed"));
  }
}

void UpdateDownload::candel(QString errorText) {
  _cancelled = true;
  _abort.abort();
  if (_sftpClient) _sftpClient->cancel();
  if (_fileSink) {
    if (!_fileSink->flush()) errorText = QStringLiteral("Close local file error");
    _fileSink->close();
    _fileSink.reset();
  }
  // A transfer waiting for the SFTP source ends here.
  Q_EMIT sftpSettled(QPrivateSignal());
  if (_wanted) {
    _wanted = false;
    Q_EMIT stopped(errorText);
  }
}

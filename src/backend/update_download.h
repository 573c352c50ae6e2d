#pragma once

#include "base/settings.h"
#include "backend/app_version.h"
#include "backend/sftp_download.h"
#include "base/http_request.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Fetches a new installer and runs it: the state behind the update dialog, one per opening. The
// sources are tried strictly one after another: the given link, the same file on the reserve host,
// the same file over SFTP. The file is "update.exe" in the base directory; it runs only after it
// has been verified against the digest published with the link.
//
// The dialog shows downloadPercent() (re-read on receivedBytesChanged()), calls downloadUpdate()
// after its first frame, candel() from its cancel button and dialogClosed() when the user closes it
// another way. closeRequested() asks it to close and, with a text, to show that text in the error
// dialog. A transfer goes on after dialogClosed(), but nothing is installed then. The object may be
// deleted at any time, which ends everything under way, but not from inside one of its own signals
// (use deleteLater(), e.g. on ended()).
class UpdateDownload : public QObject {
  Q_OBJECT

 public:
  static constexpr const char *kFileName = "update.exe";
  // The file name of the reserve sources starts here in the link.
  static constexpr const char *kFileNameMarker = "WINDOWS_KelmoVPN";

  UpdateDownload(const Settings &settings, QString baseDirectory, UpdateLink link, QObject *parent = nullptr);
  ~UpdateDownload() override;

  const QString &downloadUrl() const { return _link.url; }
  QString filePath() const;
  // The expected size of the file being fetched; 0 or less when not given.
  qint64 totalBytes() const { return _totalBytes; }
  qint64 receivedBytes() const { return _receivedBytes; }
  int downloadPercent() const { return downloadPercent(_receivedBytes, _totalBytes); }
  // received × 100 ÷ total, truncated; 0 when the total is not given.
  static int downloadPercent(qint64 receivedBytes, qint64 totalBytes);
  // The part of the link from "WINDOWS_KelmoVPN" on, if it is there and is a plain file name
  // (letters, digits, ".", "_", "-"), so that it cannot reach outside the remote folders.
  static std::optional<QString> reserveFileName(const QString &downloadUrl);

  bool isShown() const { return _shown; }
  bool isCancelled() const { return _cancelled; }

  // The whole sequence; ends after the installer has run or a source has failed for good.
  QCoro::Task<> downloadUpdate();
  // One HTTPS source into the file; true when the whole body was written.
  QCoro::Task<bool> downloadUpdateHTTPS(QString url);
  // The SFTP source; failures end in candel(); true when the whole file was written and closed.
  QCoro::Task<bool> downloadUpdateSFTP(QString fileName);
  // Verifies and runs the installer with "/s", if the dialog is still shown.
  QCoro::Task<> runUpdate();
  // Stops everything under way, and closes the dialog (showing `errorText`, if any) if it is shown.
  // No further source starts afterwards.
  void candel(QString errorText = {});
  // The user closed the dialog without cancelling.
  void dialogClosed() { _shown = false; }

 Q_SIGNALS:
  void receivedBytesChanged();
  void closeRequested(QString errorText);
  // downloadUpdate() has ended; nothing more will happen.
  void ended();
  void sftpSettled(QPrivateSignal);
  void installerSettled(QPrivateSignal);

 private:
  bool _gone(const QPointer<UpdateDownload> &self) const;
  void _setProgress(qint64 totalBytes, qint64 receivedBytes);
  void _logHttpsFailure(const QString &url, QString error);
  void _onSftpFailed(SftpDownload::Failure failure, const QString &error);
  void _onSftpCompleted();

  const Settings _settings;
  const QString _baseDirectory;
  const UpdateLink _link;
  QNetworkAccessManager *_httpClient;  // a child: it goes with this object
  HttpAbort _abort;  // the cancel routine's way to end the transfer under way
  SftpDownload *_sftpClient = nullptr;
  std::unique_ptr<QFile> _fileSink;
  bool _sftpSucceeded = false;
  qint64 _totalBytes = 0;
  qint64 _receivedBytes = 0;
  bool _shown = true;
  bool _cancelled = false;
  bool _destroying = false;
};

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

// Fetches a new installer and runs it, one per request. The sources are tried strictly one after
// another: the given link, the same file on the reserve host, the same file over SFTP. Each download
// writes a file of its own in the base directory; once it has been verified against the digest
// published with the link, it becomes "update.exe" there and runs. Two downloads at a time never
// write into one file.
//
// Whoever asked shows downloadPercent() (re-read on receivedBytesChanged()), calls downloadUpdate()
// to start, candel() to cancel and abandon() when it no longer waits for the result. stopped() tells
// that the download has stopped for good before its end, with the error text, if any. A transfer
// goes on after abandon(), but nothing is installed then. The object may be deleted at any time,
// which ends everything under way, but not from inside one of its own signals (use deleteLater(),
// e.g. on ended()).
class UpdateDownload : public QObject {
  Q_OBJECT

 public:
  static constexpr const char *kFileName = "update.exe";
  // The file name of the reserve sources starts here in the link.
  static constexpr const char *kFileNameMarker = "WINDOWS_KelmoVPN";

  UpdateDownload(const Settings &settings, QString baseDirectory, UpdateLink link, QObject *parent = nullptr);
  ~UpdateDownload() override;

  const QString &downloadUrl() const { return _link.url; }
  // This download's own file, until it is verified.
  QString filePath() const { return _filePath; }
  // Where a verified installer runs from: "update.exe" in the base directory.
  QString installerPath() const;
  // The expected size of the file being fetched; 0 or less when not given.
  qint64 totalBytes() const { return _totalBytes; }
  qint64 receivedBytes() const { return _receivedBytes; }
  int downloadPercent() const { return downloadPercent(_receivedBytes, _totalBytes); }
  // received × 100 ÷ total, truncated; 0 when the total is not given.
  static int downloadPercent(qint64 receivedBytes, qint64 totalBytes);
  // The part of the link from "WINDOWS_KelmoVPN" on, if it is there and is a plain file name
  // (letters, digits, ".", "_", "-"), so that it cannot reach outside the remote folders.
  static std::optional<QString> reserveFileName(const QString &downloadUrl);

  // Whether someone still waits for the result (until abandon() or a stop).
  bool isWanted() const { return _wanted; }
  bool isCancelled() const { return _cancelled; }

  // The whole sequence; ends after the installer has run or a source has failed for good.
  QCoro::Task<> downloadUpdate();
  // One HTTPS source into the file; true when the whole body was written.
  QCoro::Task<bool> downloadUpdateHTTPS(QString url);
  // The SFTP source; failures end in candel(); true when the whole file was written and closed.
  QCoro::Task<bool> downloadUpdateSFTP(QString fileName);
  // Verifies this download's file and runs it as the installer with "/s", if still wanted.
  QCoro::Task<> runUpdate();
  // Stops everything under way and, if still wanted, reports stopped(`errorText`). No further source
  // starts afterwards.
  void candel(QString errorText = {});
  // Nobody waits for the result any more: a transfer under way goes on, but nothing is installed.
  void abandon() { _wanted = false; }

 Q_SIGNALS:
  void receivedBytesChanged();
  // Stopped for good before the end, with the error text (empty when cancelled).
  void stopped(QString errorText);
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
  const QString _filePath;
  QNetworkAccessManager *_httpClient;  // a child: it goes with this object
  HttpAbort _abort;  // the cancel routine's way to end the transfer under way
  SftpDownload *_sftpClient = nullptr;
  std::unique_ptr<QFile> _fileSink;
  bool _sftpSucceeded = false;
  qint64 _totalBytes = 0;
  qint64 _receivedBytes = 0;
  bool _wanted = true;
  bool _cancelled = false;
  bool _destroying = false;
};

#pragma once

#include "backend/sftp_download.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What an SFTP transfer reports and how it learns that it was cancelled; called on the transfer's
// own thread. SftpDownload implements it; the module that speaks SSH calls it.
class SftpTransferSink {
 public:
  virtual ~SftpTransferSink() = default;
  virtual void sizeKnown(qint64 size) = 0;
  virtual void chunkRead(QByteArray data) = 0;
  virtual void failed(SftpDownload::Failure failure, QString error) = 0;
  virtual void completed() = 0;
  virtual bool isCancelled() = 0;
  // Hands over the connected socket, so that a cancel can end a blocked read at once. False when the
  // transfer was cancelled before its socket existed.
  virtual bool attach(qintptr socket) = 0;
  // Called before the socket is closed.
  virtual void detach() = 0;
};

// The module with the SSH library, and the function it exports to run one transfer to its end.
inline constexpr const char *kSftpModule = "kelmo_sftp";
inline constexpr const char *kSftpTransferFunction = "kelmoRunSftpTransfer";
using SftpTransferFunction = void(const SftpSource &source, SftpTransferSink &sink);

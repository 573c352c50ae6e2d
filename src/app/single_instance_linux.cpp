#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `path` as a folder that this user owns and nobody else may enter (made if missing); empty when it
// cannot be had.
QString privateFolder(const QString &path) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) return {};
  const QByteArray native = QFile::encodeName(path);
  ::mkdir(native.constData(), 0700);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
  if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) return {};
  return path;
}

}  // namespace

// The per-user runtime folder (XDG_RUNTIME_DIR; Qt accepts it only when this user owns it and it has
// mode 0700, and otherwise makes and checks one of its own). Failing that, a folder of the user's own
// inside the application data folder.
QString SingleInstance::_serverNameFor(const QString &baseName) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty())
    folder = privateFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/run"));
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + baseName;
}

// The credentials the listening process had when it began to listen.
bool SingleInstance::_peerIsThisUser(qintptr socketDescriptor) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

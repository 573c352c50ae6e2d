#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

QString nativeLibraryFileName() { return QStringLiteral("libkelmovpn.so"); }

QString executableFileName(const QString &name) { return name; }

void bindChildToParent(QProcess &process) {
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent] {
    // Runs in the child between fork and exec: ask for TERM when the client dies, and cover the
    // case where it already died before the request took effect.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    // A group of its own, so that the native library's StopSingBox ends the child's children too.
    ::setpgid(0, 0);
  });
}

QString osName() { return QStringLiteral("linux"); }

bool canWrite(const QString &folder) { return ::access(QFile::encodeName(folder).constData(), W_OK) == 0; }

namespace {
// An XDG base folder: the variable when it holds an absolute path, else the default under HOME.
QString xdgFolder(const char *variable, const char *underHome) {
  const QString value = qEnvironmentVariable(variable);
  if (value.startsWith(QLatin1Char('/'))) return value;
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(underHome);
}
}  // namespace

QString userStateDirectory() {
  const QString folder = xdgFolder("XDG_STATE_HOME", ".local/state") + QStringLiteral("/kelmovpn");
  // The base folders are private too when this makes them, as the XDG rules ask.
  const QByteArray path = QFile::encodeName(folder);
  for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? path : path.left(slash);
    if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return {};
    if (slash < 0) break;
  }
  ::chmod(path.constData(), 0700);
  return folder;
}

bool makePrivate(const QString &path) {
  struct stat info {};
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &info) != 0) return false;
  return ::chmod(name.constData(), S_ISDIR(info.st_mode) ? 0700 : 0600) == 0;
}

bool fileGrantsNetAdmin(const QString &program) {
  // The file capability attribute (vfs_cap_data, revision 2 or 3): a flags word whose lowest bit
  // makes the permitted set effective at start, then the permitted and inheritable words.
  constexpr quint32 kEffective = 0x000001;
  constexpr int kNetAdmin = 12;
  unsigned char data[24] = {};
  const ssize_t size = ::getxattr(QFile::encodeName(program).constData(), "security.capability", data, sizeof data);
  if (size < 12) return false;
  const auto word = [&](int at) {
    return quint32(data[at]) | quint32(data[at + 1]) << 8 | quint32(data[at + 2]) << 16 | quint32(data[at + 3]) << 24;
  };
  const quint32 flags = word(0);
  const quint32 permitted = word(4);
  return (flags & kEffective) && (permitted & (1u << kNetAdmin));
}

bool mayCreateTun(const QString &program) { return ::geteuid() == 0 || fileGrantsNetAdmin(program); }

QString tunGrantCommand(const QString &program) {
  QString path = program;
  // Quoted for a shell when the path needs it.
  if (path.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_./+-]"))))
    path = QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
  return QStringLiteral("sudo setcap cap_net_admin,cap_net_bind_service+ep ") + path;
}

QString userCoresDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/kelmovpn/cores"); }

void releaseFreeMemory() { ::malloc_trim(0); }

}  // namespace platform

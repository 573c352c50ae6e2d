#include "base/platform.h"

#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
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

}  // namespace platform

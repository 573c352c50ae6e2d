#include "base/platform.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

QString nativeLibraryFileName() { return QStringLiteral("kelmovpn.dll"); }

QString executableFileName(const QString &name) { return name + QStringLiteral(".exe"); }

// On Windows the native library's job object (kill on job close) ends the children with the client.
void bindChildToParent(QProcess &) {}

QString osName() { return QStringLiteral("windows"); }

bool canWrite(const QString &folder) { return QFileInfo(folder).isWritable(); }

// A per-user install: lib_win\ beside the program is the user's own.
QString userStateDirectory() { return {}; }

QString userCoresDirectory() { return {}; }

bool mayCreateTun(const QString &) { return true; }

bool fileGrantsNetAdmin(const QString &) { return false; }

QString tunGrantCommand(const QString &) { return {}; }

// The process heap gives large blocks back to the system when they are freed.
void releaseFreeMemory() {}

}  // namespace platform

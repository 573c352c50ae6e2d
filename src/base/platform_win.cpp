#include "base/platform.h"

#include <QProcess>

namespace platform {

QString nativeLibraryFileName() { return QStringLiteral("kelmovpn.dll"); }

QString executableFileName(const QString &name) { return name + QStringLiteral(".exe"); }

// On Windows the native library's job object (kill on job close) ends the children with the client.
void bindChildToParent(QProcess &) {}

QString osName() { return QStringLiteral("windows"); }

}  // namespace platform

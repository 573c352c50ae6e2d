#pragma once

#include <QString>

class QProcess;

// The few facts and chores that differ between the operating systems.
namespace platform {

// The native helper library's file name inside lib_win/.
QString nativeLibraryFileName();
// The file name of a program inside lib_win/ ("xray" -> "xray.exe" on Windows).
QString executableFileName(const QString &name);
// Makes a child process end with the client, whatever way the client ends.
void bindChildToParent(QProcess &process);
// The operating system's name as the back-end knows it ("windows", "linux").
QString osName();

}  // namespace platform

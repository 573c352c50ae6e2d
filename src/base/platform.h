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
// True when this user may create files in `folder`.
bool canWrite(const QString &folder);
// The user's own folder for what an installed program writes while it runs when the program's own
// folder is not writable (an install for all users): $XDG_STATE_HOME/kelmovpn, %LOCALAPPDATA%\kelmovpn.
QString userStateDirectory();
// Makes the folder or file `path` readable and writable by its owner only (0700 or 0600 on Linux, a
// protected access list naming only the user on Windows); false when that failed.
bool makePrivate(const QString &path);
// The user's own folder of cores, looked in after lib_win/; empty where there is none.
QString userCoresDirectory();
// True when `program` started by this process may create the TUN interface of VPN mode: on Linux it
// holds CAP_NET_ADMIN as a file capability, or the client runs as root; on Windows the client runs
// elevated.
bool mayCreateTun(const QString &program);
// True when the file's capabilities grant CAP_NET_ADMIN, effective at start (Linux).
bool fileGrantsNetAdmin(const QString &program);
// The one command that grants `program` what VPN mode needs; empty where there is none.
QString tunGrantCommand(const QString &program);

// Gives the memory the heap keeps free back to the system: after a large list was read or written,
// most of what its text and its parsing took is free but still held.
void releaseFreeMemory();

}  // namespace platform

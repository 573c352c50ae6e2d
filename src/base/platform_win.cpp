#include "base/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <windows.h>

#include <aclapi.h>

#include <memory>

namespace platform {

QString nativeLibraryFileName() { return QStringLiteral("kelmovpn.dll"); }

QString executableFileName(const QString &name) { return name + QStringLiteral(".exe"); }

// On Windows the native library's job object (kill on job close) ends the children with the client.
void bindChildToParent(QProcess &) {}

QString osName() { return QStringLiteral("windows"); }

bool canWrite(const QString &folder) { return QFileInfo(folder).isWritable(); }

// A per-user install keeps lib_win\ beside the program; an install for all users cannot write there.
QString userStateDirectory() {
  const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (local.isEmpty()) return {};
  const QString folder = QDir(local).filePath(QStringLiteral("kelmovpn"));
  return QDir().mkpath(folder) && makePrivate(folder) ? folder : QString();
}

bool makePrivate(const QString &path) {
  // The user's own SID, from the process token.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<unsigned char[]>(size ? size : 1);
  const bool haveUser = size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
  CloseHandle(token);
  if (!haveUser) return false;
  PSID user = reinterpret_cast<TOKEN_USER *>(buffer.get())->User.Sid;

  // Full control for the user alone, for the folder and everything created in it; nothing inherited
  // from the parent (PROTECTED), so administrators' and other users' entries there do not reach it.
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(user);
  PACL acl = nullptr;
  if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return false;
  std::wstring native = QDir::toNativeSeparators(path).toStdWString();
  const DWORD result = SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  return result == ERROR_SUCCESS;
}

QString userCoresDirectory() { return {}; }

bool mayCreateTun(const QString &) { return true; }

bool fileGrantsNetAdmin(const QString &) { return false; }

QString tunGrantCommand(const QString &) { return {}; }

// The process heap gives large blocks back to the system when they are freed.
void releaseFreeMemory() {}

}  // namespace platform

#include "backend/installer_signature.h"

// windows.h first: the others use its types without including it.
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <string>

QString checkInstallerSignature(const QString &path) {
  const std::wstring file = path.toStdWString();
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof(fileInfo);
  fileInfo.pcwszFilePath = file.c_str();

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  switch (status) {
    case ERROR_SUCCESS:
      return {};
    case TRUST_E_NOSIGNATURE:
      return QStringLiteral("the installer carries no signature");
    case TRUST_E_SUBJECT_NOT_TRUSTED:
    case TRUST_E_EXPLICIT_DISTRUST:
      return QStringLiteral("the installer's signature is not trusted");
    default:
      return QStringLiteral("the installer's signature is not valid (0x%1)")
          .arg(quint32(status), 8, 16, QLatin1Char('0'));
  }
}

bool hasInstallerSignatureCheck() { return true; }

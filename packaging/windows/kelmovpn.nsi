; Kelmo VPN's Windows installer, kelmovpn-setup.exe (scripts/windows-installer.sh makes it from the
; installed layout of the Windows build: makensis -DSTAGE=DIR -DVERSION=X.Y.Z -DOUTFILE=FILE).
;   kelmovpn-setup.exe              for the current user, into %LOCALAPPDATA%\Programs\Kelmo VPN
;   kelmovpn-setup.exe /AllUsers    for every user, into Program Files (asks for administrator rights)
;   /S or /s                        silently, as the client's update runs it ("update.exe /s")
;   /D=FOLDER                       another folder (last on the command line, as NSIS wants it)
; It ends with exit code 0 when everything is in place and a non-zero code otherwise; the update flow
; reads it. Files of a running copy (the update runs while the client waits for it) are moved aside
; and replaced; what was moved aside is deleted by the next install or the uninstaller.
; The uninstaller removes the program, its Start-menu entry, the vless:// handler, the start-at-log-in
; value and the uninstall entry; the user's keys and preferences (%APPDATA%\kelmovpn) stay.
; A 64-bit installer for the 64-bit program: it writes the registry's 64-bit view, and it also runs where
; only 64-bit programs run (wine64 without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!ifndef VERSION
  !error "VERSION is not set"
!endif
!define APP "Kelmo VPN"
!define EXE "kelmovpn.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KelmoVPN"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define URL_KEY "Software\Classes\vless"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
RequestExecutionLevel user
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Kelmo VPN"
; Paths are the project's own (makensis -NOCD runs in the project folder).
Icon "assets/app_icon.ico"
UninstallIcon "assets/app_icon.ico"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers

; The update flow passes "/s": NSIS itself knows only "/S".
!macro SilentSwitch
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/s" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
!macroend

!macro Fail CODE TEXT
  DetailPrint "${TEXT}"
  IfSilent +2
    MessageBox MB_ICONSTOP "${TEXT}"
  SetErrorLevel ${CODE}
  Quit
!macroend

; NSIS drops a /D= folder it finds unusable (a file in its path, a drive that does not exist) and
; would install into the default one, reporting success. The folder asked for is read from the
; process's own command line (NSIS cuts /D= off $CMDLINE) and a mismatch ends the setup with code 2.
Function CheckRequestedFolder
  System::Call 'kernel32::GetCommandLineW() t .r0'
  StrLen $2 $0
  StrCpy $3 0
  ${Do}
    ${If} $3 >= $2
      Return
    ${EndIf}
    StrCpy $4 $0 4 $3
    ${If} $4 S== " /D="
      ${ExitDo}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  IntOp $3 $3 + 4
  StrCpy $1 $0 "" $3
  ${Do}
    StrCpy $4 $1 1 -1
    ${If} $4 != " "
    ${AndIf} $4 != "\"
      ${ExitDo}
    ${EndIf}
    StrCpy $1 $1 -1
  ${Loop}
  ${If} $1 != $INSTDIR
    !insertmacro Fail 2 "Cannot install into $1"
  ${EndIf}
FunctionEnd

Function .onInit
  !insertmacro SilentSwitch
  Call CheckRequestedFolder
  StrCpy $AllUsers 0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
    ; A folder given with /D= wins over the default.
    ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${APP}"
      StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; Renames the program's files in FOLDER that match PATTERN to NAME.old: a running program's files can
; be renamed but not overwritten.
!macro MoveAside FOLDER PATTERN
  FindFirst $0 $1 "${FOLDER}\${PATTERN}"
  ${DoWhile} $1 != ""
    Delete "${FOLDER}\$1.old"
    Rename "${FOLDER}\$1" "${FOLDER}\$1.old"
    Delete "${FOLDER}\$1.old"
    FindNext $0 $1
  ${Loop}
  FindClose $0
!macroend

!macro ForEachFolder MACRO
  !insertmacro ${MACRO} "$INSTDIR"
  !insertmacro ${MACRO} "$INSTDIR\lib_win"
  !insertmacro ${MACRO} "$INSTDIR\platforms"
  !insertmacro ${MACRO} "$INSTDIR\imageformats"
  !insertmacro ${MACRO} "$INSTDIR\tls"
  !insertmacro ${MACRO} "$INSTDIR\styles"
!macroend
!macro MoveAsideIn FOLDER
  !insertmacro MoveAside "${FOLDER}" "*.exe"
  !insertmacro MoveAside "${FOLDER}" "*.dll"
!macroend
!macro DeleteOldIn FOLDER
  Delete "${FOLDER}\*.old"
!macroend

Section "Kelmo VPN"
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
    !insertmacro Fail 3 "Cannot create the folder $INSTDIR"
  ${EndIf}
  !insertmacro ForEachFolder DeleteOldIn
  !insertmacro ForEachFolder MoveAsideIn
  SetOutPath "$INSTDIR"
  SetOverwrite try
  ClearErrors
  File /r "${STAGE}\*.*"
  ${If} ${Errors}
    !insertmacro Fail 4 "Cannot write the program's files into $INSTDIR"
  ${EndIf}

  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Started from the menu, the program works in its own folder, as it expects.
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ; vless:// links open the key editor with the link.
  WriteRegStr SHCTX "${URL_KEY}" "" "URL:vless Protocol"
  WriteRegStr SHCTX "${URL_KEY}" "URL Protocol" ""
  WriteRegStr SHCTX "${URL_KEY}\DefaultIcon" "" '"$INSTDIR\${EXE}",0'
  WriteRegStr SHCTX "${URL_KEY}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Kelmo VPN"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $AllUsers == 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AllUsers" 1
  ${EndIf}
  ${If} ${Errors}
    !insertmacro Fail 5 "Cannot register ${APP} with Windows"
  ${EndIf}
  SetErrorLevel 0
SectionEnd

Function un.onInit
  !insertmacro SilentSwitch
  ; An uninstaller knows from its own entry whether it was installed for every user.
  SetShellVarContext all
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AllUsers"
  ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != 1
  ${OrIf} $1 != $INSTDIR
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Only a handler that still points at this copy is removed.
  ReadRegStr $0 SHCTX "${URL_KEY}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\${EXE}" "%1"'
    DeleteRegKey SHCTX "${URL_KEY}"
  ${EndIf}
  ReadRegStr $0 HKCU "${RUN_KEY}" "KelmoVPN.Autostart"
  ; The value is "PROGRAM" --autostart.
  StrLen $2 "$INSTDIR\${EXE}"
  StrCpy $1 $0 $2 1
  ${If} $1 == "$INSTDIR\${EXE}"
    DeleteRegValue HKCU "${RUN_KEY}" "KelmoVPN.Autostart"
  ${EndIf}
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    SetErrorLevel 6
  ${EndIf}
SectionEnd

; Pictora's installer: every user of the computer, under Program Files, a Start-menu shortcut and an
; uninstaller listed among the installed programs. /S installs silently. An IT admin can preset the
; connection for every user: /PROTOCOL=https|http /SERVER=<address> /PORT=<port> /URL=<path>
; /USERID=<login>, written as machine-wide defaults (HKLM\SOFTWARE\BS2_Pictora) that a user's own
; settings override.
; makensis -DVERSION=<x.y.z> -DSOURCE=<folder Pictora> -DOUTFILE=<setup.exe> pictora.nsi
; A 64-bit installer for the 64-bit program (and wine64 runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pictora"
!define DEFAULTS_KEY "SOFTWARE\BS2_Pictora"

Name "Pictora ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Pictora"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Pictora"
VIAddVersionKey "FileDescription" "Pictora installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Pictora"

!define MUI_ICON "${SOURCE}\..\program\pictora.ico"
!define MUI_UNICON "${SOURCE}\..\program\pictora.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; A connection default given on the command line, e.g. /SERVER=10.0.0.5, is written for every user.
!macro WriteDefault OPTION NAME
  ClearErrors
  ${GetOptions} $R0 "/${OPTION}=" $R1
  ${IfNot} ${Errors}
    WriteRegStr HKLM "${DEFAULTS_KEY}" "${NAME}" $R1
  ${EndIf}
!macroend

Section "Pictora"
  ; An upgrade replaces the program's own files only: the settings (the user's registry) and the
  ; template file (Public Documents) are elsewhere and stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\multimedia"
  Delete "$INSTDIR\*.dll"
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Pictora.lnk" "$INSTDIR\pictora.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Pictora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Pictora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pictora.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${GetParameters} $R0
  !insertmacro WriteDefault "PROTOCOL" "bs2-api-protocol"
  !insertmacro WriteDefault "SERVER" "bs2-api-ip"
  !insertmacro WriteDefault "PORT" "bs2-api-port"
  !insertmacro WriteDefault "URL" "bs2-api-url"
  !insertmacro WriteDefault "USERID" "bs2-userid"
SectionEnd

Section "Uninstall"
  ; The program's files only: each user's settings and the template file are the operator's data.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\multimedia"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\pictora.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Pictora.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The Windows installer, built by scripts/windows.sh package with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.1.5 -DSOURCE_DIR=deploy -DOUT_FILE=setup.exe \
;            [-DSIGN_COMMAND="sh sign.sh"] packaging/windows/corvane-case-manager.nsi
; SOURCE_DIR is the deployed folder; its install-files.txt lists every file and folder in
; it, so that an upgrade and the uninstaller remove exactly what an install put there.
;
; For the updater: /S installs silently, /WAITPID=<pid> first waits for that process (the
; program that started the update) to end, /RUN starts the program when done.
Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS Win10
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "Pass -DVERSION=X.Y.Z"
!endif
!ifndef SOURCE_DIR
  !error "Pass -DSOURCE_DIR=the deployed folder"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "CorvaneCaseManager-${VERSION}-windows-x86_64-setup.exe"
!endif

!define PRODUCT "案務簿"
!define PUBLISHER "青禾設計"
!define EXE "corvane-case-manager.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvaneCaseManager"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
; Per user: no administrator, now or at any later silent update.
InstallDir "$LOCALAPPDATA\Programs\CorvaneCaseManager"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1028 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1028 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1028 "FileDescription" "${PRODUCT} 安裝程式"
VIAddVersionKey /LANG=1028 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1028 "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN_COMMAND
  ; The uninstaller is signed while it is built; the installer after (windows_package.sh).
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "TextFunc.nsh"
!include "WordFunc.nsh"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "確定要取消安裝 ${PRODUCT} 嗎？"
!define MUI_WELCOMEPAGE_TEXT "這會把 ${PRODUCT} ${VERSION} 安裝到這台電腦，只給目前的使用者，不需要系統管理員權限。$\r$\n$\r$\n已經安裝的舊版本會就地更新；資料資料夾裡的案件與設定都不會被更動。$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "啟動 ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "這會從這台電腦移除 ${PRODUCT}。資料資料夾裡的案件、照片與設定都會保留。"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "TradChinese"

Var Upgrading

; --- closing the running program ---

; Waits for the process named by /WAITPID (the program that started this update).
!macro WaitForStarter
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/WAITPID=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 > 0
    ; SYNCHRONIZE rights are all that waiting needs.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p.R2'
    ${If} $R2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p R2, i 60000) i.R3'
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
!macroend

; The program file is held open while any copy of the program runs: ask it to close
; (as the window's close button does, so unsaved edits are asked about), then wait.
!macro CloseProgram un
  Function ${un}CloseProgram
    !insertmacro WaitForStarter
    StrCpy $R5 0
    retry:
      IfFileExists "$INSTDIR\${EXE}" 0 done
      ClearErrors
      FileOpen $R4 "$INSTDIR\${EXE}" a
      ${IfNot} ${Errors}
        FileClose $R4
        Goto done
      ${EndIf}
      ${If} $R5 == 0
        ${IfNot} ${Silent}
          MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCT} 正在執行，要先關閉它才能繼續。$\r$\n$\r$\n按「確定」關閉 ${PRODUCT}（未儲存的修改會先詢問）。" /SD IDOK IDOK +2
          Abort
        ${EndIf}
        nsExec::Exec 'taskkill /IM ${EXE}'
        Pop $R4
      ${EndIf}
      IntOp $R5 $R5 + 1
      ${If} $R5 < 60
        Sleep 500
        Goto retry
      ${EndIf}
      ${If} ${Silent}
        ; Nobody to ask: edits not saved yet are kept by the program's own journal.
        nsExec::Exec 'taskkill /F /IM ${EXE}'
        Pop $R4
        Sleep 1000
        StrCpy $R5 59
        Goto retry
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} 仍在執行，無法更新它的檔案。$\r$\n請關閉 ${PRODUCT} 後按「重試」。" IDRETRY +2
      Abort
      StrCpy $R5 1
      Goto retry
    done:
  FunctionEnd
!macroend
!insertmacro CloseProgram ""
!insertmacro CloseProgram "un."

; --- the files of an install, by the list the install put beside them ---

; Removes what $INSTDIR\install-files.txt lists: "F path" files, then "D path" folders
; (deepest first, and only when empty), so nothing else in the folder is touched.
!macro RemoveListedFiles un
  Function ${un}RemoveListedFiles
    ClearErrors
    FileOpen $R0 "$INSTDIR\install-files.txt" r
    IfErrors done
    loop:
      ClearErrors
      FileRead $R0 $R1
      IfErrors close
      ${TrimNewLines} $R1 $R1
      StrCpy $R2 $R1 2
      StrCpy $R3 $R1 "" 2
      ; Never a path out of the folder.
      ${WordFind} $R3 ".." "E#" $R4
      ${IfNot} ${Errors}
        Goto loop
      ${EndIf}
      ${If} $R3 == ""
        Goto loop
      ${EndIf}
      ${If} $R2 == "F "
        Delete "$INSTDIR\$R3"
      ${ElseIf} $R2 == "D "
        RMDir "$INSTDIR\$R3"
      ${EndIf}
      Goto loop
    close:
      FileClose $R0
      Delete "$INSTDIR\install-files.txt"
    done:
  FunctionEnd
!macroend
!insertmacro RemoveListedFiles ""
!insertmacro RemoveListedFiles "un."

Function SkipDirectoryOnUpgrade
  ${If} $Upgrading == 1
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $Upgrading 0
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    StrCpy $Upgrading 1
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" Main
  SectionIn RO
  SetShellVarContext current
  Call CloseProgram
  ; An upgrade first removes the previous version's files: a file the new one no longer
  ; has must not stay behind.
  Call RemoveListedFiles
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File /r "${SOURCE_DIR}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  IntFmt $R0 "0x%08X" $R0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$R0"
SectionEnd

; The updater's silent run starts the new version itself (/RUN); the dialog asks on its
; last page instead.
Function .onInstSuccess
  ${If} ${Silent}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/RUN" $R1
    ${IfNot} ${Errors}
      Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The data folder, this computer's settings and the journal of unsaved edits are the
; user's and stay.
Section "Uninstall"
  SetShellVarContext current
  Call un.CloseProgram
  Call un.RemoveListedFiles
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The parent is made by the first per-user install on a computer.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

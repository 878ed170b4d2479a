; The Windows setup of Tavirel: one tavirel-setup-x64.exe that installs the launcher
; for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Tavirel (/D= for another folder), with a Start-menu
; shortcut, an optional desktop shortcut and an entry in the list of installed
; programs, and writes uninstall.exe beside it. scripts/package-windows.sh builds it
; with makensis from the folder the zip is packed from and defines:
;   VERSION        the version the entry shows (the build's, or a test's label)
;   FILE_VERSION   the build's version as four numbers, for the setup's own resource
;   FILES_NSH      what to install: SetOutPath and File lines for the staged folder
;   REMOVE_NSH     what the uninstaller deletes: the same files and their folders
;   OUTPUT         the setup's path
;   TAVIREL_ICON   (optional) the program's icon for the setup and the uninstaller
;   SIDE_PICTURE   (optional) the welcome and finish pages' side picture (164 x 314 BMP)
;   SIGN_COMMAND   (optional) a command makensis runs on the finished uninstaller
;                  and setup, with the file as its last argument
; The launcher's own data (%LOCALAPPDATA%\Tavirel) is another folder: installing
; never touches it, uninstalling keeps it unless the user asks otherwise.
; Switches: /S silent, /NODESKTOP no desktop shortcut, /D=FOLDER (last, unquoted).
; Exit codes: 0 installed, 1 cancelled by the user, 2 failed (the program's files
; are in use, or could not be written).

; A 64-bit setup for a 64-bit program: it also runs where Windows (or Wine) has
; no 32-bit half.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Tavirel"
!define PUBLISHER "Tavirel"
!define ENTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
; A file that cannot be written is retried or ends the setup, never skipped.
AllowSkipFiles off

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1042 "FileDescription" "${PRODUCT} 설치 프로그램"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "© ${PUBLISHER}"

!ifdef SIGN_COMMAND
  ; "= 0": a signing command that fails fails the build.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

!ifdef TAVIREL_ICON
  !define MUI_ICON "${TAVIREL_ICON}"
  !define MUI_UNICON "${TAVIREL_ICON}"
!endif
!ifdef SIDE_PICTURE
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
  !define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!endif
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_WELCOMEPAGE_TEXT "$(welcome_text)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavirel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(run_text)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Korean"

LangString welcome_text ${LANG_KOREAN} "설치할 버전: ${PRODUCT} ${VERSION}$\r$\n$\r$\n\
  ${PRODUCT}은 업무 자동화 프로그램을 설치하고, 최신 버전으로 유지하고, 실행합니다. \
  관리자 권한 없이 현재 사용자 계정에만 설치됩니다.$\r$\n$\r$\n\
  계속하려면 [다음]을 누르세요."
LangString run_text ${LANG_KOREAN} "${PRODUCT} 실행"
LangString section_program ${LANG_KOREAN} "${PRODUCT} 프로그램"
LangString section_desktop ${LANG_KOREAN} "바탕 화면 바로 가기"
LangString in_use ${LANG_KOREAN} "${PRODUCT}이 실행 중이어서 파일을 바꿀 수 없습니다.$\r$\n$\r$\n\
  ${PRODUCT} 창을 닫고 알림 영역의 ${PRODUCT} 아이콘에서도 종료한 다음 [다시 시도]를 누르세요. \
  [취소]를 누르면 아무것도 바꾸지 않고 끝냅니다."
LangString un_in_use ${LANG_KOREAN} "${PRODUCT}이 실행 중이어서 제거할 수 없습니다.$\r$\n$\r$\n\
  ${PRODUCT}을 종료한 다음 [다시 시도]를 누르세요."
LangString old_not_removed ${LANG_KOREAN} "이전 버전의 ${PRODUCT} 파일을 정리하지 못했습니다. \
  ${PRODUCT}을 종료한 다음 설치를 다시 실행해 주세요."
LangString keep_data ${LANG_KOREAN} "${PRODUCT}의 설정과 설치한 프로그램, 기록을 남겨 둘까요?$\r$\n$\r$\n\
  [예]를 누르면 다시 설치했을 때 그대로 이어서 쓸 수 있습니다.$\r$\n\
  [아니요]를 누르면 다음 폴더를 모두 지웁니다:$\r$\n$LOCALAPPDATA\${PRODUCT}"

; ---- Whether the program's files are free -------------------------------------
;
; A running tavirel.exe or tavirelctl.exe, and the DLLs they loaded, cannot be
; written or deleted: each program and DLL in the folder is opened for writing,
; which Windows refuses while it is in use. uninstall.exe is not looked at: an
; uninstaller that runs in place is that file. $R9 is left empty when all are
; free, else it names the first file in use.
!macro _free_files UN MESSAGE
  Function ${UN}busy_file
    StrCpy $R9 ""
    FindFirst $R7 $R8 "$INSTDIR\*.*"
    ${DoWhile} $R8 != ""
      StrCpy $R6 $R8 "" -4
      ${If} $R8 != "uninstall.exe"
      ${AndIf} $R6 == ".exe"
      ${OrIf} $R6 == ".dll"
        ClearErrors
        FileOpen $R5 "$INSTDIR\$R8" a
        ${If} ${Errors}
          ; A folder named so cannot be opened either, and holds nothing running.
          ${IfNot} ${FileExists} "$INSTDIR\$R8\*.*"
            StrCpy $R9 $R8
            ${Break}
          ${EndIf}
        ${Else}
          FileClose $R5
        ${EndIf}
      ${EndIf}
      FindNext $R7 $R8
    ${Loop}
    FindClose $R7
  FunctionEnd

  ; Waits, with the user, until the files are free; ends the run when they are
  ; not (a silent run at once), with exit code 2 and nothing changed.
  Function ${UN}wait_for_free_files
    retry:
    Call ${UN}busy_file
    StrCmp $R9 "" 0 +2
    Return
    DetailPrint "$INSTDIR\$R9"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${MESSAGE})" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  FunctionEnd
!macroend
!insertmacro _free_files "" in_use
!insertmacro _free_files "un." un_in_use

; What the setup placed (the packaged list), then the program's own resource
; folders and what a self-update of the launcher may have added beside it.
; Nothing else: the folder may be one the user chose, with files of their own.
!macro remove_program_files
  !include "${REMOVE_NSH}"
  RMDir /r "$INSTDIR\_tcl_data"
  RMDir /r "$INSTDIR\_tk_data"
  RMDir /r "$INSTDIR\tcl8"
  RMDir /r "$INSTDIR\docs"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\tavirel*.exe"
!macroend

; ---- Install ----------------------------------------------------------------------

Section "$(section_program)" program
  SectionIn RO
  SetShellVarContext current
  Call wait_for_free_files
  ; An older version's own uninstaller removes exactly what it installed, run in
  ; place (_?=) so that it waits; what it leaves behind, and the files of a self-
  ; update, go with the resource folders below, so no file of the old version stays.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ClearErrors
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR' $R0
    ${If} ${Errors}
    ${OrIf} $R0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(old_not_removed)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}
  !insertmacro remove_program_files

  SetOutPath "$INSTDIR"
  ClearErrors
  !include "${FILES_NSH}"
  ${If} ${Errors}
    SetErrorLevel 2
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tavirel.exe" "" "$INSTDIR\tavirel.exe" 0
  WriteRegStr HKCU "${ENTRY_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${ENTRY_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${ENTRY_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${ENTRY_KEY}" "DisplayIcon" "$INSTDIR\tavirel.exe"
  WriteRegStr HKCU "${ENTRY_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${ENTRY_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${ENTRY_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${ENTRY_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${ENTRY_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  IntFmt $R0 "0x%08X" $R0
  WriteRegDWORD HKCU "${ENTRY_KEY}" "EstimatedSize" $R0
SectionEnd

Section "$(section_desktop)" desktop
  SetShellVarContext current
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\tavirel.exe" "" "$INSTDIR\tavirel.exe" 0
SectionEnd

; /NODESKTOP: no desktop shortcut (the choice of the components page, for a silent run).
; A /D= folder that already holds files but no Tavirel gets a Tavirel folder of
; its own inside it: the uninstaller removes the program's folders by name, and
; a folder of the user's own of such a name must never go with them.
Function .onInit
  SetShellVarContext current
  ${DirState} "$INSTDIR" $R0
  ${If} $R0 == 1
  ${AndIfNot} ${FileExists} "$INSTDIR\tavirel.exe"
    StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NODESKTOP" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${desktop} 0
  ${EndIf}
FunctionEnd

; ---- Uninstall --------------------------------------------------------------------

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.wait_for_free_files
  !insertmacro remove_program_files
  Delete "$INSTDIR\uninstall.exe"
  ; Only when nothing else is left in it: the folder may be one the user chose.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${ENTRY_KEY}"
  ; Kept unless the user says otherwise (a silent uninstall keeps it).
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 "$(keep_data)" /SD IDYES IDYES keep
    RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  keep:
SectionEnd

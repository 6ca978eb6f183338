; The per-user installer of the Windows program: no administrator rights, everything under the
; user's own folders and HKEY_CURRENT_USER. packaging/windows/make-packages compiles it with
;   PRODUCT  the build's product.nsh (names, version, mutex, associations)
;   FILES    the list of the application folder's files (InstallFiles and RemoveFiles)
;   ICON     the application's icon (.ico)
;   OUTFILE  the installer to write
; Options of the installer and of its uninstaller, besides NSIS's own /S and /D=:
;   /WAIT=SECONDS  how long to wait for a running program to end (default 30); then a silent run
;                  ends with exit status 2, an interactive one asks to retry.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "${PRODUCT}"
!include "${FILES}"
!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define COMMAND '"$INSTDIR\${PROGRAM}" "%1"'
!define WAIT_SECONDS 30

Name "${NAME}"
BrandingText "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An update goes where the installed release is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
; An update (the program itself opens the installer it downloaded) asks for no folder.
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipDirectoryOnUpdate
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductName "${NAME}"
BrandingText "${NAME} ${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileDescription "${NAME} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} LegalCopyright "${PUBLISHER}"

; Files in use cannot be replaced: a running program (it holds its single-instance mutex; one that
; is updating itself has just opened this installer and is closing) is waited for, a bounded time.
!macro WaitForProgram prefix
Function ${prefix}waitForProgram
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/WAIT=" $R1
    ${If} ${Errors}
        StrCpy $R1 ${WAIT_SECONDS}
    ${EndIf}
    IntOp $R2 $R1 * 4
    retry:
    StrCpy $R3 0
    ${Do}
        ; SYNCHRONIZE, enough to see that the mutex exists.
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p.r0'
        ${If} $0 P= 0
            ${Break}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        ${If} $R3 = 0
        ${AndIfNot} ${Silent}
            Banner::show /NOUNLOAD "Waiting for ${NAME} to close"
        ${EndIf}
        ${If} $R3 >= $R2
            ${If} ${Silent}
                SetErrorLevel 2
                Quit
            ${EndIf}
            Banner::destroy
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "${NAME} is still running. Close it with Exit in its notification-area menu, then choose Retry." \
                /SD IDCANCEL IDRETRY retry
            SetErrorLevel 2
            Quit
        ${EndIf}
        Sleep 250
        IntOp $R3 $R3 + 1
    ${Loop}
    ${If} $R3 > 0
    ${AndIfNot} ${Silent}
        Banner::destroy
    ${EndIf}
FunctionEnd
!macroend
!insertmacro WaitForProgram ""
!insertmacro WaitForProgram "un."

; A URL scheme: its links open with the program.
!macro RegisterScheme scheme
    WriteRegStr HKCU "Software\Classes\${scheme}" "" "URL:${NAME}"
    WriteRegStr HKCU "Software\Classes\${scheme}" "URL Protocol" ""
    WriteRegStr HKCU "Software\Classes\${scheme}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
    WriteRegStr HKCU "Software\Classes\${scheme}\shell\open\command" "" '${COMMAND}'
!macroend
; Only a scheme that still opens with this installation: another program may have taken it since.
!macro UnregisterScheme scheme
    ReadRegStr $0 HKCU "Software\Classes\${scheme}\shell\open\command" ""
    ${If} $0 == '${COMMAND}'
        DeleteRegKey HKCU "Software\Classes\${scheme}"
    ${EndIf}
!macroend
; A file type: offered under "Open with" through a ProgID of the program's own, never taking over
; the extension's default program.
!macro RegisterExtension extension
    WriteRegStr HKCU "Software\Classes\${IDENTIFIER}.${extension}" "" "${NAME} .${extension} file"
    WriteRegStr HKCU "Software\Classes\${IDENTIFIER}.${extension}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
    WriteRegStr HKCU "Software\Classes\${IDENTIFIER}.${extension}\shell\open\command" "" '${COMMAND}'
    WriteRegStr HKCU "Software\Classes\.${extension}\OpenWithProgids" "${IDENTIFIER}.${extension}" ""
    WriteRegStr HKCU "Software\Classes\Applications\${PROGRAM}\SupportedTypes" ".${extension}" ""
!macroend
!macro UnregisterExtension extension
    DeleteRegKey HKCU "Software\Classes\${IDENTIFIER}.${extension}"
    DeleteRegValue HKCU "Software\Classes\.${extension}\OpenWithProgids" "${IDENTIFIER}.${extension}"
    DeleteRegKey /ifempty HKCU "Software\Classes\.${extension}\OpenWithProgids"
    DeleteRegKey /ifempty HKCU "Software\Classes\.${extension}"
!macroend

Function .onInit
    SetShellVarContext current
    Call waitForProgram
FunctionEnd

Function un.onInit
    SetShellVarContext current
    Call un.waitForProgram
FunctionEnd

Function skipDirectoryOnUpdate
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        Abort
    ${EndIf}
FunctionEnd

Section
    ; An update replaces the resources folder whole, so that no file of an older release (a page
    ; of the shipped child, say) outlives it; only in the folder that this program was installed in.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
    ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
        RMDir /r "$INSTDIR\resources"
    ${EndIf}
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${PROGRAM}"

    WriteRegStr HKCU "Software\Classes\Applications\${PROGRAM}" "FriendlyAppName" "${NAME}"
    WriteRegStr HKCU "Software\Classes\Applications\${PROGRAM}\shell\open\command" "" '${COMMAND}'
    !insertmacro Associations Register
    ; SHCNE_ASSOCCHANGED: the shell reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there: the folder itself goes only when nothing else is left in it.
; The user's data folder stays.
Section Uninstall
    !insertmacro RemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME}.lnk"

    !insertmacro Associations Unregister
    DeleteRegKey HKCU "Software\Classes\Applications\${PROGRAM}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

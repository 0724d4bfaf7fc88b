; KelvraInstaller.exe: installs the deployed Windows launcher for the current user, without
; administrator rights, and replaces an installed launcher in place. The launcher downloads it, checks
; its signature, starts it without arguments and ends; the installer then waits for that launcher's
; process to end, swaps the folder and starts the new launcher.
;
; A replacement is built beside the installed folder and swapped in by two renames, so that a failure
; (a file that stays in use, a full disk) leaves the installed launcher whole and able to start; the
; installer then says why in words and ends with exit code 2.
;
;   makensis -DSOURCE=<deployed folder> -DVERSION=<a.b.c.d> -DDISPLAY_VERSION=<text> -DOUTFILE=<path>
;            -DICON=<.ico> [-DSIGN_UNINSTALLER=<command with %1>] installer.nsi
;
; Command line: /S installs silently and does not start the launcher. The uninstaller takes /S and
; /RemoveSettings (also remove the player's settings and downloaded components, as the box on its page
; does).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define PRODUCT "Kelvra Launcher"
!define COMPANY "Kelvra"
!define EXE "kelvra-launcher.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KelvraLauncher"
; How long the launcher that started the installer may take to end.
!define WAIT_FOR_LAUNCHER_MS 30000
; How long files in the installed folder may stay in use after that.
!define WAIT_FOR_FILES_MS 10000

Name "${PRODUCT}"
Caption "${PRODUCT} ${DISPLAY_VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
AutoCloseWindow true
BrandingText "${COMPANY}"
!ifdef SIGN_UNINSTALLER
    ; The uninstaller is written at install time: it is signed here, as the installer is afterwards.
    !uninstfinalize '${SIGN_UNINSTALLER}'
!endif

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${DISPLAY_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${DISPLAY_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COMPANY}"

Page instfiles
UninstPage custom un.SettingsPage un.SettingsPageLeave
UninstPage instfiles

Var Staging
Var Retired
Var Problem
Var RemoveSettings
Var RemoveSettingsBox

; Ends the installer with the message in words, in a box when someone watches, and exit code 2. The
; window closes with the box: there is nothing more to see in it.
!macro Fail MESSAGE
    DetailPrint "${MESSAGE}"
    MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
    SetErrorLevel 2
    Quit
!macroend

; $0 is 1 while a process whose program file is named ${EXE} runs, else 0.
Function LauncherRunning
    Push $1
    Push $2
    Push $3
    StrCpy $0 0
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r2' ; TH32CS_SNAPPROCESS
    ${If} $2 P<> -1
        ; PROCESSENTRY32W on x64: three DWORDs, padding, a pointer, five DWORDs, the name, padding.
        System::Call '*(i 568, i, i, i, p, i, i, i, i, i, &w260, i) p .r3'
        System::Call 'kernel32::Process32FirstW(p r2, p r3) i .r1'
        ${DoWhile} $1 <> 0
            System::Call '*$3(i, i, i, i, p, i, i, i, i, i, &w260 .r1)'
            ${If} $1 == "${EXE}"
                StrCpy $0 1
                ${Break}
            ${EndIf}
            System::Call 'kernel32::Process32NextW(p r2, p r3) i .r1'
        ${Loop}
        System::Free $3
        System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

; Locate's callback: stops at the first file of the installed folder that cannot be opened for writing,
; and keeps its path in $Problem.
Function NoteFileInUse
    ClearErrors
    FileOpen $0 $R9 a
    ${If} ${Errors}
        StrCpy $Problem $R9
        Push StopLocate
        Return
    ${EndIf}
    FileClose $0
    Push ""
FunctionEnd

; $Problem is the first file of the installed folder still in use after WAIT_FOR_FILES_MS, or empty.
Function FindFileInUse
    StrCpy $R8 0
    ${Do}
        StrCpy $Problem ""
        ${Locate} "$INSTDIR" "/L=F" "NoteFileInUse"
        ${If} $Problem == ""
        ${OrIf} $R8 >= ${WAIT_FOR_FILES_MS}
            ${Break}
        ${EndIf}
        Sleep 500
        IntOp $R8 $R8 + 500
    ${Loop}
FunctionEnd

; Fails before anything is written when the drive lacks room for the new folder beside the old one.
Function CheckFreeSpace
    SectionGetSize 0 $0 ; kilobytes
    ; The folder that will hold the new one, or the nearest that exists: it may lie on another volume
    ; than its drive's root.
    ${GetParent} "$INSTDIR" $1
    ${IfNot} ${FileExists} "$1\*.*"
        StrCpy $1 "$LOCALAPPDATA"
    ${EndIf}
    System::Call 'kernel32::GetDiskFreeSpaceExW(w "$1\", *l .r2, p 0, p 0) i .r3'
    ${If} $3 <> 0
        System::Int64Op $2 / 1024
        Pop $2
        ${If} $2 L< $0
            IntOp $0 $0 + 1023 ; what is needed, rounded up
            System::Int64Op $0 / 1024
            Pop $0
            System::Int64Op $2 / 1024
            Pop $2
            !insertmacro Fail "${PRODUCT} could not be updated: $1 has $2 MB free and the new version needs $0 MB. Free some space and run the update again. The installed launcher was left unchanged."
        ${EndIf}
    ${EndIf}
FunctionEnd

Function .onInit
    StrCpy $Staging "$INSTDIR.new"
    StrCpy $Retired "$INSTDIR.old"
FunctionEnd

Section "Launcher"
    SetShellVarContext current
    DetailPrint "Waiting for the running launcher to close..."
    StrCpy $R7 0
    ${Do}
        Call LauncherRunning
        ${If} $0 = 0
        ${OrIf} $R7 >= ${WAIT_FOR_LAUNCHER_MS}
            ${Break}
        ${EndIf}
        Sleep 250
        IntOp $R7 $R7 + 250
    ${Loop}

    ; What an interrupted update left behind. Cleaning up is not worth a line each in the details.
    SetDetailsPrint none
    RMDir /r "$Staging"
    RMDir /r "$Retired"
    SetDetailsPrint both
    Call CheckFreeSpace

    DetailPrint "Unpacking ${PRODUCT} ${DISPLAY_VERSION}..."
    SetOutPath "$Staging"
    ClearErrors
    File /r "${SOURCE}/*"
    WriteUninstaller "$Staging\${UNINSTALLER}"
    ${If} ${Errors}
        SetOutPath "$TEMP"
        RMDir /r "$Staging"
        !insertmacro Fail "${PRODUCT} could not be updated: its files could not be written to $Staging (is the disk full?). The installed launcher was left unchanged."
    ${EndIf}

    SetOutPath "$TEMP"
    ${If} ${FileExists} "$INSTDIR\*.*"
        DetailPrint "Replacing the installed launcher..."
        Call FindFileInUse
        ${If} $Problem != ""
            SetDetailsPrint none
            RMDir /r "$Staging"
            SetDetailsPrint both
            !insertmacro Fail "${PRODUCT} could not be updated: $Problem is in use by another program. Close that program and run the update again. The installed launcher was left unchanged."
        ${EndIf}
        ClearErrors
        Rename "$INSTDIR" "$Retired"
        ${If} ${Errors}
            RMDir /r "$Staging"
            !insertmacro Fail "${PRODUCT} could not be updated: the folder $INSTDIR could not be moved aside, probably because a program is using it. Close it and run the update again. The installed launcher was left unchanged."
        ${EndIf}
    ${EndIf}
    ClearErrors
    Rename "$Staging" "$INSTDIR"
    ${If} ${Errors}
        Rename "$Retired" "$INSTDIR"
        RMDir /r "$Staging"
        !insertmacro Fail "${PRODUCT} could not be updated: the new version could not be moved into $INSTDIR. The installed launcher was left unchanged."
    ${EndIf}
    SetDetailsPrint none
    RMDir /r "$Retired"
    SetDetailsPrint both

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${DISPLAY_VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    DetailPrint "${PRODUCT} ${DISPLAY_VERSION} is installed."
SectionEnd

; The launcher asked for the update and ended: the new one takes its place on the screen.
Function .onInstSuccess
    ${IfNot} ${Silent}
        SetOutPath "$INSTDIR"
        Exec '"$INSTDIR\${EXE}"'
    ${EndIf}
FunctionEnd

Function un.onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/RemoveSettings" $1
    ${If} ${Errors}
        StrCpy $RemoveSettings ${BST_UNCHECKED}
    ${Else}
        StrCpy $RemoveSettings ${BST_CHECKED}
    ${EndIf}
FunctionEnd

Function un.SettingsPage
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 36u "${PRODUCT} will be removed from $INSTDIR. Your settings and the downloaded components in $APPDATA\${COMPANY}\${PRODUCT} are kept for a later installation unless you tick the box."
    Pop $0
    ${NSD_CreateCheckbox} 0 44u 100% 12u "Also remove my settings and downloaded components"
    Pop $RemoveSettingsBox
    ${NSD_SetState} $RemoveSettingsBox $RemoveSettings
    nsDialogs::Show
FunctionEnd

Function un.SettingsPageLeave
    ${NSD_GetState} $RemoveSettingsBox $RemoveSettings
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The folder holds nothing but what the installer put there: the launcher keeps its data in AppData.
    SetOutPath "$TEMP"
    RMDir /r "$INSTDIR"
    ; The company's folder goes too when nothing else of the company's is left in it.
    ${If} $RemoveSettings == ${BST_CHECKED}
        RMDir /r "$APPDATA\${COMPANY}\${PRODUCT}"
        RMDir "$APPDATA\${COMPANY}"
    ${EndIf}
SectionEnd

; KelvraInstaller.exe: installs the deployed Windows launcher for the current user, without
; administrator rights, and replaces an installed launcher in place. The launcher downloads it, checks
; its signature and version, starts it without arguments and ends; the installer then waits for that
; launcher's process to end, swaps the folder and starts the new launcher.
;
; A replacement is built beside the installed folder and swapped in by two renames, so that a failure
; (a file that stays in use, a full disk) leaves the installed launcher whole and able to start; the
; installer then says why in words and ends with an exit code of its own (README).
;
; It removes only what it installed. Each install folder holds its list (LIST_NAME): every folder and
; file the installer put there, written first at install time, parents before what they hold. A folder
; is taken for this launcher's install only when the Uninstall key names it and it holds nothing but
; the entries of its list; anything else, in the default folder or in a /D= folder, is refused before
; anything is touched. Removing goes entry by entry through the list, never through a junction or a
; symbolic link: a link at a listed place is removed itself, and what lies behind it is never looked at.
;
;   makensis -DSOURCE=<deployed folder> -DLIST=<its install list, UTF-16LE> -DVERSION=<a.b.c.d>
;            -DDISPLAY_VERSION=<text> -DPRODUCT=<product name> -DCOMPANY=<company name>
;            -DPRODUCT_FOLDER=<folder name> -DDATA_FOLDER=<company folder\product folder>
;            [-DCOMPANY_FOLDER=<folder name>] -DOUTFILE=<path> -DICON=<.ico>
;            [-DSIGN_UNINSTALLER=<command with %1>] installer.nsi
; tools/windows/make-installer.sh gives these: the names are the build's, and the folder names follow
; the launcher's own rules for them.
;
; Command line: /S installs silently and does not start the launcher. /AllowOlder installs over a newer
; installed version, to go back to this one on purpose. The uninstaller takes /S and /RemoveSettings
; (also remove the player's settings, the downloaded components and the log, as the box on its page
; does).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include TextFunc.nsh
!include StrFunc.nsh
!include nsDialogs.nsh

${StrStr}
${UnStrStr}

!define EXE "kelvra-launcher.exe"
!define UNINSTALLER "uninstall.exe"
!define LIST_NAME "install-list.txt"
; GetFileAttributesW()
!define ATTRIBUTE_DIRECTORY 0x10
!define ATTRIBUTE_REPARSE_POINT 0x400
!define NO_ATTRIBUTES -1
; Exit codes besides NSIS's own 0 (installed) and 1 (cancelled); the README lists them.
!define EXIT_UPDATE_FAILED 2
!define EXIT_NEWER_INSTALLED 3
!define EXIT_FOREIGN_FOLDER 4
!define EXIT_ROLLBACK_FAILED 5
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
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_FOLDER}"
ShowInstDetails show
ShowUninstDetails show
AutoCloseWindow true
!if "${COMPANY}" != ""
    BrandingText "${COMPANY}"
!else
    BrandingText "${PRODUCT}"
!endif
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
; What each folder is (FolderState): absent, empty, own (this launcher's files and nothing else), other.
Var InstallState
Var StagingState
Var RetiredState
Var Entries
Var Listed

; Ends the installer with the message in words, in a box when someone watches, and the exit code. The
; window closes with the box: there is nothing more to see in it.
!macro FailWith CODE MESSAGE
    DetailPrint "${MESSAGE}"
    MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
    SetErrorLevel ${CODE}
    Quit
!macroend

!macro Fail MESSAGE
    !insertmacro FailWith ${EXIT_UPDATE_FAILED} "${MESSAGE}"
!macroend

; $R5 is 1 when the list entry in $R2 may be joined to a folder: a relative path without a drive, a
; parent step, a wildcard or a forward slash. A list that someone changed must not reach outside its
; folder.
!macro ListEntryCheck UN
    Function ${UN}ListEntryIsSafe
        StrCpy $R5 0
        StrCpy $R6 $R2 1
        ${If} $R6 == "\"
            Return
        ${EndIf}
        ${For} $R7 1 5
            ${Select} $R7
            ${Case} 1
                StrCpy $R8 ":"
            ${Case} 2
                StrCpy $R8 ".."
            ${Case} 3
                StrCpy $R8 "*"
            ${Case} 4
                StrCpy $R8 "?"
            ${Case} 5
                StrCpy $R8 "/"
            ${EndSelect}
            !if "${UN}" == ""
                ${StrStr} $R9 $R2 $R8
            !else
                ${UnStrStr} $R9 $R2 $R8
            !endif
            ${If} $R9 != ""
                Return
            ${EndIf}
        ${Next}
        StrCpy $R5 1
    FunctionEnd
!macroend
!insertmacro ListEntryCheck ""
!insertmacro ListEntryCheck "un."

; Reads the next entry of the list open in $R1 into $R2, without its line end; the error flag is set
; at the list's end. Testing the flag clears it, so it is set again for the caller's test.
!macro ReadListEntry
    ClearErrors
    FileReadUTF16LE $R1 $R2
    ${If} ${Errors}
        SetErrors
    ${Else}
        ${TrimNewLines} $R2 $R2
    ${EndIf}
!macroend

; Removes what the list of the folder in $R0 names and then the folder, when nothing else is left in it.
; Parents come before what they hold in the list, so a listed folder that has become a junction or a
; symbolic link is met before anything below it: the link itself is removed and nothing below it is
; touched. Listed folders go last, deepest first, each only when it is empty.
!macro RemoveListedFunction UN
    Function ${UN}RemoveListed
        ClearErrors
        FileOpen $R1 "$R0\${LIST_NAME}" r
        ${If} ${Errors} ; an empty folder, or one without a list: nothing in it is ours to remove
            RMDir "$R0"
            Return
        ${EndIf}
        Push "|folders|"
        StrCpy $R3 "" ; the listed link whose entries are passed over
        ${Do}
            !insertmacro ReadListEntry
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${If} $R3 != ""
                StrLen $R4 $R3
                StrCpy $R4 $R2 $R4
                ${If} $R4 == $R3
                    ${Continue}
                ${EndIf}
                StrCpy $R3 ""
            ${EndIf}
            Call ${UN}ListEntryIsSafe
            ${If} $R2 == ""
            ${OrIf} $R5 = 0
            ${OrIf} $R2 == "${LIST_NAME}"
                ${Continue}
            ${EndIf}
            StrCpy $R4 $R2 "" -1
            ${If} $R4 == "\"
                StrCpy $R4 $R2 -1
                System::Call 'kernel32::GetFileAttributesW(w "$R0\$R4") i .R6'
                ${If} $R6 <> ${NO_ATTRIBUTES}
                    IntOp $R7 $R6 & ${ATTRIBUTE_REPARSE_POINT}
                    ${If} $R7 <> 0
                        RMDir "$R0\$R4"
                        StrCpy $R3 $R2
                    ${Else}
                        Push "$R0\$R4"
                    ${EndIf}
                ${EndIf}
            ${Else}
                Delete "$R0\$R2"
            ${EndIf}
        ${Loop}
        FileClose $R1
        ${Do}
            Pop $R4
            ${If} $R4 == "|folders|"
                ${Break}
            ${EndIf}
            RMDir $R4
        ${Loop}
        Delete "$R0\${LIST_NAME}"
        RMDir "$R0"
    FunctionEnd
!macroend
!insertmacro RemoveListedFunction ""
!insertmacro RemoveListedFunction "un."

; Adds to $Entries the number of files and folders below the folder on the stack, without going into a
; junction or a symbolic link: it counts as one entry.
Function CountEntries
    Exch $0
    Push $1
    Push $2
    Push $3
    ClearErrors
    FindFirst $1 $2 "$0\*.*"
    ${DoWhile} $2 != ""
        ${If} $2 != "."
        ${AndIf} $2 != ".."
            IntOp $Entries $Entries + 1
            System::Call 'kernel32::GetFileAttributesW(w "$0\$2") i .r3'
            ${If} $3 <> ${NO_ATTRIBUTES}
                IntOp $3 $3 & 0x410 ; directory and reparse point
                ${If} $3 = ${ATTRIBUTE_DIRECTORY}
                    Push "$0\$2"
                    Call CountEntries
                ${EndIf}
            ${EndIf}
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; $Listed: how many entries of the list of the folder in $R0 exist there, without counting what lies
; behind a listed link; -1 when the list holds an entry that does not stay inside the folder.
Function CountListed
    StrCpy $Listed 0
    ClearErrors
    FileOpen $R1 "$R0\${LIST_NAME}" r
    ${If} ${Errors}
        StrCpy $Listed -1
        Return
    ${EndIf}
    StrCpy $R3 ""
    ${Do}
        !insertmacro ReadListEntry
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        ${If} $R2 == ""
            ${Continue}
        ${EndIf}
        Call ListEntryIsSafe
        ${If} $R5 = 0
            StrCpy $Listed -1
            ${Break}
        ${EndIf}
        ${If} $R3 != ""
            StrLen $R4 $R3
            StrCpy $R4 $R2 $R4
            ${If} $R4 == $R3
                ${Continue}
            ${EndIf}
            StrCpy $R3 ""
        ${EndIf}
        StrCpy $R4 $R2 "" -1
        ${If} $R4 == "\"
            StrCpy $R4 $R2 -1
        ${Else}
            StrCpy $R4 $R2
        ${EndIf}
        System::Call 'kernel32::GetFileAttributesW(w "$R0\$R4") i .R6'
        ${If} $R6 <> ${NO_ATTRIBUTES}
            IntOp $Listed $Listed + 1
            IntOp $R7 $R6 & ${ATTRIBUTE_REPARSE_POINT}
            ${If} $R7 <> 0
                StrCpy $R3 "$R4\"
            ${EndIf}
        ${EndIf}
    ${Loop}
    FileClose $R1
FunctionEnd

; $0 is what the folder in $R0 is: absent, empty, own or other. Own needs its list, nothing beside
; what the list names, and, when $R9 is 1, the Uninstall key naming the folder.
Function FolderState
    System::Call 'kernel32::GetFileAttributesW(w "$R0") i .R6'
    ${If} $R6 = ${NO_ATTRIBUTES}
        StrCpy $0 absent
        Return
    ${EndIf}
    IntOp $R7 $R6 & 0x410
    ${If} $R7 <> ${ATTRIBUTE_DIRECTORY} ; a file, or a link to a folder elsewhere
        StrCpy $0 other
        Return
    ${EndIf}
    StrCpy $Entries 0
    Push "$R0"
    Call CountEntries
    ${If} $Entries = 0
        StrCpy $0 empty
        Return
    ${EndIf}
    StrCpy $0 other
    System::Call 'kernel32::GetFileAttributesW(w "$R0\${LIST_NAME}") i .R6'
    IntOp $R7 $R6 & 0x410
    ${If} $R6 = ${NO_ATTRIBUTES}
    ${OrIf} $R7 <> 0
        Return
    ${EndIf}
    ${If} $R9 = 1
        ReadRegStr $R8 HKCU "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $R8 != $R0
            Return
        ${EndIf}
    ${EndIf}
    Call CountListed
    ${If} $Listed = $Entries
        StrCpy $0 own
    ${EndIf}
FunctionEnd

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

; Refuses to go back a version unless told to with /AllowOlder: the version in the Uninstall key is
; the installed one.
Function RefuseOlder
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ${StrFilter} "$0" "1" "." "" $1
    ${If} $0 == ""
    ${OrIf} $1 != $0 ; not a version this installer wrote
        Return
    ${EndIf}
    ${VersionCompare} "$0" "${DISPLAY_VERSION}" $1
    ${If} $1 = 1
        ${GetParameters} $2
        ClearErrors
        ${GetOptions} $2 "/AllowOlder" $3
        ${If} ${Errors}
            !insertmacro FailWith ${EXIT_NEWER_INSTALLED} "${PRODUCT} $0 is installed; this installer holds ${DISPLAY_VERSION}. Nothing was changed."
        ${EndIf}
    ${EndIf}
FunctionEnd

; Looks at the install folder and the two beside it before anything is touched.
Function CheckFolders
    StrCpy $R0 "$INSTDIR"
    StrCpy $R9 1
    Call FolderState
    StrCpy $InstallState $0
    ${If} $InstallState == other
        !insertmacro FailWith ${EXIT_FOREIGN_FOLDER} "$INSTDIR holds files that ${PRODUCT} did not install, so it cannot be installed there. Choose an empty folder for it, or move those files elsewhere. Nothing in the folder was touched."
    ${EndIf}
    StrCpy $R9 0
    StrCpy $R0 "$Staging"
    Call FolderState
    StrCpy $StagingState $0
    ${If} $StagingState == other
        !insertmacro FailWith ${EXIT_FOREIGN_FOLDER} "${PRODUCT} builds its new version in $Staging, which holds files that it did not put there. Move that folder elsewhere and run the installer again. Nothing was changed."
    ${EndIf}
    StrCpy $R0 "$Retired"
    Call FolderState
    StrCpy $RetiredState $0
    ; A launcher set aside there is the only copy of one unless the install folder holds another: then
    ; it stays, and so does anything that is not ours.
    ${If} $InstallState == own
    ${AndIf} $RetiredState != absent
    ${AndIf} $RetiredState != own
        !insertmacro FailWith ${EXIT_FOREIGN_FOLDER} "${PRODUCT} sets the installed launcher aside in $Retired while it replaces it, but that folder holds files that it did not put there. Move that folder elsewhere and run the installer again. Nothing was changed."
    ${EndIf}
FunctionEnd

Function .onInit
    StrCpy $Staging "$INSTDIR.new"
    StrCpy $Retired "$INSTDIR.old"
    Call RefuseOlder
    Call CheckFolders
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

    ; What an interrupted update left behind, removed only where it is ours and another launcher is
    ; installed: a launcher set aside by an update that could not put it back stays.
    SetDetailsPrint none
    ${If} $StagingState == own
    ${OrIf} $StagingState == empty
        StrCpy $R0 "$Staging"
        Call RemoveListed
    ${EndIf}
    ${If} $InstallState == own
    ${AndIf} $RetiredState != absent
        StrCpy $R0 "$Retired"
        Call RemoveListed
    ${EndIf}
    SetDetailsPrint both
    Call CheckFreeSpace

    DetailPrint "Unpacking ${PRODUCT} ${DISPLAY_VERSION}..."
    SetOutPath "$Staging"
    ClearErrors
    ; The list first: a folder left by an interrupted unpacking holds nothing it does not name.
    File "/oname=${LIST_NAME}" "${LIST}"
    File /r "${SOURCE}/*"
    WriteUninstaller "$Staging\${UNINSTALLER}"
    ${If} ${Errors}
        SetOutPath "$TEMP"
        StrCpy $R0 "$Staging"
        Call RemoveListed
        !insertmacro Fail "${PRODUCT} could not be updated: its files could not be written to $Staging (is the disk full?). The installed launcher was left unchanged."
    ${EndIf}

    SetOutPath "$TEMP"
    ${If} $InstallState == own
        DetailPrint "Replacing the installed launcher..."
        Call FindFileInUse
        ${If} $Problem != ""
            SetDetailsPrint none
            StrCpy $R0 "$Staging"
            Call RemoveListed
            SetDetailsPrint both
            !insertmacro Fail "${PRODUCT} could not be updated: $Problem is in use by another program. Close that program and run the update again. The installed launcher was left unchanged."
        ${EndIf}
        ClearErrors
        Rename "$INSTDIR" "$Retired"
        ${If} ${Errors}
            StrCpy $R0 "$Staging"
            Call RemoveListed
            !insertmacro Fail "${PRODUCT} could not be updated: the folder $INSTDIR could not be moved aside, probably because a program is using it. Close it and run the update again. The installed launcher was left unchanged."
        ${EndIf}
    ${ElseIf} $InstallState == empty
        RMDir "$INSTDIR"
    ${EndIf}
    ClearErrors
    Rename "$Staging" "$INSTDIR"
    ${If} ${Errors}
        StrCpy $R0 "$Staging"
        Call RemoveListed
        ${If} $InstallState == own
            ClearErrors
            Rename "$Retired" "$INSTDIR"
            ${If} ${Errors}
                !insertmacro FailWith ${EXIT_ROLLBACK_FAILED} "${PRODUCT} could not be updated, and the installed launcher could not be put back in its place either: it is now in $Retired. Move that folder back to $INSTDIR to use it again. The installer keeps that folder."
            ${EndIf}
        ${EndIf}
        !insertmacro Fail "${PRODUCT} could not be updated: the new version could not be moved into $INSTDIR. The installed launcher was left unchanged."
    ${EndIf}
    ${If} $InstallState == own
        SetDetailsPrint none
        StrCpy $R0 "$Retired"
        Call RemoveListed
        SetDetailsPrint both
    ${EndIf}

    CreateShortcut "$SMPROGRAMS\${PRODUCT_FOLDER}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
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
    ${NSD_CreateLabel} 0 0 100% 44u "${PRODUCT} will be removed from $INSTDIR. Your settings and the downloaded components in $APPDATA\${DATA_FOLDER}, and the launcher's log in $LOCALAPPDATA\${DATA_FOLDER}, are kept for a later installation unless you tick the box."
    Pop $0
    ${NSD_CreateCheckbox} 0 52u 100% 12u "Also remove my settings, the downloaded components and the log"
    Pop $RemoveSettingsBox
    ${NSD_SetState} $RemoveSettingsBox $RemoveSettings
    nsDialogs::Show
FunctionEnd

Function un.SettingsPageLeave
    ${NSD_GetState} $RemoveSettingsBox $RemoveSettings
FunctionEnd

; Removes the folder on the stack and everything in it, never through a junction or a symbolic link:
; a link is removed itself, and what lies behind it is never looked at.
Function un.RemoveTree
    Exch $0
    Push $1
    Push $2
    Push $3
    System::Call 'kernel32::GetFileAttributesW(w "$0") i .r3'
    ${If} $3 <> ${NO_ATTRIBUTES}
        IntOp $3 $3 & 0x410
        ${If} $3 = ${ATTRIBUTE_DIRECTORY}
            ClearErrors
            FindFirst $1 $2 "$0\*.*"
            ${DoWhile} $2 != ""
                ${If} $2 != "."
                ${AndIf} $2 != ".."
                    System::Call 'kernel32::GetFileAttributesW(w "$0\$2") i .r3'
                    IntOp $3 $3 & ${ATTRIBUTE_DIRECTORY}
                    ${If} $3 <> 0
                        Push "$0\$2"
                        Call un.RemoveTree
                    ${Else}
                        Delete "$0\$2"
                    ${EndIf}
                ${EndIf}
                FindNext $1 $2
            ${Loop}
            FindClose $1
        ${EndIf}
        RMDir "$0"
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only the install that the Uninstall key names is removed: a copy of the uninstaller anywhere else
    ; removes nothing.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != $INSTDIR
        !insertmacro FailWith ${EXIT_FOREIGN_FOLDER} "${PRODUCT} is not installed in $INSTDIR, so nothing there was removed."
    ${EndIf}
    Delete "$SMPROGRAMS\${PRODUCT_FOLDER}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    SetOutPath "$TEMP"
    StrCpy $R0 "$INSTDIR"
    Call un.RemoveListed
    ${If} ${FileExists} "$INSTDIR\*.*"
        DetailPrint "$INSTDIR still holds files that ${PRODUCT} did not install; they were left there."
        MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} was removed. $INSTDIR still holds files that it did not install; they were left there." /SD IDOK
    ${EndIf}
    ; The company's folders go too when nothing else of the company's is left in them.
    ${If} $RemoveSettings == ${BST_CHECKED}
        Push "$APPDATA\${DATA_FOLDER}"
        Call un.RemoveTree
        Push "$LOCALAPPDATA\${DATA_FOLDER}"
        Call un.RemoveTree
        !ifdef COMPANY_FOLDER
            RMDir "$APPDATA\${COMPANY_FOLDER}"
            RMDir "$LOCALAPPDATA\${COMPANY_FOLDER}"
        !endif
    ${EndIf}
SectionEnd

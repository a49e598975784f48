; Inno Setup script of the Windows installer (built on Windows; see the README).
;   iscc /DAppVersion=1.1.5 /DSourceDir=C:\path\to\deploy packaging\windows\corvane-case-manager.iss
; SourceDir holds corvane-case-manager.exe with the Qt libraries, translations and
; vc_redist.x64.exe that `windeployqt --compiler-runtime` put beside it.
; Needs Inno Setup 6.2 or later (x64compatible, the modern wizard).
#if Ver < EncodeVer(6, 2, 0)
  #error Inno Setup 6.2 or later is needed
#endif

#ifndef AppVersion
  #error Pass /DAppVersion=X.Y.Z
#endif
#ifndef SourceDir
  #error Pass /DSourceDir=folder with the deployed program
#endif
; The Traditional Chinese wizard texts are a contributed translation: copy
; ChineseTraditional.isl into Inno Setup's Languages\Unofficial folder, or name it here.
#ifndef LanguageFile
  #define LanguageFile "compiler:Languages\Unofficial\ChineseTraditional.isl"
#endif

[Setup]
AppId={{6C0B9E52-2F7A-4C1E-9D3B-6B2E54C7A1F0}
AppName=案務簿
AppVersion={#AppVersion}
AppVerName=案務簿 {#AppVersion}
AppPublisher=青禾設計
AppPublisherURL=https://github.com/corvane/case-manager
DefaultDirName={autopf}\CorvaneCaseManager
DefaultGroupName=案務簿
DisableProgramGroupPage=yes
UninstallDisplayIcon={app}\corvane-case-manager.exe
UninstallDisplayName=案務簿
OutputDir=..\..\dist
OutputBaseFilename=CorvaneCaseManager-{#AppVersion}-windows-x86_64-setup
SetupIconFile=..\..\resources\icons\app.ico
Compression=lzma2
SolidCompression=yes
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
; Per user only: an install for all users would need an administrator for every later
; silent update.
PrivilegesRequired=lowest
; Qt 6 runs on Windows 10 1809 and later.
MinVersion=10.0.17763
; The running program is closed by the update before the files are replaced.
CloseApplications=force
RestartApplications=no
WizardStyle=modern

[Languages]
Name: "chinesetraditional"; MessagesFile: "{#LanguageFile}"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"

[Files]
Source: "{#SourceDir}\*"; Excludes: "vc_redist.x64.exe"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs
; The C++ runtime the program needs, run below only when it is missing.
Source: "{#SourceDir}\vc_redist.x64.exe"; DestDir: "{tmp}"; Flags: deleteafterinstall; Check: VCRedistNeedsInstall

[Icons]
Name: "{group}\案務簿"; Filename: "{app}\corvane-case-manager.exe"
Name: "{group}\解除安裝 案務簿"; Filename: "{uninstallexe}"
Name: "{autodesktop}\案務簿"; Filename: "{app}\corvane-case-manager.exe"; Tasks: desktopicon

[Run]
; As Qt's deployment notes give it: the redistributable, passive, without a restart.
Filename: "{tmp}\vc_redist.x64.exe"; Parameters: "/install /passive /norestart"; \
  StatusMsg: "正在安裝 Microsoft Visual C++ 執行環境…"; Flags: waituntilterminated; Check: VCRedistNeedsInstall
; Also after a passive (/SILENT) update: the program starts again in its new version.
Filename: "{app}\corvane-case-manager.exe"; Description: "{cm:LaunchProgram,案務簿}"; Flags: nowait postinstall

[Code]
// The Visual C++ 2015-2022 runtime (x64) is installed when this key says so.
function VCRedistNeedsInstall: Boolean;
var
  Installed: Cardinal;
begin
  Result := not (RegQueryDWordValue(HKLM64, 'SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64',
                                    'Installed', Installed) and (Installed = 1));
end;

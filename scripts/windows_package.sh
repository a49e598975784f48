# The Windows installer: the deployed folder and the NSIS installer made from it, and the
# checks of both under wine. Sourced by scripts/windows.sh (which sets PREFIX, MINGW,
# WIN_BUILD_DIR, REPO_ROOT, WINE and the helpers log, die, as_root, winpath, start_display).
#
# Signing (Authenticode, with osslsigncode) when a certificate is given:
#   CORVANE_SIGN_PKCS12              a .pfx/.p12 holding certificate and key, or
#   CORVANE_SIGN_CERT, CORVANE_SIGN_KEY   the certificate (chain) and its key, PEM or DER
#   CORVANE_SIGN_PASSWORD_FILE       the key's password, in a file (never on a command line)
#   CORVANE_SIGN_TIMESTAMP_URL       a time-stamping service, if one is wanted
# The program, the uninstaller and the installer are signed.

EXE_NAME=corvane-case-manager.exe

# makensis, Authenticode signing, and for the checks: release signatures, screenshots and
# key presses under Xvfb, the test certificate.
INSTALLER_PACKAGES=(nsis osslsigncode minisign imagemagick xdotool openssl)

install_installer_packages() {
  local missing=() pkg
  for pkg in "${INSTALLER_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    log "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
NSIS_SCRIPT="$REPO_ROOT/packaging/windows/corvane-case-manager.nsi"

# Where the DLLs a Windows program names are found here; the system's own are not shipped.
dll_search_path() {
  printf '%s\n' "$PREFIX/bin" \
    "$(dirname "$($MINGW-g++-posix -print-file-name=libstdc++-6.dll)")" \
    "/usr/$MINGW/lib"
}

# Every DLL that the given PE files need, found in the folders above, recursively.
dll_closure() {
  local -A seen=()
  local queue=("$@") file name dir found
  local search
  mapfile -t search < <(dll_search_path)
  while [ "${#queue[@]}" -gt 0 ]; do
    file="${queue[0]}"; queue=("${queue[@]:1}")
    while read -r name; do
      local key="${name,,}"
      [ -n "${seen[$key]:-}" ] && continue
      seen[$key]=1
      found=""
      for dir in "${search[@]}"; do
        if [ -f "$dir/$name" ]; then found="$dir/$name"; break; fi
      done
      # Not found: a DLL of Windows itself (KERNEL32, USER32, …).
      [ -n "$found" ] || continue
      echo "$found"
      queue+=("$found")
    done < <($MINGW-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done
}

# Qt's plugins the program uses, beside it as Qt looks for them in the program's folder.
QT_PLUGINS=(
  platforms/qwindows.dll
  platforms/qoffscreen.dll  # --screenshot and --quote-pdf without a window
  styles/qwindowsvistastyle.dll
  imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll
  imageformats/qwebp.dll imageformats/qtiff.dll
  tls/qschannelbackend.dll tls/qcertonlybackend.dll
)

# deploy_folder EXE DEST: the folder the installer installs.
deploy_folder() {
  local exe="$1" dest="$2"
  rm -rf "$dest" && mkdir -p "$dest"
  cp "$exe" "$dest/$EXE_NAME"
  local plugin pe=("$dest/$EXE_NAME")
  for plugin in "${QT_PLUGINS[@]}"; do
    [ -f "$PREFIX/plugins/$plugin" ] || die "Qt plugin $plugin is missing in $PREFIX/plugins"
    mkdir -p "$dest/$(dirname "$plugin")"
    cp "$PREFIX/plugins/$plugin" "$dest/$plugin"
    pe+=("$dest/$plugin")
  done
  # Print support is in Qt6PrintSupport itself on Windows; a plugin folder only if built.
  if [ -d "$PREFIX/plugins/printsupport" ]; then
    cp -r "$PREFIX/plugins/printsupport" "$dest/"
    pe+=("$dest"/printsupport/*.dll)
  fi
  # Loaded by the first backup or export, not named in the program's imports.
  local loaded
  for loaded in libzip.dll libcrypto-3-x64.dll libxlsxwriter.dll; do
    [ -f "$PREFIX/bin/$loaded" ] || die "$loaded is missing in $PREFIX/bin"
    pe+=("$PREFIX/bin/$loaded")
    cp "$PREFIX/bin/$loaded" "$dest/"
  done
  local dll
  while read -r dll; do
    cp -n "$dll" "$dest/"
  done < <(dll_closure "${pe[@]}")
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll Qt6Core.dll Qt6Widgets.dll; do
    [ -f "$dest/$dll" ] || die "the deployed folder lacks $dll"
  done
  # The folder is the prefix: Qt looks for nothing where the libraries were built. The
  # offscreen platform (--screenshot, --quote-pdf) reads its fonts from <Libraries>/fonts.
  printf '[Paths]\nPrefix = .\nLibraries = .\nPlugins = .\nTranslations = translations\n' >"$dest/qt.conf"
  mkdir -p "$dest/translations"
  cp "$PREFIX"/translations/*_zh_TW.qm "$dest/translations/"
  # The quotes' face, and the offscreen platform's only font folder; with its licences.
  mkdir -p "$dest/fonts"
  local font="$WIN_BUILD_DIR/fonts/wqy-microhei.ttc"
  [ -f "$font" ] || font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
  [ -f "$font" ] || die "no wqy-microhei.ttc (fonts-wqy-microhei)"
  cp "$font" "$dest/fonts/wqy-microhei.ttc"
  cp /usr/share/common-licenses/Apache-2.0 "$dest/fonts/LICENSE-Apache-2.0.txt"
  cp /usr/share/common-licenses/GPL-3 "$dest/fonts/LICENSE-GPL-3.txt"
  cp /usr/share/doc/fonts-wqy-microhei/copyright "$dest/fonts/COPYRIGHT-wqy-microhei.txt"
  # The libraries are built with their symbols; the installed folder needs none.
  find "$dest" -name '*.dll' -o -name '*.exe' | xargs $MINGW-strip --strip-unneeded
  sign_file "$dest/$EXE_NAME"
  write_file_list "$dest"
}

# install-files.txt: what the installer puts in its folder, for the upgrade and the
# uninstaller to remove (files, then folders deepest first), in Windows' spelling.
write_file_list() {
  local dest="$1"
  (cd "$dest" && {
    find . -type f ! -name install-files.txt | sed 's|^\./||' | sort | sed 's|/|\\|g; s|^|F |'
    find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | sed 's|/|\\|g; s|^|D |'
  } | sed 's/$/\r/' >install-files.txt)
}

signing_wanted() { [ -n "${CORVANE_SIGN_PKCS12:-}" ] || [ -n "${CORVANE_SIGN_CERT:-}" ]; }

# Signs a PE file in place; the password only ever in a file osslsigncode reads.
sign_file() {
  signing_wanted || return 0
  local file="$1" args=(sign -h sha256 -n "案務簿" -in "$1" -out "$1.signed")
  if [ -n "${CORVANE_SIGN_PKCS12:-}" ]; then
    args+=(-pkcs12 "$CORVANE_SIGN_PKCS12")
  else
    [ -n "${CORVANE_SIGN_KEY:-}" ] || die "CORVANE_SIGN_CERT needs CORVANE_SIGN_KEY"
    args+=(-certs "$CORVANE_SIGN_CERT" -key "$CORVANE_SIGN_KEY")
  fi
  if [ -n "${CORVANE_SIGN_PASSWORD_FILE:-}" ]; then args+=(-readpass "$CORVANE_SIGN_PASSWORD_FILE"); fi
  if [ -n "${CORVANE_SIGN_TIMESTAMP_URL:-}" ]; then args+=(-ts "$CORVANE_SIGN_TIMESTAMP_URL"); fi
  osslsigncode "${args[@]}" >/dev/null || { rm -f "$1.signed"; die "signing $(basename "$file") failed"; }
  mv "$1.signed" "$file"
}

# make_installer DEPLOY VERSION OUT
make_installer() {
  local deploy="$1" version="$2" out="$3" defines=()
  mkdir -p "$(dirname "$out")"
  if signing_wanted; then
    # makensis runs this on the uninstaller it is about to embed.
    local signer="$WIN_BUILD_DIR/sign-uninstaller.sh"
    {
      echo '#!/usr/bin/env bash'
      echo 'set -euo pipefail'
      declare -f signing_wanted sign_file die
      echo 'sign_file "$1"'
    } >"$signer"
    chmod +x "$signer"
    defines+=("-DSIGN_COMMAND=$signer")
  fi
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE_DIR="$deploy" -DOUT_FILE="$out" \
    -DICON="$REPO_ROOT/resources/icons/app.ico" "${defines[@]}" "$NSIS_SCRIPT" >"$out.log" 2>&1 ||
    { tail -30 "$out.log"; die "makensis failed"; }
  sign_file "$out"
  if signing_wanted; then
    osslsigncode verify -in "$out" ${CORVANE_SIGN_CA:+-CAfile "$CORVANE_SIGN_CA"} >"$out.verify.log" 2>&1 ||
      { cat "$out.verify.log"; die "the signed installer does not verify"; }
  fi
}

program_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN_BUILD_DIR/CMakeCache.txt"
}

package_windows() {
  local version exe="$WIN_BUILD_DIR/corvane-case-manager.exe"
  [ -f "$exe" ] || die "no $exe: the build did not make the program"
  install_installer_packages
  version="$(program_version)"
  local deploy="$WIN_BUILD_DIR/deploy" out="$REPO_ROOT/dist/CorvaneCaseManager-$version-windows-x86_64-setup.exe"
  log "Laying out $deploy"
  deploy_folder "$exe" "$deploy"
  log "Building the installer"
  make_installer "$deploy" "$version" "$out"
  log "$out ($(du -h "$out" | cut -f1))"
}

# --- the installer under wine ---

# A prefix of its own for each check, without the build's WINEPATH: what the installed
# program loads must come from its own folder.
fresh_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  # A Taiwanese Windows: wine takes its code page (950) from the locale.
  export LANG="${CORVANE_WINE_LOCALE:-zh_TW.UTF-8}" LC_ALL="${CORVANE_WINE_LOCALE:-zh_TW.UTF-8}"
  unset WINEPATH
  rm -rf "$WINEPREFIX"
  DISPLAY= timeout 300 wineboot -i >/dev/null 2>&1 || true
  # Wine's own fault, not the install's: a mingw Qt hangs at thread exit in PCRE2's JIT
  # (prepare_wine in windows.sh does the same). Wine hands no QT_* variable on.
  timeout 60 "$WINE" reg add 'HKCU\Environment' /v QT_ENABLE_REGEXP_JIT /t REG_SZ /d 0 /f >/dev/null 2>&1 ||
    die "could not set QT_ENABLE_REGEXP_JIT in $WINEPREFIX"
  wineserver -w
  WIN_USER_DIR="$WINEPREFIX/drive_c/users/$(id -un)"
  INSTALLED="$WIN_USER_DIR/AppData/Local/Programs/CorvaneCaseManager"
}

# The prefix's files (registry hives aside: wine rewrites them at every start) and the
# installer's registry key.
snapshot_prefix() {
  (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 \( -type f -o -type l -o -type d \) -printf '%P\n' | sort) >"$1"
}
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvaneCaseManager'
registry_value() {
  timeout 60 "$WINE" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v {print $3}'
}

# Files an install and uninstall may leave: the user's data (this computer's settings and
# the journal of unsaved edits), and wine's and the installer's temporary files.
user_data_or_temp() {
  grep -v -E '^users/[^/]+/(AppData/(Local|Roaming)/corvane(/|$)|AppData/Local/Temp(/|$)|Temp(/|$))' || true
}

# What a Windows program printed, as UTF-8: a program that prints in the ANSI code page
# (Big5 under the zh_TW locale) is read as such.
program_answer() {
  local raw
  raw="$(timeout 120 "$WINE" "$@" 2>/dev/null | tr -d '\r')" || true
  if printf '%s' "$raw" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    printf '%s' "$raw"
  else
    printf '%s' "$raw" | iconv -f CP950 -t UTF-8 2>/dev/null || printf '%s' "$raw"
  fi
}

windows_check_failed=0
expect() { # what condition...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; windows_check_failed=1; fi
}

wait_for_file() { # file seconds
  local deadline=$(( SECONDS + $2 ))
  while [ ! -e "$1" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.5; done
  [ -e "$1" ]
}

# check_installer INSTALLER VERSION: installs silently, starts the installed program,
# uninstalls silently, then the same through the dialogs under Xvfb (screenshots in
# $WIN_BUILD_DIR/installer-check/); the prefix must hold nothing more than before but
# the user's data.
check_installer() {
  local installer="$1" version="$2" out="$WIN_BUILD_DIR/installer-check"
  rm -rf "$out" && mkdir -p "$out"
  fresh_prefix "$WIN_BUILD_DIR/installer-prefix"
  snapshot_prefix "$out/before.txt"

  log "Silent install"
  timeout 300 "$WINE" "$installer" /S
  wineserver -w
  expect "the program is installed per user" test -f "$INSTALLED/$EXE_NAME"
  expect "with its Start-menu entry" test -f "$WIN_USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/案務簿.lnk"
  expect "registered under HKCU with version $version" test "$(registry_value DisplayVersion)" = "$version"
  expect "with its uninstaller" test -f "$INSTALLED/uninstall.exe"
  local answer
  answer="$(program_answer "$INSTALLED/$EXE_NAME" --version)"
  expect "the installed program answers --version: $answer" test "$answer" = "案務簿 $version"
  start_display
  # The plugins, translations and fonts of the install, nothing of the build's.
  timeout 180 "$WINE" "$INSTALLED/$EXE_NAME" --demo --view=cases --screenshot="$(winpath "$out/installed-program.png")" \
    >"$out/installed-program.log" 2>&1 || true
  expect "the installed program draws its window (installed-program.png)" test -s "$out/installed-program.png"

  log "Silent upgrade over the running program"
  timeout 300 "$WINE" "$INSTALLED/$EXE_NAME" >"$out/running-program.log" 2>&1 &
  local program=$!
  expect "the installed program runs in its window" program_running 60
  local installed_at
  installed_at="$(stat -c %.9Z "$INSTALLED/$EXE_NAME")"
  sleep 1
  timeout 300 "$WINE" "$installer" /S
  local upgraded=$?
  wait "$program" 2>/dev/null || true
  expect "the installer closed it and upgraded in place (exit $upgraded)" \
    test "$upgraded" -eq 0 -a "$(stat -c %.9Z "$INSTALLED/$EXE_NAME")" != "$installed_at"
  expect "the program is no longer running" test "$(running_programs)" -eq 0
  wineserver -w

  log "Silent uninstall"
  timeout 300 "$WINE" "$INSTALLED/uninstall.exe" /S
  wineserver -w
  expect "the uninstaller removed the program folder" test ! -e "$INSTALLED"
  expect "and the Start-menu entry" test ! -e "$WIN_USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/案務簿.lnk"
  expect "and its registry key" test -z "$(registry_value DisplayName)"
  snapshot_prefix "$out/after-silent.txt"
  comm -13 "$out/before.txt" "$out/after-silent.txt" >"$out/left-silent.txt"
  sed 's/^/     left (user data or temp): /' "$out/left-silent.txt"
  expect "nothing else is left in the prefix" test -z "$(user_data_or_temp <"$out/left-silent.txt")"

  log "Install and uninstall through the dialogs"
  dialog_install "$installer" "$out"
  stop_display
  snapshot_prefix "$out/after-dialog.txt"
  comm -13 "$out/before.txt" "$out/after-dialog.txt" >"$out/left-dialog.txt"
  sed 's/^/     left (user data or temp): /' "$out/left-dialog.txt"
  expect "nothing else is left in the prefix after the dialogs" test -z "$(user_data_or_temp <"$out/left-dialog.txt")"
  wineserver -k || true
  return "$windows_check_failed"
}

running_programs() {
  timeout 60 "$WINE" winedbg --command "info proc" 2>/dev/null | grep -ci "'$EXE_NAME'" || true
}
program_running() { # seconds
  local deadline=$(( SECONDS + $1 ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(running_programs)" -gt 0 ] && return 0
    sleep 1
  done
  return 1
}

screenshot() { import -display "$DISPLAY" -window root "$1" 2>/dev/null; }

# Presses a key in the window whose title matches, once it shows.
press_in() { # title-pattern key seconds
  local deadline=$(( SECONDS + $3 )) window=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    window="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)" && [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || return 1
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.5
  xdotool key --window "$window" "$2"
}

dialog_install() {
  local installer="$1" out="$2"
  timeout 300 "$WINE" "$installer" >/dev/null 2>&1 &
  local setup=$!
  sleep 6
  screenshot "$out/installer-first-page.png"
  expect "the installer's first page shows (installer-first-page.png)" test -s "$out/installer-first-page.png"
  press_in "案務簿" Return 30  # 下一步: the folder page
  sleep 2
  screenshot "$out/installer-folder-page.png"
  press_in "案務簿" Return 30  # 安裝
  wait_for_file "$INSTALLED/uninstall.exe" 120 || true
  sleep 4
  screenshot "$out/installer-last-page.png"
  press_in "案務簿" Return 30  # 完成, which starts the program
  wait "$setup" || true
  expect "the dialog installed the program" test -f "$INSTALLED/$EXE_NAME"
  sleep 8
  screenshot "$out/program-started.png"
  expect "the program runs after the last page" program_running 30
  timeout 60 "$WINE" taskkill /IM "$EXE_NAME" >/dev/null 2>&1 || true
  sleep 3
  timeout 60 "$WINE" taskkill /F /IM "$EXE_NAME" >/dev/null 2>&1 || true
  wineserver -w
  timeout 300 "$WINE" "$INSTALLED/uninstall.exe" >/dev/null 2>&1 &
  sleep 5
  screenshot "$out/uninstaller-first-page.png"
  press_in "解除安裝" Return 30  # 解除安裝
  sleep 5
  screenshot "$out/uninstaller-last-page.png"
  press_in "解除安裝" Return 30  # 關閉
  wineserver -w
  expect "the dialog uninstalled the program" test ! -e "$INSTALLED"
}

# --- the updater's Windows path under wine ---

signed_by() { osslsigncode verify -in "$1" -CAfile "$2" >/dev/null 2>&1; }

# A feed on loopback only; prints its port, serves until killed.
serve_feed() { # folder port-file
  python3 - "$1" "$2" <<'PY' &
import functools, http.server, sys
folder, port_file = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        with open(port_file + ".requests", "a") as f:
            f.write(self.command + " " + self.path + "\n")
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_port))
import os; os.rename(port_file + ".tmp", port_file)
server.serve_forever()
PY
  FEED_PID=$!
  wait_for_file "$2" 20 || die "the feed did not start"
}

# check_update INSTALLER VERSION: the installed program finds version 9.9.9 in a feed on
# loopback, downloads its installer (Authenticode-signed with a certificate made here,
# minisign-signed by tools/release.py), refuses it changed, then runs it silently; the
# installer waits for the program to end, replaces it in place and starts the new version.
check_update() {
  local installer="$1" version="$2" out="$WIN_BUILD_DIR/update-check"
  rm -rf "$out" && mkdir -p "$out/served" "$out/keys"
  fresh_prefix "$WIN_BUILD_DIR/update-prefix"
  timeout 300 "$WINE" "$installer" /S
  wineserver -w
  expect "version $version is installed" test "$(registry_value DisplayVersion)" = "$version"

  # Version 9.9.9: the same folder with a stand-in program, one plugin fewer (an upgrade
  # must remove what the new version no longer has).
  local stand_in="$out/stand-in.exe"
  $MINGW-gcc-posix -O2 -mwindows -DSTAND_IN_VERSION='"9.9.9"' -o "$stand_in" \
    "$REPO_ROOT/tests/windows/update_stand_in.c" -lshell32 || die "the stand-in did not build"
  local deploy_b="$out/deploy-9.9.9"
  cp -a "$WIN_BUILD_DIR/deploy" "$deploy_b"
  cp "$stand_in" "$deploy_b/$EXE_NAME"
  rm "$deploy_b/platforms/qoffscreen.dll"
  write_file_list "$deploy_b"
  (
    cd "$out/keys"
    openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Corvane test signing" \
      -keyout key.pem -out cert.pem -passout file:<(printf 'test-password') >/dev/null 2>&1
    printf 'test-password' >password
  ) || die "no test certificate"
  local package="$out/served/CorvaneCaseManager-9.9.9-windows-x86_64-setup.exe"
  CORVANE_SIGN_CERT="$out/keys/cert.pem" CORVANE_SIGN_KEY="$out/keys/key.pem" \
    CORVANE_SIGN_PASSWORD_FILE="$out/keys/password" CORVANE_SIGN_CA="$out/keys/cert.pem" \
    make_installer "$deploy_b" 9.9.9 "$package"
  expect "the 9.9.9 installer carries an Authenticode signature that verifies" \
    grep -q "Signature verification: ok" "$package.verify.log"
  rm -f "$package".log "$package".verify.log

  minisign -G -W -p "$out/keys/k.pub" -s "$out/keys/k.sec" >/dev/null
  serve_feed "$out/served" "$out/port"
  trap 'kill "$FEED_PID" 2>/dev/null || true; stop_display' EXIT
  local base="http://127.0.0.1:$(cat "$out/port")/"
  python3 "$REPO_ROOT/tools/release.py" --key "$out/keys/k.sec" --version 9.9.9 --base-url "$base" \
    --notes "測試版" --out "$out/served" "$package" >/dev/null
  export CORVANE_UPDATE_FEED="${base}latest.json"
  export CORVANE_UPDATE_PUBLIC_KEY="$(base64 -w0 "$out/keys/k.pub")"
  export CORVANE_STARTED_FILE="$(winpath "$out/started.txt")"
  start_display

  # A package changed after signing is refused, and the installed version stays.
  cp "$package" "$out/good.exe"
  printf '\x00' | dd of="$package" bs=1 seek=$(( $(stat -c %s "$package") / 2 )) conv=notrunc status=none
  local status=0
  timeout 180 "$WINE" "$INSTALLED/$EXE_NAME" --update >"$out/refused.log" 2>&1 || status=$?
  wineserver -w
  expect "a changed installer is refused (exit $status)" test "$status" -eq 1
  expect "and the installed version stays" test "$(registry_value DisplayVersion)" = "$version"
  cp "$out/good.exe" "$package"

  rm -f "$out/port.requests"
  status=0
  timeout 180 "$WINE" "$INSTALLED/$EXE_NAME" --update >"$out/update.log" 2>&1 || status=$?
  expect "the update command ends well (exit $status)" test "$status" -eq 0
  expect "the new version was started by the installer" wait_for_file "$out/started.txt" 120
  wineserver -w
  expect "the new version is registered" test "$(registry_value DisplayVersion)" = 9.9.9
  local answer
  answer="$(program_answer "$INSTALLED/$EXE_NAME" --version)"
  expect "the installed program is now 9.9.9: $answer" test "$answer" = "案務簿 9.9.9"
  expect "in the same folder, without the file 9.9.9 no longer has" test ! -e "$INSTALLED/platforms/qoffscreen.dll"
  expect "its uninstaller is signed too" signed_by "$INSTALLED/uninstall.exe" "$out/keys/cert.pem"
  expect "it asked the feed for the manifest and the installer only" \
    test "$(tr '\n' ' ' <"$out/port.requests")" = "GET /latest.json GET /$(basename "$package") "
  kill "$FEED_PID" 2>/dev/null || true
  trap - EXIT
  stop_display
  unset CORVANE_UPDATE_FEED CORVANE_UPDATE_PUBLIC_KEY CORVANE_STARTED_FILE
  wineserver -k || true
  return "$windows_check_failed"
}

# Both checks on the installer package_windows made; fails when either failed.
check_windows_installer() {
  local version installer failed=0
  version="$(program_version)"
  installer="$REPO_ROOT/dist/CorvaneCaseManager-$version-windows-x86_64-setup.exe"
  log "The installer under wine"
  check_installer "$installer" "$version" || failed=1
  log "The update through the installer under wine"
  check_update "$installer" "$version" || failed=1
  if [ "$failed" -ne 0 ]; then
    echo "windows installer checks: FAILED (build-windows/installer-check, build-windows/update-check)"
    return 1
  fi
  echo "windows installer checks: all passed"
}

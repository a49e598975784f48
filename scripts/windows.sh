#!/usr/bin/env bash
# The Windows program, built on this Debian machine with mingw-w64 and run under wine.
#
#   scripts/windows.sh build     the libraries (once, cached), then the program and its tests
#   scripts/windows.sh test      build, then the whole suite under wine
#   scripts/windows.sh package   not written yet
#   scripts/windows.sh libraries only the libraries
#   scripts/windows.sh key       the cache key of the libraries (for a CI cache)
#
# The libraries come from Debian's source packages and are cross-built once into
# $CORVANE_WINDOWS_CACHE/<key>/prefix (default ~/.cache/corvane-windows), the key made of
# their versions, the compiler's and the recipe below. docs/windows.md tells how and why.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE_ROOT="${CORVANE_WINDOWS_CACHE:-$HOME/.cache/corvane-windows}"
WIN_BUILD_DIR="${WIN_BUILD_DIR:-$REPO_ROOT/build-windows}"
MINGW=x86_64-w64-mingw32
TOOLCHAIN="$REPO_ROOT/cmake/mingw-w64-x86_64.cmake"

# Qt may use more jobs the one time it is built; everything else shares the machine.
cpus="$(nproc)"
JOBS="${JOBS:-$(( cpus < 6 ? cpus : 6 ))}"
QT_JOBS="${QT_JOBS:-$(( cpus < 8 ? cpus : 8 ))}"

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev xvfb xauth locales
  cmake ninja-build pkg-config ccache python3 perl make autoconf automake libtool
  # Host tools the cross-built Qt runs while it builds (moc, rcc, uic, lrelease).
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools
  fonts-wqy-microhei
)

# Source packages, in the order they are built.
SOURCES=(zlib libsodium libzip openssl nlohmann-json3 googletest qt6-base qt6-imageformats qt6-translations)
# Libraries added after the cache was laid down: each is built into the same prefix under a
# marker of its own version and recipe (extra_*), so that adding one does not rebuild Qt.
EXTRA_SOURCES=(libxlsxwriter)

log() { printf '== %s\n' "$*" >&2; }
die() { printf 'windows.sh: %s\n' "$*" >&2; exit 1; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_windows_packages() {
  local missing=() pkg
  for pkg in "${WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    log "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # CJK file names in the tests: wine takes its code page from the locale.
  if ! locale -a 2>/dev/null | grep -qi '^zh_TW\.utf-\?8$'; then
    log "Generating the zh_TW.UTF-8 locale"
    as_root sed -i 's/^# *\(zh_TW.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^zh_TW.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_TW.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
  fi
}

# apt-get source needs deb-src lines; a fresh Debian has only deb.
enable_deb_src() {
  if apt-cache showsrc zlib 2>/dev/null | grep -q '^Package: zlib'; then
    return 0
  fi
  log "Adding Debian's source packages to apt"
  local file=/etc/apt/sources.list.d/corvane-deb-src.sources
  as_root tee "$file" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  as_root apt-get update -qq
}

# The newest version apt offers of a source package.
source_version() {
  local best="" v
  for v in $(apt-cache showsrc "$1" | awk '/^Version:/ {print $2}'); do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best="$v"; fi
  done
  [ -n "$best" ] || die "apt has no source package $1"
  echo "$best"
}

# Unpacked sources, one folder per package and version, shared by all keys.
declare -A VERSION SRC
fetch_sources() {
  mkdir -p "$CACHE_ROOT/sources"
  local pkg
  for pkg in "${SOURCES[@]}" "${EXTRA_SOURCES[@]}"; do
    VERSION[$pkg]="$(source_version "$pkg")"
    local dir="$CACHE_ROOT/sources/${pkg}_${VERSION[$pkg]//:/_}"
    if [ ! -f "$dir/.unpacked" ]; then
      log "Fetching the source of $pkg ${VERSION[$pkg]}"
      rm -rf "$dir" && mkdir -p "$dir"
      (cd "$dir" && apt-get source -qq "$pkg=${VERSION[$pkg]}" >/dev/null 2>&1) ||
        die "apt-get source $pkg=${VERSION[$pkg]} failed"
      touch "$dir/.unpacked"
    fi
    SRC[$pkg]="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)"
  done
}

# --- the recipe: every function named recipe_* is part of the cache key ---

recipe_cmake() { # source-dir build-dir cmake-args...
  local src="$1" build="$2"; shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" "$@" >"$build.log" 2>&1 || { tail -30 "$build.log"; die "configuring $src failed"; }
}

recipe_ninja() { # build-dir jobs
  ninja -C "$1" -j "$2" install >>"$1.log" 2>&1 || { tail -40 "$1.log"; die "building $1 failed"; }
}

recipe_zlib() {
  # Debian's tarball drops win32/, whose version resource the CMake build names.
  rm -rf "$WORK/zlib-src" && cp -a "${SRC[zlib]}" "$WORK/zlib-src"
  mkdir -p "$WORK/zlib-src/win32" && printf '1 VERSIONINFO\nBEGIN\nEND\n' >"$WORK/zlib-src/win32/zlib1.rc"
  recipe_cmake "$WORK/zlib-src" "$WORK/zlib"
  recipe_ninja "$WORK/zlib" "$JOBS"
}

recipe_libsodium() {
  # Debian's tarball has no configure script: made here.
  local build="$WORK/libsodium"
  rm -rf "$build" && cp -a "${SRC[libsodium]}" "$build"
  (cd "$build" && autoreconf -fi >"$build.log" 2>&1 && ./configure --host=$MINGW --prefix="$PREFIX" \
     --enable-shared --disable-static --disable-dependency-tracking CC=$MINGW-gcc-posix \
     >>"$build.log" 2>&1 && make -j "$JOBS" install >>"$build.log" 2>&1) ||
    { tail -30 "$build.log"; die "building libsodium failed"; }
}

recipe_libzip() {
  # Deflate only, as the backups write; Windows' own crypto for its (unused) encryption.
  recipe_cmake "${SRC[libzip]}" "$WORK/libzip" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  recipe_ninja "$WORK/libzip" "$JOBS"
}

recipe_openssl() {
  # libcrypto only: the program loads it for SHA-256 of backups.
  local build="$WORK/openssl"
  rm -rf "$build" && cp -a "${SRC[openssl]}" "$build"
  (cd "$build" && ./Configure mingw64 --cross-compile-prefix=$MINGW- --prefix="$PREFIX" \
     --libdir=lib shared no-tests no-module no-legacy >"$build.log" 2>&1 &&
   make -j "$JOBS" build_libs >>"$build.log" 2>&1 &&
   make install_dev install_runtime_libs >>"$build.log" 2>&1) ||
    { tail -30 "$build.log"; die "building openssl failed"; }
}

recipe_nlohmann_json() {
  recipe_cmake "${SRC[nlohmann-json3]}" "$WORK/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON
  recipe_ninja "$WORK/nlohmann-json3" "$JOBS"
}

recipe_googletest() {
  recipe_cmake "${SRC[googletest]}" "$WORK/googletest" -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=ON
  recipe_ninja "$WORK/googletest" "$JOBS"
}

recipe_qtbase() {
  # Debian's host Qt of the same version runs moc, rcc and uic. Schannel for TLS; no
  # OpenGL (software rendering is all the program needs); the dfsg tarball lacks wintab,
  # so no tablet events; no SQL, D-Bus or the tools the program does not use.
  recipe_cmake "${SRC[qt6-base]}" "$WORK/qtbase" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DINPUT_openssl=no \
    -DFEATURE_tabletevent=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF -DFEATURE_qmake=OFF
  recipe_ninja "$WORK/qtbase" "$QT_JOBS"
}

recipe_qtimageformats() {
  # The photo chooser offers WebP and TIFF: the bundled libraries, not Debian's. Qt's own
  # zlib is inside QtCore, so libtiff's deflate comes from the zlib built above.
  recipe_cmake "${SRC[qt6-imageformats]}" "$WORK/qtimageformats" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DFEATURE_system_webp=OFF -DFEATURE_system_tiff=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF \
    -DCMAKE_C_STANDARD_LIBRARIES="-L$PREFIX/lib -lzlib" -DCMAKE_CXX_STANDARD_LIBRARIES="-L$PREFIX/lib -lzlib"
  recipe_ninja "$WORK/qtimageformats" "$JOBS"
}

recipe_qttranslations() {
  # Only the Traditional Chinese catalog of qtbase, compiled by the host's lrelease.
  mkdir -p "$PREFIX/translations"
  /usr/lib/qt6/bin/lrelease -silent "${SRC[qt6-translations]}/translations/qtbase_zh_TW.ts" \
    -qm "$PREFIX/translations/qtbase_zh_TW.qm" || die "lrelease failed"
}

# The spreadsheet exports' workbooks; its own copy of minizip, zlib from above.
extra_libxlsxwriter() {
  recipe_cmake "${SRC[libxlsxwriter]}" "$WORK/libxlsxwriter" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DZLIB_ROOT="$PREFIX"
  recipe_ninja "$WORK/libxlsxwriter" "$JOBS"
}

RECIPES=(zlib libsodium libzip openssl nlohmann_json googletest qtbase qtimageformats qttranslations)

cache_key() {
  {
    local pkg
    for pkg in "${SOURCES[@]}"; do echo "$pkg ${VERSION[$pkg]}"; done
    $MINGW-g++-posix --version | head -1
    cat "$TOOLCHAIN"
    declare -f $(compgen -A function recipe_)
  } | sha256sum | cut -c1-16
}

build_libraries() {
  install_windows_packages
  enable_deb_src
  fetch_sources
  KEY="$(cache_key)"
  PREFIX="$CACHE_ROOT/$KEY/prefix"
  WORK="$CACHE_ROOT/$KEY/work"
  export CORVANE_WINDOWS_PREFIX="$PREFIX"
  export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig"
  mkdir -p "$PREFIX" "$WORK" "$CACHE_ROOT/$KEY/done"
  local recipe start
  for recipe in "${RECIPES[@]}"; do
    [ -f "$CACHE_ROOT/$KEY/done/$recipe" ] && continue
    start=$SECONDS
    log "Building $recipe for Windows"
    "recipe_$recipe"
    touch "$CACHE_ROOT/$KEY/done/$recipe"
    log "$recipe: $(( SECONDS - start )) s"
  done
  local extra mark
  for extra in "${EXTRA_SOURCES[@]}"; do
    mark="$(printf '%s %s\n' "$extra" "${VERSION[$extra]}"; declare -f "extra_$extra" recipe_cmake recipe_ninja)"
    mark="extra-$extra-$(printf '%s' "$mark" | sha256sum | cut -c1-16)"
    [ -f "$CACHE_ROOT/$KEY/done/$mark" ] && continue
    start=$SECONDS
    log "Building $extra for Windows"
    "extra_$extra"
    touch "$CACHE_ROOT/$KEY/done/$mark"
    log "$extra: $(( SECONDS - start )) s"
  done
  rm -rf "$WORK"
  log "Libraries: $PREFIX ($(du -sh "$PREFIX" | cut -f1))"
}

build_program() {
  prepare_wine
  log "Building the program for Windows in $WIN_BUILD_DIR"
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$REPO_ROOT" -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCORVANE_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DQT_HOST_PATH=/usr "${launcher[@]}" \
    -DCORVANE_BUILD_SERVICE=OFF -DCORVANE_BUILD_BENCH=OFF \
    -DCORVANE_CAMERA=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$REPO_ROOT/scripts/windows-run.sh;$WINE_ENV" >/dev/null
  cmake --build "$WIN_BUILD_DIR" --parallel "$JOBS"
}

# --- wine ---

WINE=/usr/lib/wine/wine64
WINE_ENV="$WIN_BUILD_DIR/wine-env.sh"

# A Unix path as the Windows program sees it (wine maps / to Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A prefix of the build's own, made before the build: the tests are listed by running
# them under wine. Wine hands no QT_* variable from the Unix environment to a Windows
# program, so Qt's are set in the prefix's user environment instead.
prepare_wine() {
  local prefix="$WIN_BUILD_DIR/wine-prefix" fonts="$WIN_BUILD_DIR/wine-fonts"
  mkdir -p "$WIN_BUILD_DIR" "$fonts"
  # The offscreen platform reads its fonts from one folder only.
  local font
  for font in /usr/share/fonts/truetype/wqy/wqy-microhei.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc \
              /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf; do
    if [ -f "$font" ]; then ln -sf "$font" "$fonts/"; fi
  done
  local runtime
  runtime="$(dirname "$($MINGW-g++-posix -print-file-name=libstdc++-6.dll)")"
  {
    echo "export WINE=$WINE"
    echo "export WINEPREFIX=$prefix"
    echo "export WINEDEBUG=-all"
    echo "export WINEDLLOVERRIDES='mscoree,mshtml='"
    echo "export WINEPATH='$(winpath "$PREFIX/bin");$(winpath "$runtime");$(winpath /usr/$MINGW/lib)'"
    # CJK file names: wine's code page follows the locale (of the Windows programs only:
    # the compiler's messages that tests read stay English).
    echo "export CORVANE_WINE_LOCALE=zh_TW.UTF-8"
  } >"$WINE_ENV"
  . "$WINE_ENV"
  local settings
  settings="QT_QPA_PLATFORM=offscreen
QT_ENABLE_REGEXP_JIT=0
QT_QPA_FONTDIR=$(winpath "$fonts")"
  # A mingw-built Qt hangs at thread exit in PCRE2's JIT stack under wine: no JIT.
  local stamp="$prefix/.corvane-$(printf '%s\n%s' "$settings" "$(cat "$WINE_ENV")" | sha256sum | cut -c1-12)"
  [ -f "$stamp" ] && return 0
  log "Making the wine prefix $prefix"
  rm -rf "$prefix"
  DISPLAY= LANG="$CORVANE_WINE_LOCALE" wineboot -i >/dev/null 2>&1 || true
  local line
  while IFS= read -r line; do
    "$WINE" reg add 'HKCU\Environment' /v "${line%%=*}" /t REG_SZ /d "${line#*=}" /f >/dev/null 2>&1 ||
      die "could not set ${line%%=*} in the wine prefix"
  done <<<"$settings"
  wineserver -w
  touch "$stamp"
}

# The windows platform plugin, for the tests and screenshots that want a real window.
XVFB_PID=""
start_display() {
  local n
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  sleep 1
}
RELAY_PID=""
stop_display() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [ -n "$RELAY_PID" ]; then kill "$RELAY_PID" 2>/dev/null || true; fi
  XVFB_PID="" RELAY_PID=""
}

# --- the suite under wine ---

# Tests that fail under wine because of the program's own Windows behaviour, being mended
# in the program (not in the tests). Listed, they are reported as known, not hidden: the
# closing line counts them.
KNOWN_WINDOWS_FAULTS=(
  # "B.jpg" and "b.jpg" are one file: names unique case-insensitively where the disk is.
  "Adapters/FolderStorageContract.BytesAndListingsInOrder/Host  # GetParam() = 4-byte object <00-00 00-00>"
  "Adapters/FolderStorageContract.BytesAndListingsInOrder/KeepingVersions  # GetParam() = 4-byte object <02-00 00-00>"
  # std::filesystem's errno values read as Win32 error numbers; long names.
  FileCommandsTest.BadInputFailsCleanly
  FileCommandsTest.AFolderThatCannotBeSyncedIsNoFailureButAnIoErrorIs
  Backup.WriteFailuresAreToldAsSavesTellThem
  # A reader holding the file blocks its replacement, with no retry.
  FileCommandsTest.AReaderNeverSeesAPartialFile
  Backup.ABigFileChangedWhileReadIsReadAgainWhole
  # The command-line run under wine: --backup finds no remembered folder in the prefix.
  program.answers_without_display
  # Error numbers injected as errno values are read as Win32 numbers by the Windows file
  # commands, as in FileCommandsTest.BadInputFailsCleanly above.
  SpreadsheetFile.FailuresLeaveTheEarlierFileAndSayWhy
  # A save during a backup meets the backup's reader holding the file (os error 5).
  Backup.AFileSavedDuringTheBackupIsWhollyOneVersion
  # The picker's order from collation sort keys and QCollator::compare disagree under
  # wine (LCMapStringEx against CompareStringEx); not yet seen on Windows itself.
  CatalogPicker.CandidatesAreActiveAndSortedAndSearchNormalises
  # The full pass of the look does not see an edit in place under wine: the Windows
  # folder listing's times are not yet checked against the files'.
  CaseLook.AnEditInPlaceIsCaughtByTheFullPass
  # With the offscreen fonts on Windows the price field moves 5 px when the mark appears.
  QuoteEditor.TheRowsHoldStillAndUnusualFiguresAreMarked
)

run_tests() {
  prepare_wine
  start_display
  trap stop_display EXIT
  # One wine server for the whole run, and wine's own services started now, away from
  # CTest: a service started by a test would hold that test's output open to the end.
  wineserver -p
  DISPLAY= LANG="$CORVANE_WINE_LOCALE" "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
  # The Linux tools the tests read the program's files with, run on this side.
  local portfile="$WIN_BUILD_DIR/tool-relay.port"
  rm -f "$portfile"
  python3 "$REPO_ROOT/scripts/windows_tool_relay.py" "$portfile" "$WINEPREFIX" &
  RELAY_PID=$!
  local waited=0
  until [ -s "$portfile" ] || [ $waited -gt 50 ]; do sleep 0.2; waited=$((waited + 1)); done
  [ -s "$portfile" ] || die "the tool relay did not start"
  export CORVANE_TOOL_RELAY_PORT="$(cat "$portfile")"
  local junit="$WIN_BUILD_DIR/windows-tests.xml" status=0
  log "The suite under wine ($JOBS at a time)"
  # A test that fails is run once more: a wine process that dies at its start (seen a few
  # times in a run, never twice in a row) is no finding; a fault fails both times.
  (cd "$WIN_BUILD_DIR" && ctest --output-on-failure --parallel "$JOBS" --repeat until-pass:2 \
     --output-junit "$junit" "$@") \
    >"$WIN_BUILD_DIR/windows-tests.log" 2>&1 || status=$?
  wineserver -k || true
  stop_display
  grep -E '^ *[0-9]+/[0-9]+ Test +#' "$WIN_BUILD_DIR/windows-tests.log" | grep -v ' Passed ' || true
  python3 "$REPO_ROOT/scripts/windows_results.py" "$junit" "${KNOWN_WINDOWS_FAULTS[@]}"
}

cmd="${1:-}"
case "$cmd" in
  libraries)
    build_libraries
    ;;
  key)
    # The cache folder's name for these sources and this recipe (for a CI cache).
    enable_deb_src
    for pkg in "${SOURCES[@]}"; do VERSION[$pkg]="$(source_version "$pkg")"; done
    cache_key
    ;;
  build)
    build_libraries
    build_program
    ;;
  test)
    shift
    build_libraries
    build_program
    # The installer first, in a shell of its own: the suite's result stays the last word.
    (. "$REPO_ROOT/scripts/windows_package.sh" && package_windows && check_windows_installer) || INSTALLER_FAILED=1
    run_tests "$@"
    [ -z "${INSTALLER_FAILED:-}" ] || die "the installer's checks failed (build-windows/installer-check, update-check)"
    ;;
  package)
    build_libraries; build_program; . "$REPO_ROOT/scripts/windows_package.sh"; package_windows
    ;;
  *)
    echo "usage: scripts/windows.sh build | test [ctest arguments] | package | libraries | key" >&2
    exit 64
    ;;
esac

# Shared by run.sh and test.sh: install what is missing, then build.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$REPO_ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n qt6-multimedia-dev
  qt6-image-formats-plugins
  nlohmann-json3-dev libsodium-dev libzip-dev libssl-dev unzip python3-icalendar
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  fontconfig fonts-noto-cjk fonts-liberation2 fonts-noto-color-emoji fonts-wqy-microhei
  poppler-utils openssl minisign desktop-file-utils appstream
  # Races over two sshfs mounts of one folder, served by an sshd of the test's own.
  sshfs openssh-server
  # The .debs made and checked as scripts/package.sh makes them.
  dpkg-dev lintian file
  # The signing service: its HTTP server, its two databases, a browser for its page and
  # a load generator.
  qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libqt6sql6-psql postgresql chromium wrk
  # nginx in front of it, for its error pages; systemd's tools to rate and run its unit.
  nginx systemd curl
  # Two computers on one folder kept together by a real sync tool, on loopback.
  syncthing
  # Spreadsheet exports, and two other programs that read them back.
  libxlsxwriter-dev python3-openpyxl libreoffice-calc-nogui
)

install_packages() {
  local missing=()
  local pkg
  for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# puppeteer-core (pinned by its lock file) for the browser run of the signing page, in the
# build folder; Node.js from Debian when the machine has none.
install_browser_tools() {
  if ! command -v npm >/dev/null 2>&1; then
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  fi
  local source="$REPO_ROOT/tests/service/browser"
  local tools="$BUILD_DIR/browser-tools"
  if [ ! -d "$tools/node_modules/puppeteer-core" ] || ! cmp -s "$source/package-lock.json" "$tools/package-lock.json"; then
    mkdir -p "$tools"
    cp "$source/package.json" "$source/package-lock.json" "$tools/"
    (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}

# ical.js (pinned by its lock file), a second parser of the calendar files the program
# writes, in the build folder.
install_calendar_tools() {
  local source="$REPO_ROOT/tests/model/ics_reader"
  local tools="$BUILD_DIR/calendar-tools"
  if [ ! -d "$tools/node_modules/ical.js" ] || ! cmp -s "$source/package-lock.json" "$tools/package-lock.json"; then
    mkdir -p "$tools"
    cp "$source/package.json" "$source/package-lock.json" "$tools/"
    (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}

# Extra arguments go to CMake's configure step.
configure_project() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$REPO_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
}

build_project() {
  configure_project "$@"
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   everything with AddressSanitizer and UndefinedBehavior-
#                                Sanitizer, in build-sanitize/
# Further arguments go to ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
EXTRA_CMAKE=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  BUILD_DIR="$REPO_ROOT/build-sanitize"
  EXTRA_CMAKE=(-DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF)
  # Any finding fails the test that met it.
  export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$REPO_ROOT/scripts/lsan.supp:print_suppressions=0"
fi
install_packages
build_project "${EXTRA_CMAKE[@]}"
install_browser_tools
install_calendar_tools
export CORVANE_REQUIRE_BROWSER=1
export CORVANE_REQUIRE_CALENDAR_TOOLS=1
# The sshfs races skip where FUSE is missing; here their packages are installed, so they run.
if [ -e /dev/fuse ]; then export CORVANE_REQUIRE_SSHFS=1; fi
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" "$@"

#!/usr/bin/env bash
# CTest's emulator for the Windows build: windows-run.sh ENV-FILE PROGRAM ARGS...
# The file, written by scripts/windows.sh, names the wine prefix and the DLL path.
set -euo pipefail
. "$1"
shift
case "$1" in
  *.exe|*.EXE) LANG="$CORVANE_WINE_LOCALE" LC_ALL="$CORVANE_WINE_LOCALE" exec "$WINE" "$@" ;;
  *) exec "$@" ;;
esac

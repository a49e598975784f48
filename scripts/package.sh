#!/usr/bin/env bash
# Builds the Linux packages into dist/:
#   corvane-case-manager_<version>_<arch>.deb      the desktop program, for apt (into /usr)
#   corvane-signing-service_<version>_<arch>.deb   the signing service, its unit and nginx example
#   CorvaneCaseManager-<version>-linux-<arch>.tar.gz  the portable folder, which updates itself
# and reports lintian's findings on the .debs. Release settings go to CMake, e.g.
#   scripts/package.sh -DCORVANE_UPDATE_PUBLIC_KEY="$(base64 -w0 minisign.pub)"
# The Windows installer: scripts/windows.sh package (docs/windows.md).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_project "$@"

DIST="$REPO_ROOT/dist"
mkdir -p "$DIST"
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")"
ARCH="$(uname -m)"

# The .debs through CPack, one per component.
rm -rf "$DIST/cpack"
(cd "$BUILD_DIR" && cpack -G DEB -B "$DIST/cpack" >/dev/null)
DEBS=()
for package in corvane-case-manager corvane-signing-service; do
  for deb in "$DIST"/cpack/"$package"_"$VERSION"_*.deb; do
    [ -e "$deb" ] || continue # no service where it was not built
    mv "$deb" "$DIST/"
    DEBS+=("$DIST/$(basename "$deb")")
  done
done
rm -rf "$DIST/cpack"

# The portable folder: the same files under one top folder, plus its marker.
NAME="CorvaneCaseManager-$VERSION-linux-$ARCH"
STAGE="$(mktemp -d)"
trap 'rm -rf "$STAGE"' EXIT
cmake --install "$BUILD_DIR" --prefix "$STAGE/$NAME" --component program --strip >/dev/null
cmake --install "$BUILD_DIR" --prefix "$STAGE/$NAME" --component portable >/dev/null
tar --owner=0 --group=0 --numeric-owner -czf "$DIST/$NAME.tar.gz" -C "$STAGE" "$NAME"

printf '%s\n' "${DEBS[@]}"
echo "$DIST/$NAME.tar.gz"
if command -v lintian >/dev/null 2>&1; then
  echo "lintian:"
  lintian --tag-display-limit 0 "${DEBS[@]}" || true
fi

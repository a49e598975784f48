#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the options given.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_project
exec "$BUILD_DIR/corvane-case-manager" "$@"

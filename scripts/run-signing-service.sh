#!/usr/bin/env bash
# Installs what is missing, builds the signing service if needed and starts it on this
# computer with a SQLite file:
#   scripts/run-signing-service.sh [PORT] [more service options]
# The data stays in signing-data/ beside the build (SIGNING_DATA chooses another folder).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
configure_project
cmake --build "$BUILD_DIR" --target corvane-signing-service --parallel "$(nproc)"
port="${1:-8480}"
shift || true
data="${SIGNING_DATA:-$REPO_ROOT/signing-data}"
mkdir -p "$data"
exec "$BUILD_DIR/service/corvane-signing-service" --listen "127.0.0.1:$port" \
  --database "sqlite:$data/signing.sqlite" "$@"

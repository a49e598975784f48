#!/usr/bin/env bash
# Runs the given test program against a PostgreSQL server of its own: a fresh cluster in a
# temporary folder, listening on a free loopback port, started as the postgres user (the
# server refuses to run as root), removed afterwards.
set -euo pipefail
tests="$1"; shift
bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
work="$(mktemp -d /tmp/corvane-pg.XXXXXX)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$work"
  as_owner=(runuser -u postgres --)
fi
cleanup() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
password="$(python3 -c 'import secrets; print(secrets.token_urlsafe(18))')"
echo "$password" > "$work/password"
chmod 600 "$work/password"
[ "$(id -u)" -eq 0 ] && chown postgres: "$work/password"
"${as_owner[@]}" "$bin/initdb" -D "$work/data" -U corvane --pwfile="$work/password" -A scram-sha-256 -E UTF8 >/dev/null
"${as_owner[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work" start >/dev/null
export CORVANE_TEST_POSTGRES="postgresql://corvane:$password@127.0.0.1:$port/postgres"
"$tests" "$@"

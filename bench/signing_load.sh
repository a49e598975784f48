#!/usr/bin/env bash
# A bounded load run of the signing service on loopback: fetches from 50 concurrent
# clients for 30 s (DURATION changes it), with wrk.
#   bench/signing_load.sh sqlite            one instance on a SQLite file
#   bench/signing_load.sh postgresql        one instance, then two sharing the database,
#                                           on a PostgreSQL server started for the run
# Prints requests per second, p50 and p99 latency, and fails on any failed request.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
service="${SERVICE:-$root/build/service/corvane-signing-service}"
duration="${DURATION:-30}"
mode="${1:-sqlite}"

if [ "$mode" = postgresql ] && [ -z "${CORVANE_TEST_POSTGRES:-}" ]; then
  exec bash "$root/tests/service/with_postgresql.sh" "$0" postgresql
fi

work="$(mktemp -d /tmp/corvane-load.XXXXXX)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
database() { if [ "$mode" = postgresql ]; then echo "$CORVANE_TEST_POSTGRES"; else echo "sqlite:$work/signing.sqlite"; fi; }

start() {
  local port="$1"
  # Limits far above the run, which is one address: it measures the service, not the limiter.
  "$service" --listen "127.0.0.1:$port" --database "$(database)" --key-rate 100000000 --address-rate 100000000 \
    --address-creates 100000000 --max-connections 64000 --max-connections-per-address 1000 \
    2>"$work/service-$port.log" &
  pids+=($!)
  for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && return 0; sleep 0.1; done
  cat "$work/service-$port.log" >&2
  return 1
}

# 200 folders with one request each, made through the service's interface.
prepare() {
  local port="$1"
  local body='{"company":{"name":"青禾窗簾"},"customerName":"王小明","caseId":"c","quote":{"number":"Q-1","title":"客廳","items":[{"name":"遮光布","spec":"","unit":"組","quantity":1,"unitPrice":3500,"lineTotal":3500}],"discount":0,"taxRateBasisPoints":500,"subtotal":3500,"taxAmount":175,"total":3675,"validUntil":null,"paymentTerms":"","notes":""},"terms":["a","b","c"]}'
  python3 - "$port" "$body" >"$work/requests" <<'PY'
import json, sys, urllib.request
port, body = sys.argv[1], sys.argv[2].encode()
for i in range(1, 201):
    key = "loadkey%036d" % i
    request = urllib.request.Request(f"http://127.0.0.1:{port}/v1/requests", data=body, method="POST",
                                     headers={"authorization": "Bearer " + key, "content-type": "application/json"})
    print(key, json.load(urllib.request.urlopen(request))["id"])
PY
}

run() {
  local label="$1"; shift
  local ports=("$@")
  local per=$((50 / ${#ports[@]}))
  local outs=() wrks=()
  for port in "${ports[@]}"; do
    REQUESTS="$work/requests" wrk -t 1 -c "$per" -d "${duration}s" --timeout 5s -s "$here/signing_fetch.lua" \
      "http://127.0.0.1:$port" >"$work/wrk-$port.txt" &
    wrks+=($!)
    outs+=("$work/wrk-$port.txt")
  done
  wait "${wrks[@]}"
  python3 - "$label" "${outs[@]}" <<'PY'
import re, sys
label, files = sys.argv[1], sys.argv[2:]
total = errors = non2xx = 0; rps = 0.0; p50 = p99 = 0.0
for f in files:
    m = re.search(r"RESULT requests=(\d+) errors=(\d+) non2xx=(\d+) rps=(\d+) p50_ms=([\d.]+) p99_ms=([\d.]+)", open(f).read())
    if not m:
        sys.exit(f"{label}: no result in {f}: {open(f).read()}")
    total += int(m[1]); errors += int(m[2]); non2xx += int(m[3]); rps += float(m[4])
    p50 = max(p50, float(m[5])); p99 = max(p99, float(m[6]))
print(f"{label}: {total} fetches, {rps:.0f} per second, p50 {p50:.2f} ms, p99 {p99:.2f} ms, failed {errors + non2xx}")
sys.exit(1 if errors + non2xx else 0)
PY
}

port1="$(free_port)"
start "$port1"
prepare "$port1"
if [ "$mode" = postgresql ]; then
  run "PostgreSQL, one instance, 50 clients" "$port1"
  port2="$(free_port)"
  start "$port2"
  run "PostgreSQL, two instances, 25 clients each" "$port1" "$port2"
else
  run "SQLite, one instance, 50 clients" "$port1"
fi

#!/usr/bin/env bash
# The shipped systemd unit: rated by systemd-analyze, then the service started and
# serving under its sandbox. With systemd running, through systemd-run with the unit's
# own [Service] lines; without it (a container), under what util-linux can apply of them:
# its own mount, IPC, UTS and PID namespaces, every file system read-only except a
# private /tmp holding the state, home folders hidden, /proc/sys read-only, an unprivileged
# user with no capabilities, no new privileges, umask 077 and no writable executable memory.
# Not applied there: the system call filter, the address families and the IP allow list,
# private users and devices.
#   hardened_run.sh SERVICE_BINARY UNIT_FILE
set -euo pipefail
service="$1"
unit="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  # The service first: taking another user clears the signal unshare would send it.
  if [ -n "$pid" ]; then
    pkill -TERM -P "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "${transient:-}" ]; then systemctl stop "$transient" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# 1. The rating: at most 2.0 (systemd-analyze counts tenths here).
systemd-analyze security --offline=true --threshold=20 "$unit" | tail -n 1

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
base="http://127.0.0.1:$port"

if [ -d /run/systemd/system ] && [ "$(id -u)" -eq 0 ]; then
  # 2a. The unit's sandbox lines as they are; a user of its own instead of the
  # package's, and a state directory of this run.
  transient="corvane-signing-hardened-$$"
  properties=()
  while IFS= read -r line; do
    properties+=(-p "$line")
  done < <(sed -n '/^\[Service\]/,/^\[/p' "$unit" |
           grep -E '^[A-Za-z]+=' |
           grep -vE '^(Type|User|Group|ExecStart|Restart|RestartSec|StateDirectory|EnvironmentFile)=')
  systemd-run --quiet --unit="$transient" -p DynamicUser=yes -p StateDirectory="$transient" "${properties[@]}" \
    "$service" --listen "127.0.0.1:$port" --database "sqlite:/var/lib/$transient/signing.sqlite"
  state_check() { systemctl show -p MainPID --value "$transient"; }
  state_file() { echo "/var/lib/$transient/signing.sqlite"; }
else
  echo "no running systemd here: the sandbox is applied with unshare and setpriv"
  mkdir -p "$work/log"
  # The state lives in the private /tmp, the one writable place left.
  unshare --mount --ipc --uts --pid --fork --mount-proc --propagation private bash -c '
    set -e
    service="$1"; port="$2"
    # The build may live below /tmp, /home or /root, which are hidden next: the service
    # runs from a copy in a place of its own (made read-only with the rest).
    binaries=/run/corvane-hardened
    mkdir -p "$binaries" 2>/dev/null || { binaries=/mnt; }
    mount -t tmpfs -o mode=0755 tmpfs "$binaries"
    cp "$service" "$binaries/"
    service="$binaries/$(basename "$service")"
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    for hidden in /home /root /run/user; do
      [ -d "$hidden" ] && mount -t tmpfs -o mode=0755 tmpfs "$hidden"
    done
    mount --bind /proc/sys /proc/sys
    mount -o remount,bind,ro /proc/sys
    # Every other mount read-only, the last ones first.
    awk "{print \$5}" /proc/self/mountinfo | grep -vE "^/(proc|sys|dev|tmp)(/|$)" | grep -vE "^/(home|root|run/user)$" |
      sort -r | while read -r point; do mount -o remount,bind,ro "$point" 2>/dev/null || true; done
    if touch /usr/.hardened-probe 2>/dev/null; then echo "the system is writable" >&2; exit 1; fi
    mkdir -m 0700 /tmp/state
    chown nobody:nogroup /tmp/state
    umask 0077
    # MemoryDenyWriteExecute as the kernel offers it itself (PR_SET_MDWE, Linux 6.3),
    # kept across the exec into the service.
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
      --bounding-set=-all --inh-caps=-all --ambient-caps=-all \
      /usr/bin/python3 -c "
import ctypes, os, sys
if ctypes.CDLL(None, use_errno=True).prctl(65, 1, 0, 0, 0) != 0:
    sys.exit(\"PR_SET_MDWE: \" + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])
" "$service" --listen "127.0.0.1:$port" --database sqlite:/tmp/state/signing.sqlite
  ' sandbox "$service" "$port" >"$work/log/service.txt" 2>&1 &
  pid=$!
  state_check() { pgrep -P "$pid" | head -n 1 || true; }
  state_file() { echo "/proc/$1/root/tmp/state/signing.sqlite"; }
fi

# 3. It serves: its health (which asks the database), a page and its script.
for _ in $(seq 1 100); do
  if curl -fsS --max-time 2 "$base/healthz" >/dev/null 2>&1; then break; fi
  sleep 0.1
done
curl -fsS --max-time 5 "$base/healthz"; echo
status="$(curl -s --max-time 5 -o "$work/page.html" -w '%{http_code}' "$base/s/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")"
[ "$status" = 404 ] || { echo "page: $status"; cat "$work/log/service.txt" 2>/dev/null; exit 1; }
grep -q '找不到此簽署連結' "$work/page.html"
curl -fsS --max-time 5 -o /dev/null "$base/static/sign.js"

# 4. What it runs as.
inner="$(state_check)"
if [ -n "$inner" ] && [ -r "/proc/$inner/status" ]; then
  grep -E '^(Uid|NoNewPrivs|CapEff|CapBnd|Seccomp):' "/proc/$inner/status"
  [ "$(awk '/^Uid:/{print $2}' "/proc/$inner/status")" != 0 ]
  [ "$(awk '/^NoNewPrivs:/{print $2}' "/proc/$inner/status")" = 1 ]
  [ "$(awk '/^CapBnd:/{print $2}' "/proc/$inner/status")" = 0000000000000000 ]
  # Its database went where it may write.
  [ -s "$(state_file "$inner")" ]
else
  echo "the service's process was not found"; exit 1
fi
echo "served under the sandbox"

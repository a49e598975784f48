#!/usr/bin/env bash
# Start-up as whole processes, paired with a bare Qt window showing one label:
#   --demo                     the demonstration folder, to the shown main frame
#   remembered 10,000 cases    a remembered folder, to the shown frame with its loading line
#                              (the cases are read beside the window and follow)
# Each pair runs the program and the bare window in turn; the ratios are taken pair by pair
# and their median printed. Usage: bench/startup.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
build=${1:-build}
pairs=${2:-15}
program="$build/corvane-case-manager"
bare="$build/bench/bare_window"
for exe in "$program" "$bare"; do
    [[ -x $exe ]] || { echo "missing $exe: build first (scripts/test.sh builds the benchmarks)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

python3 - "$work/folder" <<'PY'
import json, os, sys
root = sys.argv[1]
os.makedirs(root + "/cases")
json.dump({"schemaVersion": 1, "companyName": "青禾", "industry": "curtain", "caseNumberPrefix": "CVC",
           "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-01-01T00:00:00.000Z"},
          open(root + "/settings.json", "w"), ensure_ascii=False)
window = {"id": "w", "code": "W01", "name": "客廳落地窗", "room": "客廳", "curtainType": "fabric",
          "widthCm": 180.5, "heightCm": 240, "note": "窗框右側有冷氣管線，需避開"}
for n in range(10000):
    number = "CVC-2026%04d-%04d" % (101 + n // 5000, n % 5000 + 1)
    case = {"schemaVersion": 1, "id": number, "customerId": "c1", "title": "王宅全室窗簾 %d" % n,
            "address": "台北市信義區松仁路 100 號", "status": "new",
            "windows": [dict(window, id="w%d" % w, code="W0%d" % (w + 1)) for w in range(4)],
            "createdAt": "2026-01-01T00:00:00.000Z",
            "updatedAt": "2026-%02d-%02dT01:02:03.%03dZ" % (1 + n % 12, 1 + n % 28, n % 1000)}
    folder = "%s/cases/%s_王小明" % (root, number)
    os.makedirs(folder)
    json.dump(case, open(folder + "/case.json", "w"), ensure_ascii=False)
PY
mkdir -p "$work/config/corvane"
printf '[General]\ncorvane-case-manager%%3Aroot=%s\n' "$work/folder" > "$work/config/corvane/CorvaneCaseManager.conf"

python3 - "$program" "$bare" "$work/config" "$pairs" <<'PY'
import os, resource, statistics, subprocess, sys, time
program, bare, config, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def run(command, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu

remembered = dict(os.environ, XDG_CONFIG_HOME=config)
cases = {
    "--demo, to the main frame": ([program, "--demo", "--quit-when-shown"], None),
    "remembered 10,000 cases, to the frame with its loading line": ([program, "--quit-when-shown"], remembered),
}
for name, (command, env) in cases.items():
    run(command, env), run([bare])  # warm-up
    walls, cpus, wallRatios, cpuRatios, bareWalls = [], [], [], [], []
    for _ in range(pairs):
        a = run(command, env)
        b = run([bare])
        walls.append(a[0]); cpus.append(a[1]); bareWalls.append(b[0])
        wallRatios.append(a[0] / b[0]); cpuRatios.append(a[1] / max(b[1], 1e-3))
    print("%s: %.0f ms wall, %.0f ms CPU; bare window %.0f ms wall; ratio (median of %d pairs) wall %.2f, CPU %.2f"
          % (name, statistics.median(walls) * 1000, statistics.median(cpus) * 1000,
             statistics.median(bareWalls) * 1000, pairs, statistics.median(wallRatios), statistics.median(cpuRatios)))
PY

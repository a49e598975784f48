#!/bin/sh
# System calls of one look with nothing changed, at 10,000 and 50,000 cases: strace -c -f
# of opening the folder and looking 1 time, and of opening it and looking 21 times; the
# difference over 20 is one look.  Usage: bench/look_syscalls.sh [BUILD_DIR]
set -eu
build=${1:-build}
program="$build/bench/look_syscalls"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for count in 10000 50000; do
    "$program" make "$work/f$count" "$count"
    sleep 3 # older than the file system's tick, as a folder in use is
    for looks in 0 20; do
        strace -f -c -o "$work/s$count-$looks" "$program" look "$work/f$count" "$looks" >/dev/null
    done
    echo "== $count cases: system calls per look"
    # strace -c: "% time, seconds, usecs/call, calls, [errors,] syscall".
    awk 'FNR == 1 { file++ }
        $1 ~ /^[0-9.]+$/ && (NF == 5 || NF == 6) && $NF != "total" { n[$NF, file] = $4; names[$NF] = 1 }
        END { total = 0
            for (name in names) { d = (n[name, 2] - n[name, 1]) / 20; if (d >= 0.5) printf "%-16s %10.1f\n", name, d; total += d }
            printf "%-16s %10.1f\n", "all", total }' "$work/s$count-0" "$work/s$count-20"
done

#!/usr/bin/env python3
"""A portable copy of the program updates itself from a release feed on loopback.

Version A is the program just built, in the portable layout. Version B is a stand-in of
the same layout whose program reports version 9.9.9 and notes how it was started. The
feed is made by tools/release.py with a key made here by minisign. A package changed
after signing is refused first and leaves A in place; the signed one replaces A, the
program restarts into B with the other arguments, and B answers --version afterwards.
"""

import argparse
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--program", required=True)
parser.add_argument("--release-tool", required=True)
args = parser.parse_args()
if args.program.endswith(".exe"):
    print("Skipped: a Windows copy updates through its installer, not by replacing a portable folder")
    sys.exit(77)

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def portable(folder, marker_text):
    os.makedirs(os.path.join(folder, "bin"))
    with open(os.path.join(folder, ".corvane-portable"), "w") as f:
        f.write(marker_text)


work = tempfile.mkdtemp(prefix="corvane-e2e-")
try:
    # Version A: the real program.
    root = os.path.join(work, "place", "CorvaneCaseManager")
    portable(root, "portable A\n")
    program = os.path.join(root, "bin", "corvane-case-manager")
    shutil.copy2(args.program, program)

    # Version B: a stand-in with the same layout.
    log = os.path.join(work, "started.log")
    top = "CorvaneCaseManager-9.9.9-linux-x86_64"
    stage = os.path.join(work, "stage", top)
    portable(stage, "portable B\n")
    with open(os.path.join(stage, "bin", "corvane-case-manager"), "w") as f:
        f.write('#!/bin/sh\nif [ "$1" = "--version" ]; then echo "案務簿 9.9.9"; exit 0; fi\n'
                'echo "started: $* platform=${QT_QPA_PLATFORM:-}" >> "%s"\n' % log)
    os.chmod(os.path.join(stage, "bin", "corvane-case-manager"), 0o755)
    served = os.path.join(work, "served")
    os.makedirs(served)
    package = os.path.join(served, top + ".tar.gz")
    with tarfile.open(package, "w:gz") as tar:
        tar.add(stage, arcname=top)

    # The release key and the feed, as a release is made.
    keys = os.path.join(work, "keys")
    os.makedirs(keys)
    subprocess.run(["minisign", "-G", "-W", "-p", keys + "/k.pub", "-s", keys + "/k.sec"], check=True,
                   stdout=subprocess.DEVNULL)
    with open(keys + "/k.pub", "rb") as f:
        public_key = base64.b64encode(f.read()).decode("ascii")

    requests = []

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, format, *a):
            requests.append(self.command + " " + self.path)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=served))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/" % server.server_port
    subprocess.run([sys.executable, args.release_tool, "--key", keys + "/k.sec", "--version", "9.9.9",
                    "--base-url", base, "--notes", "測試版", "--out", served, package], check=True)

    # No display settings of its own: the restarted version must get this run's environment
    # (and no offscreen platform the update command might have set for itself).
    env = dict(os.environ, HOME=os.path.join(work, "home"),
               XDG_CONFIG_HOME=os.path.join(work, "home", ".config"),
               CORVANE_UPDATE_FEED=base + "latest.json", CORVANE_UPDATE_PUBLIC_KEY=public_key)
    env.pop("QT_QPA_PLATFORM", None)

    def run(*options):
        return subprocess.run([program, *options], env=env, capture_output=True, text=True, timeout=120)

    version_a = run("--version").stdout.strip()
    check(version_a.startswith("案務簿 ") and version_a != "案務簿 9.9.9", "version A answers --version: " + version_a)

    # A package changed after it was signed is refused; A stays.
    with open(package, "rb") as f:
        good = f.read()
    with open(package, "r+b") as f:
        f.seek(len(good) // 2)
        byte = f.read(1)
        f.seek(len(good) // 2)
        f.write(bytes([byte[0] ^ 1]))
    refused = run("--update", "--view=help")
    print(refused.stdout + refused.stderr)
    check(refused.returncode == 1, "a tampered package fails the update")
    check("簽章不符" in refused.stdout, "and says the signature does not match")
    check(run("--version").stdout.strip() == version_a, "the install is unchanged")
    check(not os.path.exists(root + ".previous"), "nothing was swapped")
    with open(package, "wb") as f:
        f.write(good)

    requests.clear()
    updated = run("--update", "--view=help")
    print(updated.stdout + updated.stderr)
    check(updated.returncode == 0, "the update succeeds")
    check("有新版本 v9.9.9" in updated.stdout, "it found version 9.9.9")
    check("下載中… 100%" in updated.stdout, "it reported the download to 100%")
    check("已更新到 v9.9.9" in updated.stdout, "it reported the update")
    check(requests == ["GET /latest.json", "GET /" + top + ".tar.gz"],
          "it asked for the manifest and the package only: %s" % requests)

    deadline = time.time() + 20
    while time.time() < deadline and not os.path.exists(log):
        time.sleep(0.1)
    started = open(log).read().strip() if os.path.exists(log) else ""
    check(started == "started: --view=help platform=", "the new version was started with the other arguments: %r" % started)
    check(run("--version").stdout.strip() == "案務簿 9.9.9", "the program now reports version B")
    previous = os.path.join(root + ".previous", "bin", "corvane-case-manager")
    kept = subprocess.run([previous, "--version"], env=env, capture_output=True, text=True)
    check(kept.stdout.strip() == version_a, "version A is kept beside it until B has started")
    server.shutdown()
finally:
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)

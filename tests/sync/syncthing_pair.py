#!/usr/bin/env python3
"""Two computers on one folder kept together by a real Syncthing pair on loopback.

Each side runs the program's own saving code (sync_probe) against its copy of the folder:
both add windows to the same case and add customers, for a bounded number of rounds,
while Syncthing keeps its default of at most 10 conflict copies per file. Then both take
in what is left until the folders agree. Every save reported done must be in the final
records (or in a copy waiting for the user), and every conflict copy must be consumed or
named.

    syncthing_pair.py SYNC_PROBE [ROUNDS] [PAUSE_MS] [--leave-copies]

--leave-copies: the computers leave the copies where they are, as the program did before
it took them in; the run then shows what that loses.

Exit 0: nothing lost; 1: a loss or a copy left unconsumed; 77: no syncthing here.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

CASE_ID = "CVC-20270104-0001"
SETTLE_LIMIT_S = 120


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def generate(home):
    out = subprocess.run(["syncthing", "generate", "--home=" + home, "--no-default-folder"],
                         capture_output=True, text=True, timeout=60, check=True)
    for line in (out.stdout + out.stderr).splitlines():
        if "Device ID:" in line:
            return line.split("Device ID:")[1].strip()
    raise RuntimeError("no device id: " + out.stdout + out.stderr)


def configure(home, me, port, gui_port, folder, devices):
    path = os.path.join(home, "config.xml")
    tree = ET.parse(path)
    root = tree.getroot()
    for old in root.findall("folder") + root.findall("device"):
        root.remove(old)
    f = ET.SubElement(root, "folder", id="shop", label="shop", path=folder, type="sendreceive",
                      rescanIntervalS="2", fsWatcherEnabled="true", fsWatcherDelayS="1")
    for device_id, _ in devices:
        ET.SubElement(f, "device", id=device_id)
    # Syncthing's default, written out: a folder given without it keeps no copies at all.
    # Copies must be taken in before the oldest are pruned.
    ET.SubElement(f, "maxConflicts").text = "10"
    for device_id, address in devices:
        d = ET.SubElement(root, "device", id=device_id, name=device_id[:7], compression="metadata")
        ET.SubElement(d, "address").text = address
    gui = root.find("gui")
    gui.set("enabled", "true")
    gui.find("address").text = "127.0.0.1:%d" % gui_port
    options = root.find("options")
    settings = {
        "listenAddress": "tcp://127.0.0.1:%d" % port,
        "globalAnnounceEnabled": "false",
        "localAnnounceEnabled": "false",
        "relaysEnabled": "false",
        "natEnabled": "false",
        "urAccepted": "-1",
        "startBrowser": "false",
        "autoUpgradeIntervalH": "0",
        "crashReportingEnabled": "false",
        "announceLANAddresses": "false",
    }
    for key, value in settings.items():
        element = options.find(key)
        if element is None:
            element = ET.SubElement(options, key)
        element.text = value
    tree.write(path)


def conflict_files(folder):
    found = []
    for dirpath, _, files in os.walk(folder):
        if ".stfolder" in dirpath or ".stversions" in dirpath:
            continue
        for name in files:
            if ".sync-conflict-" in name and not name.startswith("."):
                found.append(os.path.join(dirpath, name))
    return found


def waiting_files(folder):
    found = []
    for dirpath, _, files in os.walk(folder):
        for name in files:
            if ".conflict-" in name and not name.startswith(".") and ".sync-conflict-" not in name:
                found.append(os.path.join(dirpath, name))
    return found


def case_file(folder):
    cases = os.path.join(folder, "cases")
    for name in sorted(os.listdir(cases)) if os.path.isdir(cases) else []:
        path = os.path.join(cases, name, "case.json")
        if os.path.exists(path):
            return path
    return None


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def tokens_in(path):
    """Window names of a case file, customer names of a customer file."""
    try:
        record = json.loads(read(path) or b"{}")
    except ValueError:
        return set()
    names = {w.get("name") for w in record.get("windows", [])}
    names |= {c.get("name") for c in record.get("customers", [])}
    return names


def main():
    args = [a for a in sys.argv[1:] if a != "--leave-copies"]
    leave = "--leave-copies" in sys.argv
    probe = args[0]
    # A cross-built probe runs under its emulator (tests/CMakeLists.txt).
    runner = [p for p in os.environ.get("CORVANE_RUNNER", "").split("|") if p]

    def native(path):
        # A Windows probe under wine reaches this machine's / as drive Z:.
        return "Z:" + path.replace("/", "\\") if runner and path.startswith("/") else path
    rounds = int(args[1]) if len(args) > 1 else 30
    pause_ms = int(args[2]) if len(args) > 2 else 400
    if not shutil.which("syncthing"):
        print("syncthing is not installed: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="corvane-syncthing-")
    servers = []
    try:
        sides = []
        for name in ("a", "b"):
            home = os.path.join(work, name + "-home")
            data = os.path.join(work, name + "-data")
            kept = os.path.join(work, name + "-kept")
            os.makedirs(os.path.join(data, ".stfolder"))
            os.makedirs(kept)
            if leave:
                kept = "-"
            sides.append({"name": name, "home": home, "data": data, "kept": kept,
                          "id": generate(home), "port": free_port(), "gui": free_port()})
        for side in sides:
            devices = [(s["id"], "tcp://127.0.0.1:%d" % s["port"]) for s in sides]
            configure(side["home"], side["id"], side["port"], side["gui"], side["data"], devices)
        env = dict(os.environ, STNODEFAULTFOLDER="1", STNOUPGRADE="1", STNORESTART="1")
        for side in sides:
            log = open(os.path.join(work, side["name"] + "-syncthing.log"), "w")
            servers.append(subprocess.Popen(
                ["syncthing", "serve", "--home=" + side["home"], "--no-browser", "--no-restart",
                 "--no-upgrade", "--logflags=0"], stdout=log, stderr=subprocess.STDOUT, env=env,
                start_new_session=True))
        a, b = sides
        subprocess.run([*runner, probe, "setup", native(a["data"]), CASE_ID], check=True, timeout=60)
        deadline = time.time() + 90
        while time.time() < deadline and not (case_file(b["data"]) and
                                               os.path.exists(os.path.join(b["data"], "customers.json"))):
            time.sleep(0.2)
        if not case_file(b["data"]):
            print("the two Syncthing instances never synchronised the folder")
            return 1

        reports = {}

        def run(side):
            out = subprocess.run([*runner, probe, "rounds", native(side["data"]), native(side["kept"]), CASE_ID, side["name"].upper(),
                                  str(rounds), str(pause_ms)], capture_output=True, text=True, timeout=600)
            reports[side["name"]] = out.stdout.splitlines()

        threads = [threading.Thread(target=run, args=(s,)) for s in sides]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

        # Both computers keep looking (as the program does every few seconds) until the
        # folders agree and no copy is left untaken.
        settle_lines = []
        agreed_since = None
        deadline = time.time() + SETTLE_LIMIT_S
        while time.time() < deadline:
            for side in sides:
                out = subprocess.run([*runner, probe, "take-in", native(side["data"]), native(side["kept"])], capture_output=True,
                                     text=True, timeout=60)
                settle_lines += out.stdout.splitlines()
            same = all(read(case_file(s["data"]) or "") == read(case_file(a["data"]) or "") and
                       read(os.path.join(s["data"], "customers.json")) ==
                       read(os.path.join(a["data"], "customers.json")) for s in sides)
            untaken = 0 if leave else sum(len(conflict_files(s["data"])) for s in sides)
            if same and untaken == 0:
                agreed_since = agreed_since or time.time()
                if time.time() - agreed_since > 6:
                    break
            else:
                agreed_since = None
            time.sleep(1)

        saved = {"window": set(), "customer": set()}
        refused = {"window": 0, "customer": 0}
        errors = []
        merged = waiting = 0
        for lines in list(reports.values()) + [settle_lines]:
            for line in lines:
                parts = line.split(" ")
                if parts[0] == "ok":
                    saved[parts[1]].add(parts[2])
                elif parts[0] == "refused":
                    refused[parts[1]] += 1
                elif parts[0] == "merged":
                    merged += 1
                elif parts[0] == "waiting":
                    waiting += 1
                elif parts[0].startswith("error"):
                    errors.append(line)
        final = tokens_in(case_file(a["data"])) | tokens_in(os.path.join(a["data"], "customers.json"))
        waiting_tokens = set()
        for path in waiting_files(a["data"]):
            waiting_tokens |= tokens_in(path)
        lost_windows = sorted(saved["window"] - final - waiting_tokens)
        lost_customers = sorted(saved["customer"] - final - waiting_tokens)
        untaken = [p for s in sides for p in conflict_files(s["data"])]
        print("case saves: %d done, %d refused, %d lost" % (len(saved["window"]), refused["window"], len(lost_windows)))
        print("customer saves: %d done, %d refused, %d lost" % (len(saved["customer"]), refused["customer"],
                                                                 len(lost_customers)))
        print("conflict copies: %d merged, %d taken in to wait, %d left untaken; copies waiting now: %d"
              % (merged, waiting, len(untaken), len(waiting_files(a["data"]))))
        print("folders agree: %s" % ("yes" if agreed_since else "no"))
        if os.environ.get("CORVANE_SYNC_VERBOSE"):
            for name, lines in list(reports.items()) + [("settle", settle_lines)]:
                for line in lines:
                    if not line.startswith("ok"):
                        print(name, line)
        for e in errors[:10]:
            print("  " + e)
        if lost_windows or lost_customers:
            print("lost:", " ".join(lost_windows + lost_customers))
        ok = not lost_windows and not lost_customers and not untaken and agreed_since is not None
        return 0 if ok else 1
    finally:
        for server in servers:
            try:
                os.killpg(server.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for server in servers:
            try:
                server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(server.pid, signal.SIGKILL)
        if os.environ.get("CORVANE_KEEP_SYNC_FOLDERS"):
            print("left in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

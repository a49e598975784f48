#!/usr/bin/env python3
"""Runs the suite's Linux tools for the Windows test programs under wine.

windows_tool_relay.py PORT-FILE WINEPREFIX

The tests read the program's output with tools that exist only on this side (pdftotext,
openssl, minisign...). A Windows test program does not start them: it sends one JSON line
{"tool": ..., "args": [...]} to this relay on 127.0.0.1 and reads back
{"started": bool, "exit": int, "out": base64, "err": base64}. Paths in the arguments are
the program's (Z:\\... or C:\\...) and are turned into this side's; the files themselves
are shared through wine's drives. Only the tools below are run.
"""
import base64
import json
import os
import re
import socketserver
import subprocess
import sys

TOOLS = {"pdftotext", "pdfinfo", "openssl", "minisign", "unzip", "node", "python3", "tar"}
PREFIX = sys.argv[2]
DRIVE = re.compile(r"^([A-Za-z]):[\\/]")


def unix_path(arg: str) -> str:
    m = DRIVE.match(arg)
    if not m:
        return arg
    root = os.path.realpath(os.path.join(PREFIX, "dosdevices", m.group(1).lower() + ":"))
    return os.path.join(root, arg[3:].replace("\\", "/"))


def translate(arg: str) -> str:
    # "-addext subjectAltName=..." and the like carry no path; "key=C:\..." would.
    if "=" in arg and DRIVE.match(arg.split("=", 1)[1]):
        key, value = arg.split("=", 1)
        return key + "=" + unix_path(value)
    return unix_path(arg)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request = json.loads(self.rfile.readline())
        tool = request.get("tool", "")
        answer = {"started": False, "exit": -1, "out": "", "err": ""}
        if os.path.basename(tool) in TOOLS:
            try:
                done = subprocess.run([tool] + [translate(a) for a in request.get("args", [])],
                                      capture_output=True, timeout=float(request.get("timeout", 60)),
                                      cwd=unix_path(request["cwd"]) if request.get("cwd") else None)
                answer = {"started": True, "exit": done.returncode,
                          "out": base64.b64encode(done.stdout).decode(),
                          "err": base64.b64encode(done.stderr).decode()}
            except (OSError, subprocess.TimeoutExpired) as e:
                answer["err"] = base64.b64encode(str(e).encode()).decode()
        self.wfile.write((json.dumps(answer) + "\n").encode())


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()

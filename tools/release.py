#!/usr/bin/env python3
"""Signs release packages with minisign and writes the release feed's latest.json.

    tools/release.py --key minisign.key --version 1.2.0 \\
        --base-url https://github.com/corvane/case-manager/releases/download/v1.2.0/ \\
        --notes-file NOTES.md --out dist/ \\
        dist/CorvaneCaseManager-1.2.0-linux-x86_64.tar.gz dist/CorvaneCaseManager-1.2.0-windows-x86_64-setup.exe

Each package gets its NAME.minisig beside it; latest.json lists, per platform, the
package's URL (base URL + file name) and its signature (the .minisig file in Base64).
The signed (trusted) comment is always "CorvaneCaseManager VERSION FILE": the program
installs a package only when that comment names exactly the version and the file name
the feed offers, so a genuine older package cannot be offered as a newer version.
The platform comes from the file name ("linux-x86_64", "windows-x86_64", …) or is given
as PLATFORM=FILE. Packages the program cannot install by itself (.deb) are signed but not
listed. minisign asks for the key's password when it has one.
"""

import argparse
import base64
import datetime
import json
import os
import re
import subprocess
import sys

PLATFORM = re.compile(r"(linux|windows)-(x86_64|aarch64)")
VERSION = re.compile(r"^[0-9]+(\.[0-9]+)*(-[0-9A-Za-z.]+)?$")


def sign(key, path, version):
    signature = path + ".minisig"
    comment = "CorvaneCaseManager {} {}".format(version, os.path.basename(path))
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-x", signature, "-t", comment], check=True)
    with open(signature, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def main():
    parser = argparse.ArgumentParser(description="Sign packages and write latest.json")
    parser.add_argument("--key", required=True, help="minisign secret key file")
    parser.add_argument("--version", required=True)
    parser.add_argument("--base-url", required=True, help="where the packages will be downloadable")
    parser.add_argument("--notes", default="")
    parser.add_argument("--notes-file")
    parser.add_argument("--out", default=".", help="folder for latest.json")
    parser.add_argument("packages", nargs="+", help="FILE or PLATFORM=FILE")
    args = parser.parse_args()

    if not VERSION.match(args.version):
        sys.exit("release.py: version must look like 1.2.0 or 1.2.0-beta.1")
    if not args.base_url.startswith("https://") and not re.match(r"^http://(127\.|localhost[:/])", args.base_url):
        sys.exit("release.py: the base URL must be https:// (the program refuses anything else)")
    notes = args.notes
    if args.notes_file:
        with open(args.notes_file, encoding="utf-8") as f:
            notes = f.read().strip()
    base = args.base_url if args.base_url.endswith("/") else args.base_url + "/"

    platforms = {}
    for given in args.packages:
        platform, _, path = given.rpartition("=")
        if not os.path.isfile(path):
            sys.exit("release.py: no such package: " + path)
        name = os.path.basename(path)
        if not platform:
            found = PLATFORM.search(name)
            platform = found.group(0) if found and not name.endswith(".deb") else ""
        if " " in name:
            sys.exit("release.py: package file names must not contain spaces: " + name)
        signature = sign(args.key, path, args.version)
        if not platform:
            print("signed (not in the feed): " + name)
            continue
        if platform in platforms:
            sys.exit("release.py: two packages for " + platform)
        platforms[platform] = {"signature": signature, "url": base + name}
        print("signed {}: {}".format(platform, name))

    manifest = {
        "version": args.version,
        "notes": notes,
        "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "platforms": platforms,
    }
    os.makedirs(args.out, exist_ok=True)
    out = os.path.join(args.out, "latest.json")
    with open(out, "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
        f.write("\n")
    print(out)


if __name__ == "__main__":
    main()

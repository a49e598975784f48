#!/usr/bin/env python3
"""The two .debs CPack makes: what each holds and needs, and lintian has nothing to say.

Usage: debian_packages.py BUILD_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile

# (package, paths it must hold, paths it must not hold, control fields that must contain a text)
EXPECTED = [
    ("corvane-case-manager",
     ["./usr/bin/corvane-case-manager", "./usr/share/man/man1/corvane-case-manager.1.gz",
      "./usr/share/doc/corvane-case-manager/copyright"],
     ["./usr/bin/corvane-signing-service", "corvane-signing-service.service"],
     {"Depends": ["libzip4", "libssl3"]}),
    ("corvane-signing-service",
     ["./usr/bin/corvane-signing-service", "./usr/lib/systemd/system/corvane-signing-service.service",
      "./usr/share/man/man1/corvane-signing-service.1.gz",
      "./usr/share/doc/corvane-signing-service/examples/nginx-signing.conf",
      "./usr/share/doc/corvane-signing-service/copyright", "./usr/lib/sysusers.d/corvane-signing-service.conf"],
     ["./usr/bin/corvane-case-manager", "corvane-camera.so"],
     {"Depends": ["libqt6sql6-sqlite"], "Suggests": ["libqt6sql6-psql"]}),
]


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=True, timeout=600, **options).stdout


def main():
    build = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as out:
        run("cpack", "-G", "DEB", "-B", out, cwd=build)
        debs = {}
        for deb in glob.glob(os.path.join(out, "*.deb")):
            debs[run("dpkg-deb", "-f", deb, "Package").strip()] = deb
        for package, present, absent, fields in EXPECTED:
            deb = debs.get(package)
            if not deb:
                failures.append(f"{package}: no package made (made: {sorted(debs)})")
                continue
            listing = run("dpkg-deb", "-c", deb)
            paths = [line.split()[-1] for line in listing.splitlines()]
            for path in present:
                if path not in paths:
                    failures.append(f"{package}: lacks {path}")
            for part in absent:
                if any(part in path for path in paths):
                    failures.append(f"{package}: holds {part}")
            for field, texts in fields.items():
                value = run("dpkg-deb", "-f", deb, field)
                for text in texts:
                    if text not in value:
                        failures.append(f"{package}: {field} lacks {text}: {value.strip()}")
            # The service's unit runs the packaged binary, not a copy installed by hand.
            if package == "corvane-signing-service":
                with tempfile.TemporaryDirectory() as tree:
                    run("dpkg-deb", "-x", deb, tree)
                    with open(os.path.join(tree, "usr/lib/systemd/system/corvane-signing-service.service"),
                              encoding="utf-8") as unit_file:
                        unit = unit_file.read()
                    if "ExecStart=/usr/bin/corvane-signing-service" not in unit:
                        failures.append(f"{package}: the unit does not start /usr/bin/corvane-signing-service")
        # lintian's exit status says only that it found something; the findings are read.
        lintian = subprocess.run(["lintian", "--tag-display-limit", "0", *debs.values()], capture_output=True,
                                 text=True, timeout=600).stdout if debs else ""
        findings = [line for line in lintian.splitlines() if line[:2] in ("E:", "W:")]
        failures += [f"lintian: {line}" for line in findings]
    for failure in failures:
        print(failure)
    if not failures:
        print("both packages as expected; lintian: no errors or warnings")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

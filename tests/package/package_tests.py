#!/usr/bin/python3
"""Installer package and registration-free tests, each in a throw-away Wine prefix.

  package_tests.py template DIR          make the clean prefix template (nothing of ours)
  package_tests.py packages              build the current and the older package
  package_tests.py CASE                  run one case (see CASES)

Environment: ZEL_BIN (build/bin), ZEL_TEST_BIN (this folder's build output),
ZEL_PREFIX_TEMPLATE, ZEL_PACKAGES (folder of the two packages), ZEL_SOURCE.
Exit code 77 means skipped (wixl missing).
"""
import os
import shutil
import subprocess
import sys

import activation_cases
import feature_cases
import install_cases
from package_support import (BIN, OLD_VERSION, PACKAGES, SKIP, SOURCE, TEST_BIN, Failure, check, current_version,
                             ours, package, parse_reg)

# Each case is a function case_NAME of one of the case modules.
CASES = {name[len("case_"):]: fn for module in (install_cases, activation_cases, feature_cases)
         for name, fn in vars(module).items() if name.startswith("case_")}


def make_template(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    env = dict(os.environ, WINEPREFIX=path, WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    # Nothing of ours may be in it.
    snap = {"HKLM": parse_reg(os.path.join(path, "system.reg")), "HKCU": parse_reg(os.path.join(path, "user.reg"))}
    check(not ours(snap, "HKLM") and not ours(snap, "HKCU"), "the clean prefix has our keys")


def make_packages():
    os.makedirs(PACKAGES, exist_ok=True)
    script = os.path.join(SOURCE, "package", "zelpackage.py")
    for version, plugin in ((current_version(), os.path.join(BIN, "ZelXsq.dll")),
                            (OLD_VERSION, os.path.join(TEST_BIN, "previous", "ZelXsq.dll"))):
        subprocess.run([sys.executable, script, "msi", "--version", version, "--bin", BIN, "--plugin", plugin,
                        "--output", package(version)], check=True)


def main():
    if not shutil.which("wixl") or not shutil.which("msibuild"):
        print("SKIP: wixl or msibuild is missing (Debian packages wixl, msitools)")
        return SKIP
    what = sys.argv[1]
    try:
        if what == "template":
            make_template(sys.argv[2])
        elif what == "packages":
            make_packages()
        else:
            CASES[what]()
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

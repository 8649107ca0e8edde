#!/usr/bin/python3
"""Installer package and registration-free tests, each in a throw-away Wine prefix.

  package_tests.py template              make the clean prefix template (nothing of ours)
  package_tests.py packages              build the current and the older package
  package_tests.py CASE                  run one case (see CASES)

Environment: ZEL_BIN (build/bin), ZEL_TEST_BIN (this folder's build output),
ZEL_PREFIX_TEMPLATE (the template's path, to which "-win32" or "-win64" is
added), ZEL_PACKAGES (folder of the packages), ZEL_SOURCE; ZEL_WINEARCH (or
ZEL_TREE_WINEARCH) the prefix's architecture; ZEL_PACKAGE_ARCH the package's,
and for x64 ZEL_X86_BIN and ZEL_X86_TEST_BIN, the 32-bit programs.
Exit code 77 means skipped (wixl missing).
"""
import os
import shutil
import subprocess
import sys

import activation_cases
import feature_cases
import install_cases
import shell_cases
import sidebyside_cases
from package_support import (BIN, OLD_VERSION, PACKAGE_ARCH, PACKAGES, PREFIX_ARCH, SKIP, SOURCE, TEMPLATE, TEST_BIN,
                             X86_BIN, X86_TEST_BIN, Failure, check, current_version, ours, package, parse_reg)

# Each case is a function case_NAME of one of the case modules.
CASES = {name[len("case_"):]: fn
         for module in (install_cases, activation_cases, feature_cases, sidebyside_cases, shell_cases)
         for name, fn in vars(module).items() if name.startswith("case_")}


def make_template(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    env = dict(os.environ, WINEPREFIX=path, WINEARCH=PREFIX_ARCH, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    # Nothing of ours may be in it.
    snap = {"HKLM": parse_reg(os.path.join(path, "system.reg")), "HKCU": parse_reg(os.path.join(path, "user.reg"))}
    check(not ours(snap, "HKLM") and not ours(snap, "HKCU"), "the clean prefix has our keys")


def make_packages():
    """The current and the older package of this tree; the x64 tree also
    builds the current x86 package, which the x64 one replaces."""
    os.makedirs(PACKAGES, exist_ok=True)
    script = os.path.join(SOURCE, "package", "zelpackage.py")
    for version, plugin_dir in ((current_version(), BIN), (OLD_VERSION, os.path.join(TEST_BIN, "previous"))):
        command = [sys.executable, script, "msi", "--version", version, "--bin", BIN,
                   "--plugin", os.path.join(plugin_dir, "ZelXsq.dll"), "--output", package(version)]
        if PACKAGE_ARCH == "x64":
            plugin32_dir = X86_BIN if version == current_version() else os.path.join(X86_TEST_BIN, "previous")
            command += ["--arch", "x64", "--bin32", X86_BIN, "--plugin32", os.path.join(plugin32_dir, "ZelXsq.dll")]
        subprocess.run(command, check=True)
    if PACKAGE_ARCH == "x64":
        subprocess.run([sys.executable, script, "msi", "--version", current_version(), "--bin", X86_BIN,
                        "--output", package(current_version(), "x86")], check=True)


def main():
    if not shutil.which("wixl") or not shutil.which("msibuild"):
        print("SKIP: wixl or msibuild is missing (Debian packages wixl, msitools)")
        return SKIP
    what = sys.argv[1]
    try:
        if what == "template":
            make_template(TEMPLATE)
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

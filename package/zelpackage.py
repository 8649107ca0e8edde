#!/usr/bin/python3
"""Builds the ZelXsq installer package and the manifests for registration-free use.

  zelpackage.py msi --version V --bin DIR [--plugin DLL] [--sdk KIT] --output X.msi
                    [--arch x64 --bin32 DIR [--plugin32 DLL]]
  zelpackage.py manifest --version V --output FILE [--name N] [--with-host] [--depend-on-plugin] [--arch A]
  zelpackage.py rows --module PATH --folder DIR   (the registry rows, for tests)

The registry rows come from the registrar script the DLL registers itself
with (plugin/ZelXsq.rgs), plus the proxy/stub and type-library keys that the
system writes for DllRegisterServer; a test compares them with what
regsvr32 writes.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from zelmanifest import HOST_CLASSES, four_part, manifest
from zelregistry import com_rows, removed_keys, shell_removed_keys, shell_own_view_row
from zelwxs import FEATURE_DISALLOW_ABSENT, STAGED, UPGRADE_CODE, Part, created_parent_queries, wxs

# What the package tests read of the package as it is built.
__all__ = ["HOST_CLASSES", "UPGRADE_CODE", "com_rows", "manifest", "package_property", "pe_version"]


# ------------------------------------------------------------------ versions

def pe_version(path):
    """The file version of a PE file's version block, or None."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


# ------------------------------------------------------------------ the package

def package_property(msi, name):
    """A value of the package's Property table."""
    rows = subprocess.run(["msiinfo", "export", msi, "Property"], check=True, capture_output=True,
                          text=True).stdout.splitlines()
    for row in rows[3:]:
        cells = row.split("\t")
        if cells[0] == name and len(cells) > 1:
            return cells[1]
    sys.exit("zelpackage: the package has no %s" % name)


# The Root column of the Registry tables.
MSI_ROOTS = {"HKCR": 0, "HKCU": 1, "HKLM": 2}


def add_key_removals(msi, parts):
    """Rows wixl cannot write: RemoveRegistry rows (deleted when the plug-in
    or the handler is installed, before its values are written) and Registry
    rows named "-" (the key and everything below it deleted when it is
    removed), for the plug-in's and the handler's component of each part."""
    queries = ["CREATE TABLE `RemoveRegistry` (`RemoveRegistry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, "
               "`Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL "
               "PRIMARY KEY `RemoveRegistry`)"]
    for part in parts:
        before, on_removal = removed_keys(own_view_only=part.own_view_only)
        plugin = [("HKCR", key) for key in before], [("HKCR", key) for key in on_removal], "PluginDll", ""
        # The handler deletes the same keys both times.
        shell_keys = [k for k in shell_removed_keys() if not part.own_view_only or shell_own_view_row(*k)]
        for before_keys, removal_keys, component, tag in (plugin, (shell_keys, shell_keys, "ShellDll", "Shell")):
            component = part.ids + component
            for n, (root, key) in enumerate(before_keys):
                queries.append("INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Name`, `Component_`) "
                               "VALUES ('%s%sForceRemove%d', %d, '%s', '-', '%s')"
                               % (part.ids, tag, n, MSI_ROOTS[root], key, component))
            for n, (root, key) in enumerate(removal_keys):
                queries.append("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                               "VALUES ('%s%sRemoveTree%d', %d, '%s', '-', '%s')"
                               % (part.ids, tag, n, MSI_ROOTS[root], key, component))
    command = ["msibuild", msi]
    for q in queries:
        command += ["-q", q]
    subprocess.run(command, check=True)


def build_msi(args):
    version = args.version
    x64 = args.arch == "x64"
    # (architecture, folder of its built programs, its plug-in DLL)
    builds = [(args.arch, os.path.abspath(args.bin), os.path.abspath(args.plugin or os.path.join(args.bin, "ZelXsq.dll")))]
    if x64:
        if not args.bin32:
            sys.exit("zelpackage: the x64 package needs the 32-bit programs too (--bin32)")
        builds.append(("x86", os.path.abspath(args.bin32),
                       os.path.abspath(args.plugin32 or os.path.join(args.bin32, "ZelXsq.dll"))))
    for _, bin_dir, plugin in builds:
        for needed in (plugin, os.path.join(bin_dir, "xsqtool.exe"), os.path.join(bin_dir, "TvxHost.dll"),
                       os.path.join(bin_dir, "vtvxlog.dll"), os.path.join(bin_dir, "ZelXsqShell.dll")):
            if not os.path.isfile(needed):
                sys.exit("zelpackage: %s is missing; build the tree first" % needed)
    work = tempfile.mkdtemp(prefix="zelpackage.")
    try:
        parts = []
        for arch, bin_dir, plugin in builds:
            plugin_manifest = os.path.join(work, arch, "ZelXsq.manifest")
            os.makedirs(os.path.dirname(plugin_manifest))
            with open(plugin_manifest, "w", encoding="utf-8") as f:
                f.write(manifest(four_part(version), "ZelXsq", False, arch=arch))
            tools_manifest = os.path.join(work, arch, "xsqtool.exe.manifest")
            with open(tools_manifest, "w", encoding="utf-8") as f:
                f.write(manifest(four_part(version), "ZelXsq.xsqtool", True, arch=arch))
            parts.append(Part(arch, bin_dir, plugin, plugin_manifest, tools_manifest, x64_package=x64))
        source_wxs = os.path.join(work, "ZelXsq.wxs")
        with open(source_wxs, "w", encoding="utf-8") as f:
            f.write(wxs(version, parts, args.sdk and os.path.abspath(args.sdk)))
        if args.keep_wxs:
            shutil.copy(source_wxs, args.keep_wxs)
        for fid, path in STAGED.items():
            os.makedirs(os.path.join(work, "files", fid))
            shutil.copy(path, os.path.join(work, "files", fid))
        built = os.path.join(work, "ZelXsq.msi")
        subprocess.run(["wixl", "-a", args.arch, "-o", built, source_wxs], check=True, cwd=work)
        sources = {}
        for part in parts:
            i = part.ids
            sources[i + "ZelXsq.dll"] = sources[i + "Tools_ZelXsq.dll"] = part.plugin
            sources[i + "xsqtool.exe"] = os.path.join(part.bin_dir, "xsqtool.exe")
            sources[i + "ZelXsqShell.dll"] = part.shell
            for name in ("TvxHost.dll", "vtvxlog.dll"):
                sources[i + "Tools_" + name] = os.path.join(part.bin_dir, name)
        for fid, path in sorted(sources.items()):
            ver = pe_version(path)
            if not ver:
                sys.exit("zelpackage: %s has no version block" % path)
            subprocess.run(["msibuild", built, "-q",
                            "UPDATE `File` SET `Version` = '%s' WHERE `File` = '%s'" % (ver, fid)], check=True)
        add_key_removals(built, parts)
        # wixl writes Attributes 0 whatever Absent says.
        subprocess.run(["msibuild", built, "-q", "UPDATE `Feature` SET `Attributes` = %d WHERE `Feature` = 'Plugin'"
                        % FEATURE_DISALLOW_ABSENT], check=True)
        command = ["msibuild", built]
        for q in created_parent_queries(parts):
            command += ["-q", q]
        subprocess.run(command, check=True)
        # A rebuilt package of the same version replaces the installed one
        # instead of being installed beside it (VersionMaxInclusive), and so
        # does the x64 package the x86 one of the same version.
        # Attributes is part of the row's key, so the row is written anew.
        subprocess.run(["msibuild", built,
                        "-q", "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
                        "-q", "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
                        "VALUES ('%s', '%s', 513, 'WIX_UPGRADE_DETECTED')" % (UPGRADE_CODE, version)], check=True)
        product_code = package_property(built, "ProductCode")
        # Written beside, then moved: a failed build leaves no package.
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        shutil.move(built, args.output)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    # What msiexec /x {ProductCode} needs, named with the package it belongs
    # to; the last line stays the package.
    print("product code %s of %s" % (product_code, os.path.basename(args.output)))
    print(os.path.abspath(args.output))


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    m = sub.add_parser("msi")
    m.add_argument("--version", required=True)
    m.add_argument("--bin", required=True)
    m.add_argument("--plugin")
    m.add_argument("--sdk", help="the staged host kit (cmake --install BUILD --component sdk)")
    m.add_argument("--output", required=True)
    m.add_argument("--keep-wxs")
    m.add_argument("--arch", choices=("x86", "x64"), default="x86",
                   help="x64: the package for 64-bit Windows, with the 32-bit plug-in of --bin32 beside the 64-bit one")
    m.add_argument("--bin32", help="the 32-bit build's bin folder (x64 package)")
    m.add_argument("--plugin32", help="the 32-bit plug-in DLL (x64 package; default: the one in --bin32)")
    f = sub.add_parser("manifest")
    f.add_argument("--version", required=True)
    f.add_argument("--name", default="ZelXsq")
    f.add_argument("--with-host", action="store_true")
    f.add_argument("--depend-on-plugin", action="store_true")
    f.add_argument("--arch", choices=("x86", "x64"), default="x86")
    f.add_argument("--output", required=True)
    r = sub.add_parser("rows")
    r.add_argument("--module", required=True)
    r.add_argument("--folder", required=True)
    args = ap.parse_args()
    if args.cmd == "msi":
        if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
            sys.exit("zelpackage: version must be MAJOR.MINOR.PATCH, not " + args.version)
        build_msi(args)
    elif args.cmd == "manifest":
        with open(args.output, "w", encoding="utf-8") as out:
            out.write(manifest(four_part(args.version), args.name, args.with_host, args.depend_on_plugin, args.arch))
    else:
        for key, name, value, force in com_rows(args.module, args.folder):
            if name is not None:
                print("%s\t%s\t%s" % (key, name, value))


if __name__ == "__main__":
    main()

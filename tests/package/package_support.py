#!/usr/bin/python3
"""What the installer package tests share: the environment they run in, the
registry snapshots of a throw-away Wine prefix and what they compare, and
the packages and clients they install and run."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ.get("ZEL_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(SOURCE, "package"))
import zelpackage  # noqa: E402

SKIP = 77
BIN = os.environ.get("ZEL_BIN", "")
TEST_BIN = os.environ.get("ZEL_TEST_BIN", "")
TEMPLATE = os.environ.get("ZEL_PREFIX_TEMPLATE", "")
PACKAGES = os.environ.get("ZEL_PACKAGES", "")
OLD_VERSION = "1.0.0"

INSTALL_DIR = "C:\\Program Files\\Vantrel Corporation\\ZelXsq\\"
MODULE = INSTALL_DIR + "ZelXsq.dll"

# Keys of Wine's own that change on their own or hold the installer's
# bookkeeping; nothing of ours lives there.
WINE_OWN = [
    "software\\classes\\installer",
    "software\\microsoft\\windows\\currentversion\\installer",
    "software\\microsoft\\windows\\currentversion\\uninstall",
    "software\\microsoft\\windows nt\\currentversion\\networkcards",
    "system\\currentcontrolset\\control\\class",
    "system\\currentcontrolset\\control\\deviceclasses",
    "system\\currentcontrolset\\enum",
    "system\\currentcontrolset\\control\\session manager",
    "software\\wine",
]
WINE_OWN_FOLDERS = ["windows/installer", "windows/temp", "users", "windows/logs"]

OUR_ROOTS = ["clsid\\{93f9eddb-8f8a-4fd8-801c-6bf3db817eff}", "clsid\\{24889153-9f64-49ce-833a-18c5d6bdd739}",
             "interface\\{24889153-9f64-49ce-833a-18c5d6bdd739}", "typelib\\{a98e2f28-3de0-4c4f-8bfe-6d9fd866bdd6}",
             "zelxsq.tvxpcxsq", "zelxsq.tvxpcxsq.1"]
HOST_ROOTS = ["clsid\\" + clsid.lower() for clsid, _ in zelpackage.HOST_CLASSES]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def parse_reg(path):
    """{key (lower case): {value name (lower case, '' for default): data text}}."""
    keys = {}
    current = None
    pending = ""
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if pending:
                line = pending + line.lstrip()
                pending = ""
            if line.endswith("\\") and not line.startswith("["):
                pending = line[:-1]
                continue
            if line.startswith("["):
                name = line[1:line.rindex("]")].replace("\\\\", "\\")
                current = keys.setdefault(name.lower(), {})
            elif current is not None and (line.startswith('"') or line.startswith("@")):
                if line.startswith("@"):
                    name, data = "", line[2:]
                else:
                    m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
                    if not m:
                        continue
                    name, data = m.group(1).replace("\\\\", "\\").replace('\\"', '"'), m.group(2)
                if data.startswith('"') and data.endswith('"'):
                    data = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
                current[name.lower()] = data
    return keys


class Prefix:
    """A throw-away copy of the clean template; removed at the end."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="zelxsq-package.")
        subprocess.run(["cp", "-al", TEMPLATE + "/.", self.path], check=True)
        # The registry files are rewritten in place by the server: own copies.
        for reg in ("system.reg", "user.reg", "userdef.reg"):
            os.remove(os.path.join(self.path, reg))
            shutil.copy(os.path.join(TEMPLATE, reg), os.path.join(self.path, reg))
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEARCH="win32", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)

    def drive(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def wine(self, *args, timeout=120):
        # Output through files: services started by the program would hold a pipe open.
        with tempfile.TemporaryFile() as out:
            rc = subprocess.run(["wine"] + list(args), env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                timeout=timeout).returncode
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        return rc, text

    def msiexec(self, *args):
        rc, text = self.wine("msiexec", *args)
        print("msiexec %s -> %d" % (" ".join(args), rc))
        return rc

    def flush(self):
        """Waits for the server to end, which writes the registry out."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)

    def snapshot(self):
        self.flush()
        return {"HKLM": parse_reg(os.path.join(self.path, "system.reg")),
                "HKCU": parse_reg(os.path.join(self.path, "user.reg")),
                "files": self.files()}

    def files(self):
        found = set()
        top = self.drive()
        for dirpath, dirnames, filenames in os.walk(top):
            rel = os.path.relpath(dirpath, top).replace(os.sep, "/").lower()
            if any(rel == f or rel.startswith(f + "/") for f in WINE_OWN_FOLDERS):
                continue
            found.add(rel + "/")
            for fn in filenames:
                found.add(rel + "/" + fn.lower())
        return found


def ours(snapshot, hive, roots=OUR_ROOTS):
    """Our values under HIVE's Software\\Classes: {(key, name, data)}, keys relative to Classes."""
    found = set()
    for key, values in snapshot[hive].items():
        if not key.startswith("software\\classes\\"):
            continue
        rel = key[len("software\\classes\\"):]
        if any(rel == r or rel.startswith(r + "\\") for r in roots):
            for name, data in values.items():
                found.add((rel, name, data))
            if not values:
                found.add((rel, None, None))
    return found


def expected_rows(module, folder):
    rows = set()
    for key, name, value, _ in zelpackage.com_rows(module, folder):
        if name is not None:
            rows.add((key.lower(), name.lower(), value))
    return rows


def keys_only(rows):
    return {r for r in rows if r[1] is not None}


def changes(before, after):
    """Registry values and files added or changed, outside Wine's own places."""
    found = []
    for hive in ("HKLM", "HKCU"):
        for key, values in after[hive].items():
            if any(key == w or key.startswith(w + "\\") for w in WINE_OWN):
                continue
            old = before[hive].get(key)
            if old is None:
                found.append("%s\\%s (new key)" % (hive, key))
                continue
            for name, data in values.items():
                if old.get(name) != data:
                    found.append("%s\\%s [%s] = %s" % (hive, key, name, data[:80]))
    for path in sorted(after["files"] - before["files"]):
        found.append("file " + path)
    return found


def removed(before, after):
    found = []
    for hive in ("HKLM", "HKCU"):
        for key in before[hive]:
            if key not in after[hive] and not any(key == w or key.startswith(w + "\\") for w in WINE_OWN):
                found.append("%s\\%s (gone)" % (hive, key))
    for path in sorted(before["files"] - after["files"]):
        found.append("file %s (gone)" % path)
    return found


# What the plug-in makes when it is loaded: the error log's folder.
RUNTIME_FOLDERS = ["programdata/vantrel corporation/", "programdata/vantrel corporation/tarvix/"]


def expect_no_changes(before, after, allowed_files=(), allowed_keys=()):
    extra = [c for c in changes(before, after) if not any(c == "file " + a for a in allowed_files)
             and not any(c == k + " (new key)" for k in allowed_keys)]
    extra += removed(before, after)
    check(not extra, "left behind or changed:\n  " + "\n  ".join(extra))


def package(version):
    return os.path.join(PACKAGES, "ZelXsq-%s.msi" % version)


def current_version():
    with open(os.path.join(SOURCE, "VERSION")) as f:
        return f.read().strip()


def product_values(snapshot):
    """The package's own values under HKLM\\Software\\Vantrel Corporation\\ZelXsq (names in lower case)."""
    return snapshot["HKLM"].get("software\\vantrel corporation\\zelxsq", {})


def product_code(version):
    return zelpackage.package_property(package(version), "ProductCode")


def installed_version(prefix):
    path = prefix.drive("Program Files", "Vantrel Corporation", "ZelXsq", "ZelXsq.dll")
    return zelpackage.pe_version(path) if os.path.isfile(path) else None


def products(snapshot):
    """Products installed under our UpgradeCode (Wine keeps them packed)."""
    code = zelpackage.UPGRADE_CODE.strip("{}").replace("-", "")
    parts = [code[0:8], code[8:12], code[12:16]] + [code[16 + 2 * i:18 + 2 * i] for i in range(8)]
    packed = "".join(p[::-1] for p in parts).lower()
    values = snapshot["HKLM"].get("software\\classes\\installer\\upgradecodes\\" + packed, {})
    return sorted(values)


def client_folder(prefix, name, with_dlls, manifest=None):
    folder = prefix.drive(name)
    os.makedirs(folder)
    shutil.copy(os.path.join(TEST_BIN, "pkgclient.exe"), folder)
    if manifest:
        shutil.copy(os.path.join(TEST_BIN, manifest[0]), os.path.join(folder, manifest[1]))
    for dll in with_dlls:
        shutil.copy(os.path.join(BIN, dll), folder)
    return "C:\\" + name


def run_client(prefix, exe, folder):
    rc, text = prefix.wine(exe, "read", folder)
    print(text.strip())
    check(rc == 0, "client %s failed (%d): %s" % (exe, rc, text.strip()))
    for line in ("description XSQ Content Plug-In", "duration 232", "title Packaged", "marshalled"):
        check(line in text, "client output lacks '%s'" % line)

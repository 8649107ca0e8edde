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
PACKAGES = os.environ.get("ZEL_PACKAGES", "")
OLD_VERSION = "1.0.0"
# The prefix the cases run in: the architecture tools/test asks for, else
# the build tree's own; each architecture has its own clean template.
PREFIX_ARCH = os.environ.get("ZEL_WINEARCH") or os.environ.get("ZEL_TREE_WINEARCH") or "win32"
TEMPLATE = os.environ.get("ZEL_PREFIX_TEMPLATE", "") + "-" + PREFIX_ARCH
# The package of this tree: x86, or x64 with the 32-bit programs of the x86
# tree beside (ZEL_X86_BIN, ZEL_X86_TEST_BIN).
PACKAGE_ARCH = os.environ.get("ZEL_PACKAGE_ARCH", "x86")
X86_BIN = os.environ.get("ZEL_X86_BIN", "")
X86_TEST_BIN = os.environ.get("ZEL_X86_TEST_BIN", "")
# The plug-ins a package installs, the one of its own architecture first.
PLUGIN_ARCHS = ["x64", "x86"] if PACKAGE_ARCH == "x64" else ["x86"]


def program_files(arch):
    """The Program Files folder a package puts a DLL of arch in."""
    return "Program Files (x86)" if arch == "x86" and PREFIX_ARCH == "win64" else "Program Files"


def install_dir(arch):
    return "C:\\%s\\Vantrel Corporation\\ZelXsq\\" % program_files(arch)


INSTALL_DIR = install_dir(PLUGIN_ARCHS[0])
MODULE = INSTALL_DIR + "ZelXsq.dll"
# The registry view of the package's own plug-in, for wine's reg (the 32-bit one).
REG_VIEW = "/reg:64" if PLUGIN_ARCHS[0] == "x64" else "/reg:32"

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

# The keys a 64-bit prefix keeps apart for 32-bit programs.
REDIRECTED = ("clsid\\", "interface\\")


def view_key(key, arch):
    """A key below Software\\Classes as a DLL of arch writes it in this prefix."""
    if arch == "x86" and PREFIX_ARCH == "win64" and key.lower().startswith(REDIRECTED):
        return "wow6432node\\" + key
    return key


OUR_ROOTS = ["clsid\\{93f9eddb-8f8a-4fd8-801c-6bf3db817eff}", "clsid\\{24889153-9f64-49ce-833a-18c5d6bdd739}",
             "interface\\{24889153-9f64-49ce-833a-18c5d6bdd739}", "typelib\\{a98e2f28-3de0-4c4f-8bfe-6d9fd866bdd6}",
             "zelxsq.tvxpcxsq", "zelxsq.tvxpcxsq.1"]
OUR_ROOTS += ["wow6432node\\" + r for r in OUR_ROOTS if r.startswith(REDIRECTED)]
HOST_ROOTS = ["clsid\\" + clsid.lower() for clsid, _ in zelpackage.HOST_CLASSES]
HOST_ROOTS += ["wow6432node\\" + r for r in HOST_ROOTS]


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
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEARCH=PREFIX_ARCH, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)

    def drive(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def installed(self, *parts, arch=None):
        """A path in the install folder of the package's plug-in of arch."""
        return self.drive(program_files(arch or PLUGIN_ARCHS[0]), "Vantrel Corporation", "ZelXsq", *parts)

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

    def user_classes_redirected(self):
        """Whether this prefix keeps a 32-bit view of the user's classes, as
        64-bit Windows does (Wow6432Node); Wine 8 keeps one for both."""
        probe = "HKCU\\Software\\Classes\\CLSID\\{5D5AC2C6-4BE1-4E0A-9D8B-7A43C5C1F1A1}"
        check(self.wine("reg", "add", probe, "/f", "/reg:32")[0] == 0, "writing the probe key")
        keys = self.snapshot()["HKCU"]
        check(self.wine("reg", "delete", probe, "/f", "/reg:32")[0] == 0, "removing the probe key")
        return "software\\classes\\wow6432node\\clsid\\" + probe.split("\\")[-1].lower() in keys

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


def expected_rows(module, folder, arch=None):
    """The values regsvr32 writes for the DLL of arch (by default the
    package's own) at module, in its registry view of this prefix."""
    arch = arch or PLUGIN_ARCHS[0]
    rows = set()
    for key, name, value, _ in zelpackage.com_rows(module, folder, "win64" if arch == "x64" else "win32"):
        if name is not None:
            rows.add((view_key(key, arch).lower(), name.lower(), value))
    return rows


def own_view(row):
    return row[0].startswith(("wow6432node\\",) + REDIRECTED) or row[0].endswith(("\\0\\win32", "\\0\\win64"))


def package_rows(folder=None):
    """The values an install of the package writes, its plug-in in folder
    (default: its Program Files folder). The x64 package adds the 32-bit
    plug-in's own view's keys; the shared ones (ProgIDs, the type library's
    HELPDIR) are the 64-bit plug-in's."""
    folder = folder or INSTALL_DIR
    rows = expected_rows(folder + "ZelXsq.dll", folder)
    if PACKAGE_ARCH == "x64":
        folder32 = install_dir("x86")
        rows |= {r for r in expected_rows(folder32 + "ZelXsq.dll", folder32, "x86") if own_view(r)}
    return rows


def user_view(rows, redirected):
    """Rows as they are written under HKCU: without a 32-bit view of the
    user's classes, where the 64-bit ones go."""
    return rows if redirected else {(k.replace("wow6432node\\", "", 1), n, v) for k, n, v in rows}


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
# The error log, which a host run writes there and removal leaves.
ERROR_LOG = "programdata/vantrel corporation/tarvix/zelxsq.log"


def expect_no_changes(before, after, allowed_files=(), allowed_keys=()):
    extra = [c for c in changes(before, after) if not any(c == "file " + a for a in allowed_files)
             and not any(c == k + " (new key)" for k in allowed_keys)]
    extra += removed(before, after)
    check(not extra, "left behind or changed:\n  " + "\n  ".join(extra))


def package(version, arch=None):
    """The package of version for arch (default: this tree's), as tools/package names it."""
    suffix = "-x64" if (arch or PACKAGE_ARCH) == "x64" else ""
    return os.path.join(PACKAGES, "ZelXsq-%s%s.msi" % (version, suffix))


def current_version():
    with open(os.path.join(SOURCE, "VERSION")) as f:
        return f.read().strip()


def product_values(snapshot, arch=None):
    """The package's own values under HKLM\\Software\\Vantrel Corporation\\ZelXsq
    in the registry view of its plug-in of arch (names in lower case)."""
    wow = "wow6432node\\" if (arch or PLUGIN_ARCHS[0]) == "x86" and PREFIX_ARCH == "win64" else ""
    return snapshot["HKLM"].get("software\\%svantrel corporation\\zelxsq" % wow, {})


def product_code(version, arch=None):
    return zelpackage.package_property(package(version, arch), "ProductCode")


def installed_version(prefix, arch=None):
    path = prefix.installed("ZelXsq.dll", arch=arch)
    return zelpackage.pe_version(path) if os.path.isfile(path) else None


def products(snapshot):
    """Products installed under our UpgradeCode (Wine keeps them packed)."""
    code = zelpackage.UPGRADE_CODE.strip("{}").replace("-", "")
    parts = [code[0:8], code[8:12], code[12:16]] + [code[16 + 2 * i:18 + 2 * i] for i in range(8)]
    packed = "".join(p[::-1] for p in parts).lower()
    values = snapshot["HKLM"].get("software\\classes\\installer\\upgradecodes\\" + packed, {})
    return sorted(values)


def client_folder(prefix, name, with_dlls, manifest=None, arch=None):
    """A folder with the client of arch (default: this tree's) and DLLs of the
    same build."""
    bin_dir, test_bin = (X86_BIN, X86_TEST_BIN) if arch == "x86" and PACKAGE_ARCH == "x64" else (BIN, TEST_BIN)
    folder = prefix.drive(name)
    os.makedirs(folder)
    shutil.copy(os.path.join(test_bin, "pkgclient.exe"), folder)
    if manifest:
        shutil.copy(os.path.join(test_bin, manifest[0]), os.path.join(folder, manifest[1]))
    for dll in with_dlls:
        shutil.copy(os.path.join(bin_dir, dll), folder)
    return "C:\\" + name


def run_client(prefix, exe, folder):
    rc, text = prefix.wine(exe, "read", folder)
    print(text.strip())
    check(rc == 0, "client %s failed (%d): %s" % (exe, rc, text.strip()))
    for line in ("description XSQ Content Plug-In", "duration 232", "title Packaged", "marshalled"):
        check(line in text, "client output lacks '%s'" % line)


def run_hosts(prefix, archs):
    """A host of each architecture in archs, in a folder of its own with its
    stand-in registered for the host's classes, runs the client's "read"."""
    for arch in archs:
        folder = client_folder(prefix, "host", ["TvxHost.dll"], arch=arch)
        check(prefix.wine("regsvr32", "/s", folder + "\\TvxHost.dll")[0] == 0, "registering the stand-in failed")
        run_client(prefix, folder + "\\pkgclient.exe", folder)
        check(prefix.wine("regsvr32", "/s", "/u", folder + "\\TvxHost.dll")[0] == 0, "unregistering the stand-in")
        shutil.rmtree(prefix.drive("host"))

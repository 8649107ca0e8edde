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
import re
import shutil
import subprocess
import sys
import tempfile
import time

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


# --------------------------------------------------------------------- cases

def case_install_remove():
    """Install, use from another folder, remove; the rows equal regsvr32's."""
    with Prefix() as p:
        base = p.snapshot()
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "install failed")
        after_install = p.snapshot()
        rows = ours(after_install, "HKLM")
        want = expected_rows(MODULE, INSTALL_DIR)
        check(keys_only(rows) == want, "package rows differ from the generated ones:\n  extra %s\n  missing %s"
              % (sorted(rows - want), sorted(want - rows)))
        check(installed_version(p) == current_version() + ".0", "DLL version %s" % installed_version(p))
        check(not ours(after_install, "HKLM", HOST_ROOTS), "the package registered the host stand-ins")
        check(not os.path.exists(p.drive("Program Files", "Vantrel Corporation", "ZelXsq", "Tools")),
              "the Tools feature was installed by default")
        # ForceRemove: what another program put below the class key goes with it.
        check(p.wine("reg", "add", STALE_KEY, "/ve", "/d", "stale", "/f")[0] == 0, "adding a key below ours")

        # A host in another folder; the stand-in plays the host's classes.
        folder = client_folder(p, "host", ["TvxHost.dll"])
        check(p.wine("regsvr32", "/s", folder + "\\TvxHost.dll")[0] == 0, "registering the stand-in failed")
        run_client(p, folder + "\\pkgclient.exe", folder)
        check(p.wine("regsvr32", "/s", "/u", folder + "\\TvxHost.dll")[0] == 0, "unregistering the stand-in")
        shutil.rmtree(p.drive("host"))

        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        after = p.snapshot()
        error_log = "programdata/vantrel corporation/tarvix/zelxsq.log"
        check(error_log in after["files"], "the run-time error log went with the package")
        expect_no_changes(base, after, allowed_files=RUNTIME_FOLDERS + [error_log])
        check("software\\classes\\clsid" in after["HKLM"], "the CLSID key went")

        # What regsvr32 writes for the DLL at the same place.
        os.makedirs(p.drive("Program Files", "Vantrel Corporation", "ZelXsq"))
        shutil.copy(os.path.join(BIN, "ZelXsq.dll"), p.drive("Program Files", "Vantrel Corporation", "ZelXsq"))
        check(p.wine("regsvr32", "/s", MODULE)[0] == 0, "regsvr32 failed")
        by_regsvr32 = ours(p.snapshot(), "HKLM")
        check(by_regsvr32 == rows, "regsvr32 writes other keys than the package:\n  only regsvr32 %s\n  only package %s"
              % (sorted(by_regsvr32 - rows), sorted(rows - by_regsvr32)))


STALE_KEY = "HKCR\\CLSID\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}\\LocalServer32"


def case_upgrade_repair_downgrade():
    with Prefix() as p:
        base = p.snapshot()
        # ForceRemove: a stale registration's subkey is gone once the package is in.
        check(p.wine("reg", "add", STALE_KEY, "/ve", "/d", "stale", "/f")[0] == 0, "adding a stale key")
        check(p.msiexec("/i", winpath(package(OLD_VERSION)), "/qn") == 0, "installing the older package failed")
        check(installed_version(p) == OLD_VERSION + ".0", "older DLL version %s" % installed_version(p))
        check("software\\classes\\" + STALE_KEY[5:].lower() not in p.snapshot()["HKLM"],
              "the stale key below the class key survived the install")
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "upgrade failed")
        snap = p.snapshot()
        check(len(products(snap)) == 1, "products after the upgrade: %s" % products(snap))
        check(installed_version(p) == current_version() + ".0", "DLL after upgrade %s" % installed_version(p))
        check(keys_only(ours(snap, "HKLM")) == expected_rows(MODULE, INSTALL_DIR), "rows after the upgrade")

        # Downgrade: refused by the launch condition (1603), nothing changes.
        rc = p.msiexec("/i", winpath(package(OLD_VERSION)), "/qn")
        check(rc == 1603 % 256, "downgrade answered %d" % rc)
        after_downgrade = p.snapshot()
        expect_no_changes(snap, after_downgrade)
        check(installed_version(p) == current_version() + ".0", "downgrade replaced the DLL")

        # Repair restores a deleted file and a deleted key.
        os.remove(p.drive("Program Files", "Vantrel Corporation", "ZelXsq", "ZelXsq.dll"))
        check(p.wine("reg", "delete", "HKCR\\CLSID\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}\\InprocServer32",
                     "/f")[0] == 0, "deleting the key failed")
        check(p.msiexec("/i", winpath(package(current_version())), "REINSTALL=ALL", "REINSTALLMODE=amus",
                        "/qn") == 0, "repair failed")
        repaired = p.snapshot()
        check(installed_version(p) == current_version() + ".0", "repair did not restore the DLL")
        check(keys_only(ours(repaired, "HKLM")) == expected_rows(MODULE, INSTALL_DIR), "repair did not restore keys")

        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        expect_no_changes(base, p.snapshot())


def case_upgrade_loaded():
    """The DLL held by a running process: restart needed (3010), replaced at restart."""
    with Prefix() as p:
        check(p.msiexec("/i", winpath(package(OLD_VERSION)), "/qn") == 0, "installing the older package failed")
        folder = client_folder(p, "host", [])
        marker = p.drive("host", "loaded")
        with tempfile.TemporaryFile() as out:
            holder = subprocess.Popen(["wine", folder + "\\pkgclient.exe", "hold", folder + "\\loaded"],
                                      env=p.env, stdout=out, stderr=subprocess.STDOUT)
            try:
                deadline = time.time() + 60
                while not os.path.exists(marker) and time.time() < deadline and holder.poll() is None:
                    time.sleep(0.2)
                check(os.path.exists(marker), "the holding client did not load the plug-in")
                rc = p.msiexec("/i", winpath(package(current_version())), "/qn")
                check(rc == 3010 % 256, "upgrade over the loaded DLL answered %d, not 3010 (194)" % rc)
                check(installed_version(p) == OLD_VERSION + ".0", "the loaded DLL was replaced at once")
            finally:
                holder.kill()
                holder.wait()
        snap = p.snapshot()
        check(len(products(snap)) == 1, "products after the upgrade: %s" % products(snap))
        pending = snap["HKLM"].get("system\\currentcontrolset\\control\\session manager", {})
        check("zelxsq.dll" in pending.get("pendingfilerenameoperations", "").lower(), "no pending replacement")
        # A restart of the prefix carries out the pending replacement.
        subprocess.run(["wineboot", "-r"], env=p.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)
        p.flush()
        check(installed_version(p) == current_version() + ".0", "after restart the DLL is %s" % installed_version(p))


def case_remove_not_installed():
    with Prefix() as p:
        base = p.snapshot()
        code = subprocess.run(["msiinfo", "export", package(current_version()), "Property"], check=True,
                              capture_output=True, text=True).stdout
        product_code = re.search(r"ProductCode\t(\{[0-9A-F-]+\})", code).group(1)
        rc = p.msiexec("/x", product_code, "/qn")
        check(rc == 1605 % 256, "removing a product that is not installed answered %d, not 1605 (69)" % rc)
        expect_no_changes(base, p.snapshot())


def case_regfree():
    """Side by side and embedded application manifests, nothing registered."""
    with Prefix() as p:
        sxs = client_folder(p, "sxs", ["ZelXsq.dll", "TvxHost.dll"], ("pkgclient.exe.manifest",
                                                                     "pkgclient.exe.manifest"))
        embedded = client_folder(p, "embedded", ["ZelXsq.dll", "TvxHost.dll"])
        os.remove(p.drive("embedded", "pkgclient.exe"))
        shutil.copy(os.path.join(TEST_BIN, "pkgclient_embedded.exe"), p.drive("embedded"))
        # The plug-in's own assembly manifest, as the package ships it.
        dependent = client_folder(p, "dependent", ["ZelXsq.dll", "TvxHost.dll"],
                                  ("dependent.manifest", "pkgclient.exe.manifest"))
        shutil.copy(os.path.join(TEST_BIN, "ZelXsq.manifest"), p.drive("dependent"))
        bare = client_folder(p, "bare", ["ZelXsq.dll", "TvxHost.dll"])
        before = p.snapshot()
        # Without a manifest the class is unknown here: nothing of ours is registered.
        rc, text = p.wine(bare + "\\pkgclient.exe", "read", bare)
        check(rc != 0 and "FAIL create 0x80040154" in text, "a client without manifest answered: " + text.strip())
        run_client(p, sxs + "\\pkgclient.exe", sxs)
        run_client(p, embedded + "\\pkgclient_embedded.exe", embedded)
        run_client(p, dependent + "\\pkgclient.exe", dependent)
        after = p.snapshot()
        check(not ours(after, "HKLM") and not ours(after, "HKCU"), "something of ours got registered")
        new_files = [f for f in after["files"] - before["files"]
                     if not f.startswith("programdata/vantrel corporation/") and not f.endswith("sample.xsq")]
        check(not new_files, "files: %s" % new_files)
        after["files"] = before["files"]
        expect_no_changes(before, after)


def case_tools_feature():
    """The Tools feature in a folder of the administrator's choice; the tool registers nothing."""
    with Prefix() as p:
        os.makedirs(p.drive("Apps"))
        base = p.snapshot()
        folder = "C:\\Apps\\ZelXsq\\"
        check(p.msiexec("/i", winpath(package(current_version())), "ADDLOCAL=Plugin,Tools", "INSTALLDIR=" + folder,
                        "/qn") == 0, "install with Tools failed")
        installed = p.snapshot()
        want = expected_rows(folder + "ZelXsq.dll", folder)
        check(keys_only(ours(installed, "HKLM")) == want, "rows for INSTALLDIR differ")
        for name in ("xsqtool.exe", "xsqtool.exe.manifest", "zelxsq.dll", "tvxhost.dll", "vtvxlog.dll"):
            check("apps/zelxsq/tools/" + name in installed["files"], name + " missing")
        # Nothing is registered for the stand-ins: the tool finds them, and its
        # own copy of the plug-in, through its manifest.
        tool = folder + "Tools\\xsqtool.exe"
        rc, text = p.wine(tool, "about")
        print(text.strip())
        check(rc == 0 and "XSQ Content Plug-In" in text, "xsqtool about failed (%d)" % rc)
        rc, text = p.wine(tool, "new", "C:\\tools-sample.xsq", "--title", "Harbour")
        check(rc == 0, "xsqtool new failed (%d): %s" % (rc, text))
        rc, text = p.wine(tool, "info", "C:\\tools-sample.xsq")
        print(text.strip())
        check(rc == 0 and "Harbour" in text, "xsqtool info failed (%d)" % rc)
        os.remove(p.drive("tools-sample.xsq"))
        used = p.snapshot()
        runtime = [f for f in used["files"] - installed["files"] if f.startswith("programdata/vantrel corporation/")]
        expect_no_changes(installed, used, allowed_files=runtime)
        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        after = p.snapshot()
        expect_no_changes(base, after, allowed_files=runtime)


def case_per_user():
    """DllInstall "user": the same keys under HKCU\\Software\\Classes, and removed again."""
    with Prefix() as p:
        os.makedirs(p.drive("peruser"))
        shutil.copy(os.path.join(BIN, "ZelXsq.dll"), p.drive("peruser"))
        module = "C:\\peruser\\ZelXsq.dll"
        base = p.snapshot()
        check(p.wine("regsvr32", "/s", "/n", "/i:user", module)[0] == 0, "regsvr32 /n /i:user failed")
        snap = p.snapshot()
        rows = ours(snap, "HKCU")
        want = expected_rows(module, "C:\\peruser\\")
        check(keys_only(rows) == want, "per-user rows:\n  extra %s\n  missing %s"
              % (sorted(rows - want), sorted(want - rows)))
        check(not ours(snap, "HKLM"), "per-user registration wrote machine keys")
        check(p.wine("regsvr32", "/s", "/u", "/n", "/i:user", module)[0] == 0, "regsvr32 /u /n /i:user failed")
        after = p.snapshot()
        check(not ours(after, "HKCU"), "left under HKCU: %s" % sorted(ours(after, "HKCU")))
        # The shared containers stay, empty (the NoRemove rule for CLSID; the
        # system's proxy and type-library removal leave theirs), and so does
        # the error log folder the DLL made when it was loaded.
        for container in ("clsid", "interface", "typelib"):
            check(not after["HKCU"].get("software\\classes\\" + container), container + " is not empty")
        expect_no_changes(base, after, allowed_keys=["HKCU\\software\\classes\\" + c for c in
                                                     ("clsid", "interface", "typelib")],
                          allowed_files=RUNTIME_FOLDERS)


def case_contents():
    """The package's tables: versions, features, no self-registration."""
    msi = package(current_version())

    def table(name):
        out = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines()[3:]]

    files = {row[0]: row for row in table("File")}
    for fid in ("ZelXsq.dll", "xsqtool.exe", "Tools_ZelXsq.dll", "Tools_TvxHost.dll", "Tools_vtvxlog.dll"):
        check(files[fid][4] == current_version() + ".0", "File.Version of %s is '%s'" % (fid, files[fid][4]))
    feature_of = {row[1]: row[0] for row in table("FeatureComponents")}
    component_of = {row[0]: row[1] for row in files.values()}
    check(feature_of[component_of["ZelXsq.dll"]] == "Plugin", "the DLL is not in the default feature")
    check(feature_of[component_of["Tools_TvxHost.dll"]] == "Tools", "the stand-in is not in the Tools feature")
    levels = {row[0]: row[5] for row in table("Feature")}
    check(levels["Plugin"] == "1" and levels["Tools"] != "1", "feature levels %s" % levels)
    for name in ("SelfReg", "CustomAction"):
        check(not table(name), "the package has %s rows" % name)
    # The refusals' texts (Wine's installer shows neither under /qn nor in its log).
    conditions = {row[0]: row[1] for row in table("LaunchCondition")}
    check("A newer version of ZelXsq is already installed" in conditions.get("NOT WIX_DOWNGRADE_DETECTED", ""),
          "downgrade message %s" % conditions)
    check("administrator rights" in conditions.get("Privileged", ""), "rights message %s" % conditions)
    check(files.get("ZelXsq.manifest") and feature_of[component_of["ZelXsq.manifest"]] == "Plugin",
          "the plug-in's assembly manifest is not shipped beside it")
    props = dict(row[:2] for row in table("Property") if len(row) > 1)
    check(props.get("UpgradeCode") == zelpackage.UPGRADE_CODE, "UpgradeCode %s" % props.get("UpgradeCode"))
    check(props.get("ProductVersion") == current_version(), "ProductVersion %s" % props.get("ProductVersion"))


def case_sdk_feature():
    """The SDK feature holds every file of the staged kit; no kit, no feature."""
    work = tempfile.mkdtemp(prefix="zelxsq-sdk.")
    try:
        for rel in ("kit/include/TvxPlugin.h", "kit/samples/reader/Reader.cpp", "kit/docs/host-guide.md"):
            os.makedirs(os.path.dirname(os.path.join(work, rel)), exist_ok=True)
            with open(os.path.join(work, rel), "w") as f:
                f.write("sample\n")
        for kit, want in ((os.path.join(work, "kit"), {"TvxPlugin.h", "Reader.cpp", "host-guide.md"}),
                          (os.path.join(work, "no-kit"), set())):
            out = os.path.join(work, "sdk.msi")
            subprocess.run([sys.executable, os.path.join(SOURCE, "package", "zelpackage.py"), "msi", "--version",
                            current_version(), "--bin", BIN, "--sdk", kit, "--output", out], check=True,
                           stdout=subprocess.DEVNULL)
            rows = subprocess.run(["msiinfo", "export", out, "FeatureComponents"], capture_output=True,
                                  text=True).stdout.splitlines()[3:]
            sdk_components = {r.split("\t")[1] for r in rows if r.startswith("SDK\t")}
            files = subprocess.run(["msiinfo", "export", out, "File"], capture_output=True,
                                   text=True).stdout.splitlines()[3:]
            names = {r.split("\t")[2].split("|")[-1] for r in files if r.split("\t")[1] in sdk_components}
            check(names == want, "SDK files %s, expected %s" % (names, want))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# How a tree is broken, and the text the build's message must show.
BROKEN_TREES = [
    ("plugin/CMakeLists.txt", "\nadd_library(broken_on_purpose SHARED no_such_source.cpp)\n", "no_such_source.cpp"),
    # The first file the build compiles, so the failure comes early.
    ("log/core/AnsiText.cpp", "\n#error broken on purpose\n", "broken on purpose"),
]


def case_broken_tree():
    """tools/package on a tree that does not configure or compile: the build's message, no package."""
    for rel, addition, message in BROKEN_TREES:
        work = tempfile.mkdtemp(prefix="zelxsq-broken.")
        try:
            tree = os.path.join(work, "src")
            shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns("build", "build-*", ".git"))
            with open(os.path.join(tree, rel), "a") as f:
                f.write(addition)
            build = os.path.join(work, "build")
            # A package of an earlier build must not survive the failed one.
            os.makedirs(build)
            stale = os.path.join(build, "ZelXsq-%s.msi" % current_version())
            open(stale, "w").close()
            run = subprocess.run([os.path.join(tree, "tools", "package"), build], capture_output=True, text=True,
                                 timeout=600, env=dict(os.environ, ZEL_JOBS="2"))
            print("%s: exit %d, %s" % (rel, run.returncode, run.stderr.strip().splitlines()[-1]))
            check(run.returncode != 0, "tools/package succeeded with a broken " + rel)
            check(message in run.stderr, "the build's message is not shown for " + rel)
            check("no package written" in run.stderr, "no clear statement that no package was written")
            check(not run.stdout.strip(), "a package path was printed: " + run.stdout)
            left = [f for f in os.listdir(build) if f.endswith(".msi")]
            check(not left, "a package is there: %s" % left)
        finally:
            shutil.rmtree(work, ignore_errors=True)


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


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

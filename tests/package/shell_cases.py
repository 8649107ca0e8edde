"""The property handler's registration: by regsvr32 (machine-wide and for
one user) in each architecture's registry view, the two architectures side
by side, and the package's Shell feature; each removal leaves none of it."""
import os
import shutil

from package_support import (
    BIN, ERROR_LOG, PACKAGE_ARCH, PLUGIN_ARCHS, PREFIX_ARCH, RUNTIME_FOLDERS, X86_BIN, X86_TEST_BIN, Prefix, check,
    client_folder, current_version, expect_no_changes, install_dir, package, product_values, run_hosts, winpath)
import zelpackage  # noqa: F401  (puts package/ on the path)
from zelregistry import shell_own_view_row, shell_rows

HANDLER = "{45c28563-c5ed-40c2-8b4d-3827551e91ad}"
HANDLER_KEY = "microsoft\\windows\\currentversion\\propertysystem\\propertyhandlers\\.xsq"
# Where the handler's values stand in a hive's file, in both views.
ROOTS = ["software\\classes\\clsid\\" + HANDLER, "software\\classes\\wow6432node\\clsid\\" + HANDLER,
         "software\\classes\\.xsq", "software\\classes\\systemfileassociations\\.xsq",
         "software\\" + HANDLER_KEY, "software\\wow6432node\\" + HANDLER_KEY]
FOLDERS = {"x64": "C:\\shell64\\", "x86": "C:\\shell32\\"}


def found(snapshot, hive):
    """Our handler's values in HIVE: {(key, name, data)}, keys relative to the hive."""
    values = set()
    for key, entries in snapshot[hive].items():
        if any(key == r or key.startswith(r + "\\") for r in ROOTS):
            for name, data in entries.items():
                values.add((key, name, data))
    return values


def expected(module, arch, per_user=False, shared=True):
    """The values regsvr32 (per_user: /n /i:user) writes for the handler of
    arch at module, where they stand in this prefix; without `shared`, its
    own view's alone."""
    wow = arch == "x86" and PREFIX_ARCH == "win64"
    values = set()
    for root, key, name, value, _ in shell_rows(module, per_user):
        if name is None or (not shared and not shell_own_view_row(root, key)):
            continue
        key = key.lower()
        if root == "HKCR":
            key = "software\\classes\\" + ("wow6432node\\" + key if wow and key.startswith("clsid\\") else key)
        elif wow and root == "HKLM":
            key = key.replace("software\\", "software\\wow6432node\\", 1)
        values.add((key, name.lower(), value))
    return values


def _bin(arch):
    return X86_BIN if arch == "x86" and PACKAGE_ARCH == "x64" else BIN


def _copy_handler(p, arch):
    folder = p.drive(FOLDERS[arch][3:].rstrip("\\"))
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(_bin(arch), "ZelXsqShell.dll"), folder)
    return FOLDERS[arch] + "ZelXsqShell.dll"


def _check(have, want, step):
    check(have == want, "%s:\n  extra %s\n  missing %s" % (step, sorted(have - want), sorted(want - have)))


def _run_shell_client(p, arch):
    """A client of arch reads and writes a file through the handler its view registers."""
    folder = client_folder(p, "client-" + arch, [], arch=arch)
    rc, text = p.wine(folder + "\\pkgclient.exe", "shell", folder)
    print(text.strip())
    check(rc == 0 and "shell title Written by the shell" in text, "the %s client through the handler: %s"
          % (arch, text.strip()))
    shutil.rmtree(p.drive("client-" + arch))


def case_shell_registration():
    """regsvr32 writes the handler's class, the file type's perceived type and
    lists and the handler key, the ones the package writes; a client reads
    and writes through it; removal leaves nothing. The same for one user,
    under HKCU alone (Wine's COM does not read per-user classes: keys only)."""
    arch = PLUGIN_ARCHS[0]
    with Prefix() as p:
        module = _copy_handler(p, arch)
        base = p.snapshot()
        check(p.wine("regsvr32", "/s", module)[0] == 0, "regsvr32 failed")
        snap = p.snapshot()
        _check(found(snap, "HKLM"), expected(module, arch), "machine-wide registration")
        check(not found(snap, "HKCU"), "machine-wide registration wrote user keys")
        _run_shell_client(p, arch)
        check(p.wine("regsvr32", "/s", "/u", module)[0] == 0, "regsvr32 /u failed")
        expect_no_changes(base, p.snapshot(), allowed_files=RUNTIME_FOLDERS + [ERROR_LOG])

        base = p.snapshot()
        check(p.wine("regsvr32", "/s", "/n", "/i:user", module)[0] == 0, "regsvr32 /n /i:user failed")
        snap = p.snapshot()
        # One view of the user's classes here: the user's keys carry no Wow6432Node.
        want = {(k.replace("wow6432node\\", "", 1), n, v) for k, n, v in expected(module, arch, per_user=True)}
        _check(found(snap, "HKCU"), want, "per-user registration")
        check(not found(snap, "HKLM"), "per-user registration wrote machine keys")
        check(p.wine("regsvr32", "/s", "/u", "/n", "/i:user", module)[0] == 0, "regsvr32 /u /n /i:user failed")
        expect_no_changes(base, p.snapshot(), allowed_keys=["HKCU\\software\\classes\\clsid"])


# (what is done, the architecture it is done for); each handler is
# registered and removed while the other one stays.
STEPS = [("register", "x86"), ("register", "x64"), ("remove", "x86"), ("register", "x86"), ("remove", "x64"),
         ("remove", "x86")]


def case_shell_side_by_side():
    """Both handlers in one 64-bit prefix, each in its own view: removing one
    keeps the file type's shared keys while the other view has its class."""
    with Prefix() as p:
        modules = {arch: _copy_handler(p, arch) for arch in ("x64", "x86")}
        base = p.snapshot()
        registered = []
        for action, arch in STEPS:
            args = ["/s"] + (["/u"] if action == "remove" else []) + [modules[arch]]
            check(p.wine("regsvr32", *args)[0] == 0, "regsvr32 %s failed" % " ".join(args))
            if action == "register":
                registered.append(arch)
            else:
                registered.remove(arch)
            want = set()
            for n, a in enumerate(registered):
                want |= expected(modules[a], a, shared=True)
            # The shared lists are the same whoever wrote them.
            _check(found(p.snapshot(), "HKLM"), want, "%s %s" % (action, arch))
            print("%s %s: %s registered" % (action, arch, "+".join(registered) or "nothing"))
        expect_no_changes(base, p.snapshot(), allowed_files=RUNTIME_FOLDERS + [ERROR_LOG])


def _package_values():
    """What the package writes for its handlers: the x64 package's 32-bit
    one writes its own view's values alone."""
    values = set()
    for n, arch in enumerate(PLUGIN_ARCHS):
        values |= expected(install_dir(arch) + "ZelXsqShell.dll", arch, shared=n == 0)
    return values


def case_shell_feature():
    """The Shell feature: installed by default with the handler of each
    architecture the package serves, left out and added again on its own,
    and removal leaves none of it."""
    msi = winpath(package(current_version()))
    with Prefix() as p:
        base = p.snapshot()
        check(p.msiexec("/i", msi, "/qn") == 0, "install failed")
        snap = p.snapshot()
        _check(found(snap, "HKLM"), _package_values(), "after the install")
        for arch in PLUGIN_ARCHS:
            check(os.path.isfile(p.installed("ZelXsqShell.dll", arch=arch)), "no %s handler" % arch)
            check(product_values(snap, arch).get("shell") == install_dir(arch) + "ZelXsqShell.dll",
                  "the %s Shell value: %s" % (arch, product_values(snap, arch)))
            _run_shell_client(p, arch)
        check(p.msiexec("/i", msi, "REMOVE=Shell", "/qn") == 0, "REMOVE=Shell failed")
        snap = p.snapshot()
        check(not found(snap, "HKLM"), "left after REMOVE=Shell: %s" % sorted(found(snap, "HKLM")))
        for arch in PLUGIN_ARCHS:
            check(not os.path.exists(p.installed("ZelXsqShell.dll", arch=arch)), "the %s handler stayed" % arch)
            check("shell" not in product_values(snap, arch), "the %s Shell value stayed" % arch)
        run_hosts(p, PLUGIN_ARCHS)
        check(p.msiexec("/i", msi, "ADDLOCAL=Shell", "/qn") == 0, "ADDLOCAL=Shell failed")
        _check(found(p.snapshot(), "HKLM"), _package_values(), "after ADDLOCAL=Shell")
        check(p.msiexec("/x", msi, "/qn") == 0, "removal failed")
        expect_no_changes(base, p.snapshot(), allowed_files=RUNTIME_FOLDERS + [ERROR_LOG])

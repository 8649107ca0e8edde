"""Both architectures in one 64-bit prefix: each plug-in registered in its
own registry view beside the other, machine-wide and per user, the x64
package installed over the x86 one, and the x86 package refused over the
x64 one."""
import os
import shutil

from package_support import (
    BIN, ERROR_LOG, RUNTIME_FOLDERS, X86_BIN, Prefix, check, client_folder, current_version, expect_no_changes,
    expected_rows, installed_version, keys_only, ours, user_view, own_view, package, package_rows, product_values,
    products, run_hosts, winpath)

ARCHS = ("x64", "x86")
FOLDERS = {"x64": "C:\\plugin64\\", "x86": "C:\\plugin32\\"}
NOT_REGISTERED = "FAIL create 0x80040154"


def _bin(arch):
    return BIN if arch == "x64" else X86_BIN


def _clients(p):
    """A host of each architecture in a folder of its own, with its stand-in registered."""
    clients = {}
    for arch in ARCHS:
        folder = client_folder(p, "host-" + arch, ["TvxHost.dll"], arch=arch)
        check(p.wine("regsvr32", "/s", folder + "\\TvxHost.dll")[0] == 0, "registering the %s stand-in" % arch)
        clients[arch] = folder
    return clients


def _check_clients(p, clients, registered, step):
    """Each client creates the object, loads the type library and marshals
    exactly when its architecture's plug-in is registered."""
    for arch, folder in clients.items():
        rc, text = p.wine(folder + "\\pkgclient.exe", "create", "-")
        if arch in registered:
            check(rc == 0 and "type library 1.0" in text and "marshalled" in text,
                  "%s: the %s host failed: %s" % (step, arch, text.strip()))
        else:
            check(rc != 0 and NOT_REGISTERED in text, "%s: the %s host answered: %s" % (step, arch, text.strip()))


def _without_helpdir(rows):
    return {r for r in rows if not r[0].endswith("\\helpdir")}


def _check_rows(snapshot, hive, registered, last, step, redirected=True):
    """Our keys are those of the registered plug-ins, each in its view; the
    shared HELPDIR is the folder of the plug-in registered last. Without
    `redirected` the hive keeps one view for both."""
    want = set()
    for arch in registered:
        want |= expected_rows(FOLDERS[arch] + "ZelXsq.dll", FOLDERS[arch], arch)
    want = user_view(want, redirected)
    have = keys_only(ours(snapshot, hive))
    check(_without_helpdir(have) == _without_helpdir(want), "%s: %s keys\n  extra %s\n  missing %s" % (
        step, hive, sorted(_without_helpdir(have - want)), sorted(_without_helpdir(want - have))))
    helpdirs = {v for k, n, v in have if k.endswith("\\helpdir")}
    check(helpdirs == ({FOLDERS[last]} if registered else set()), "%s: HELPDIR %s" % (step, helpdirs))


# (what is done, the architecture it is done for); each plug-in is
# registered and removed while the other one stays.
STEPS = [("register", "x86"), ("register", "x64"), ("remove", "x86"), ("register", "x86"), ("remove", "x64"),
         ("register", "x64"), ("remove", "x64"), ("remove", "x86")]


def _run_steps(p, extra_args, after_step, steps=STEPS):
    registered, last = [], None
    for action, arch in steps:
        args = ["/s"] + (["/u"] if action == "remove" else []) + extra_args + [FOLDERS[arch] + "ZelXsq.dll"]
        check(p.wine("regsvr32", *args)[0] == 0, "regsvr32 %s failed" % " ".join(args))
        # HELPDIR, shared, is written by each registration and left by a
        # removal that leaves the other platform's type library.
        if action == "register":
            registered.append(arch)
            last = arch
        else:
            registered.remove(arch)
        after_step(registered, last, "%s %s" % (action, arch))


def _copy_plugins(p):
    for arch in ARCHS:
        folder = p.drive(FOLDERS[arch][3:].rstrip("\\"))
        os.makedirs(folder)
        shutil.copy(os.path.join(_bin(arch), "ZelXsq.dll"), folder)


def case_side_by_side():
    """regsvr32 of one architecture leaves the other's class, proxy/stub and
    type library working, for a 32-bit and a 64-bit host after each step."""
    with Prefix() as p:
        clients = _clients(p)
        _copy_plugins(p)
        base = p.snapshot()
        _check_clients(p, clients, [], "before")

        def after(registered, last, step):
            _check_clients(p, clients, registered, step)
            _check_rows(p.snapshot(), "HKLM", registered, last, step)
            print("%s: %s registered, both hosts as expected" % (step, "+".join(registered) or "nothing"))

        _run_steps(p, [], after)
        expect_no_changes(base, p.snapshot(), allowed_files=RUNTIME_FOLDERS)


def case_per_user_side_by_side():
    """DllInstall "user" of each architecture: its keys under the user's
    classes in its own view, the other's left alone. Wine's COM does not read
    per-user classes, so only the keys are checked. Windows keeps a 32-bit
    view of the user's classes (Wow6432Node); Wine 8 has one for both, where
    the two registrations fall on the same keys: there each architecture is
    checked alone."""
    with Prefix() as p:
        _copy_plugins(p)
        redirected = p.user_classes_redirected()
        base = p.snapshot()
        if not redirected:
            print("this prefix keeps one view of the user's classes for both architectures: each alone")

        def after(registered, last, step):
            snap = p.snapshot()
            _check_rows(snap, "HKCU", registered, last, step, redirected)
            check(not ours(snap, "HKLM"), "%s: per-user registration wrote machine keys" % step)
            print("%s: %s registered for the user" % (step, "+".join(registered) or "nothing"))

        alone = [("register", "x86"), ("remove", "x86"), ("register", "x64"), ("remove", "x64")]
        _run_steps(p, ["/n", "/i:user"], after, STEPS if redirected else alone)
        # The shared containers stay, empty, as after one architecture alone.
        empty = ["HKCU\\software\\classes\\" + c for c in ("clsid", "interface", "typelib", "wow6432node",
                                                          "wow6432node\\clsid", "wow6432node\\interface")]
        expect_no_changes(base, p.snapshot(), allowed_keys=empty, allowed_files=RUNTIME_FOLDERS)


def case_x86_then_x64():
    """The x64 package on a machine with the x86 package of the same version
    is an upgrade: one product, both plug-ins, the 32-bit one where the x86
    package had it, with the marks of the folders it created."""
    with Prefix() as p:
        base = p.snapshot()
        x86_package = package(current_version(), "x86")
        check(p.msiexec("/i", winpath(x86_package), "/qn") == 0, "installing the x86 package failed")
        x86_rows = {r for r in keys_only(ours(p.snapshot(), "HKLM")) if own_view(r)}
        check(installed_version(p, "x86") == current_version() + ".0" and installed_version(p, "x64") is None,
              "after the x86 package: %s, %s" % (installed_version(p, "x86"), installed_version(p, "x64")))
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "installing the x64 package failed")
        snap = p.snapshot()
        check(len(products(snap)) == 1, "products after the x64 package: %s" % products(snap))
        check(keys_only(ours(snap, "HKLM")) == package_rows(), "rows after the x64 package")
        check(x86_rows <= keys_only(ours(snap, "HKLM")), "the 32-bit keys moved")
        for arch in ARCHS:
            check(installed_version(p, arch) == current_version() + ".0", "%s DLL %s" % (arch, installed_version(p, arch)))
        run_hosts(p, ARCHS)
        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        expect_no_changes(base, p.snapshot(), allowed_files=RUNTIME_FOLDERS + [ERROR_LOG])
        # The x86 package's own folder, whose parent it created: the 32-bit
        # plug-in stays there, and removing the x64 product takes the parent.
        base = p.snapshot()
        folder = "C:\\Apps\\Zel Xsq\\"
        check(p.msiexec("/i", winpath(x86_package), "INSTALLDIR=" + folder, "/qn") == 0, "x86 into %s failed" % folder)
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "the x64 package over it failed")
        values = product_values(p.snapshot(), "x86")
        check(values.get("installfolder") == folder and "createdparent1" in values, "32-bit view: %s" % values)
        check(os.path.isfile(p.drive("Apps", "Zel Xsq", "ZelXsq.dll")), "the 32-bit plug-in moved")
        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        expect_no_changes(base, p.snapshot())


def case_x64_then_x86():
    """The x86 package on a machine with the x64 product is refused and
    changes nothing: as an upgrade it would take the 64-bit plug-in away.
    Once the x64 product is removed, it installs."""
    with Prefix() as p:
        base = p.snapshot()
        x86_package = winpath(package(current_version(), "x86"))
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "installing the x64 package failed")
        installed = p.snapshot()
        for request in ([], ["ADDLOCAL=ALL"]):
            rc = p.msiexec("/i", x86_package, *request, "/qn")
            check(rc == 1603 % 256, "the x86 package %s over the x64 one answered %d, not 1603" % (request, rc))
            expect_no_changes(installed, p.snapshot())
        run_hosts(p, ARCHS)
        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        check(p.msiexec("/i", x86_package, "/qn") == 0, "the x86 package after the x64 one's removal failed")
        check(installed_version(p, "x86") == current_version() + ".0", "x86 DLL %s" % installed_version(p, "x86"))
        check(p.msiexec("/x", x86_package, "/qn") == 0, "removing the x86 package failed")
        expect_no_changes(base, p.snapshot(), allowed_files=RUNTIME_FOLDERS + [ERROR_LOG])

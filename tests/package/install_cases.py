"""Install, upgrade, repair, downgrade and removal of the package."""
import os
import shutil
import subprocess
import tempfile
import time

from package_support import (
    BIN, ERROR_LOG, HOST_ROOTS, OLD_VERSION, PLUGIN_ARCHS, REG_VIEW, X86_BIN, Prefix, RUNTIME_FOLDERS, check,
    client_folder, current_version, expect_no_changes, install_dir, installed_version, keys_only, ours, package,
    package_rows, product_code, product_values, products, run_hosts, view_key, winpath)


def case_install_remove():
    """Install, use from another folder, remove; the rows equal regsvr32's."""
    with Prefix() as p:
        base = p.snapshot()
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "install failed")
        after_install = p.snapshot()
        rows = ours(after_install, "HKLM")
        want = package_rows()
        check(keys_only(rows) == want, "package rows differ from the generated ones:\n  extra %s\n  missing %s"
              % (sorted(rows - want), sorted(want - rows)))
        check(installed_version(p) == current_version() + ".0", "DLL version %s" % installed_version(p))
        # Where administrators find what msiexec /x takes, in the view of
        # each plug-in.
        for arch in PLUGIN_ARCHS:
            values = product_values(after_install, arch)
            check(values.get("productcode") == product_code(current_version()), "%s ProductCode value %s"
                  % (arch, values))
        check(not ours(after_install, "HKLM", HOST_ROOTS), "the package registered the host stand-ins")
        for arch in PLUGIN_ARCHS:
            check(not os.path.exists(p.installed("Tools", arch=arch)), "the Tools feature was installed by default")
        # ForceRemove: what another program put below the class key goes with it.
        check(p.wine("reg", "add", STALE_KEY, "/ve", "/d", "stale", "/f", REG_VIEW)[0] == 0, "adding a key below ours")

        # A host in another folder, of each architecture the package serves;
        # the stand-in plays the host's classes.
        run_hosts(p, PLUGIN_ARCHS)

        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        after = p.snapshot()
        check(ERROR_LOG in after["files"], "the run-time error log went with the package")
        expect_no_changes(base, after, allowed_files=RUNTIME_FOLDERS + [ERROR_LOG])
        check("software\\classes\\clsid" in after["HKLM"], "the CLSID key went")

        # What regsvr32 writes for the DLLs at the same places; the 64-bit one
        # last, as the package writes the shared HELPDIR of its folder.
        for arch in reversed(PLUGIN_ARCHS):
            os.makedirs(p.installed(arch=arch))
            shutil.copy(os.path.join(X86_BIN if arch != PLUGIN_ARCHS[0] else BIN, "ZelXsq.dll"), p.installed(arch=arch))
            check(p.wine("regsvr32", "/s", install_dir(arch) + "ZelXsq.dll")[0] == 0, "regsvr32 failed")
        by_regsvr32 = ours(p.snapshot(), "HKLM")
        check(by_regsvr32 == rows, "regsvr32 writes other keys than the package:\n  only regsvr32 %s\n  only package %s"
              % (sorted(by_regsvr32 - rows), sorted(rows - by_regsvr32)))


STALE_KEY = "HKCR\\CLSID\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}\\LocalServer32"


def case_upgrade_repair_downgrade():
    with Prefix() as p:
        base = p.snapshot()
        # ForceRemove: a stale registration's subkey is gone once the package is in.
        check(p.wine("reg", "add", STALE_KEY, "/ve", "/d", "stale", "/f", REG_VIEW)[0] == 0, "adding a stale key")
        check(p.msiexec("/i", winpath(package(OLD_VERSION)), "/qn") == 0, "installing the older package failed")
        check(installed_version(p) == OLD_VERSION + ".0", "older DLL version %s" % installed_version(p))
        check("software\\classes\\" + view_key(STALE_KEY[5:], PLUGIN_ARCHS[0]).lower() not in p.snapshot()["HKLM"],
              "the stale key below the class key survived the install")
        check(p.msiexec("/i", winpath(package(current_version())), "/qn") == 0, "upgrade failed")
        snap = p.snapshot()
        check(len(products(snap)) == 1, "products after the upgrade: %s" % products(snap))
        check(installed_version(p) == current_version() + ".0", "DLL after upgrade %s" % installed_version(p))
        check(keys_only(ours(snap, "HKLM")) == package_rows(), "rows after the upgrade")

        # Downgrade: refused by the launch condition (1603), nothing changes.
        rc = p.msiexec("/i", winpath(package(OLD_VERSION)), "/qn")
        check(rc == 1603 % 256, "downgrade answered %d" % rc)
        after_downgrade = p.snapshot()
        expect_no_changes(snap, after_downgrade)
        check(installed_version(p) == current_version() + ".0", "downgrade replaced the DLL")

        # Repair restores a deleted file and a deleted key.
        os.remove(p.installed("ZelXsq.dll"))
        check(p.wine("reg", "delete", "HKCR\\CLSID\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}\\InprocServer32",
                     "/f", REG_VIEW)[0] == 0, "deleting the key failed")
        check(p.msiexec("/i", winpath(package(current_version())), "REINSTALL=ALL", "REINSTALLMODE=amus",
                        "/qn") == 0, "repair failed")
        repaired = p.snapshot()
        check(installed_version(p) == current_version() + ".0", "repair did not restore the DLL")
        check(keys_only(ours(repaired, "HKLM")) == package_rows(), "repair did not restore keys")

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
        # As the docs say: until the restart the product's Version value names
        # the new version already, while the DLL on disk is the old one.
        for arch in PLUGIN_ARCHS:
            check(product_values(snap, arch).get("version") == current_version(),
                  "%s Version after 3010: %s" % (arch, product_values(snap, arch)))
        check(installed_version(p) == OLD_VERSION + ".0", "the DLL was replaced before the restart")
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
        rc = p.msiexec("/x", product_code(current_version()), "/qn")
        check(rc == 1605 % 256, "removing a product that is not installed answered %d, not 1605 (69)" % rc)
        expect_no_changes(base, p.snapshot())

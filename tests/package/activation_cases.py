"""The plug-in created without registration, and registration for one user."""
import os
import shutil

from package_support import (
    BIN, Prefix, RUNTIME_FOLDERS, TEST_BIN, check, client_folder, expect_no_changes, expected_rows,
    keys_only, ours, run_client, user_view)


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


def case_per_user():
    """DllInstall "user": the same keys under HKCU\\Software\\Classes, and removed again."""
    with Prefix() as p:
        os.makedirs(p.drive("peruser"))
        shutil.copy(os.path.join(BIN, "ZelXsq.dll"), p.drive("peruser"))
        module = "C:\\peruser\\ZelXsq.dll"
        redirected = p.user_classes_redirected()
        base = p.snapshot()
        check(p.wine("regsvr32", "/s", "/n", "/i:user", module)[0] == 0, "regsvr32 /n /i:user failed")
        snap = p.snapshot()
        rows = ours(snap, "HKCU")
        want = user_view(expected_rows(module, "C:\\peruser\\"), redirected)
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

"""What the package holds: its tables, the tools and SDK features, and the
message of a tree that does not build."""
import os
import shutil
import subprocess
import sys
import tempfile

from package_support import (
    BIN, OLD_VERSION, PACKAGE_ARCH, PLUGIN_ARCHS, Prefix, SOURCE, check, current_version, expect_no_changes,
    install_dir, keys_only, ours, package, package_rows, product_values, products, winpath, zelpackage)


def case_tools_feature():
    """The Tools feature in a folder of the administrator's choice, whose parent the installation creates;
    the tool registers nothing, and removal leaves no folder behind."""
    with Prefix() as p:
        base = p.snapshot()
        folder = "C:\\Apps\\ZelXsq\\"
        check(p.msiexec("/i", winpath(package(current_version())), "ADDLOCAL=Plugin,Tools", "INSTALLDIR=" + folder,
                        "/qn") == 0, "install with Tools failed")
        installed = p.snapshot()
        want = package_rows(folder)
        check(keys_only(ours(installed, "HKLM")) == want, "rows for INSTALLDIR differ")
        # The Tools value of each view names the tools of its plug-in.
        tool_folders = [folder] + [install_dir(a) for a in PLUGIN_ARCHS[1:]]
        for arch, tools in zip(PLUGIN_ARCHS, tool_folders):
            check(product_values(installed, arch).get("tools") == tools + "Tools\\",
                  "no %s Tools value: %s" % (arch, product_values(installed, arch)))
        for name in ("xsqtool.exe", "xsqtool.exe.manifest", "zelxsq.dll", "tvxhost.dll", "vtvxlog.dll"):
            check("apps/zelxsq/tools/" + name in installed["files"], name + " missing")
        # Nothing is registered for the stand-ins: the tool finds them, and its
        # own copy of the plug-in, through its manifest. The x64 package has a
        # 32-bit tool too, in the 32-bit plug-in's folder.
        tools = [f + "Tools\\xsqtool.exe" for f in tool_folders]
        for tool in tools:
            rc, text = p.wine(tool, "about")
            print(text.strip())
            check(rc == 0 and "XSQ Content Plug-In" in text, "%s about failed (%d)" % (tool, rc))
            rc, text = p.wine(tool, "new", "C:\\tools-sample.xsq", "--title", "Harbour", "--force")
            check(rc == 0, "xsqtool new failed (%d): %s" % (rc, text))
            rc, text = p.wine(tool, "info", "C:\\tools-sample.xsq")
            print(text.strip())
            check(rc == 0 and "Harbour" in text, "%s info failed (%d)" % (tool, rc))
            os.remove(p.drive("tools-sample.xsq"))
        used = p.snapshot()
        runtime = [f for f in used["files"] - installed["files"] if f.startswith("programdata/vantrel corporation/")]
        expect_no_changes(installed, used, allowed_files=runtime)
        check(p.msiexec("/x", winpath(package(current_version())), "/qn") == 0, "removal failed")
        after = p.snapshot()
        expect_no_changes(base, after, allowed_files=runtime)


def case_contents():
    """The package's tables: versions, features, no self-registration."""
    msi = package(current_version())

    def table(name):
        out = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines()[3:]]

    files = {row[0]: row for row in table("File")}
    # The x64 package's 32-bit files carry "x86_".
    for ids in [""] + ["x86_"] * (PACKAGE_ARCH == "x64"):
        for fid in ("ZelXsq.dll", "ZelXsqShell.dll", "xsqtool.exe", "Tools_ZelXsq.dll", "Tools_TvxHost.dll",
                    "Tools_vtvxlog.dll"):
            fid = ids + fid
            check(files[fid][4] == current_version() + ".0", "File.Version of %s is '%s'" % (fid, files[fid][4]))
    info = subprocess.run(["msiinfo", "suminfo", msi], capture_output=True, text=True).stdout
    platform = {"x86": "Intel", "x64": "x64"}[PACKAGE_ARCH]
    check("Template: %s;1033" % platform in info, "the package's platform is not %s:\n%s" % (platform, info))
    feature_of = {row[1]: row[0] for row in table("FeatureComponents")}
    component_of = {row[0]: row[1] for row in files.values()}
    check(feature_of[component_of["ZelXsq.dll"]] == "Plugin", "the DLL is not in the default feature")
    check(feature_of[component_of["Tools_TvxHost.dll"]] == "Tools", "the stand-in is not in the Tools feature")
    check(feature_of[component_of["ZelXsqShell.dll"]] == "Shell", "the handler is not in the Shell feature")
    levels = {row[0]: row[5] for row in table("Feature")}
    check(levels["Plugin"] == "1" and levels["Shell"] == "1" and levels["Tools"] != "1", "feature levels %s" % levels)
    attributes = {row[0]: int(row[7]) for row in table("Feature")}
    check(attributes["Plugin"] & 16, "the Plugin feature may be absent: Attributes %d" % attributes["Plugin"])
    check(not table("SelfReg"), "the package has SelfReg rows")
    # Custom actions only put directories in place (type 35, going on if
    # refused: 99); none runs code.
    actions = {row[0]: row[1] for row in table("CustomAction")}
    check(all(int(kind) & 0x3F == 35 for kind in actions.values()), "custom actions %s" % actions)
    # Migrating the feature states is asked of the installer at an upgrade
    # (Wine's ignores it; the docs tell administrators to give ADDLOCAL).
    upgrade = [row for row in table("Upgrade") if row[-1] == "WIX_UPGRADE_DETECTED"]
    check(upgrade and int(upgrade[0][4]) & 1, "the upgrade row does not migrate feature states: %s" % upgrade)
    # The refusals' texts (Wine's installer shows neither under /qn nor in its log).
    conditions = {row[0]: row[1] for row in table("LaunchCondition")}
    check("A newer version of ZelXsq is already installed" in conditions.get("NOT WIX_DOWNGRADE_DETECTED", ""),
          "downgrade message %s" % conditions)
    check("administrator rights" in conditions.get("Privileged", ""), "rights message %s" % conditions)
    refusals = ["cannot be left out: ADDLOCAL must name Plugin", "cannot be removed on its own"]
    if PACKAGE_ARCH == "x86":
        # On 64-bit Windows, over the x64 product, found in the 64-bit view
        # (msidbLocatorType64bit), which only the x64 package writes.
        refusals.append("install ZelXsq-%s-x64.msi instead" % current_version())
        searches = {row[0]: int(row[4]) for row in table("RegLocator")}
        check(searches.get("X64ProductCodeSearch", 0) & 16, "the x64 product is not looked for: %s" % searches)
    for words in refusals:
        check(any(words in text for text in conditions.values()), "no refusal '%s': %s" % (words, conditions))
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
            built = subprocess.run([sys.executable, os.path.join(SOURCE, "package", "zelpackage.py"), "msi",
                                    "--version", current_version(), "--bin", BIN, "--sdk", kit, "--output", out],
                                   check=True, capture_output=True, text=True).stdout.splitlines()
            # The product code msiexec /x takes with the package's name, then
            # the package's path last.
            code = zelpackage.package_property(out, "ProductCode")
            check(built[-2:] == ["product code %s of sdk.msi" % code, out], "zelpackage printed %s" % built)
            rows = subprocess.run(["msiinfo", "export", out, "FeatureComponents"], capture_output=True,
                                  text=True).stdout.splitlines()[3:]
            sdk_components = {r.split("\t")[1] for r in rows if r.startswith("SDK\t")}
            files = subprocess.run(["msiinfo", "export", out, "File"], capture_output=True,
                                   text=True).stdout.splitlines()[3:]
            names = {r.split("\t")[2].split("|")[-1] for r in files if r.split("\t")[1] in sdk_components}
            check(names == want, "SDK files %s, expected %s" % (names, want))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_plugin_required():
    """ADDLOCAL without Plugin and REMOVE with it are refused and change nothing; the tools go alone."""
    msi = winpath(package(current_version()))
    with Prefix() as p:
        base = p.snapshot()
        check(p.msiexec("/i", msi, "ADDLOCAL=Tools", "/qn") == 1603 % 256, "ADDLOCAL=Tools was not refused")
        expect_no_changes(base, p.snapshot())
        check(p.msiexec("/i", msi, "ADDLOCAL=Plugin,Tools", "/qn") == 0, "install with Tools failed")
        installed = p.snapshot()
        for request in ("REMOVE=Plugin", "REMOVE=Tools,Plugin"):
            check(p.msiexec("/i", msi, request, "/qn") == 1603 % 256, request + " was not refused")
            expect_no_changes(installed, p.snapshot())
        check(p.msiexec("/i", msi, "REMOVE=Tools", "/qn") == 0, "REMOVE=Tools failed")
        after = p.snapshot()
        for arch in PLUGIN_ARCHS:
            check(not os.path.exists(p.installed("Tools", arch=arch)), "the %s tools stayed" % arch)
            check(os.path.isfile(p.installed("ZelXsq.dll", arch=arch)), "the %s plug-in went" % arch)
            check("tools" not in product_values(after, arch), "the %s Tools value stayed: %s"
                  % (arch, product_values(after, arch)))
        check(p.msiexec("/x", msi, "/qn") == 0, "removal failed")
        expect_no_changes(base, p.snapshot())


# The registry view whose CreatedParent marks belong to an install folder
# property: the x64 package's INSTALLDIR32 is the 32-bit plug-in's.
FOLDER_ARCH = {"INSTALLDIR": PLUGIN_ARCHS[0], "INSTALLDIR32": "x86"}
# Install folders whose parents the installation creates, or finds: the
# folders that stay after removal, and the CreatedParent marks of each
# install folder (none where it is not named). INSTALLDIR32 is the x64
# package's alone.
CREATED_FOLDERS = [
    ({"INSTALLDIR": "C:\\Apps\\Zel Xsq\\"}, [], {"INSTALLDIR": [1]}),
    # Without the closing backslash, three levels deep.
    ({"INSTALLDIR": "C:\\Deep\\Er\\Still\\Zel Xsq"}, [], {"INSTALLDIR": [1, 2, 3]}),
    ({"INSTALLDIR": "C:\\Kept\\Zel Xsq\\"}, ["Kept"], {}),
    ({"INSTALLDIR": "C:\\Kept\\New\\Zel Xsq\\"}, ["Kept"], {"INSTALLDIR": [1]}),
    # Both plug-ins in one new folder: each install folder marks it, removal takes it once.
    ({"INSTALLDIR": "C:\\Apps\\Zel Xsq\\", "INSTALLDIR32": "C:\\Apps\\Zel Xsq (x86)\\"}, [],
     {"INSTALLDIR": [1], "INSTALLDIR32": [1]}),
    ({"INSTALLDIR32": "C:\\Deep\\Er\\Zel Xsq"}, [], {"INSTALLDIR32": [1, 2]}),
]


def _created_marks(snapshot, prop):
    values = product_values(snapshot, FOLDER_ARCH[prop])
    return sorted(int(name[len("createdparent"):]) for name in values if name.startswith("createdparent"))


def case_created_folders():
    """Removal takes away the folders above the install folders that the installation created, no other."""
    msi = winpath(package(current_version()))
    folder_props = [prop for prop in FOLDER_ARCH if prop == "INSTALLDIR" or PACKAGE_ARCH == "x64"]
    with Prefix() as p:
        for folders, existing, marks in CREATED_FOLDERS:
            if not set(folders) <= set(folder_props):
                continue
            for name in existing:
                os.makedirs(p.drive(name), exist_ok=True)
            base = p.snapshot()
            given = ["%s=%s" % item for item in sorted(folders.items())]
            check(p.msiexec("/i", msi, *given, "/qn") == 0, "install with %s failed" % given)
            installed = p.snapshot()
            for prop in folder_props:
                got = _created_marks(installed, prop)
                check(got == marks.get(prop, []), "%s: created folders of %s marked %s, expected %s"
                      % (given, prop, got, marks.get(prop, [])))
            check(p.msiexec("/x", msi, "/qn") == 0, "removal with %s failed" % given)
            expect_no_changes(base, p.snapshot())
        # An upgrade keeps what the first installation created, and gives the
        # optional features again where ADDLOCAL names them.
        base = p.snapshot()
        folders = {"INSTALLDIR": "C:\\Apps\\Zel Xsq\\", "INSTALLDIR32": "C:\\Apps\\Zel Xsq (x86)\\"}
        given = ["%s=%s" % (prop, folders[prop]) for prop in folder_props]
        check(p.msiexec("/i", winpath(package(OLD_VERSION)), *given, "ADDLOCAL=Plugin,Tools", "/qn") == 0,
              "installing the older package failed")
        check(p.msiexec("/i", msi, "ADDLOCAL=Plugin,Tools", "/qn") == 0, "upgrade with ADDLOCAL failed")
        upgraded = p.snapshot()
        check(len(products(upgraded)) == 1, "products after the upgrade: %s" % products(upgraded))
        for prop in folder_props:
            values = product_values(upgraded, FOLDER_ARCH[prop])
            check(values.get("version") == current_version() and values.get("tools") == folders[prop] + "Tools\\"
                  and _created_marks(upgraded, prop) == [1], "%s after the upgrade: %s" % (prop, values))
            tools = os.path.join(p.drive(*folders[prop][3:].rstrip("\\").split("\\")), "Tools", "xsqtool.exe")
            check(os.path.isfile(tools), "the tools of %s went at the upgrade" % prop)
        check(p.msiexec("/x", msi, "/qn") == 0, "removal after the upgrade failed")
        expect_no_changes(base, p.snapshot())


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

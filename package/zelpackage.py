#!/usr/bin/python3
"""Builds the ZelXsq installer package and the manifests for registration-free use.

  zelpackage.py msi --version V --bin DIR [--plugin DLL] [--sdk KIT] --output X.msi
  zelpackage.py manifest --version V --output FILE [--name N] [--with-host] [--depend-on-plugin]
  zelpackage.py rows --module PATH --folder DIR   (the registry rows, for tests)

The registry rows come from the registrar script the DLL registers itself
with (plugin/ZelXsq.rgs), plus the proxy/stub and type-library keys that the
system writes for DllRegisterServer; a test compares them with what
regsvr32 writes.
"""
import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Fixed for every release: the major upgrade finds older packages by it.
UPGRADE_CODE = "{879A40EB-D139-4D4C-9F04-1E86490EAEAE}"
# Component GUIDs are derived from this and the component's place, so they
# stay the same from one build to the next.
COMPONENT_NAMESPACE = uuid.UUID("19597D6D-6CFA-412A-8F08-3B8D84DD9CF3")

VENDOR = "Vantrel Corporation"
PRODUCT = "ZelXsq"
MODULE_PATH = "[#ZelXsq.dll]"
MODULE_FOLDER = "[INSTALLDIR]"

CLSID_PLUGIN = "{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}"
# The host's classes, served by the stand-ins of the Tools folder.
HOST_CLASSES = [
    ("{52A86041-4D4F-493B-ACDC-5EB5D79B4504}", "TvxSysInfo (stand-in)"),
    ("{C399A2B6-7010-448A-A6B6-5D59348FFEC5}", "TvxPropertyDefinition (stand-in)"),
]


# ---------------------------------------------------------------- the script

def _tokens(text):
    pos = 0
    guid = re.compile(r"\{[0-9A-Fa-f-]{36}\}")
    while pos < len(text):
        c = text[pos]
        if c.isspace():
            pos += 1
            continue
        m = guid.match(text, pos)
        if m:
            yield m.group(0), False
            pos = m.end()
            continue
        if c in "{}=":
            yield c, False
            pos += 1
            continue
        if c == "'":
            out = []
            pos += 1
            while True:
                if pos >= len(text):
                    raise ValueError("unterminated string in registrar script")
                if text[pos] == "'":
                    if text[pos + 1:pos + 2] == "'":
                        out.append("'")
                        pos += 2
                        continue
                    pos += 1
                    break
                out.append(text[pos])
                pos += 1
            yield "".join(out), True
            continue
        m = re.compile(r"[^\s{}=]+").match(text, pos)
        yield m.group(0), False
        pos = m.end()


def script_rows(script, module_path, force_keys=None):
    """(key, name, value, force_remove) for every value the script writes under HKCR.

    A key without a value is listed with name None and value None; the
    ForceRemove flag is carried by every row at or below such a key. The
    keys marked ForceRemove themselves are added to `force_keys`."""
    text = script.replace("%MODULE%", module_path.replace("'", "''"))
    toks = list(_tokens(text))
    rows = []
    i = 0

    def take():
        nonlocal i
        tok = toks[i]
        i += 1
        return tok

    def keys(path, forced):
        nonlocal i
        while True:
            tok, quoted = take()
            if tok == "}" and not quoted:
                return
            no_remove = force = is_value = False
            while not quoted and tok in ("NoRemove", "ForceRemove", "val"):
                no_remove |= tok == "NoRemove"
                force |= tok == "ForceRemove"
                is_value |= tok == "val"
                tok, quoted = take()
            name = tok
            data = None
            if toks[i] == ("=", False):
                i += 1
                kind, _ = take()
                if kind.lower() != "s":
                    raise ValueError("only string values are supported")
                data, _ = take()
            if is_value:
                rows.append((path, name, data, forced))
                continue
            key = path + "\\" + name if path else name
            if force and force_keys is not None:
                force_keys.append(key)
            if data is not None:
                rows.append((key, "", data, forced or force))
            elif not no_remove:
                rows.append((key, None, None, forced or force))
            if toks[i] == ("{", False):
                i += 1
                keys(key, forced or force)

    while i < len(toks):
        root, _ = take()
        if root not in ("HKCR", "HKEY_CLASSES_ROOT"):
            raise ValueError("the package writes HKCR keys only, script has " + root)
        if take() != ("{", False):
            raise ValueError("registrar script: '{' expected")
        keys("", False)
    return rows


def idl_facts():
    """LIBID, version, help string of the type library and the IID of ITvxPcXsq, from the IDL."""
    with open(os.path.join(ROOT, "plugin", "ZelXsq.idl"), encoding="latin-1") as f:
        idl = f.read()
    lib = re.search(r"uuid\(([0-9A-Fa-f-]{36})\),\s*version\((\d+)\.(\d+)\),\s*helpstring\(\"([^\"]*)\"\)", idl)
    iid = re.search(r"uuid\(([0-9A-Fa-f-]{36})\),[^\]]*?\]\s*interface\s+ITvxPcXsq\b", idl, re.S)
    return {"libid": "{" + lib.group(1).upper() + "}", "major": int(lib.group(2)), "minor": int(lib.group(3)),
            "helpstring": lib.group(4), "iid": "{" + iid.group(1).upper() + "}"}


def com_rows(module_path, module_folder):
    """Every registry value DllRegisterServer writes: (key, name, value, force_remove)."""
    with open(os.path.join(ROOT, "plugin", "ZelXsq.rgs"), encoding="latin-1") as f:
        rows = script_rows(f.read(), module_path)
    idl = idl_facts()
    libid, iid = idl["libid"], idl["iid"]
    # The proxy/stub covers ITvxPcXsq only; its factory class is that IID.
    rows += [
        ("Interface\\" + iid, "", "ITvxPcXsq", True),
        # IUnknown's three methods; ITvxPcXsq adds none.
        ("Interface\\" + iid + "\\NumMethods", "", "3", True),
        ("Interface\\" + iid + "\\ProxyStubClsid32", "", iid, True),
        ("CLSID\\" + iid, "", "PSFactoryBuffer", True),
        ("CLSID\\" + iid + "\\InProcServer32", "", module_path, True),
        ("CLSID\\" + iid + "\\InProcServer32", "ThreadingModel", "Both", True),
    ]
    tlb = "TypeLib\\%s\\%x.%x" % (libid, idl["major"], idl["minor"])
    rows += [
        (tlb, "", idl["helpstring"], True),
        (tlb + "\\0\\win32", "", module_path, True),
        # LIBFLAG_FHASDISKIMAGE, as the type library's own flags say.
        (tlb + "\\FLAGS", "", "8", True),
        (tlb + "\\HELPDIR", "", module_folder, True),
    ]
    return rows


def removed_keys():
    """(keys deleted before writing, keys deleted with all below them on removal).

    As DllRegisterServer and DllUnregisterServer do: the script's ForceRemove
    keys go both times; the proxy/stub's and the type library's keys, which
    the system deletes as whole trees, go on removal."""
    force = []
    with open(os.path.join(ROOT, "plugin", "ZelXsq.rgs"), encoding="latin-1") as f:
        script_rows(f.read(), MODULE_PATH, force)
    idl = idl_facts()
    system = ["Interface\\" + idl["iid"], "CLSID\\" + idl["iid"],
              "TypeLib\\%s\\%x.%x" % (idl["libid"], idl["major"], idl["minor"])]
    return force, force + system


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


# ----------------------------------------------------------------- manifests

def _plugin_file_block(indent="  "):
    idl = idl_facts()
    iid, libid = idl["iid"], idl["libid"]
    return "\n".join([
        indent + '<file name="ZelXsq.dll">',
        indent + '  <comClass clsid="%s" threadingModel="Both" progid="ZelXsq.TvxPcXsq.1" tlbid="%s"'
        ' description="TvxPcXsq Class"/>' % (CLSID_PLUGIN, libid),
        indent + '  <typelib tlbid="%s" version="%d.%d" helpdir="" flags="HASDISKIMAGE"/>' % (
            libid, idl["major"], idl["minor"]),
        indent + '  <comInterfaceProxyStub iid="%s" name="ITvxPcXsq" numMethods="3" proxyStubClsid32="%s"'
        ' threadingModel="Both"/>' % (iid, iid),
        indent + "</file>",
    ])


def _host_file_block(indent="  "):
    lines = [indent + '<file name="TvxHost.dll">']
    for clsid, description in HOST_CLASSES:
        lines.append(indent + '  <comClass clsid="%s" threadingModel="Both" description="%s"/>' % (clsid, description))
    lines.append(indent + "</file>")
    return "\n".join(lines)


def manifest(version, name, with_host, depend_on_plugin=False):
    """An assembly manifest naming the plug-in's file (and the stand-ins' with
    with_host); with depend_on_plugin, an application manifest that uses the
    plug-in's own assembly manifest (ZelXsq.manifest) instead."""
    ident = '<assemblyIdentity type="win32" name=%s version="%s" processorArchitecture="x86"/>'
    body = ["  " + ident % (quoteattr(name), version)]
    if depend_on_plugin:
        body += ["  <dependency>", "    <dependentAssembly>", "      " + ident % ('"ZelXsq"', version),
                 "    </dependentAssembly>", "  </dependency>"]
    else:
        body.append(_plugin_file_block())
    if with_host:
        body.append(_host_file_block())
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
        '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">',
    ] + body + ["</assembly>", ""])


def four_part(version):
    return version + ".0" if version.count(".") == 2 else version


# ---------------------------------------------------------------------- wxs

def _guid(place):
    return "{" + str(uuid.uuid5(COMPONENT_NAMESPACE, place)).upper() + "}"


def _ident(kind, place):
    """A table key for a file, component or folder at `place`: readable, at
    most 72 characters, and unique through a digest of the whole place."""
    readable = re.sub(r"[^A-Za-z0-9_.]", "_", os.path.basename(place))[:48]
    return "%s_%s_%s" % (kind, readable, hashlib.sha1(place.encode("utf-8")).hexdigest()[:12])


class Wxs:
    def __init__(self):
        self.lines = []
        self.refs = {}

    def add(self, depth, text):
        self.lines.append("  " * depth + text)

    def component(self, depth, feature, cid, place, body):
        self.add(depth, '<Component Id="%s" Guid="%s">' % (cid, _guid(place)))
        for line in body:
            self.add(depth + 1, line)
        self.add(depth, "</Component>")
        self.refs.setdefault(feature, []).append(cid)


# wixl takes sources relative to its working folder: every file is staged
# there under its File id.
STAGED = {}


def _file(fid, source, key_path=True):
    STAGED[fid] = source
    staged = "files/%s/%s" % (fid, os.path.basename(source))
    return '<File Id="%s" Name=%s Source=%s%s/>' % (
        fid, quoteattr(os.path.basename(source)), quoteattr(staged), ' KeyPath="yes"' if key_path else "")


def registry_elements(rows):
    out = []
    for key, name, value, force in rows:
        if name is None:
            continue
        attrs = 'Root="HKCR" Key=%s Type="string" Value=%s' % (quoteattr(key), quoteattr(value))
        if name:
            attrs += " Name=" + quoteattr(name)
        out.append("<RegistryValue %s/>" % attrs)
    return out


def sdk_entries(kit):
    """(relative install path, source file) for the SDK feature: every file of the
    staged kit (headers with the generated ones, samples, the host guide and the
    pages it links to); empty when there is no kit."""
    found = []
    if not kit:
        return found
    for dirpath, dirnames, filenames in os.walk(kit):
        dirnames.sort()
        for fn in sorted(filenames):
            full = os.path.join(dirpath, fn)
            found.append((os.path.relpath(full, kit), full))
    return found


def _emit_tree(w, depth, entries, feature, place):
    """Directories and one component per file for entries of (relative path, source)."""
    here = [(p, s) for p, s in entries if "/" not in p]
    subs = {}
    for p, s in entries:
        if "/" in p:
            head, rest = p.split("/", 1)
            subs.setdefault(head, []).append((rest, s))
    for p, s in here:
        w.component(depth, feature, _ident("C", place + "/" + p), place + "/" + p,
                    [_file(_ident("F", place + "/" + p), s)])
    for name in sorted(subs):
        sub_id = _ident("D", place + "/" + name)
        w.add(depth, '<Directory Id="%s" Name=%s>' % (sub_id, quoteattr(name)))
        _emit_tree(w, depth + 1, subs[name], feature, place + "/" + name)
        w.add(depth, "</Directory>")


def wxs(version, bin_dir, plugin, kit, plugin_manifest, tools_manifest):
    w = Wxs()
    rows = com_rows(MODULE_PATH, MODULE_FOLDER)
    w.add(0, '<?xml version="1.0" encoding="utf-8"?>')
    w.add(0, '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
    w.add(1, '<Product Id="*" Name="ZelXsq" Language="1033" Version="%s" Manufacturer="%s" UpgradeCode="%s">'
          % (version, VENDOR, UPGRADE_CODE))
    w.add(2, '<Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" '
          'Description="ZelXsq content plug-in for Tarvix" Comments="Version %s"/>' % version)
    w.add(2, '<Media Id="1" Cabinet="ZelXsq.cab" EmbedCab="yes"/>')
    w.add(2, '<MajorUpgrade DowngradeErrorMessage="A newer version of ZelXsq is '
          'already installed. Remove it first (msiexec /x) to install this older version."/>')
    w.add(2, '<Condition Message="Installing ZelXsq for all users of this machine needs administrator rights. '
          'Run the installation as an administrator, or register the plug-in for your own account with '
          'regsvr32 /n /i:user ZelXsq.dll.">Privileged</Condition>')
    # The folder chosen at the first install (INSTALLDIR=...) is kept in the
    # registry and found again for repair, upgrade and removal.
    w.add(2, '<Property Id="INSTALLDIR">')
    w.add(3, '<RegistrySearch Id="InstallFolderSearch" Root="HKLM" Key="Software\\%s\\ZelXsq" '
          'Name="InstallFolder" Type="raw"/>' % VENDOR)
    w.add(2, '</Property>')
    w.add(2, '<Directory Id="TARGETDIR" Name="SourceDir">')
    w.add(3, '<Directory Id="ProgramFilesFolder">')
    w.add(4, '<Directory Id="VendorFolder" Name="%s">' % VENDOR)
    # Windows Installer removes an empty folder only through a component of
    # that folder; this one keeps the install folder for administrators.
    w.component(5, "Plugin", "VendorFolderMark", "vendor", [
        '<RegistryValue Root="HKLM" Key="Software\\%s\\ZelXsq" Name="InstallFolder" Type="string" '
        'Value="[INSTALLDIR]" KeyPath="yes"/>' % VENDOR,
        '<RegistryValue Root="HKLM" Key="Software\\%s\\ZelXsq" Name="Version" Type="string" Value="%s"/>'
        % (VENDOR, version),
        '<RemoveFolder Id="RemoveVendorFolder" On="uninstall"/>',
    ])
    w.add(5, '<Directory Id="INSTALLDIR" Name="ZelXsq">')
    w.component(6, "Plugin", "PluginDll", "plugin", [_file("ZelXsq.dll", plugin)] + registry_elements(rows))
    # For hosts that load the plug-in without registration.
    w.component(6, "Plugin", "PluginManifest", "plugin-manifest", [_file("ZelXsq.manifest", plugin_manifest)])
    w.add(6, '<Directory Id="ToolsFolder" Name="Tools">')
    tools = [_file("xsqtool.exe", os.path.join(bin_dir, "xsqtool.exe")),
             _file("xsqtool.exe.manifest", tools_manifest, False),
             _file("Tools_ZelXsq.dll", plugin, False),
             _file("Tools_TvxHost.dll", os.path.join(bin_dir, "TvxHost.dll"), False),
             _file("Tools_vtvxlog.dll", os.path.join(bin_dir, "vtvxlog.dll"), False)]
    w.component(7, "Tools", "ToolsFiles", "tools", tools)
    w.add(6, "</Directory>")
    sdk = sdk_entries(kit)
    if sdk:
        w.add(6, '<Directory Id="SdkFolder" Name="SDK">')
        _emit_tree(w, 7, sdk, "SDK", "sdk")
        w.add(6, "</Directory>")
    w.add(5, "</Directory>")
    w.add(4, "</Directory>")
    w.add(3, "</Directory>")
    w.add(2, "</Directory>")
    features = [
        ("Plugin", "ZelXsq plug-in", "The plug-in, registered for every user of the machine.", 1, 'Absent="disallow"'),
        ("Tools", "xsqtool", "The command-line host with private copies of the host stand-ins, "
         "running without registration.", 1000, ""),
        ("SDK", "Host SDK", "Headers, samples and the host guide.", 1000, ""),
    ]
    for fid, title, description, level, extra in features:
        if fid not in w.refs:
            continue
        w.add(2, '<Feature Id="%s" Title="%s" Description="%s" Level="%d" %s>' % (fid, title, description, level, extra))
        for cid in w.refs[fid]:
            w.add(3, '<ComponentRef Id="%s"/>' % cid)
        w.add(2, "</Feature>")
    w.add(1, "</Product>")
    w.add(0, "</Wix>")
    return "\n".join(w.lines) + "\n"


def add_key_removals(msi):
    """Rows wixl cannot write: RemoveRegistry rows (deleted when the plug-in
    is installed, before its values are written) and Registry rows named "-"
    (the key and everything below it deleted when it is removed)."""
    before, on_removal = removed_keys()
    queries = ["CREATE TABLE `RemoveRegistry` (`RemoveRegistry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, "
               "`Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL "
               "PRIMARY KEY `RemoveRegistry`)"]
    for n, key in enumerate(before):
        queries.append("INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Name`, `Component_`) "
                       "VALUES ('ForceRemove%d', 0, '%s', '-', 'PluginDll')" % (n, key))
    for n, key in enumerate(on_removal):
        queries.append("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                       "VALUES ('RemoveTree%d', 0, '%s', '-', 'PluginDll')" % (n, key))
    command = ["msibuild", msi]
    for q in queries:
        command += ["-q", q]
    subprocess.run(command, check=True)


def build_msi(args):
    version = args.version
    plugin = os.path.abspath(args.plugin or os.path.join(args.bin, "ZelXsq.dll"))
    bin_dir = os.path.abspath(args.bin)
    for needed in (plugin, os.path.join(bin_dir, "xsqtool.exe"), os.path.join(bin_dir, "TvxHost.dll"),
                   os.path.join(bin_dir, "vtvxlog.dll")):
        if not os.path.isfile(needed):
            sys.exit("zelpackage: %s is missing; build the tree first" % needed)
    work = tempfile.mkdtemp(prefix="zelpackage.")
    try:
        plugin_manifest = os.path.join(work, "ZelXsq.manifest")
        with open(plugin_manifest, "w", encoding="utf-8") as f:
            f.write(manifest(four_part(version), "ZelXsq", False))
        tools_manifest = os.path.join(work, "xsqtool.exe.manifest")
        with open(tools_manifest, "w", encoding="utf-8") as f:
            f.write(manifest(four_part(version), "ZelXsq.xsqtool", True))
        source_wxs = os.path.join(work, "ZelXsq.wxs")
        with open(source_wxs, "w", encoding="utf-8") as f:
            f.write(wxs(version, bin_dir, plugin, args.sdk and os.path.abspath(args.sdk), plugin_manifest, tools_manifest))
        if args.keep_wxs:
            shutil.copy(source_wxs, args.keep_wxs)
        for fid, path in STAGED.items():
            os.makedirs(os.path.join(work, "files", fid))
            shutil.copy(path, os.path.join(work, "files", fid))
        built = os.path.join(work, "ZelXsq.msi")
        subprocess.run(["wixl", "-a", "x86", "-o", built, source_wxs], check=True, cwd=work)
        sources = {"ZelXsq.dll": plugin, "Tools_ZelXsq.dll": plugin}
        for name in ("xsqtool.exe", "TvxHost.dll", "vtvxlog.dll"):
            sources["Tools_" + name if name != "xsqtool.exe" else name] = os.path.join(bin_dir, name)
        for fid, path in sorted(sources.items()):
            ver = pe_version(path)
            if not ver:
                sys.exit("zelpackage: %s has no version block" % path)
            subprocess.run(["msibuild", built, "-q",
                            "UPDATE `File` SET `Version` = '%s' WHERE `File` = '%s'" % (ver, fid)], check=True)
        add_key_removals(built)
        # A rebuilt package of the same version replaces the installed one
        # instead of being installed beside it (VersionMaxInclusive).
        # Attributes is part of the row's key, so the row is written anew.
        subprocess.run(["msibuild", built,
                        "-q", "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
                        "-q", "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
                        "VALUES ('%s', '%s', 513, 'WIX_UPGRADE_DETECTED')" % (UPGRADE_CODE, version)], check=True)
        # Written beside, then moved: a failed build leaves no package.
        os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
        shutil.move(built, args.output)
    finally:
        shutil.rmtree(work, ignore_errors=True)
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
    f = sub.add_parser("manifest")
    f.add_argument("--version", required=True)
    f.add_argument("--name", default="ZelXsq")
    f.add_argument("--with-host", action="store_true")
    f.add_argument("--depend-on-plugin", action="store_true")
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
            out.write(manifest(four_part(args.version), args.name, args.with_host, args.depend_on_plugin))
    else:
        for key, name, value, force in com_rows(args.module, args.folder):
            if name is not None:
                print("%s\t%s\t%s" % (key, name, value))


if __name__ == "__main__":
    main()

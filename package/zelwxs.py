"""The WiX source of the package: the product, its folders, one component per
file, the registry values of the registration, and the three features."""
import hashlib
import os
import re
import uuid
from xml.sax.saxutils import quoteattr

from zelregistry import com_rows, module_path, own_view_row

# Fixed for every release: the major upgrade finds older packages by it.
UPGRADE_CODE = "{879A40EB-D139-4D4C-9F04-1E86490EAEAE}"
# Component GUIDs are derived from this and the component's place, so they
# stay the same from one build to the next.
COMPONENT_NAMESPACE = uuid.UUID("19597D6D-6CFA-412A-8F08-3B8D84DD9CF3")

VENDOR = "Vantrel Corporation"
PRODUCT = "ZelXsq"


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

    def component(self, depth, feature, cid, place, body, attributes=""):
        self.add(depth, '<Component Id="%s" Guid="%s"%s>' % (cid, _guid(place), attributes))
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


class Part:
    """The files of one architecture in a package: the plug-in, its manifest
    and the tools, in the Program Files folder of that architecture and
    registered in its registry view. `x64_package` marks the part of the
    64-bit package: the 64-bit part carries the shared keys (ProgIDs and
    the type library's version key, FLAGS and HELPDIR), the 32-bit part of
    it only its own view's keys and its own type library platform."""

    def __init__(self, arch, bin_dir, plugin, plugin_manifest, tools_manifest, x64_package=False):
        self.arch, self.bin_dir, self.plugin = arch, bin_dir, plugin
        self.plugin_manifest, self.tools_manifest = plugin_manifest, tools_manifest
        self.x64_package = x64_package
        # Table ids: the 32-bit files of the x64 package carry "x86_"; the
        # component places are those of the x86 package for the 32-bit part,
        # so its component GUIDs are the same in both packages.
        self.ids = "x86_" if arch == "x86" and x64_package else ""
        self.place = "" if arch == "x86" else "x64/"
        self.folder = "INSTALLDIR32" if arch == "x86" and x64_package else "INSTALLDIR"
        self.win64 = ' Win64="yes"' if arch == "x64" else ""

    def rows(self):
        syskind = "win64" if self.arch == "x64" else "win32"
        rows = com_rows(module_path(self.ids), "[%s]" % self.folder, syskind)
        if self.arch == "x86" and self.x64_package:
            rows = [r for r in rows if own_view_row(r[0])]
        return rows


def _vendor_tree(w, depth, part, version, kit):
    """The vendor folder of one architecture's Program Files, with the
    install folder, the plug-in, its manifest, the tools and the kit."""
    i, place = part.ids, part.place
    w.add(depth, '<Directory Id="%sVendorFolder" Name="%s">' % (i, VENDOR))
    # Windows Installer removes an empty folder only through a component of
    # that folder; this one keeps the install folder for administrators, in
    # the registry view of the part's architecture.
    w.component(depth + 1, "Plugin", i + "VendorFolderMark", place + "vendor", [
        '<RegistryValue Root="HKLM" Key="Software\\%s\\ZelXsq" Name="InstallFolder" Type="string" '
        'Value="[%s]" KeyPath="yes"/>' % (VENDOR, part.folder),
        '<RegistryValue Root="HKLM" Key="Software\\%s\\ZelXsq" Name="Version" Type="string" Value="%s"/>'
        % (VENDOR, version),
        '<RemoveFolder Id="%sRemoveVendorFolder" On="uninstall"/>' % i,
    ], part.win64)
    w.add(depth + 1, '<Directory Id="%s" Name="ZelXsq">' % part.folder)
    d = depth + 2
    w.component(d, "Plugin", i + "PluginDll", place + "plugin", [_file(i + "ZelXsq.dll", part.plugin)]
                + registry_elements(part.rows()), part.win64)
    # For hosts that load the plug-in without registration.
    w.component(d, "Plugin", i + "PluginManifest", place + "plugin-manifest",
                [_file(i + "ZelXsq.manifest", part.plugin_manifest)], part.win64)
    w.add(d, '<Directory Id="%sToolsFolder" Name="Tools">' % i)
    tools = [_file(i + "xsqtool.exe", os.path.join(part.bin_dir, "xsqtool.exe")),
             _file(i + "xsqtool.exe.manifest", part.tools_manifest, False),
             _file(i + "Tools_ZelXsq.dll", part.plugin, False),
             _file(i + "Tools_TvxHost.dll", os.path.join(part.bin_dir, "TvxHost.dll"), False),
             _file(i + "Tools_vtvxlog.dll", os.path.join(part.bin_dir, "vtvxlog.dll"), False)]
    w.component(d + 1, "Tools", i + "ToolsFiles", place + "tools", tools, part.win64)
    w.add(d, "</Directory>")
    sdk = sdk_entries(kit)
    if sdk:
        w.add(d, '<Directory Id="SdkFolder" Name="SDK">')
        _emit_tree(w, d + 1, sdk, "SDK", "sdk")
        w.add(d, "</Directory>")
    w.add(depth + 1, "</Directory>")
    w.add(depth, "</Directory>")


def wxs(version, parts, kit):
    """The package's source for its parts: one x86 part (the x86 package), or
    an x64 part and an x86 part (the x64 package, for 64-bit Windows)."""
    w = Wxs()
    x64 = parts[0].arch == "x64"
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
    if x64:
        w.add(2, '<Condition Message="This package is for 64-bit Windows. On 32-bit Windows install '
              'ZelXsq-%s.msi.">VersionNT64</Condition>' % version)
    # The folder chosen at the first install (INSTALLDIR=..., and for the
    # 32-bit part of the x64 package INSTALLDIR32=...) is kept in the
    # registry view of its part and found again for repair, upgrade and
    # removal.
    for part in parts:
        w.add(2, '<Property Id="%s">' % part.folder)
        w.add(3, '<RegistrySearch Id="%sInstallFolderSearch" Root="HKLM" Key="Software\\%s\\ZelXsq" '
              'Name="InstallFolder" Type="raw"%s/>' % (part.ids, VENDOR, part.win64))
        w.add(2, '</Property>')
    w.add(2, '<Directory Id="TARGETDIR" Name="SourceDir">')
    for n, part in enumerate(parts):
        w.add(3, '<Directory Id="%s">' % ("ProgramFiles64Folder" if part.arch == "x64" else "ProgramFilesFolder"))
        # The kit is the same for both architectures: it goes once, with the
        # first part.
        _vendor_tree(w, 4, part, version, kit if n == 0 else None)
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

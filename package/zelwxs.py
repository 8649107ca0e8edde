"""The WiX source of the package: the product, its folders, one component per
file, the registry values of the registration, and the four features."""
import hashlib
import os
import re
import uuid
from xml.sax.saxutils import escape, quoteattr

from zelregistry import com_rows, module_path, own_view_row, shell_own_view_row, shell_rows

# Fixed for every release: the major upgrade finds older packages by it.
UPGRADE_CODE = "{879A40EB-D139-4D4C-9F04-1E86490EAEAE}"
# Component GUIDs are derived from this and the component's place, so they
# stay the same from one build to the next.
COMPONENT_NAMESPACE = uuid.UUID("19597D6D-6CFA-412A-8F08-3B8D84DD9CF3")

VENDOR = "Vantrel Corporation"
PRODUCT = "ZelXsq"
# The package's own values, for administrators and inventory scripts.
PRODUCT_KEY = "Software\\%s\\ZelXsq" % VENDOR

# Folders above the install folder that the first installation may create
# (INSTALLDIR=C:\Apps\ZelXsq\ without C:\Apps): so many levels are found
# again and removed when empty.
CREATED_PARENT_LEVELS = 3
# msidbFeatureAttributesUIDisallowAbsent: no "absent" state for the feature.
FEATURE_DISALLOW_ABSENT = 16
# A custom action that sets a directory to a formatted text (type 35); the
# installation goes on if an installer refuses the path (64, continue), and
# the mark then stays in the root folder, which removal cannot take. Set
# after CostFinalize, when directories may be set.
SET_DIRECTORY = 35 | 64
COST_FINALIZE = 1000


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


def registry_elements(rows, root="HKCR"):
    out = []
    for key, name, value, force in rows:
        if name is None:
            continue
        attrs = 'Root="%s" Key=%s Type="string" Value=%s' % (root, quoteattr(key), quoteattr(value))
        if name:
            attrs += " Name=" + quoteattr(name)
        out.append("<RegistryValue %s/>" % attrs)
    return out


def rooted_registry_elements(rows):
    out = []
    for root, key, name, value, force in rows:
        out += registry_elements([(key, name, value, force)], root)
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
        self.shell = os.path.join(bin_dir, "ZelXsqShell.dll")
        self.plugin_manifest, self.tools_manifest = plugin_manifest, tools_manifest
        # The 32-bit part of the x64 package: its own view's keys alone.
        self.own_view_only = arch == "x86" and x64_package
        # Table ids: the 32-bit files of the x64 package carry "x86_" (its
        # properties "X86_"); the component places are those of the x86
        # package for the 32-bit part, so its component GUIDs are the same in
        # both packages.
        self.ids = "x86_" if self.own_view_only else ""
        self.props = self.ids.upper()
        self.place = "" if arch == "x86" else "x64/"
        self.folder = "INSTALLDIR32" if self.own_view_only else "INSTALLDIR"
        self.win64 = ' Win64="yes"' if arch == "x64" else ""

    def rows(self):
        syskind = "win64" if self.arch == "x64" else "win32"
        rows = com_rows(module_path(self.ids), "[%s]" % self.folder, syskind)
        if self.own_view_only:
            rows = [r for r in rows if own_view_row(r[0])]
        return rows

    def shell_rows(self):
        """The property handler's values; the 32-bit part of the x64 package
        writes its own view's alone, the file type's shared lists being the
        64-bit part's."""
        rows = shell_rows("[#%sZelXsqShell.dll]" % self.ids)
        if self.own_view_only:
            rows = [r for r in rows if shell_own_view_row(r[0], r[1])]
        return rows

    def product_value(self, name, value, key_path=False):
        """A value of the product key, in the part's registry view."""
        return '<RegistryValue Root="HKLM" Key="%s" Name="%s" Type="string" Value="%s"%s/>' % (
            PRODUCT_KEY, name, value, ' KeyPath="yes"' if key_path else "")


def _vendor_tree(w, depth, part, version, kit):
    """The vendor folder of one architecture's Program Files, with the
    install folder, the plug-in, its manifest, the tools and the kit."""
    i, place = part.ids, part.place
    w.add(depth, '<Directory Id="%sVendorFolder" Name="%s">' % (i, VENDOR))
    # Windows Installer removes an empty folder only through a component of
    # that folder; this one keeps the install folder for administrators, in
    # the registry view of the part's architecture.
    w.component(depth + 1, "Plugin", i + "VendorFolderMark", place + "vendor", [
        part.product_value("InstallFolder", "[%s]" % part.folder, key_path=True),
        part.product_value("Version", version),
        # What msiexec /x takes.
        part.product_value("ProductCode", "[ProductCode]"),
        '<RemoveFolder Id="%sRemoveVendorFolder" On="uninstall"/>' % i,
    ], part.win64)
    w.add(depth + 1, '<Directory Id="%s" Name="ZelXsq">' % part.folder)
    d = depth + 2
    w.component(d, "Plugin", i + "PluginDll", place + "plugin", [_file(i + "ZelXsq.dll", part.plugin)]
                + registry_elements(part.rows()), part.win64)
    # The file browser's and the search indexer's way in: optional.
    w.component(d, "Shell", i + "ShellDll", place + "shell", [_file(i + "ZelXsqShell.dll", part.shell),
                # Which features are installed, for inventory scripts.
                part.product_value("Shell", "[#%sZelXsqShell.dll]" % i)]
                + rooted_registry_elements(part.shell_rows()), part.win64)
    # For hosts that load the plug-in without registration.
    w.component(d, "Plugin", i + "PluginManifest", place + "plugin-manifest",
                [_file(i + "ZelXsq.manifest", part.plugin_manifest)], part.win64)
    w.add(d, '<Directory Id="%sToolsFolder" Name="Tools">' % i)
    tools = [_file(i + "xsqtool.exe", os.path.join(part.bin_dir, "xsqtool.exe")),
             _file(i + "xsqtool.exe.manifest", part.tools_manifest, False),
             _file(i + "Tools_ZelXsq.dll", part.plugin, False),
             _file(i + "Tools_TvxHost.dll", os.path.join(part.bin_dir, "TvxHost.dll"), False),
             _file(i + "Tools_vtvxlog.dll", os.path.join(part.bin_dir, "vtvxlog.dll"), False),
             # Which features are installed, for inventory scripts.
             part.product_value("Tools", "[%sToolsFolder]" % i)]
    w.component(d + 1, "Tools", i + "ToolsFiles", place + "tools", tools, part.win64)
    w.add(d, "</Directory>")
    sdk = sdk_entries(kit)
    if sdk:
        w.add(d, '<Directory Id="SdkFolder" Name="SDK">')
        _emit_tree(w, d + 1, sdk, "SDK", "sdk")
        w.component(d + 1, "SDK", "SdkMark", place + "sdk-mark",
                    [part.product_value("SDK", "[SdkFolder]", key_path=True)], part.win64)
        w.add(d, "</Directory>")
    w.add(depth + 1, "</Directory>")
    w.add(depth, "</Directory>")


def _parent_folder(part, level):
    return "%sInstallParent%d" % (part.ids, level)


def _created_parent_folders(w, part):
    """The folders above the part's install folder, each set to its place
    once the install folder is known (created_parent_queries); its mark,
    installed only where the installation creates the folder, removes it
    with the product once it is empty. They stand apart from the install
    folder's tree, so no other removal takes a folder that was there before,
    and come last, so the folders below them are empty by then."""
    for level in range(1, CREATED_PARENT_LEVELS + 1):
        w.add(3, '<Directory Id="%s" Name=".">' % _parent_folder(part, level))
        w.component(4, "Plugin", "%sCreatedParent%d" % (part.ids, level), "%screated-parent-%d" % (part.place, level), [
            part.product_value("CreatedParent%d" % level, "1", key_path=True),
            '<RemoveFolder Id="%sRemoveCreatedParent%d" On="uninstall"/>' % (part.ids, level),
        ], part.win64)
        w.add(3, "</Directory>")


def created_parent_queries(parts):
    """Rows wixl cannot write for the folders above each install folder: the
    search that tells whether each exists before the installation (a
    directory search of "[INSTALLDIR]\\.." and so on), the condition of its
    mark (installed when the folder is missing; kept by the mark's own
    registry value for repairs, upgrades and removal), and the assignment
    that puts its directory in place once the install folder is resolved.
    An assignment is a custom action of type 35, which runs no code."""
    queries = ["CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), "
               "`Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)"]
    sequence = COST_FINALIZE
    for part in parts:
        i, p = part.ids, part.props
        for level in range(1, CREATED_PARENT_LEVELS + 1):
            path = "[%s]" % part.folder + "\\.." * level
            folder = _parent_folder(part, level)
            sequence += 1
            queries += [
                "INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('%sParentExists%d', '%s', 0)"
                % (i, level, path),
                "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('%sPARENT%dEXISTS', '%sParentExists%d')"
                % (p, level, i, level),
                "UPDATE `Component` SET `Condition` = 'NOT %sPARENT%dEXISTS OR %sCREATEDPARENT%d' WHERE `Component` = "
                "'%sCreatedParent%d'" % (p, level, p, level, i, level),
                "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Set%s', %d, '%s', '%s')"
                % (folder, SET_DIRECTORY, folder, path),
            ]
            for table in ("InstallExecuteSequence", "InstallUISequence"):
                queries.append("INSERT INTO `%s` (`Action`, `Sequence`) VALUES ('Set%s', %d)"
                               % (table, folder, sequence))
    return queries


# Refusals of a request that would leave the plug-in out: the feature cannot
# be absent, but ADDLOCAL and REMOVE name features outright.
PLUGIN_REQUIRED = [
    ("The ZelXsq plug-in cannot be left out: ADDLOCAL must name Plugin as well (for example "
     "ADDLOCAL=Plugin,Tools), or be ALL.",
     'Installed OR NOT ADDLOCAL OR ADDLOCAL = "ALL" OR ADDLOCAL >< "Plugin"'),
    ("The ZelXsq plug-in cannot be removed on its own: REMOVE may name Tools, SDK and Shell; remove the whole "
     "product with msiexec /x.",
     'NOT REMOVE OR REMOVE = "ALL" OR NOT (REMOVE >< "Plugin")'),
]


def _product_search(w, prop, search_id, name, win64):
    """prop: a value of the product key in the 64-bit view (win64) or the 32-bit one."""
    w.add(2, '<Property Id="%s">' % prop)
    w.add(3, '<RegistrySearch Id="%s" Root="HKLM" Key="%s" Name="%s" Type="raw"%s/>'
          % (search_id, PRODUCT_KEY, name, win64))
    w.add(2, '</Property>')


def _x64_product_refusal(w, version):
    """The x86 package on a machine with the x64 product: only the x64
    package writes the 64-bit view's product key, and installing the x86
    package would replace that product (the upgrade code is the same) and
    take the 64-bit plug-in away. On 32-bit Windows there is one view, the
    x86 package's own."""
    _product_search(w, "X64PRODUCTCODE", "X64ProductCodeSearch", "ProductCode", ' Win64="yes"')
    message = ("ZelXsq for 64-bit Windows is installed on this machine, with the plug-in for 64-bit and for 32-bit "
               "hosts. This package for 32-bit Windows would replace it and take the 64-bit plug-in away: install "
               "ZelXsq-%s-x64.msi instead." % version)
    w.add(2, '<Condition Message=%s>%s</Condition>'
          % (quoteattr(message), "Installed OR NOT VersionNT64 OR NOT X64PRODUCTCODE"))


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
    for message, condition in PLUGIN_REQUIRED:
        w.add(2, '<Condition Message=%s>%s</Condition>' % (quoteattr(message), escape(condition)))
    if x64:
        w.add(2, '<Condition Message="This package is for 64-bit Windows. On 32-bit Windows install '
              'ZelXsq-%s.msi.">VersionNT64</Condition>' % version)
    else:
        _x64_product_refusal(w, version)
    # The folder chosen at the first install (INSTALLDIR=..., and for the
    # 32-bit part of the x64 package INSTALLDIR32=...) is kept in the
    # registry view of its part and found again for repair, upgrade and
    # removal, and so are the marks of the folders above it that the
    # installation created.
    for part in parts:
        _product_search(w, part.folder, part.ids + "InstallFolderSearch", "InstallFolder", part.win64)
        for level in range(1, CREATED_PARENT_LEVELS + 1):
            _product_search(w, "%sCREATEDPARENT%d" % (part.props, level), "%sCreatedParent%dSearch" % (part.ids, level),
                            "CreatedParent%d" % level, part.win64)
    w.add(2, '<Directory Id="TARGETDIR" Name="SourceDir">')
    for n, part in enumerate(parts):
        w.add(3, '<Directory Id="%s">' % ("ProgramFiles64Folder" if part.arch == "x64" else "ProgramFilesFolder"))
        # The kit is the same for both architectures: it goes once, with the
        # first part.
        _vendor_tree(w, 4, part, version, kit if n == 0 else None)
        w.add(3, "</Directory>")
    for part in parts:
        _created_parent_folders(w, part)
    w.add(2, "</Directory>")
    features = [
        ("Plugin", "ZelXsq plug-in", "The plug-in, registered for every user of the machine.", 1, 'Absent="disallow"'),
        ("Shell", "File browser and search", "The property handler that shows title, artist, album and the audio "
         "values of .xsq files in the file browser and its search, and writes the three texts back.", 1, ""),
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

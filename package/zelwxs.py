"""The WiX source of the package: the product, its folders, one component per
file, the registry values of the registration, and the three features."""
import hashlib
import os
import re
import uuid
from xml.sax.saxutils import escape, quoteattr

from zelregistry import MODULE_FOLDER, MODULE_PATH, com_rows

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


def _parent_folder(level):
    return "InstallParent%d" % level


def created_parent_queries():
    """Rows wixl cannot write for the folders above the install folder: the
    search that tells whether each exists before the installation (a
    directory search of "[INSTALLDIR]\\.." and so on), the condition of its
    mark (installed when the folder is missing; kept by the mark's own
    registry value for repairs, upgrades and removal), and the assignment
    that puts its directory in place once the install folder is resolved.
    An assignment is a custom action of type 35, which runs no code."""
    queries = ["CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), "
               "`Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)"]
    for level in range(1, CREATED_PARENT_LEVELS + 1):
        path = "[INSTALLDIR]" + "\\.." * level
        queries += [
            "INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('ParentExists%d', '%s', 0)" % (level, path),
            "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('PARENT%dEXISTS', 'ParentExists%d')"
            % (level, level),
            "UPDATE `Component` SET `Condition` = 'NOT PARENT%dEXISTS OR CREATEDPARENT%d' WHERE `Component` = "
            "'CreatedParent%d'" % (level, level, level),
            "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Set%s', %d, '%s', '%s')"
            % (_parent_folder(level), SET_DIRECTORY, _parent_folder(level), path),
        ]
        for table in ("InstallExecuteSequence", "InstallUISequence"):
            queries.append("INSERT INTO `%s` (`Action`, `Sequence`) VALUES ('Set%s', %d)"
                           % (table, _parent_folder(level), COST_FINALIZE + level))
    return queries


# Refusals of a request that would leave the plug-in out: the feature cannot
# be absent, but ADDLOCAL and REMOVE name features outright.
PLUGIN_REQUIRED = [
    ("The ZelXsq plug-in cannot be left out: ADDLOCAL must name Plugin as well (for example "
     "ADDLOCAL=Plugin,Tools), or be ALL.",
     'Installed OR NOT ADDLOCAL OR ADDLOCAL = "ALL" OR ADDLOCAL >< "Plugin"'),
    ("The ZelXsq plug-in cannot be removed on its own: REMOVE may name Tools and SDK; remove the whole product "
     "with msiexec /x.",
     'NOT REMOVE OR REMOVE = "ALL" OR NOT (REMOVE >< "Plugin")'),
]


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
    for message, condition in PLUGIN_REQUIRED:
        w.add(2, '<Condition Message=%s>%s</Condition>' % (quoteattr(message), escape(condition)))
    # The folder chosen at the first install (INSTALLDIR=...) is kept in the
    # registry and found again for repair, upgrade and removal.
    w.add(2, '<Property Id="INSTALLDIR">')
    w.add(3, '<RegistrySearch Id="InstallFolderSearch" Root="HKLM" Key="%s" '
          'Name="InstallFolder" Type="raw"/>' % PRODUCT_KEY)
    w.add(2, '</Property>')
    for level in range(1, CREATED_PARENT_LEVELS + 1):
        w.add(2, '<Property Id="CREATEDPARENT%d">' % level)
        w.add(3, '<RegistrySearch Id="CreatedParent%dSearch" Root="HKLM" Key="%s" Name="CreatedParent%d" '
              'Type="raw"/>' % (level, PRODUCT_KEY, level))
        w.add(2, '</Property>')
    w.add(2, '<Directory Id="TARGETDIR" Name="SourceDir">')
    w.add(3, '<Directory Id="ProgramFilesFolder">')
    w.add(4, '<Directory Id="VendorFolder" Name="%s">' % VENDOR)
    # Windows Installer removes an empty folder only through a component of
    # that folder; this one keeps the install folder for administrators.
    w.component(5, "Plugin", "VendorFolderMark", "vendor", [
        '<RegistryValue Root="HKLM" Key="%s" Name="InstallFolder" Type="string" '
        'Value="[INSTALLDIR]" KeyPath="yes"/>' % PRODUCT_KEY,
        '<RegistryValue Root="HKLM" Key="%s" Name="Version" Type="string" Value="%s"/>' % (PRODUCT_KEY, version),
        # What msiexec /x takes.
        '<RegistryValue Root="HKLM" Key="%s" Name="ProductCode" Type="string" Value="[ProductCode]"/>'
        % PRODUCT_KEY,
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
             _file("Tools_vtvxlog.dll", os.path.join(bin_dir, "vtvxlog.dll"), False),
             # Which features are installed, for inventory scripts.
             '<RegistryValue Root="HKLM" Key="%s" Name="Tools" Type="string" Value="[ToolsFolder]"/>' % PRODUCT_KEY]
    w.component(7, "Tools", "ToolsFiles", "tools", tools)
    w.add(6, "</Directory>")
    sdk = sdk_entries(kit)
    if sdk:
        w.add(6, '<Directory Id="SdkFolder" Name="SDK">')
        _emit_tree(w, 7, sdk, "SDK", "sdk")
        w.component(7, "SDK", "SdkMark", "sdk-mark", [
            '<RegistryValue Root="HKLM" Key="%s" Name="SDK" Type="string" Value="[SdkFolder]" KeyPath="yes"/>'
            % PRODUCT_KEY])
        w.add(6, "</Directory>")
    w.add(5, "</Directory>")
    w.add(4, "</Directory>")
    w.add(3, "</Directory>")
    # The folders above the install folder, each set to its place once the
    # install folder is known (created_parent_queries); its mark, installed
    # only where the installation creates the folder, removes it with the
    # product once it is empty. They stand apart from the install folder's
    # tree, so no other removal takes a folder that was there before, and
    # come last, so the folders below them are empty by then.
    for level in range(1, CREATED_PARENT_LEVELS + 1):
        w.add(3, '<Directory Id="%s" Name=".">' % _parent_folder(level))
        w.component(4, "Plugin", "CreatedParent%d" % level, "created-parent-%d" % level, [
            '<RegistryValue Root="HKLM" Key="%s" Name="CreatedParent%d" Type="string" Value="1" KeyPath="yes"/>'
            % (PRODUCT_KEY, level),
            '<RemoveFolder Id="RemoveCreatedParent%d" On="uninstall"/>' % level,
        ])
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

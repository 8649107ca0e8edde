"""The registry rows of the plug-in's registration: the rows its registrar
script (plugin/ZelXsq.rgs) writes, and the proxy/stub and type-library keys
that the system writes for DllRegisterServer, with the facts taken from the
IDL; and those of the property handler's script (shell/ZelXsqShell.rgs),
with the lists of the file type that its DLL makes from the shell columns of
the kit's property table (sdk/include/ZelXsqProperties.h)."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The keys that 64-bit Windows keeps apart for 32-bit programs (under
# Wow6432Node); ProgIDs and TypeLib are shared by both views.
REDIRECTED_ROOTS = ("CLSID\\", "Interface\\")


def module_path(file_ids=""):
    """The package's formatted path of the plug-in file whose File id is
    file_ids + "ZelXsq.dll"."""
    return "[#%sZelXsq.dll]" % file_ids


def own_view_row(key):
    """Whether a registration key belongs to one registry view alone: the
    redirected keys, and the type library's platform key of that view."""
    return key.startswith(REDIRECTED_ROOTS) or re.search(r"\\0\\win(32|64)$", key) is not None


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


def _expand(script, replacements):
    """The script with each %NAME% replaced, as the registrar does."""
    def replace(m):
        if not m.group(1):
            return "%"
        if m.group(1) not in replacements:
            raise ValueError("registrar script names %%%s%%, which is not given" % m.group(1))
        return replacements[m.group(1)]
    return re.sub(r"%([A-Za-z_]*)%", replace, script)


def script_rows(script, module_path, force_keys=None):
    """(key, name, value, force_remove) for every value the script writes under HKCR.

    A key without a value is listed with name None and value None; the
    ForceRemove flag is carried by every row at or below such a key. The
    keys marked ForceRemove themselves are added to `force_keys`."""
    rows = []
    for root, key, name, value, force in rooted_rows(script, {"MODULE": module_path.replace("'", "''")}, force_keys):
        if root != "HKCR":
            raise ValueError("the package writes HKCR keys only, script has " + root)
        rows.append((key, name, value, force))
    return rows


ROOTS = {"HKCR": "HKCR", "HKEY_CLASSES_ROOT": "HKCR", "HKLM": "HKLM", "HKEY_LOCAL_MACHINE": "HKLM",
         "HKCU": "HKCU", "HKEY_CURRENT_USER": "HKCU"}


def rooted_rows(script, replacements, force_keys=None):
    """(root, key, name, value, force_remove) for every value the script
    writes, after its %NAME% replacements; as script_rows, under each root
    (HKCR, HKLM or HKCU). `force_keys` gets (root, key) pairs."""
    text = _expand(script, replacements)
    toks = list(_tokens(text))
    rows = []
    i = 0

    def take():
        nonlocal i
        tok = toks[i]
        i += 1
        return tok

    def keys(root, path, forced):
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
                rows.append((root, path, name, data, forced))
                continue
            key = path + "\\" + name if path else name
            if force and force_keys is not None:
                force_keys.append((root, key))
            if data is not None:
                rows.append((root, key, "", data, forced or force))
            elif not no_remove:
                rows.append((root, key, None, None, forced or force))
            if toks[i] == ("{", False):
                i += 1
                keys(root, key, forced or force)

    while i < len(toks):
        name, _ = take()
        if name not in ROOTS:
            raise ValueError("registrar script: unknown root " + name)
        if take() != ("{", False):
            raise ValueError("registrar script: '{' expected")
        keys(ROOTS[name], "", False)
    return rows


def idl_facts():
    """LIBID, version, help string of the type library and the IID of ITvxPcXsq, from the IDL."""
    with open(os.path.join(ROOT, "sdk", "include", "ZelXsq.idl"), encoding="latin-1") as f:
        idl = f.read()
    lib = re.search(r"uuid\(([0-9A-Fa-f-]{36})\),\s*version\((\d+)\.(\d+)\),\s*helpstring\(\"([^\"]*)\"\)", idl)
    iid = re.search(r"uuid\(([0-9A-Fa-f-]{36})\),[^\]]*?\]\s*interface\s+ITvxPcXsq\b", idl, re.S)
    return {"libid": "{" + lib.group(1).upper() + "}", "major": int(lib.group(2)), "minor": int(lib.group(3)),
            "helpstring": lib.group(4), "iid": "{" + iid.group(1).upper() + "}"}


def com_rows(module_path, module_folder, syskind="win32"):
    """Every registry value DllRegisterServer writes: (key, name, value, force_remove).
    syskind is the type library's platform: win32, or win64 for the 64-bit DLL."""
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
        (tlb + "\\0\\" + syskind, "", module_path, True),
        # LIBFLAG_FHASDISKIMAGE, as the type library's own flags say.
        (tlb + "\\FLAGS", "", "8", True),
        (tlb + "\\HELPDIR", "", module_folder, True),
    ]
    return rows


def removed_keys(own_view_only=False):
    """(keys deleted before writing, keys deleted with all below them on removal).

    As DllRegisterServer and DllUnregisterServer do: the script's ForceRemove
    keys go both times; the proxy/stub's and the type library's keys, which
    the system deletes as whole trees, go on removal. own_view_only leaves
    out the shared type library key (the 32-bit part of the x64 package,
    whose 64-bit part removes it)."""
    rooted = []
    with open(os.path.join(ROOT, "plugin", "ZelXsq.rgs"), encoding="latin-1") as f:
        script_rows(f.read(), module_path(), rooted)
    force = [key for _, key in rooted]
    idl = idl_facts()
    system = ["Interface\\" + idl["iid"], "CLSID\\" + idl["iid"],
              "TypeLib\\%s\\%x.%x" % (idl["libid"], idl["major"], idl["minor"])]
    if own_view_only:
        system = [key for key in system if key.startswith(REDIRECTED_ROOTS)]
    return force, force + system


# ---------------------------------------------------------------- the handler

SHELL_MODULE_PATH = "[#ZelXsqShell.dll]"


def shell_columns():
    """(canonical name, writable, shown in the preview pane, in the tooltip)
    of each row of the kit's property table that the file browser shows, in
    table order."""
    with open(os.path.join(ROOT, "sdk", "include", "ZelXsqProperties.h"), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("zelPropertyTable[] = {"):]
    found = []
    for m in re.finditer(r"^\s*\{(zelProp_\w+),(.*?)\},$", table, re.M | re.S):
        fields = [field.strip() for field in m.group(2).split(",")]
        # name, caption, type, writable, source, fixed number, fixed text,
        # frame, frame order, then form, canonical name, key, lists
        if len(fields) != 13:
            raise ValueError("shell columns: the row of %s has %d fields" % (m.group(1), len(fields) + 1))
        form, name, lists = fields[9], fields[10], fields[12]
        if form != "zelShell_none":
            found.append((name[2:-1], fields[3] == "1", "zelShellList_preview" in lists, "zelShellList_infoTip" in lists))
    if not found:
        raise ValueError("no shell columns in sdk/include/ZelXsqProperties.h")
    return found


# What the file browser shows of every file around the handler's columns.
DETAILS_TEXTS = "System.PropGroup.Description"
DETAILS_AUDIO = "System.PropGroup.Audio"
DETAILS_FILE = ("System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemType;System.ItemFolderPathDisplay;"
                "System.Size;System.DateCreated;System.DateModified;System.FileAttributes")


def shell_lists():
    """The file type's FullDetails, PreviewDetails and InfoTip, as the
    handler's DLL writes them."""
    columns = shell_columns()

    def names(writable, shown=lambda c: True):
        return [c[0] for c in columns if c[1] == writable and shown(c)]

    full = [DETAILS_TEXTS] + names(True) + [DETAILS_AUDIO] + names(False) + [DETAILS_FILE]
    preview = names(True, lambda c: c[2]) + names(False, lambda c: c[2]) + ["System.Size;System.DateModified"]
    tip = ["System.ItemType"] + names(True, lambda c: c[3]) + names(False, lambda c: c[3]) + ["System.Size"]
    return {"FULLDETAILS": "prop:" + ";".join(full), "PREVIEWDETAILS": "prop:" + ";".join(preview),
            "INFOTIP": "prop:" + ";".join(tip)}


def _shell_script():
    with open(os.path.join(ROOT, "shell", "ZelXsqShell.rgs"), encoding="latin-1") as f:
        return f.read()


def shell_rows(module_path, per_user=False):
    """(root, key, name, value, force_remove) of every value the handler's
    DllRegisterServer writes (per_user: its DllInstall "user"; HKCR rows are
    then the user's classes)."""
    replacements = dict(shell_lists(), MODULE=module_path.replace("'", "''"), HANDLERS="HKCU" if per_user else "HKLM")
    return rooted_rows(_shell_script(), replacements)


def shell_removed_keys():
    """(root, key) of the handler's ForceRemove keys: deleted before they are
    written, and with all below them on removal."""
    force = []
    rooted_rows(_shell_script(), dict(shell_lists(), MODULE=SHELL_MODULE_PATH, HANDLERS="HKLM"), force)
    return force


def shell_own_view_row(root, key):
    """Whether a row of the handler's belongs to one registry view alone: its
    class, and the handler key below HKLM\\Software."""
    return root == "HKLM" or key.startswith(REDIRECTED_ROOTS)

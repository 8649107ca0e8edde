#!/usr/bin/python3
"""Checks the host documentation against the kit's header, both ways.

Every result code, CanRead answer, open flag and property id named in
docs/hresults.md, docs/properties.md and docs/host-guide.md must exist in
ZelXsqDefs.h (or, for Windows codes, in winerror.h) with the value the doc
gives; every one the header defines must be documented; the per-method table
of the host guide must cover every method and every code the plug-in
returns, and agree with the "Returned by" column of hresults.md.

The table of docs/properties.md must have a row for each row of the kit's
property table (ZelXsqProperties.h, beside ZelXsqDefs.h), at the same index,
with its identifier, type, frame and whether it may be written; each
constant's type comment in ZelXsqDefs.h must give the table's type.

The registry names and the entry point of the header must be the ones
docs/logging.md gives administrators.

The numbered lists that give the order of the property calls' checks must
give the order in which the plug-in makes them.

usage: check-docs.py ZelXsqDefs.h DOCS_DIR winerror.h
"""
import os
import re
import sys

OBJECT_METHODS = ["GetPcInfo", "GetFormatInfo", "CanRead", "CanPlay", "CanConvertFile", "CanConvertMemory",
                  "SetPcNotifyWindow", "GetPlayer", "GetConverter", "Init"]
FILE_METHODS = ["OpenPcFile", "ClosePcFile", "GetPropertyById", "PutPropertyById", "GetPropertyCount",
                "GetPropertyByIndex", "GetFileInfo", "PutFileInfo"]
METHODS = OBJECT_METHODS + FILE_METHODS
HOST_CODE = "host's code"
NAME = re.compile(r"^(ZEL_E_|XSQ_E_|zelProp_|zelCanRead_|zelOpen_)\w+$")

# The checks of PutPropertyById in the order the plug-in makes them: the
# host's definition of the id, the open mode, the read-only attribute, then
# whether the plug-in has the id and may write it, the value, the write. Each
# step of the guide's list names its own mark and no other step's.
PUT_CHECKS = [
    ("a file is open", r"`E_UNEXPECTED`"),
    ("the host defines the id", r"`TvxPropertyDefinition`"),
    ("the open mode", r"`zelOpen_readOnly`"),
    ("the read-only attribute", r"read-only attribute"),
    ("the plug-in has the id and may write it", r"`ZEL_E_UNSUPPORTED_ID`"),
    ("the value", r"`E_INVALIDARG`"),
    ("the write", r"`ZEL_E_WRITE_FAILED`"),
]
# The refusals of the get calls, in their order.
GET_CHECKS = [
    ("the host defines the id", r"`TvxPropertyDefinition`"),
    ("the plug-in has the id", r"`ZEL_E_UNSUPPORTED_ID`"),
]
ORDERED_LISTS = [
    ("host-guide.md", "`PutPropertyById(lPropertyId, lCount, pValue)` checks, in this order", PUT_CHECKS),
    ("properties.md", "`GetPropertyById` and `GetPropertyByIndex` refuse an identifier in this order", GET_CHECKS),
]

failures = []


def fail(message):
    failures.append(message)


def number(text):
    return int(text, 0)


def read_header(path):
    text = open(path, encoding="utf-8").read()
    values = {}
    for name, value in re.findall(r"#define\s+((?:ZEL|XSQ)_E_\w+)\s+\(\(HRESULT\)(0x[0-9A-Fa-f]+)L\)", text):
        values[name] = number(value)
    properties = []
    types = {}
    for name, value, comment in re.findall(r"^\s*(zel\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+),?\s*/\*(.*?)\*/", text, re.M):
        values[name] = number(value)
        if name.startswith("zelProp_"):
            properties.append(name)
            vt = re.match(r"\s*(VT_\w+):", comment)
            types[name] = vt.group(1) if vt else None
            if not vt:
                fail("header: %s has no VARIANT type in its comment" % name)
    return values, properties, types


def read_table(path):
    """[(name, type, writable, frame)] of the kit's property table, in its order."""
    text = open(path, encoding="utf-8").read()
    rows = re.findall(r'^\s*\{(zelProp_\w+),\s*L"[^"]*",\s*L"[^"]*",\s*(VT_\w+),\s*([01]),\s*zelSource_\w+,'
                      r'\s*[^,]+,\s*[^,]+,\s*(NULL|"\w{4}"),', text, re.M)
    if not rows:
        fail("ZelXsqProperties.h: no rows")
    return [(name, vt, writable == "1", None if frame == "NULL" else frame.strip('"')) for name, vt, writable, frame in rows]


def read_winerror(path):
    values = {}
    for name, value in re.findall(r"#define\s+(\w+)\s+_HRESULT_TYPEDEF_\((0x[0-9A-Fa-f]+)L?\)", open(path).read()):
        values.setdefault(name, number(value))
    values["S_OK"] = 0
    return values


def value_pairs(text):
    """(name, value) as the docs write them: table cells, and a name followed by its value."""
    pairs = [(n, v) for v, n in re.findall(r"\|\s*(0x[0-9A-Fa-f]+|\d+)\s*\|\s*`(\w+)`", text)]
    pairs += re.findall(r"`(\w+)`\s*\(?(0x[0-9A-Fa-f]+|\d+)\b", text)
    return [(n, number(v)) for n, v in pairs]


def check_names(doc, text, header, windows):
    for name in set(re.findall(r"`(\w+)`", text)):
        if NAME.match(name) and name not in header:
            fail("%s: %s is not in the header" % (doc, name))
    for name, value in value_pairs(text):
        known = header.get(name, windows.get(name))
        if known is not None and (known & 0xFFFFFFFF) != value:
            fail("%s: %s is 0x%X here, 0x%X in the headers" % (doc, name, value, known & 0xFFFFFFFF))


def section(text, title):
    match = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(title), text, re.M | re.S)
    if not match:
        fail("host-guide.md: no section '%s'" % title)
        return ""
    return match.group(1)


def guide_table(text, windows, header):
    """{result name: set of methods} from the per-method table."""
    table = {}
    for line in section(text, "Results per method").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        methods = re.findall(r"`(\w+)`", cells[0])
        result = HOST_CODE if cells[1].startswith(HOST_CODE) else re.match(r"`(\w+)`", cells[1])
        if result is None:
            fail("host-guide.md: no result in row %s" % line)
            continue
        result = result if result == HOST_CODE else result.group(1)
        if result != HOST_CODE and result not in header and result not in windows:
            fail("host-guide.md: unknown result %s" % result)
        for m in methods:
            if m not in METHODS:
                fail("host-guide.md: unknown method %s" % m)
            table.setdefault(result, set()).add(m)
    return table


def returned_by(cell):
    """The methods a "Returned by" cell of hresults.md names."""
    if re.match(r"every method", cell):
        return None
    every_file, _, but = cell.partition(" but ")
    methods = set(re.findall(r"`(\w+)`", every_file)) & set(METHODS)
    if "every `ITvxPcFile` method" in every_file:
        methods |= set(FILE_METHODS)
        methods -= set(re.findall(r"`(\w+)`", but))
    return methods


def check_hresults(text, header, guide):
    documented = set()
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4 or not (cells[0].startswith("0x") or cells[0] == "any failure"):
            continue
        name = HOST_CODE if cells[0] == "any failure" else cells[1].strip("`")
        documented.add(name)
        methods = returned_by(cells[3])
        if methods is None:
            continue
        if methods != guide.get(name, set()):
            fail("hresults.md says %s is returned by %s; host-guide.md by %s" %
                 (name, sorted(methods), sorted(guide.get(name, set()))))
    documented |= set(n for n, _ in value_pairs(text))
    for name in header:
        if name.startswith(("ZEL_E_", "zelCanRead_")) and name not in documented:
            fail("hresults.md: %s is not in a table" % name)
        if name.startswith("XSQ_E_") and not re.search(r"`%s`\s+\(0x" % name, text):
            fail("hresults.md: %s is not described with its value" % name)


def check_properties(text, properties, types, table):
    rows = re.findall(r"^\|\s*(\d+)\s*\|\s*(0x[0-9A-Fa-f]+)\s*\|\s*`(zelProp_\w+)`\s*\|\s*(VT_\w+)\s*\|([^|]*)\|\s*(yes|no)\s*\|",
                      text, re.M)
    seen = [name for _, _, name, _, _, _ in rows]
    order = [name for name, _, _, _ in table]
    for name, vt, _, _ in table:
        if name not in properties:
            fail("ZelXsqProperties.h: %s is not a constant of the header" % name)
        elif types.get(name) != vt:
            fail("header: %s is %s in its comment, %s in the property table" % (name, types.get(name), vt))
    for name in properties:
        if name not in order:
            fail("ZelXsqProperties.h: %s has no row" % name)
    for index, _, name, vt, source, writable in rows:
        if name not in order:
            continue
        _, table_vt, table_writable, frame = table[order.index(name)]
        if table_vt != vt:
            fail("properties.md: %s is %s here, %s in the property table" % (name, vt, table_vt))
        if order.index(name) != int(index):
            fail("properties.md: %s is index %s here, %d in the property table" % (name, index, order.index(name)))
        if (writable == "yes") != table_writable:
            fail("properties.md: %s is writable %s here, not in the property table" % (name, writable))
        if frame and ("frame " + frame) not in source:
            fail("properties.md: %s comes from the frame %s, which its row does not name" % (name, frame))
    for name in order:
        if name not in seen:
            fail("properties.md: %s is not in the table" % name)


def numbered_list(doc, text, intro):
    """The items of the first numbered list after the paragraph that holds `intro`."""
    at = text.find(intro)
    if at < 0:
        fail("%s: no paragraph '%s'" % (doc, intro))
        return []
    items = []
    for line in text[at:].splitlines()[1:]:
        item = re.match(r"^\d+\. (.*)", line)
        if item:
            items.append(item.group(1))
        elif items and line.startswith("   "):
            items[-1] += " " + line.strip()
        elif items:
            break
    return items


def check_order(doc, intro, items, checks):
    if len(items) != len(checks):
        fail("%s: '%s' lists %d steps, the plug-in makes %d" % (doc, intro, len(items), len(checks)))
    for step, item in enumerate(items):
        named = [n for n, (_, mark) in enumerate(checks) if re.search(mark, item)]
        if named != [step]:
            want = checks[step][0] if step < len(checks) else "nothing"
            fail("%s: step %d of '%s' should be %s, it names %s: %s" %
                 (doc, step + 1, intro, want, [checks[n][0] for n in named] or "none of the checks", item))


def check_registry_names(header_path, logging):
    text = open(header_path, encoding="utf-8").read()
    names = re.findall(r'#define\s+(ZEL_\w+)\s+"((?:[^"\\]|\\.)*)"', text)
    if not names:
        fail("header: no registry names")
    for name, literal in names:
        value = literal.replace("\\\\", "\\")
        if value not in logging:
            fail("logging.md: %s (%s) is not mentioned" % (name, value))


def main():
    header_path, docs, winerror_path = sys.argv[1:4]
    header, properties, types = read_header(header_path)
    table = read_table(os.path.join(os.path.dirname(header_path), "ZelXsqProperties.h"))
    windows = read_winerror(winerror_path)
    texts = {doc: open("%s/%s" % (docs, doc), encoding="utf-8").read()
             for doc in ("hresults.md", "properties.md", "host-guide.md", "logging.md")}
    for doc, text in texts.items():
        check_names(doc, text, header, windows)
    check_registry_names(header_path, texts["logging.md"])

    guide = guide_table(texts["host-guide.md"], windows, header)
    covered = set().union(*guide.values()) if guide else set()
    for m in METHODS:
        if m not in covered:
            fail("host-guide.md: %s has no row in the per-method table" % m)
    for name in header:
        if name.startswith("ZEL_E_") and name not in guide:
            fail("host-guide.md: %s is in no row of the per-method table" % name)
        if name.startswith("zelOpen_") and not re.search(r"\|\s*%d\s*\|\s*`%s`" % (header[name], name),
                                                           texts["host-guide.md"]):
            fail("host-guide.md: open flag %s is not in its table" % name)
    check_hresults(texts["hresults.md"], header, guide)
    check_properties(texts["properties.md"], properties, types, table)
    for doc, intro, checks in ORDERED_LISTS:
        check_order(doc, intro, numbered_list(doc, texts[doc], intro), checks)

    for message in failures:
        print(message)
    print("%d mismatches; %d names in the header, %d results in the per-method table" %
          (len(failures), len(header), len(guide)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

"""Manifests for registration-free use: the plug-in's file with its class,
type library and proxy/stub, and the host stand-ins' classes."""
from xml.sax.saxutils import quoteattr

from zelregistry import idl_facts

CLSID_PLUGIN = "{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}"
# The host's classes, served by the stand-ins of the Tools folder.
HOST_CLASSES = [
    ("{52A86041-4D4F-493B-ACDC-5EB5D79B4504}", "TvxSysInfo (stand-in)"),
    ("{C399A2B6-7010-448A-A6B6-5D59348FFEC5}", "TvxPropertyDefinition (stand-in)"),
]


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


# The manifests' name for each architecture's processor.
PROCESSOR = {"x86": "x86", "x64": "amd64"}


def manifest(version, name, with_host, depend_on_plugin=False, arch="x86"):
    """An assembly manifest naming the plug-in's file (and the stand-ins' with
    with_host); with depend_on_plugin, an application manifest that uses the
    plug-in's own assembly manifest (ZelXsq.manifest) instead. arch is the
    architecture of the files it names (x86 or x64)."""
    ident = ('<assemblyIdentity type="win32" name=%s version="%s" processorArchitecture="' + PROCESSOR[arch]
             + '"/>')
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

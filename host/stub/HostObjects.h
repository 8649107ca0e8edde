// The stand-in's host objects, the system-information object and the
// property-definition object, and their class objects. TvxHost.dll serves
// them to COM; the leak tests register the same class objects in their own
// process, to count the host objects the plug-in leaves alive. Behaviour is
// set per process through environment variables (read at each call):
//   ZEL_HOST_TVX_VERSION        the host version number (default 37)
//   ZEL_HOST_SYSINFO_CREATE_HR  creation of TvxSysInfo fails with this code
//   ZEL_HOST_SYSINFO_CALL_HR    getTvxVersion fails with this code
//   ZEL_HOST_PROPDEF_CREATE_HR  creation of TvxPropertyDefinition fails
//   ZEL_HOST_PROPDEF_REFUSE_HR  code for an identifier the host does not define
//   ZEL_HOST_PROPDEF_CALLS_FILE every CheckPropertyId appends a line there
#pragma once
#include <windows.h>
#include <objbase.h>

namespace host {

struct HostClass {
    const CLSID* clsid;
    const wchar_t* clsidText;
    const wchar_t* name;
    // Creation through the class object fails with the code this holds.
    const wchar_t* failEnv;
    IUnknown* (*create)();
};

const size_t kHostClassCount = 2;
extern const HostClass kHostClasses[kHostClassCount];

// A class object of `entry` with one reference; null without memory.
IClassFactory* NewClassFactory(const HostClass& entry);

// Counts of the module that links these objects: host objects alive now and
// made since it was loaded, and the locks taken through LockServer.
long LiveObjects();
long CreatedObjects();
long ServerLocks();

} // namespace host

// Security attributes whose access list is built from a table of well-known
// groups and rights, for the objects every user of the machine shares: the
// error-log folder, the error-log file and its machine-wide mutex.
#pragma once
#include <windows.h>
#include <vector>

namespace qxLogSys {
namespace Common {

class CSecurityAttributes {
public:
    // One allow entry: a well-known group and the rights it gets.
    struct Grant {
        WELL_KNOWN_SID_TYPE group;
        DWORD access;
    };

    // Every entry carries `aceFlags` (the inheritance marks). When any step
    // fails, Get() answers null and the object is created with default
    // security instead.
    CSecurityAttributes(const Grant* grants, size_t count, BYTE aceFlags, bool inheritHandle);
    CSecurityAttributes(const CSecurityAttributes&) = delete;
    CSecurityAttributes& operator=(const CSecurityAttributes&) = delete;

    SECURITY_ATTRIBUTES* Get() { return m_bBuilt ? &m_sa : nullptr; }

    // Users and Authenticated Users may create, read, write and delete files in
    // the error-log folder but not change its permissions or owner; System and
    // Administrators have full control.
    static const Grant kLogFolderGrants[4];
    // The error-log file: Users and Authenticated Users may read, append to,
    // rename and delete it (rotation needs the last two) but not change its
    // permissions or owner; System and Administrators have full control.
    static const Grant kErrorLogFileGrants[4];
    // The error log's machine-wide mutex: every user may wait for it and
    // release it; only System and Administrators may change its security,
    // so no user can lock the others out of the exclusion.
    static const Grant kErrorLogMutexGrants[4];
    // Create, read, write, delete; no WRITE_DAC, WRITE_OWNER or delete-child.
    static constexpr DWORD kModifyAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    // Read, write and delete one file.
    static constexpr DWORD kFileModifyAccess = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    // Wait for and release a mutex, and read its security.
    static constexpr DWORD kMutexUseAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL;

private:
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_sd;
    SECURITY_ATTRIBUTES m_sa;
    bool m_bBuilt = false;
};

} // namespace Common
} // namespace qxLogSys

/*
 * Turns a table of grants into SECURITY_ATTRIBUTES in two passes: the first makes the SIDs and
 * adds up the size of the access list, the second fills the list. The built flag is set last, so a
 * failure at any step leaves Get() answering null.
 */
#include "SecurityAttributes.h"

namespace qxLogSys {
namespace Common {

const CSecurityAttributes::Grant CSecurityAttributes::kLogFolderGrants[4] = {
    {WinAuthenticatedUserSid, kModifyAccess},
    {WinLocalSystemSid, GENERIC_ALL},
    {WinBuiltinAdministratorsSid, GENERIC_ALL},
    {WinBuiltinUsersSid, kModifyAccess},
};

const CSecurityAttributes::Grant CSecurityAttributes::kErrorLogFileGrants[4] = {
    {WinAuthenticatedUserSid, kFileModifyAccess},
    {WinLocalSystemSid, GENERIC_ALL},
    {WinBuiltinAdministratorsSid, GENERIC_ALL},
    {WinBuiltinUsersSid, kFileModifyAccess},
};

const CSecurityAttributes::Grant CSecurityAttributes::kErrorLogMutexGrants[4] = {
    {WinAuthenticatedUserSid, kMutexUseAccess},
    {WinLocalSystemSid, GENERIC_ALL},
    {WinBuiltinAdministratorsSid, GENERIC_ALL},
    {WinBuiltinUsersSid, kMutexUseAccess},
};

CSecurityAttributes::CSecurityAttributes(const Grant* grants, size_t count, BYTE aceFlags, bool inheritHandle)
{
    ZeroMemory(&m_sd, sizeof(m_sd));
    ZeroMemory(&m_sa, sizeof(m_sa));
    std::vector<std::vector<BYTE>> sids(count);
    DWORD aclSize = sizeof(ACL);
    for (size_t i = 0; i < count; ++i) {
        DWORD size = SECURITY_MAX_SID_SIZE;
        sids[i].resize(size);
        if (!CreateWellKnownSid(grants[i].group, nullptr, sids[i].data(), &size))
            return;
        // The entry struct already contains the first DWORD of its SID, so that DWORD is taken
        // off. A 12-byte SID such as Authenticated Users gives 12 - 4 + 12 = 20 bytes.
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids[i].data());
    }
    // An access list must be DWORD-aligned in size: 41 would become 44, while 40 stays 40.
    aclSize = (aclSize + sizeof(DWORD) - 1) & ~(sizeof(DWORD) - 1);
    m_acl.assign(aclSize, 0);
    PACL acl = reinterpret_cast<PACL>(m_acl.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION))
        return;
    for (size_t i = 0; i < count; ++i) {
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, aceFlags, grants[i].access, sids[i].data()))
            return;
    }
    if (!InitializeSecurityDescriptor(&m_sd, SECURITY_DESCRIPTOR_REVISION))
        return;
    // The descriptor keeps a pointer to the list in m_acl, and m_sa points at m_sd, so this object
    // must outlive their use and cannot be copied.
    if (!SetSecurityDescriptorDacl(&m_sd, TRUE, acl, FALSE))
        return;
    m_sa.nLength = sizeof(m_sa);
    m_sa.lpSecurityDescriptor = &m_sd;
    m_sa.bInheritHandle = inheritHandle ? TRUE : FALSE;
    m_bBuilt = true;
}

} // namespace Common
} // namespace qxLogSys

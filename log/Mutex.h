// Named machine-wide mutex shared by every user, with a nesting count per
// object (not per thread): use it only under a lock that admits one thread.
#pragma once
#include "Handle.h"
#include "LogInterfaces.h"
#include <string>

namespace qxLogSys {
namespace Common {

class CMutex : public ILockObject {
public:
    explicit CMutex(const wchar_t* name);
    virtual ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    long Lock() override;
    long Unlock() override;

    bool HasHandle() const { return m_hMutex.IsValid(); }
    long GetNesting() const { return m_lNesting; }

private:
    std::wstring m_strName;
    CHandle m_hMutex;
    volatile LONG m_lNesting = 0;
};

} // namespace Common
} // namespace qxLogSys

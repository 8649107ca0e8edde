#include "CountingHost.h"

CCountingHost::CCountingHost()
{
    m_bRegistered = true;
    for (size_t i = 0; i < host::kHostClassCount; ++i) {
        IClassFactory* factory = host::NewClassFactory(host::kHostClasses[i]);
        // COM keeps a reference of its own while the class is registered.
        m_bRegistered = factory &&
            SUCCEEDED(CoRegisterClassObject(*host::kHostClasses[i].clsid, factory, CLSCTX_INPROC_SERVER,
                REGCLS_MULTIPLEUSE, &m_cookies[i])) &&
            m_bRegistered;
        if (factory)
            factory->Release();
    }
}

CCountingHost::~CCountingHost()
{
    for (DWORD cookie : m_cookies) {
        // A cookie still 0 marks a class that was never registered, so there is nothing to revoke.
        if (cookie)
            CoRevokeClassObject(cookie);
    }
}

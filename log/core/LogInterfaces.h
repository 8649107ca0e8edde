// Abstract interfaces of the logging library. Slot order is fixed: objects
// cross module boundaries as plain vtables.
#pragma once
#include <windows.h>

namespace qxLogSys {

struct IReference {
    virtual ~IReference() {}
    virtual long AddRef() = 0;
    virtual long Release() = 0;
};

struct ILockObject {
    virtual long Lock() = 0;
    virtual long Unlock() = 0;
};

struct ILogIO : IReference {
    virtual long Lock() = 0;
    virtual long Unlock() = 0;
    virtual long WriteLine(const wchar_t* text) = 0;
    virtual long Write(const wchar_t* text) = 0;
    virtual void Flush() = 0;
};

struct ILog : IReference {
    virtual long Indent() = 0;
    virtual long Outdent() = 0;
    virtual long WriteRecord(const SYSTEMTIME& time, const wchar_t* text) = 0;
    virtual long Write(const wchar_t* text) = 0;
    virtual long BeginWrite() = 0;
    virtual long EndWrite() = 0;
    virtual DWORD GetThreadId() = 0;
};

struct ILogFilter : IReference {
    virtual HRESULT IsOutput(const wchar_t* subject, long level) = 0;
    virtual HRESULT IsEnabled() = 0;
};

struct IOutputLogSystemFactory : IReference {
    virtual ILogIO* CreateLogIO(const wchar_t* name) = 0;
    virtual ILog* CreateLog(DWORD threadId, ILogIO* channel) = 0;
    virtual ILog* CreateErrorLog(ILogIO* channel) = 0;
};

// Settings of a log system. Its reference slots come last, unlike the others.
struct ILogSysInfo {
    virtual IOutputLogSystemFactory* GetFactory() = 0;
    virtual ILogFilter* GetFilter() = 0;
    virtual ~ILogSysInfo() {}
    virtual long AddRef() = 0;
    virtual long Release() = 0;
};

namespace Common {

// Reference count for a concrete class; a new object carries one reference.
template <class T>
class CReference : public T {
public:
    long AddRef() override { return InterlockedIncrement(&m_lRef); }
    long Release() override
    {
        long n = InterlockedDecrement(&m_lRef);
        if (n == 0)
            delete this;
        return n;
    }

protected:
    CReference() = default;
    CReference(const CReference&) = delete;
    CReference& operator=(const CReference&) = delete;

private:
    volatile LONG m_lRef = 1;
};

} // namespace Common

// Holds one reference to a logging object and drops it when destroyed.
template <class T>
class CRef {
public:
    CRef() = default;
    explicit CRef(T* adopted) : m_p(adopted) {}
    CRef(const CRef& other) : m_p(other.Share()) {}
    CRef& operator=(const CRef& other)
    {
        Reset(other.Share());
        return *this;
    }
    ~CRef() { Reset(); }
    void Reset(T* adopted = nullptr)
    {
        T* old = m_p;
        m_p = adopted;
        if (old) old->Release();
    }
    T* Get() const { return m_p; }
    // The object with a reference added for the receiver, as getters hand it out.
    T* Share() const
    {
        if (m_p) m_p->AddRef();
        return m_p;
    }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace qxLogSys

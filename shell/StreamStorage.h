// A stream as the container's storage: the shell hands a property handler
// nothing else. Each call seeks first. A failed call leaves the stream's
// HRESULT as the thread's last error (the Win32 code a storage or Win32
// result carries in its low word, so a full disk reads as one), and keeps
// it, so a write that the stream refused can answer the stream's own reason
// (a full disk always as STG_E_MEDIUMFULL).
// Whether Flush (IStream::Commit) reaches the disk is the stream's affair.
#pragma once
#include "Storage.h"
#include "WinCom.h"
#include <objidl.h>
#include <string>

class CStreamStorage : public CStorage {
public:
    explicit CStreamStorage(IStream* pStream);

    bool Size(ULONGLONG* pullSize) override;
    bool Read(ULONGLONG ullAt, void* pData, DWORD ulSize, DWORD* pulRead) override;
    // A stream that takes fewer bytes than it was given has no room left.
    bool Write(ULONGLONG ullAt, const void* pData, DWORD ulSize) override;
    bool SetEnd(ULONGLONG ullSize) override;
    bool Flush() override;

    // The last failure of a stream call since the last Forget (S_OK: none).
    HRESULT LastFailure() const { return m_hrLast; }
    void Forget() { m_hrLast = S_OK; }
    // The stream's own name for records, or a stand-in when it has none.
    std::wstring Name();

private:
    bool SeekTo(ULONGLONG ullOffset);
    // Answers false after noting `hr` as the failure.
    bool Fail(HRESULT hr);

    win::CComPtr<IStream> m_pStream;
    HRESULT m_hrLast = S_OK;
};

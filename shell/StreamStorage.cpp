#include "StreamStorage.h"

CStreamStorage::CStreamStorage(IStream* pStream)
{
    pStream->AddRef();
    m_pStream.Reset(pStream);
}

bool CStreamStorage::Fail(HRESULT hr)
{
    // STG_E_MEDIUMFULL (0x80030070) and the Win32 form 0x80070070 both have 0x70 in the low word,
    // so both give 112, ERROR_DISK_FULL. A result of another facility, such as E_FAIL, is kept
    // whole.
    const bool bWin32 = HRESULT_FACILITY(hr) == FACILITY_WIN32 || HRESULT_FACILITY(hr) == FACILITY_STORAGE;
    const DWORD dwError = bWin32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
    // A full disk is named one way, whichever way the stream put it.
    m_hrLast = IsDiskFull(dwError) ? STG_E_MEDIUMFULL : hr;
    SetLastError(dwError);
    return false;
}

bool CStreamStorage::SeekTo(ULONGLONG ullOffset)
{
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(ullOffset);
    const HRESULT hr = m_pStream->Seek(offset, STREAM_SEEK_SET, nullptr);
    return SUCCEEDED(hr) || Fail(hr);
}

bool CStreamStorage::Size(ULONGLONG* pullSize)
{
    STATSTG stat = {};
    // Without the name Stat allocates no string that would have to be freed here.
    const HRESULT hr = m_pStream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return Fail(hr);
    *pullSize = stat.cbSize.QuadPart;
    return true;
}

bool CStreamStorage::Read(ULONGLONG ullAt, void* pData, DWORD ulSize, DWORD* pulRead)
{
    *pulRead = 0;
    if (!SeekTo(ullAt))
        return false;
    ULONG ulRead = 0;
    // S_FALSE: fewer bytes, at the end.
    const HRESULT hr = m_pStream->Read(pData, ulSize, &ulRead);
    if (FAILED(hr))
        return Fail(hr);
    *pulRead = ulRead;
    return true;
}

bool CStreamStorage::Write(ULONGLONG ullAt, const void* pData, DWORD ulSize)
{
    if (!SeekTo(ullAt))
        return false;
    // What a failed call leaves in the count is not to be trusted.
    ULONG ulWritten = 0;
    const HRESULT hr = m_pStream->Write(pData, ulSize, &ulWritten);
    if (FAILED(hr))
        return Fail(hr);
    // A short count under a success code still counts as a failure.
    return ulWritten == ulSize || Fail(STG_E_MEDIUMFULL);
}

bool CStreamStorage::SetEnd(ULONGLONG ullSize)
{
    ULARGE_INTEGER size;
    size.QuadPart = ullSize;
    const HRESULT hr = m_pStream->SetSize(size);
    return SUCCEEDED(hr) || Fail(hr);
}

bool CStreamStorage::Flush()
{
    const HRESULT hr = m_pStream->Commit(STGC_DEFAULT);
    return SUCCEEDED(hr) || Fail(hr);
}

std::wstring CStreamStorage::Name()
{
    STATSTG stat = {};
    std::wstring name = L"(stream)";
    if (SUCCEEDED(m_pStream->Stat(&stat, STATFLAG_DEFAULT))) {
        const win::CCoTaskMem<wchar_t> held(stat.pwcsName);
        if (held.Get())
            name = held.Get();
    }
    return name;
}

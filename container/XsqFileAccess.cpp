// Opening and closing the file, and its size as callers see it.
#include "XsqFile.h"
#include "XsqFileParts.h"
#include "ErrorRecord.h"
#include "TraceScope.h"
#include "WinOnFailure.h"
#include <shlwapi.h>

using namespace XsqFileParts;

// Ties one open file to the object's lifetime. Open sets the handle and path, then lets any
// journal left by an interrupted write be resolved, which may leave a view that stands in for the
// file's contents. Close drops all three, and the destructor calls it, so an explicit Close is
// optional. Size queries ask the handle first and let the view's size override the answer.
CXsqFile::CXsqFile()
{
    ZEL_FUNCTION(L"CXsqFile::CXsqFile");
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, nullptr);
}

CXsqFile::~CXsqFile()
{
    ZEL_FUNCTION(L"CXsqFile::~CXsqFile");
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, nullptr);
    Close();
}

HRESULT CXsqFile::Open(const std::wstring& strPath, bool bReadOnly, PendingWrite pending)
{
    ZEL_FUNCTION(L"CXsqFile::Open");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        if (m_pStorage) ZEL_FAIL(E_UNEXPECTED, L"File has already opened.");
        if (!PathFileExistsW(strPath.c_str())) ZEL_FAIL(E_INVALIDARG, L"File was not found. [%s]", strPath.c_str());
        const DWORD dwAccess = bReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        TakeHandle(CreateFileW(strPath.c_str(), dwAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_hFile.IsValid()) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::CreateFile( %s ) failed. [0x%08X]", strPath.c_str());
        // From here on a failed open leaves the object closed.
        const win::COnFailure close([&] { Close(); });
        m_pStorage = &m_fileStorage;
        m_strPath = strPath;
        ResolvePendingWrite(bReadOnly, pending);
    });
}

HRESULT CXsqFile::Open(CStorage& storage, const std::wstring& strName, bool bReadOnly, PendingWrite pending)
{
    ZEL_FUNCTION(L"CXsqFile::Open");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        if (m_pStorage) ZEL_FAIL(E_UNEXPECTED, L"File has already opened.");
        m_pStorage = &storage;
        const win::COnFailure close([&] { Close(); });
        m_strPath = strName;
        ResolvePendingWrite(bReadOnly, pending);
    });
}

void CXsqFile::TakeHandle(HANDLE hFile)
{
    m_hFile.Reset(hFile);
    m_fileStorage = CFileStorage(m_hFile.Get());
}

HRESULT CXsqFile::Close()
{
    ZEL_FUNCTION(L"CXsqFile::Close");
    HRESULT hr = S_OK;
    ZEL_TRACE_SCOPE(g_bFallbackTraceSwitch, kSubject, &hr);
    m_pView.reset();
    m_pStorage = nullptr;
    TakeHandle(INVALID_HANDLE_VALUE);
    m_strPath.clear();
    return hr;
}

HRESULT CXsqFile::GetFileSize(unsigned long* pulFileSize)
{
    ZEL_FUNCTION(L"CXsqFile::GetFileSize");
    return TracedOperation<FileTrace>(zelFunction, [&](HRESULT&) {
        *pulFileSize = static_cast<unsigned long>(kSizeCap);
        // Asked even when a view exists, so a closed file fails here. The output already holds
        // 0xFFFFFFFF, which callers see on failure.
        ULONGLONG ullSize = FullSizeOrRaise(zelFunction);
        if (m_pView)
            ullSize = m_pView->Size();
        // A size the 32-bit value cannot hold is not obtainable for callers.
        if (ullSize >= kSizeCap) ZEL_FAIL(E_UNEXPECTED, L"::GetFileSize( %s ) failed. [0x%08X]", m_strPath.c_str(), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
        *pulFileSize = static_cast<unsigned long>(ullSize);
    });
}

ULONGLONG CXsqFile::FullSizeOrRaise(const wchar_t* zelFunction)
{
    ULONGLONG ullSize = 0;
    if (!Storage().Size(&ullSize)) ZEL_FAIL_WIN32(E_UNEXPECTED, L"::GetFileSize( %s ) failed. [0x%08X]", m_strPath.c_str());
    return ullSize;
}

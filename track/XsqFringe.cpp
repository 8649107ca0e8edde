// Opening and closing a track, and the validity test behind CanRead.
#include "XsqFringe.h"
#include "XsqFringeParts.h"
#include "ErrorRecord.h"
#include "TraceScope.h"
#include "WinOnFailure.h"
#include "ZelXsqDefs.h"
#include <shlwapi.h>

// The frame of the constructor, the destructor and ClosePcFile, which raise
// nothing.
#define FRINGE_SCOPE(result) ZEL_TRACE_SCOPE(FringeTrace::IsOn(), FringeTrace::kSubject, result)

namespace {

const wchar_t* ModeText(long lFlag)
{
    return lFlag == zelOpen_readOnly ? L"ReadOnly" : L"ReadWrite";
}

} // namespace

CXsqFringe::CXsqFringe() : m_bOpened(false), m_lFlag(0), m_dwFileAttributes(0)
{
    ZEL_FUNCTION(L"CXsqFringe::CXsqFringe");
    HRESULT hr = S_OK;
    FRINGE_SCOPE(&hr);
}

CXsqFringe::~CXsqFringe()
{
    ZEL_FUNCTION(L"CXsqFringe::~CXsqFringe");
    HRESULT hr = S_OK;
    FRINGE_SCOPE(&hr);
    if (m_bOpened)
        ClosePcFile();
}

HRESULT CXsqFringe::OpenPcFile(BSTR bstrFileName, long lFlag)
{
    ZEL_FUNCTION(L"CXsqFringe::OpenPcFile");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT&) {
        win::CCriticalSectionLock lock(m_csLock);
        if (m_bOpened) ZEL_FAIL(E_UNEXPECTED, L"File has already opened.");
        // From here on a failure leaves the track closed with a fresh cache;
        // the guard goes before the lock, so no other call sees the half-open
        // track.
        const win::COnFailure reset([&] { ClosePcFile(); });
        if (!bstrFileName) ZEL_FAIL(E_POINTER, L"bstrFileName is NULL.");
        if (lFlag != zelOpen_readOnly && lFlag != zelOpen_readWrite) ZEL_FAIL(E_INVALIDARG, L"Invalid flag is specified. [0x%08X]", lFlag);
        const std::wstring name(bstrFileName);
        if (!PathFileExistsW(name.c_str())) ZEL_FAIL(ZEL_E_FILE_NOT_FOUND, L"File is not found. [%s]", name.c_str());
        const DWORD dwAttributes = GetFileAttributesW(name.c_str());
        if (dwAttributes == INVALID_FILE_ATTRIBUTES) ZEL_FAIL_WIN32(ZEL_E_ACCESS_FAILED, L"::GetFileAttributes( %s ) failed. [0x%08X]", name.c_str());
        // The container's own result is not shown: these steps all fail as one code.
        if (FAILED(m_file.Open(name, lFlag == zelOpen_readOnly))) ZEL_FAIL_WIN32(ZEL_E_ACCESS_FAILED, L"CXsqFile::Open( %s, %s ) failed. [0x%08X]", name.c_str(), ModeText(lFlag));
        if (FAILED(m_file.GetFileInfo(&m_tagProperties, &m_audioHeader, &m_secureAudioHeader))) ZEL_FAIL_WIN32(ZEL_E_ACCESS_FAILED, L"CXsqFile::GetFileInfo( %s ) failed. [0x%08X]", name.c_str());
        m_strFileName = name;
        m_lFlag = lFlag;
        m_dwFileAttributes = dwAttributes;
        m_bOpened = true;
    });
}

HRESULT CXsqFringe::OpenStorage(CStorage& storage, const std::wstring& name, long lFlag)
{
    ZEL_FUNCTION(L"CXsqFringe::OpenStorage");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT& hr) {
        win::CCriticalSectionLock lock(m_csLock);
        if (m_bOpened) ZEL_FAIL(E_UNEXPECTED, L"File has already opened.");
        if (lFlag != zelOpen_readOnly && lFlag != zelOpen_readWrite) ZEL_FAIL(E_INVALIDARG, L"Invalid flag is specified. [0x%08X]", lFlag);
        // From here on a failure leaves the track closed with a fresh cache.
        const win::COnFailure reset([&] { ClosePcFile(); });
        hr = m_file.Open(storage, name, lFlag == zelOpen_readOnly);
        if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFile::Open( %s, %s ) failed. [0x%08X]", name.c_str(), ModeText(lFlag), hr);
        hr = m_file.GetFileInfo(&m_tagProperties, &m_audioHeader, &m_secureAudioHeader);
        if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFile::GetFileInfo( %s ) failed. [0x%08X]", name.c_str(), hr);
        m_strFileName = name;
        m_lFlag = lFlag;
        m_bOpened = true;
    });
}

HRESULT CXsqFringe::ClosePcFile()
{
    ZEL_FUNCTION(L"CXsqFringe::ClosePcFile");
    HRESULT hr = S_OK;
    FRINGE_SCOPE(&hr);
    win::CCriticalSectionLock lock(m_csLock);
    hr = m_file.Close();
    if (FAILED(hr)) ZEL_WARN(L"CXsqFile::Close() failed. [0x%08X]", hr);
    m_strFileName.clear();
    m_lFlag = 0;
    m_dwFileAttributes = 0;
    m_tagProperties = TagProperties();
    m_audioHeader = AudioHeader();
    m_secureAudioHeader = SecureAudioHeader();
    m_bOpened = false;
    return hr;
}

HRESULT CXsqFringe::IsXsqFile(const std::wstring& path, bool* pbResult)
{
    ZEL_FUNCTION(L"CXsqFringe::IsXsqFile");
    return TracedOperation<FringeTrace>(zelFunction, [&](HRESULT& hr) {
        *pbResult = false;
        CXsqFile file;
        // Never writes: a pending write is only read through.
        hr = file.Open(path, true, CXsqFile::kReadThroughPendingWrite);
        if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFile::Open() failed. [0x%08X]", hr);
        TagProperties tagProperties;
        AudioHeader audioHeader;
        SecureAudioHeader secureAudioHeader;
        hr = file.GetFileInfo(&tagProperties, &audioHeader, &secureAudioHeader);
        // Not of this format at all: a plain "no", the reader has said why.
        if (hr == XSQ_E_INVALID_FORMAT) {
            hr = S_OK;
        } else {
            if (FAILED(hr)) ZEL_FAIL(hr, L"CXsqFile::GetFileInfo( %s ) failed. [0x%08X]", path.c_str(), hr);
            *pbResult = true;
        }
        file.Close();
    });
}

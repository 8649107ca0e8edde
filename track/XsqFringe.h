// The track layer: one open ".XSQ" file as the host sees it. Opening caches
// the tag texts and both header records; properties and the track record are
// answered from that cache, with the audio values derived on each request.
// One recursive lock serialises every per-file call of one plug-in object.
#pragma once
#include "WinLock.h"
#include "XsqFile.h"
#include "ZelXsq.h"
#include "ZelXsqProperties.h"
#include <string>

class CXsqFringe {
public:
    CXsqFringe();
    ~CXsqFringe();
    CXsqFringe(const CXsqFringe&) = delete;
    CXsqFringe& operator=(const CXsqFringe&) = delete;

    // Opening and closing (lFlag is zelOpen_readOnly or zelOpen_readWrite).
    HRESULT OpenPcFile(BSTR bstrFileName, long lFlag);
    // The same on a storage the caller keeps until ClosePcFile (a stream the
    // shell hands over); `name` names it in records. The container's own
    // failure is answered, so a caller can tell a file of another format
    // (XSQ_E_INVALID_FORMAT) from one that could not be read.
    HRESULT OpenStorage(CStorage& storage, const std::wstring& name, long lFlag);
    HRESULT ClosePcFile();
    // Whether `path` is a valid container, on a file object of its own and
    // without the lock, so it runs beside calls on the open file.
    HRESULT IsXsqFile(const std::wstring& path, bool* pbResult);

    // Properties by identifier and by position in the property table.
    HRESULT GetPropertyCount(long* plCount);
    HRESULT GetPropertyById(long lPropertyId, long* plCount, VARIANT** ppValue);
    HRESULT GetPropertyByIndex(long lIndex, long* plPropertyId, long* plCount, VARIANT** ppValue);
    HRESULT PutPropertyById(long lPropertyId, long lCount, VARIANT* pValue);
    // For callers outside the host, which has the only definition object:
    // a property's value without asking it, a text the file does not have
    // being VT_EMPTY rather than a failure; and texts written at once, each
    // a VT_BSTR or VT_EMPTY (removed), in one write.
    HRESULT GetValue(long lPropertyId, VARIANT* pValue);
    HRESULT PutTexts(const long* plPropertyIds, const VARIANT* pValues, size_t count);

    // The whole track record, and title, album and artist from one.
    HRESULT GetFileInfo(_ZEL_TRACKINFO** ppData);
    HRESULT PutFileInfo(_ZEL_TRACKINFO* pData);
    // The 20 content-identifier bytes as 40 hexadecimal digits.
    HRESULT GetContentId(const SecureAudioHeader& header, BSTR* pbstrContentId);

    // Audio values derived from the audio header; each writes its result
    // only on success.
    HRESULT GetDuration(const AudioHeader& rstAudioHeader, unsigned long* pulDuration);
    HRESULT GetCodecId(const AudioHeader& rstAudioHeader, unsigned long* pulCodecId);
    HRESULT GetBitrate(const AudioHeader& rstAudioHeader, unsigned long* pulBitrate);
    HRESULT GetChannel(const AudioHeader& rstAudioHeader, unsigned long* pulChannel);
    HRESULT GetPcmDataSize(const AudioHeader& rstAudioHeader, unsigned long* pulPcmDataSize);

private:
    typedef HRESULT (CXsqFringe::*AudioValue)(const AudioHeader&, unsigned long*);
    struct SourceMaker;
    // Puts a row's value into `value`, its records named after zelFunction;
    // a tag text without a value leaves it VT_EMPTY.
    typedef void (CXsqFringe::*ValueMaker)(const ZelPropertyInfo& row, const SourceMaker& source, VARIANT& value,
        HRESULT& hr, const wchar_t* zelFunction);

    // How the values of one source of the property table are made: the maker,
    // and for the audio values the operation and its failure message.
    struct SourceMaker {
        ZelPropertySource source;
        ValueMaker make;
        AudioValue audio;
        const wchar_t* pszFailure;
    };
    static const SourceMaker kSourceMakers[];

    // Shared by the property and track-record paths.
    void MakeValue(const ZelPropertyInfo& row, VARIANT& value, HRESULT& hr, const wchar_t* zelFunction);
    void MakeFixed(const ZelPropertyInfo& row, const SourceMaker& source, VARIANT& value, HRESULT& hr,
        const wchar_t* zelFunction);
    void MakeAudioValue(const ZelPropertyInfo& row, const SourceMaker& source, VARIANT& value, HRESULT& hr,
        const wchar_t* zelFunction);
    void MakeFileSize(const ZelPropertyInfo& row, const SourceMaker& source, VARIANT& value, HRESULT& hr,
        const wchar_t* zelFunction);
    void MakeContentId(const ZelPropertyInfo& row, const SourceMaker& source, VARIANT& value, HRESULT& hr,
        const wchar_t* zelFunction);
    void MakeText(const ZelPropertyInfo& row, const SourceMaker& source, VARIANT& value, HRESULT& hr,
        const wchar_t* zelFunction);

    // The frame of an operation on the open track: traced, under the lock,
    // and refused before the track is open (XsqFringeParts.h).
    template <class Body>
    HRESULT OnOpenTrack(const wchar_t* zelFunction, Body&& body);
    // Refuses writes to a file opened read-only or marked read-only on disk.
    void RaiseUnlessWritable(const wchar_t* zelFunction) const;
    // Writes the working record and takes it as the cache on success only.
    HRESULT CommitTag(const TagProperties& working, const wchar_t* zelFunction);

    win::CCriticalSection m_csLock;
    bool m_bOpened;
    long m_lFlag;
    DWORD m_dwFileAttributes;
    std::wstring m_strFileName;
    CXsqFile m_file;
    TagProperties m_tagProperties;
    AudioHeader m_audioHeader;
    SecureAudioHeader m_secureAudioHeader;
};

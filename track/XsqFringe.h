// The track layer: one open ".XSQ" file as the host sees it. Opening caches
// the tag texts and both header records; properties and the track record are
// answered from that cache, with the audio values derived on each request.
// One recursive lock serialises every per-file call of one plug-in object.
#pragma once
#include "WinLock.h"
#include "XsqFile.h"
#include "ZelXsq.h"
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

    // Number of rows of the property table.
    static const long kPropertyCount = 13;

private:
    struct PropertyRow;
    typedef HRESULT (CXsqFringe::*AudioValue)(const AudioHeader&, unsigned long*);
    typedef void (CXsqFringe::*ValueMaker)(const PropertyRow& row, VARIANT& value, HRESULT& hr);

    struct PropertyRow {
        long lId;
        VARTYPE vt;
        bool bWritable;
        ValueMaker make;
        // What the maker needs: the audio operation and its failure message,
        // or the tag field and the message for its absence, or a constant.
        AudioValue audio;
        const wchar_t* pszFailure;
        std::wstring TagProperties::*pText;
        unsigned long TagProperties::*pCharCode;
        long lConstant;
    };
    // The table's rows by kind, so a row names what it is and holds nothing
    // its maker does not read.
    static constexpr PropertyRow AudioRow(long lId, AudioValue audio, const wchar_t* pszFailure)
    {
        return {lId, VT_I4, false, &CXsqFringe::MakeAudioValue, audio, pszFailure, nullptr, nullptr, 0};
    }
    static constexpr PropertyRow ConstantRow(long lId, long lConstant)
    {
        return {lId, VT_I4, false, &CXsqFringe::MakeConstant, nullptr, nullptr, nullptr, nullptr, lConstant};
    }
    static constexpr PropertyRow ComputedRow(long lId, VARTYPE vt, ValueMaker make)
    {
        return {lId, vt, false, make, nullptr, nullptr, nullptr, nullptr, 0};
    }
    // A tag text the host may write; pszAbsent is the message when it has none.
    static constexpr PropertyRow TextRow(long lId, std::wstring TagProperties::*pText,
        unsigned long TagProperties::*pCharCode, const wchar_t* pszAbsent)
    {
        return {lId, VT_BSTR, true, &CXsqFringe::MakeText, nullptr, pszAbsent, pText, pCharCode, 0};
    }
    static const PropertyRow kProperties[kPropertyCount];
    static const PropertyRow* FindProperty(long lPropertyId);

    void MakeAudioValue(const PropertyRow& row, VARIANT& value, HRESULT& hr);
    void MakeConstant(const PropertyRow& row, VARIANT& value, HRESULT& hr);
    void MakeFileSize(const PropertyRow& row, VARIANT& value, HRESULT& hr);
    void MakeSourceName(const PropertyRow& row, VARIANT& value, HRESULT& hr);
    void MakeContentId(const PropertyRow& row, VARIANT& value, HRESULT& hr);
    void MakeText(const PropertyRow& row, VARIANT& value, HRESULT& hr);

    // Shared by the property and track-record paths; each raises with a
    // record named after `zelFunction`.
    unsigned long AudioValueOrRaise(AudioValue audio, const wchar_t* pszFailure, HRESULT& hr,
        const wchar_t* zelFunction);
    unsigned long FileSizeOrRaise(HRESULT& hr, const wchar_t* zelFunction);
    void ContentIdOrRaise(BSTR* pbstrContentId, HRESULT& hr, const wchar_t* zelFunction);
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

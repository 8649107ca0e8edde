// The plug-in object the host creates: it describes the plug-in and hands
// per-file calls to its track layer.
#pragma once
#include "XsqFringe.h"
#include "ZelXsq.h"
#include <string>

class CTvxPcXsq final : public ITvxPcXsq, public ITvxPcObject2, public ITvxPcFile {
public:
    // Creator of the object map entry: stand-alone or aggregated.
    static HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv);

    // IUnknown of every interface, delegating to the controlling unknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Placed right after the IUnknown slots of the first interface.
    virtual HRESULT FinalConstruct();
    virtual void FinalRelease();

    // ITvxPcObject / ITvxPcObject2
    HRESULT STDMETHODCALLTYPE GetPcInfo(_ZEL_PCINFO** ppData) override;
    HRESULT STDMETHODCALLTYPE GetFormatInfo(long* pCount, _ZEL_FORMATINFO** ppData) override;
    HRESULT STDMETHODCALLTYPE CanRead(BSTR FileName, long* pResult) override;
    HRESULT STDMETHODCALLTYPE CanPlay(BSTR FileName, long* pResult) override;
    HRESULT STDMETHODCALLTYPE CanConvertFile(BSTR SrcFileName, long nFileType, unsigned long* pFileType,
        long* pResult, long* pRights) override;
    HRESULT STDMETHODCALLTYPE CanConvertMemory(long HeaderSize, unsigned char* pHeader, long nFileType,
        unsigned long* pFileType, long* pResult, long* pRights) override;
    HRESULT STDMETHODCALLTYPE SetPcNotifyWindow(long hWnd, long uMsg) override;
    HRESULT STDMETHODCALLTYPE GetPlayer(GUID* riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE GetConverter(GUID* riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE Init(long lParam) override;

    // ITvxPcFile
    HRESULT STDMETHODCALLTYPE OpenPcFile(BSTR FileName, long Flag) override;
    HRESULT STDMETHODCALLTYPE ClosePcFile() override;
    HRESULT STDMETHODCALLTYPE GetPropertyById(long PropertyId, long* pCount, VARIANT** ppValue) override;
    HRESULT STDMETHODCALLTYPE PutPropertyById(long PropertyId, long Count, VARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE GetPropertyCount(long* pCount) override;
    HRESULT STDMETHODCALLTYPE GetPropertyByIndex(long Index, long* pPropertyId, long* pCount,
        VARIANT** ppValue) override;
    HRESULT STDMETHODCALLTYPE GetFileInfo(_ZEL_TRACKINFO** ppData) override;
    HRESULT STDMETHODCALLTYPE PutFileInfo(_ZEL_TRACKINFO* pData) override;

    // Fills `version` with the version text made from the host's version.
    HRESULT GetPluginVersion(std::wstring& version);

private:
    explicit CTvxPcXsq(IUnknown* pOuter);
    ~CTvxPcXsq();

    // The non-delegating IUnknown an outer object holds when aggregating us.
    class CInnerUnknown : public IUnknown {
    public:
        explicit CInnerUnknown(CTvxPcXsq* owner) : m_pOwner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

    private:
        CTvxPcXsq* m_pOwner;
    };

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);

    volatile LONG m_lRef = 0;
    CInnerUnknown m_inner;
    IUnknown* m_pControlling;
    // The track layer every ITvxPcFile call goes to; destroying it closes a
    // file that is still open.
    CXsqFringe m_fringe;
};

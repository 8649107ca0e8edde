// The shell's property handler for ".xsq": the file browser, its preview
// pane and the search indexer create it, hand it the file as a stream, read
// the track's title, artist, album and audio values as shell properties, and
// write the three texts back through the same container code as the plug-in,
// with its journal. It never opens the file by name: the indexer runs
// handlers in a process of their own that has the stream and nothing else.
#pragma once
#include "ShellColumns.h"
#include "StreamStorage.h"
#include "WinLock.h"
#include "WinVariant.h"
#include "XsqFringe.h"
#include <propsys.h>
#include <memory>

class CXsqPropertyHandler final : public IInitializeWithStream, public IPropertyStore, public IPropertyStoreCapabilities {
public:
    // Creator of the object map entry; aggregation is refused.
    static HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IInitializeWithStream: once; the stream stays held until the end, and
    // a read-only one (no STGM_WRITE or STGM_READWRITE) is never written.
    HRESULT STDMETHODCALLTYPE Initialize(IStream* pStream, DWORD grfMode) override;

    // IPropertyStore: the properties the file has values for, in table
    // order; any other key reads as VT_EMPTY. A value set is held until
    // Commit writes every one set in one write of the file.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcProps) override;
    HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pKey) override;
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    HRESULT STDMETHODCALLTYPE Commit() override;

    // IPropertyStoreCapabilities: the three texts.
    HRESULT STDMETHODCALLTYPE IsPropertyWritable(REFPROPERTYKEY key) override;

private:
    CXsqPropertyHandler();
    ~CXsqPropertyHandler();

    // Everything but Initialize needs the file.
    void RaiseUnlessInitialized(const wchar_t* zelFunction) const;
    // The cache from the track, one value for each column.
    void ReadValues();

    volatile LONG m_lRef = 1;
    win::CCriticalSection m_csLock;
    // Declared before the track, which reads and writes through it while open.
    std::unique_ptr<CStreamStorage> m_pStorage;
    CXsqFringe m_track;
    bool m_bReadOnly = true;
    // One value for each shell column, in table order: as read, or as set
    // since the last Commit (m_abChanged).
    win::CPropVariant m_values[kShellColumnCount];
    bool m_abChanged[kShellColumnCount] = {};
};

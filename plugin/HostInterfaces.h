// The host's own components that the plug-in calls. Only the GUIDs, the slot
// of the method used and its argument are ours to rely on.
#pragma once
#include <windows.h>
#include <objbase.h>

// {52A86041-4D4F-493B-ACDC-5EB5D79B4504}
const CLSID CLSID_TvxSysInfo = {0x52A86041, 0x4D4F, 0x493B, {0xAC, 0xDC, 0x5E, 0xB5, 0xD7, 0x9B, 0x45, 0x04}};
// {CF610079-D3DC-49BF-A8A2-6EF01AB4DA5A}
const IID IID_ITvxSysInfo = {0xCF610079, 0xD3DC, 0x49BF, {0xA8, 0xA2, 0x6E, 0xF0, 0x1A, 0xB4, 0xDA, 0x5A}};
// {C399A2B6-7010-448A-A6B6-5D59348FFEC5}
const CLSID CLSID_TvxPropertyDefinition = {0xC399A2B6, 0x7010, 0x448A, {0xA6, 0xB6, 0x5D, 0x59, 0x34, 0x8F, 0xFE, 0xC5}};
// {2DFBEF55-DA30-48F9-8FC6-CFC7F68EDFB4}
const IID IID_ITvxPropertyDefinition = {0x2DFBEF55, 0xDA30, 0x48F9, {0x8F, 0xC6, 0xCF, 0xC7, 0xF6, 0x8E, 0xDF, 0xB4}};

struct ITvxSysInfo : IUnknown {
    // The two slots before the version query are not used by the plug-in.
    virtual HRESULT STDMETHODCALLTYPE Reserved1(long* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2(long* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE getTvxVersion(long* pnVersion) = 0;
};

struct ITvxPropertyDefinition : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CheckPropertyId(long lPropertyId) = 0;
};

/*
 * ZelXsq host kit: every constant a host needs to drive the ZelXsq content
 * plug-in, and the two host objects the plug-in calls back.
 *
 * The interfaces, records and the plug-in's own GUIDs are in ZelXsq.h, which
 * the build generates from the plug-in's IDL; ZelXsqHost.h includes both.
 * This header needs only the Windows headers and compiles as C (C99) and C++.
 * Values here are part of the binary contract with existing hosts: they never
 * change. docs/host-guide.md says which method answers what.
 */
#ifndef ZELXSQDEFS_H
#define ZELXSQDEFS_H

#include <stdarg.h>
#include <windows.h>
/* IUnknown, GUIDs and STDMETHODCALLTYPE even under WIN32_LEAN_AND_MEAN. */
#include <objbase.h>

/* ---- Open flag: argument Flag of ITvxPcFile::OpenPcFile ---- */
typedef enum ZelOpenFlag {
    zelOpen_readOnly = 1, /* read only; every write through this object is refused */
    zelOpen_readWrite = 2 /* read and write; any other value is refused with E_INVALIDARG */
} ZelOpenFlag;

/* ---- Answers of ITvxPcObject::CanRead, stored in *pResult ---- */
typedef enum ZelCanReadAnswer {
    zelCanRead_readable = 0x0003,     /* a valid ".XSQ" file this plug-in reads (S_OK) */
    zelCanRead_notSupported = 0x8000, /* not a file for this plug-in, or it could not be examined (S_OK) */
    zelCanRead_fileNotFound = 0xA006, /* the named file does not exist (returned with E_INVALIDARG) */
    zelCanRead_invalidFile = 0xD005   /* named ".XSQ" (any case) but not a valid container (S_OK) */
} ZelCanReadAnswer;

/*
 * ---- Property identifiers of GetPropertyById / PutPropertyById ----
 * Every property has exactly one value; the VARIANT type of that value is
 * given for each. Their order for GetPropertyByIndex, and the rest of what
 * the plug-in says of each, is the table of ZelXsqProperties.h.
 */
typedef enum ZelPropertyId {
    zelProp_duration = 0x1100,          /* VT_I4: play time in whole seconds (truncated) */
    zelProp_formatId = 0x1101,          /* VT_I4: always 4 */
    zelProp_codecId = 0x1102,           /* VT_I4: codec number, 16 or 18 */
    zelProp_bitRate = 0x1103,           /* VT_I4: nominal bit rate in bits per second */
    zelProp_fileSize = 0x1104,          /* VT_I4: size of the open file in bytes */
    zelProp_channels = 0x110C,          /* VT_I4: 1 or 2 */
    zelProp_samplingFrequency = 0x1110, /* VT_I4: always 44100 */
    zelProp_srcContentId = 0x1206,      /* VT_BSTR: content identifier, 40 upper-case hex digits */
    zelProp_title = 0x1207,             /* VT_BSTR: title; writable */
    zelProp_album = 0x120C,             /* VT_BSTR: album; writable */
    zelProp_artist = 0x1210,            /* VT_BSTR: artist; writable */
    zelProp_pcmDataSize = 0x110D,       /* VT_I4: bytes of 16-bit 44100 Hz PCM for the whole seconds */
    zelProp_srcName = 0x1204            /* VT_BSTR: always "XSQ" */
} ZelPropertyId;

/* ---- The format: m_FormatId of GetFormatInfo and GetFileInfo, and zelProp_formatId ---- */
typedef enum ZelFormatId {
    zelFormat_xsq = 4 /* the ".XSQ" container, the one format of this plug-in */
} ZelFormatId;

/*
 * ---- Result codes of the plug-in that are not Windows ones ----
 * The plug-in also returns the Windows codes S_OK, E_NOTIMPL, E_POINTER,
 * E_FAIL, E_UNEXPECTED, E_INVALIDARG and E_OUTOFMEMORY, and passes the host
 * objects' own failure codes through.
 */
#define ZEL_E_FILE_NOT_FOUND ((HRESULT)0x80040412L) /* OpenPcFile: the file does not exist */
#define ZEL_E_WRITE_FAILED ((HRESULT)0x80040414L)   /* writing title, artist or album into the file failed */
#define ZEL_E_ACCESS_FAILED ((HRESULT)0x80040416L)  /* OpenPcFile: cannot open the file or read its tag and headers */
#define ZEL_E_NO_VALUE ((HRESULT)0x80040A04L)       /* title, album or artist is absent or empty in the file */
#define ZEL_E_UNSUPPORTED_ID ((HRESULT)0x80040A05L) /* the host defines the identifier, the plug-in has no such property */
#define ZEL_E_READ_ONLY ((HRESULT)0x80040A09L)      /* write refused: opened read-only, read-only file or property */

/* Raised inside the plug-in's container reader; never returned to a host
   (OpenPcFile answers ZEL_E_ACCESS_FAILED, CanRead an answer instead). */
#define XSQ_E_INVALID_FORMAT ((HRESULT)0x80000302L)      /* not a ".XSQ" container: no usable ID3v2 tag */
#define XSQ_E_UNSUPPORTED_VERSION ((HRESULT)0x80000303L) /* the file's ID3v2 tag is not version 2.4 */

/*
 * ---- Host objects the plug-in creates ----
 * The plug-in calls CoCreateInstance(CLSCTX_ALL) for these classes: a host
 * registers them, or provides them in-process with CoRegisterClassObject.
 * Only the GUIDs and the slots below are relied on.
 */

/* {52A86041-4D4F-493B-ACDC-5EB5D79B4504} */
static const CLSID CLSID_TvxSysInfo =
    {0x52A86041, 0x4D4F, 0x493B, {0xAC, 0xDC, 0x5E, 0xB5, 0xD7, 0x9B, 0x45, 0x04}};
/* {CF610079-D3DC-49BF-A8A2-6EF01AB4DA5A} */
static const IID IID_ITvxSysInfo =
    {0xCF610079, 0xD3DC, 0x49BF, {0xA8, 0xA2, 0x6E, 0xF0, 0x1A, 0xB4, 0xDA, 0x5A}};
/* {C399A2B6-7010-448A-A6B6-5D59348FFEC5} */
static const CLSID CLSID_TvxPropertyDefinition =
    {0xC399A2B6, 0x7010, 0x448A, {0xA6, 0xB6, 0x5D, 0x59, 0x34, 0x8F, 0xFE, 0xC5}};
/* {2DFBEF55-DA30-48F9-8FC6-CFC7F68EDFB4} */
static const IID IID_ITvxPropertyDefinition =
    {0x2DFBEF55, 0xDA30, 0x48F9, {0x8F, 0xC6, 0xCF, 0xC7, 0xF6, 0x8E, 0xDF, 0xB4}};

/*
 * ITvxSysInfo: the host's version. The plug-in calls only getTvxVersion, the
 * third method after IUnknown's; the two before it are the host's own. Its
 * answer must be 1 to 9999: 37 makes the plug-in's version text "3.7".
 */
typedef struct ITvxSysInfo ITvxSysInfo;
#if defined(__cplusplus) && !defined(CINTERFACE)
struct ITvxSysInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved1(long* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2(long* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE getTvxVersion(long* pnVersion) = 0;
};
#else
typedef struct ITvxSysInfoVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)
    (ITvxSysInfo* This, REFIID riid, void** ppv);
    ULONG(STDMETHODCALLTYPE* AddRef)
    (ITvxSysInfo* This);
    ULONG(STDMETHODCALLTYPE* Release)
    (ITvxSysInfo* This);
    HRESULT(STDMETHODCALLTYPE* Reserved1)
    (ITvxSysInfo* This, long* pValue);
    HRESULT(STDMETHODCALLTYPE* Reserved2)
    (ITvxSysInfo* This, long* pValue);
    HRESULT(STDMETHODCALLTYPE* getTvxVersion)
    (ITvxSysInfo* This, long* pnVersion);
} ITvxSysInfoVtbl;
struct ITvxSysInfo {
    const ITvxSysInfoVtbl* lpVtbl;
};
#endif

/*
 * ITvxPropertyDefinition: which property identifiers the host defines.
 * CheckPropertyId, the first method after IUnknown's, answers a success code
 * for an identifier the host defines and a failure code otherwise; the
 * plug-in returns that failure code to its caller unchanged. A host that
 * wants every property served defines at least the zelProp_ values above.
 */
typedef struct ITvxPropertyDefinition ITvxPropertyDefinition;
#if defined(__cplusplus) && !defined(CINTERFACE)
struct ITvxPropertyDefinition : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CheckPropertyId(long lPropertyId) = 0;
};
#else
typedef struct ITvxPropertyDefinitionVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)
    (ITvxPropertyDefinition* This, REFIID riid, void** ppv);
    ULONG(STDMETHODCALLTYPE* AddRef)
    (ITvxPropertyDefinition* This);
    ULONG(STDMETHODCALLTYPE* Release)
    (ITvxPropertyDefinition* This);
    HRESULT(STDMETHODCALLTYPE* CheckPropertyId)
    (ITvxPropertyDefinition* This, long lPropertyId);
} ITvxPropertyDefinitionVtbl;
struct ITvxPropertyDefinition {
    const ITvxPropertyDefinitionVtbl* lpVtbl;
};
#endif

/*
 * ---- The host's external log module ----
 * Under HKEY_LOCAL_MACHINE, the string value ZEL_LOG_MODULE_VALUE of the key
 * ZEL_LOG_MODULE_KEY holds the path of a DLL (ANSI code page, as given to
 * LoadLibraryA). The plug-in loads it at its first message and calls its
 * export ZEL_LOG_MODULE_ENTRY with the failures of the host's
 * system-information object. Nothing configured: messages are dropped.
 */
#define ZEL_LOG_MODULE_KEY "SOFTWARE\\Vantrel Corporation\\Tarvix"
#define ZEL_LOG_MODULE_VALUE "TvxLogModulePath"
#define ZEL_LOG_MODULE_ENTRY "vtvxlog"
/* The export: a narrow printf-style format and its arguments, C calling
   convention (the caller removes the arguments). */
typedef void(WINAPIV* ZelLogModuleEntry)(const char* format, va_list args);

/* The plug-in's own key under HKEY_LOCAL_MACHINE: read, never written, for the
   debug-break switches (docs/logging.md). Registration does not create it. */
#define ZEL_PLUGIN_KEY "SOFTWARE\\Vantrel Corporation\\Tarvix\\PC\\{93F9EDDB-8F8A-4FD8-801C-6BF3DB817EFF}"

#endif /* ZELXSQDEFS_H */

/*
 * ZelXsq host kit: the plug-in's property table. One row per property, in
 * the order of GetPropertyByIndex; GetPropertyCount answers the number of
 * rows (ZEL_PROPERTY_COUNT for the plug-in this kit came with). A host finds
 * a property's name, type and whether it may write it here; the plug-in
 * itself is built from this same table.
 *
 * A later plug-in may have more rows than a host was built with: look a
 * property up by its identifier, and treat one you do not know as unknown.
 * Compiles as C (C99) and C++; from C++11 on the table is constexpr.
 */
#ifndef ZELXSQPROPERTIES_H
#define ZELXSQPROPERTIES_H

#include <stddef.h>
#include "ZelXsqDefs.h"

/* Where the plug-in takes a property's value from. */
typedef enum ZelPropertySource {
    zelSource_fixed = 0,       /* the same for every file: fixedNumber (VT_I4) or fixedText (VT_BSTR) */
    zelSource_duration = 1,    /* audio header: frame count x samples per frame / 44100, whole seconds */
    zelSource_codec = 2,       /* audio header: the codec number */
    zelSource_bitRate = 3,     /* audio header: the nominal rate of the frame length (index) */
    zelSource_channels = 4,    /* audio header: 1 or 2 */
    zelSource_pcmDataSize = 5, /* audio header: channels x duration x 88200 */
    zelSource_fileSize = 6,    /* the size of the open file, asked on each request */
    zelSource_contentId = 7,   /* secure audio header: bytes 16 to 35 as hexadecimal digits */
    zelSource_tagText = 8      /* the ID3v2 text frame `frame`, read when the file is opened */
} ZelPropertySource;

/* How the file browser and Windows Search show a property, through the
   plug-in's property handler (ZelXsqShell.dll): the form of its value there. */
typedef enum ZelShellForm {
    zelShell_none = 0,     /* not shown */
    zelShell_text = 1,     /* a string (VT_LPWSTR) */
    zelShell_textList = 2, /* a list of one string (VT_VECTOR | VT_LPWSTR) */
    zelShell_count = 3,    /* a number (VT_UI4) */
    zelShell_seconds = 4   /* whole seconds, in 100-nanosecond units (VT_UI8) */
} ZelShellForm;

/* The file type's lists a shown property is in besides the details page,
   which has them all. */
typedef enum ZelShellList {
    zelShellList_preview = 1, /* the details pane */
    zelShellList_infoTip = 2  /* the tooltip */
} ZelShellList;

typedef struct ZelPropertyInfo {
    long id;                  /* its ZelPropertyId */
    const wchar_t* name;      /* as tools show it: "duration" */
    const wchar_t* caption;   /* as a person reads it: "Album name" */
    VARTYPE type;             /* of its one value: VT_I4 or VT_BSTR */
    int writable;             /* 1: PutPropertyById sets and removes it */
    ZelPropertySource source; /* where its value comes from */
    long fixedNumber;         /* zelSource_fixed, VT_I4: the value */
    const wchar_t* fixedText; /* zelSource_fixed, VT_BSTR: the value */
    const char* frame;        /* zelSource_tagText: the frame id, else NULL */
    int frameOrder;           /* zelSource_tagText: the frame's place in a tag the plug-in writes, 0 first; else -1 */
    ZelShellForm shellForm;   /* how the file browser shows it; zelShell_none: not at all */
    const wchar_t* shellName; /* shown: the shell's canonical name of it ("System.Title"), else NULL */
    const wchar_t* shellKey;  /* shown: its key in the shell's schema, "{format id} property id", else NULL */
    int shellLists;           /* shown: the ZelShellList values of the lists it is in */
} ZelPropertyInfo;

#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZEL_PROPERTY_TABLE static constexpr ZelPropertyInfo
#else
#define ZEL_PROPERTY_TABLE static const ZelPropertyInfo
#endif

ZEL_PROPERTY_TABLE zelPropertyTable[] = {
    /* id, name, caption, type, writable, source, fixed number, fixed text, frame, frame order,
       then how the file browser shows it: form, canonical name, key, lists */
    {zelProp_duration, L"duration", L"Duration", VT_I4, 0, zelSource_duration, 0, NULL, NULL, -1,
        zelShell_seconds, L"System.Media.Duration", L"{64440490-4C8B-11D1-8B70-080036B11A03} 3",
        zelShellList_preview | zelShellList_infoTip},
    {zelProp_formatId, L"formatId", L"Format id", VT_I4, 0, zelSource_fixed, zelFormat_xsq, NULL, NULL, -1,
        zelShell_none, NULL, NULL, 0},
    {zelProp_codecId, L"codecId", L"Codec id", VT_I4, 0, zelSource_codec, 0, NULL, NULL, -1, zelShell_none, NULL, NULL,
        0},
    {zelProp_bitRate, L"bitRate", L"Bit rate", VT_I4, 0, zelSource_bitRate, 0, NULL, NULL, -1, zelShell_count,
        L"System.Audio.EncodingBitrate", L"{64440490-4C8B-11D1-8B70-080036B11A03} 4", zelShellList_preview},
    {zelProp_fileSize, L"fileSize", L"File size", VT_I4, 0, zelSource_fileSize, 0, NULL, NULL, -1, zelShell_none, NULL,
        NULL, 0},
    {zelProp_channels, L"channels", L"Channels", VT_I4, 0, zelSource_channels, 0, NULL, NULL, -1, zelShell_count,
        L"System.Audio.ChannelCount", L"{64440490-4C8B-11D1-8B70-080036B11A03} 7", 0},
    {zelProp_samplingFrequency, L"samplingFrequency", L"Sampling frequency", VT_I4, 0, zelSource_fixed, 44100, NULL,
        NULL, -1, zelShell_count, L"System.Audio.SampleRate", L"{64440490-4C8B-11D1-8B70-080036B11A03} 5", 0},
    {zelProp_srcContentId, L"srcContentId", L"Content id", VT_BSTR, 0, zelSource_contentId, 0, NULL, NULL, -1,
        zelShell_none, NULL, NULL, 0},
    {zelProp_title, L"title", L"Title", VT_BSTR, 1, zelSource_tagText, 0, NULL, "TIT2", 0, zelShell_text,
        L"System.Title", L"{F29F85E0-4FF9-1068-AB91-08002B27B3D9} 2", zelShellList_preview | zelShellList_infoTip},
    {zelProp_album, L"album", L"Album name", VT_BSTR, 1, zelSource_tagText, 0, NULL, "TALB", 2, zelShell_text,
        L"System.Music.AlbumTitle", L"{56A3372E-CE9C-11D2-9F0E-006097C686F6} 4",
        zelShellList_preview | zelShellList_infoTip},
    {zelProp_artist, L"artist", L"Artist name", VT_BSTR, 1, zelSource_tagText, 0, NULL, "TPE1", 1, zelShell_textList,
        L"System.Music.Artist", L"{56A3372E-CE9C-11D2-9F0E-006097C686F6} 2",
        zelShellList_preview | zelShellList_infoTip},
    {zelProp_pcmDataSize, L"pcmDataSize", L"PCM data size", VT_I4, 0, zelSource_pcmDataSize, 0, NULL, NULL, -1,
        zelShell_none, NULL, NULL, 0},
    {zelProp_srcName, L"srcName", L"Source name", VT_BSTR, 0, zelSource_fixed, 0, L"XSQ", NULL, -1, zelShell_none,
        NULL, NULL, 0},
};

#undef ZEL_PROPERTY_TABLE

/* The number of rows: what GetPropertyCount answers. */
#define ZEL_PROPERTY_COUNT ((long)(sizeof zelPropertyTable / sizeof zelPropertyTable[0]))

#if defined(__cplusplus) && __cplusplus >= 201402L
/* C++14 on, usable at compile time: the row of an identifier (null for one
   the table does not have), the number of tag texts, the number of
   properties the file browser shows, and the tag text at a place of the
   written tag (frameOrder; null past the last). */
constexpr const ZelPropertyInfo* ZelPropertyOf(long id)
{
    for (const ZelPropertyInfo& row : zelPropertyTable) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

constexpr long ZelTagTextCount()
{
    long count = 0;
    for (const ZelPropertyInfo& row : zelPropertyTable)
        count += row.frame ? 1 : 0;
    return count;
}

constexpr long ZelShellCount()
{
    long count = 0;
    for (const ZelPropertyInfo& row : zelPropertyTable)
        count += row.shellForm != zelShell_none ? 1 : 0;
    return count;
}

constexpr const ZelPropertyInfo* ZelTagTextAt(long order)
{
    for (const ZelPropertyInfo& row : zelPropertyTable) {
        if (row.frame && row.frameOrder == order)
            return &row;
    }
    return nullptr;
}
#endif

#endif /* ZELXSQPROPERTIES_H */

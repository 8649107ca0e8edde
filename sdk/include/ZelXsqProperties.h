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
} ZelPropertyInfo;

#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZEL_PROPERTY_TABLE static constexpr ZelPropertyInfo
#else
#define ZEL_PROPERTY_TABLE static const ZelPropertyInfo
#endif

ZEL_PROPERTY_TABLE zelPropertyTable[] = {
    /* id, name, caption, type, writable, source, fixed number, fixed text, frame, frame order */
    {zelProp_duration, L"duration", L"Duration", VT_I4, 0, zelSource_duration, 0, NULL, NULL, -1},
    {zelProp_formatId, L"formatId", L"Format id", VT_I4, 0, zelSource_fixed, zelFormat_xsq, NULL, NULL, -1},
    {zelProp_codecId, L"codecId", L"Codec id", VT_I4, 0, zelSource_codec, 0, NULL, NULL, -1},
    {zelProp_bitRate, L"bitRate", L"Bit rate", VT_I4, 0, zelSource_bitRate, 0, NULL, NULL, -1},
    {zelProp_fileSize, L"fileSize", L"File size", VT_I4, 0, zelSource_fileSize, 0, NULL, NULL, -1},
    {zelProp_channels, L"channels", L"Channels", VT_I4, 0, zelSource_channels, 0, NULL, NULL, -1},
    {zelProp_samplingFrequency, L"samplingFrequency", L"Sampling frequency", VT_I4, 0, zelSource_fixed, 44100, NULL,
        NULL, -1},
    {zelProp_srcContentId, L"srcContentId", L"Content id", VT_BSTR, 0, zelSource_contentId, 0, NULL, NULL, -1},
    {zelProp_title, L"title", L"Title", VT_BSTR, 1, zelSource_tagText, 0, NULL, "TIT2", 0},
    {zelProp_album, L"album", L"Album name", VT_BSTR, 1, zelSource_tagText, 0, NULL, "TALB", 2},
    {zelProp_artist, L"artist", L"Artist name", VT_BSTR, 1, zelSource_tagText, 0, NULL, "TPE1", 1},
    {zelProp_pcmDataSize, L"pcmDataSize", L"PCM data size", VT_I4, 0, zelSource_pcmDataSize, 0, NULL, NULL, -1},
    {zelProp_srcName, L"srcName", L"Source name", VT_BSTR, 0, zelSource_fixed, 0, L"XSQ", NULL, -1},
};

#undef ZEL_PROPERTY_TABLE

/* The number of rows: what GetPropertyCount answers. */
#define ZEL_PROPERTY_COUNT ((long)(sizeof zelPropertyTable / sizeof zelPropertyTable[0]))

#if defined(__cplusplus) && __cplusplus >= 201402L
/* C++14 on, usable at compile time: the row of an identifier (null for one
   the table does not have), the number of tag texts, and the tag text at a
   place of the written tag (frameOrder; null past the last). */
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

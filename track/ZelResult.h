// Result codes of the plug-in that are not Windows ones.
#pragma once
#include <windows.h>

#define ZEL_E_FILE_NOT_FOUND ((HRESULT)0x80040412L)
#define ZEL_E_WRITE_FAILED ((HRESULT)0x80040414L)
#define ZEL_E_ACCESS_FAILED ((HRESULT)0x80040416L)
#define ZEL_E_NO_VALUE ((HRESULT)0x80040A04L)
#define ZEL_E_UNSUPPORTED_ID ((HRESULT)0x80040A05L)
#define ZEL_E_READ_ONLY ((HRESULT)0x80040A09L)

// Host constants: the open flag and the answers of CanRead.
enum ZelOpenFlag { zelOpen_readOnly = 1, zelOpen_readWrite = 2 };
enum ZelCanReadAnswer {
    zelCanRead_readable = 0x0003,
    zelCanRead_notSupported = 0x8000,
    zelCanRead_fileNotFound = 0xA006,
    zelCanRead_invalidFile = 0xD005,
};

// Property identifiers of GetPropertyById / PutPropertyById.
enum ZelPropertyId {
    zelProp_duration = 0x1100,
    zelProp_formatId = 0x1101,
    zelProp_codecId = 0x1102,
    zelProp_bitRate = 0x1103,
    zelProp_fileSize = 0x1104,
    zelProp_channels = 0x110C,
    zelProp_pcmDataSize = 0x110D,
    zelProp_samplingFrequency = 0x1110,
    zelProp_srcName = 0x1204,
    zelProp_srcContentId = 0x1206,
    zelProp_title = 0x1207,
    zelProp_album = 0x120C,
    zelProp_artist = 0x1210,
};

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

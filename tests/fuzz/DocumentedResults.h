// The result codes each host method may return, as the host is told: every
// other code reaching the host is a finding. Also names codes for messages.
#pragma once
#include <windows.h>
#include <string>

enum class HostMethod {
    CanRead,
    OpenPcFile,
    ClosePcFile,
    GetPropertyById,
    PutPropertyById,
    GetPropertyCount,
    GetPropertyByIndex,
    GetFileInfo,
};

// What the host stand-in answers for an identifier it does not define.
const HRESULT kStandInUndefinedId = static_cast<HRESULT>(0x80041234L);

bool IsDocumentedResult(HostMethod method, HRESULT hr);
const char* HostMethodName(HostMethod method);
// "0x80040416 ZEL_E_ACCESS_FAILED", or the bare number for an unknown code.
std::string ResultText(HRESULT hr);

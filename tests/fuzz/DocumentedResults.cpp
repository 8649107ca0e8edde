#include "DocumentedResults.h"
#include "ZelXsqDefs.h"
#include <cstdio>

namespace {

using M = HostMethod;

// Indexed by the value of HostMethod, so the order must stay that of the enum.
const char* const kMethodNames[] = {"CanRead", "OpenPcFile", "ClosePcFile", "GetPropertyById", "PutPropertyById",
    "GetPropertyCount", "GetPropertyByIndex", "GetFileInfo"};

// One row per code: its name and the methods through which it may reach
// the host. `all` marks codes every per-file method may return.
struct ResultRow {
    HRESULT hr;
    const char* name;
    bool all;
    // Only the first `count` entries mean anything. The rest are zero, which is also the value of
    // CanRead, so a count set too high would allow that code for CanRead.
    M methods[8];
    int count;
};

const ResultRow kResults[] = {
    {S_OK, "S_OK", true, {}, 0},
    {E_POINTER, "E_POINTER", false,
        {M::CanRead, M::OpenPcFile, M::GetPropertyCount, M::GetPropertyById, M::GetPropertyByIndex, M::GetFileInfo}, 6},
    {E_FAIL, "E_FAIL", false, {M::GetPropertyById, M::GetPropertyByIndex, M::GetFileInfo}, 3},
    {E_UNEXPECTED, "E_UNEXPECTED", false,
        {M::OpenPcFile, M::ClosePcFile, M::GetPropertyById, M::PutPropertyById, M::GetPropertyCount,
            M::GetPropertyByIndex, M::GetFileInfo},
        7},
    {E_INVALIDARG, "E_INVALIDARG", false,
        {M::CanRead, M::OpenPcFile, M::GetPropertyById, M::GetPropertyByIndex, M::PutPropertyById, M::GetFileInfo}, 6},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", false, {M::GetPropertyById, M::GetPropertyByIndex, M::GetFileInfo}, 3},
    {ZEL_E_FILE_NOT_FOUND, "ZEL_E_FILE_NOT_FOUND", false, {M::OpenPcFile}, 1},
    {ZEL_E_WRITE_FAILED, "ZEL_E_WRITE_FAILED", false, {M::PutPropertyById}, 1},
    {ZEL_E_ACCESS_FAILED, "ZEL_E_ACCESS_FAILED", false, {M::OpenPcFile}, 1},
    {ZEL_E_NO_VALUE, "ZEL_E_NO_VALUE", false, {M::GetPropertyById, M::GetPropertyByIndex}, 2},
    {ZEL_E_UNSUPPORTED_ID, "ZEL_E_UNSUPPORTED_ID", false,
        {M::GetPropertyById, M::GetPropertyByIndex, M::PutPropertyById}, 3},
    {ZEL_E_READ_ONLY, "ZEL_E_READ_ONLY", false, {M::PutPropertyById}, 1},
    {kStandInUndefinedId, "host stand-in: undefined id", false,
        {M::GetPropertyById, M::GetPropertyByIndex, M::PutPropertyById}, 3},
    // Inner codes, named for messages only: they must never reach the host.
    {static_cast<HRESULT>(0x80000302L), "XSQ_E_INVALID_FORMAT", false, {}, 0},
    {static_cast<HRESULT>(0x80000303L), "XSQ_E_UNSUPPORTED_VERSION", false, {}, 0},
    {S_FALSE, "S_FALSE", false, {}, 0},
};

} // namespace

bool IsDocumentedResult(HostMethod method, HRESULT hr)
{
    // The row found for a code settles the answer. An inner code such as S_FALSE has a row with no
    // methods and is refused just like a code without a row.
    for (const ResultRow& row : kResults) {
        if (row.hr != hr)
            continue;
        if (row.all)
            return true;
        for (int i = 0; i < row.count; ++i) {
            if (row.methods[i] == method)
                return true;
        }
        return false;
    }
    return false;
}

const char* HostMethodName(HostMethod method)
{
    return kMethodNames[static_cast<int>(method)];
}

std::string ResultText(HRESULT hr)
{
    char text[80];
    const char* name = nullptr;
    for (const ResultRow& row : kResults) {
        // The search runs on after a match, so with two rows for one code the last would give the
        // name, while IsDocumentedResult goes by the first. Keep one row per code.
        if (row.hr == hr)
            name = row.name;
    }
    // Without a name the format has no %s and the null argument is ignored. E_POINTER gives
    // "0x80004003 E_POINTER".
    std::snprintf(text, sizeof text, name ? "0x%08lX %s" : "0x%08lX", static_cast<unsigned long>(hr), name);
    return text;
}

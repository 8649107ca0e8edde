// The one boundary between the plug-in's code and its COM callers. Every
// method the host or COM can call runs its body through ComEntry, so no C++
// exception ever leaves the module: a raised HRESULT (win::CRaisedResult)
// is answered as itself, an allocation failure as E_OUTOFMEMORY, anything
// else as E_UNEXPECTED.
#pragma once
#include "WinResult.h"
#include <windows.h>
#include <new>

namespace comlite {

// Runs `body` (a callable answering an HRESULT) and answers its result or the
// result its exception stands for. Callers that trace assign the answer to the
// result variable their trace scope shows, so the scope closes with it.
template <class Body>
HRESULT ComEntry(Body&& body) noexcept
{
    try {
        return body();
    } catch (const win::CRaisedResult& raised) {
        return raised.Result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace comlite

/*
 * Creates the host's COM object anew for each question, so the calling thread must have COM
 * initialised beforehand.
 */
#include "PropertyDefinition.h"
#include "WinCom.h"
#include "ZelXsqDefs.h"

HRESULT ValidatePropertyId(long lPropertyId)
{
    win::CComPtr<ITvxPropertyDefinition> definition;
    HRESULT hr = CoCreateInstance(CLSID_TvxPropertyDefinition, nullptr, CLSCTX_ALL, IID_ITvxPropertyDefinition,
        definition.PutVoid());
    if (FAILED(hr))
        return hr;
    return definition->CheckPropertyId(lPropertyId);
}

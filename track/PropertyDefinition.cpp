#include "PropertyDefinition.h"
#include "ComHelpers.h"
#include "HostInterfaces.h"

HRESULT ValidatePropertyId(long lPropertyId)
{
    comlite::CComPtr<ITvxPropertyDefinition> definition;
    HRESULT hr = definition.CoCreateInstance(CLSID_TvxPropertyDefinition, IID_ITvxPropertyDefinition, CLSCTX_ALL);
    if (FAILED(hr))
        return hr;
    return definition->CheckPropertyId(lPropertyId);
}

// The host's word on which property identifiers exist at all.
#pragma once
#include <windows.h>

// Asks a new instance of the host's property-definition object whether it
// defines lPropertyId: its own failure code when it does not, the creation
// result when the object cannot be made. Nothing is cached between calls.
HRESULT ValidatePropertyId(long lPropertyId);

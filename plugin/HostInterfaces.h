// The host's own components that the plug-in calls (TvxSysInfo,
// TvxPropertyDefinition). Their GUIDs and slots are declared once, in the
// host kit's header, which hosts implementing them include too.
#pragma once
#include "../sdk/include/ZelXsqDefs.h"

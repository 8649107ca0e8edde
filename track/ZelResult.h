// The plug-in's result codes, open flags, CanRead answers and property ids.
// They are defined once, in the host kit's header, so the plug-in and every
// host use the same values.
#pragma once
#include "../sdk/include/ZelXsqDefs.h"

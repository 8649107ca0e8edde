// Resource identifiers of the module.
#pragma once
#define IDS_PROJNAME 100
#define IDR_TVXPCXSQ 102
